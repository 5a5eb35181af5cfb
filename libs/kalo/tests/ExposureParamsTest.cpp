/*
 * Checks how a flat buffer of exposure records is split and how integration times are read back
 * from a thermogram. Records builds buffers with known times; they are hung on a thermogram as
 * user data, from where GetExposureParams and GetIntegrationTimes fetch them, while the splitting
 * test parses plain buffers directly. The time is a double at byte 32 of a record, so a record
 * needs at least 40 bytes.
 */
#include "kalo/core/ExposureParams.h"

#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarnet;

namespace
{
// Records of recordSize bytes whose integration times are the given ones; the other bytes count up.
std::vector<BYTE> Records(std::vector<double> times, size_t recordSize = 40)
{
    std::vector<BYTE> bytes(times.size() * recordSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i);
    // Shorter records have no room for 8 bytes at offset 32, so they keep the counting pattern.
    if (recordSize >= 40)
        for (size_t r = 0; r < times.size(); ++r)
            std::memcpy(bytes.data() + r * recordSize + 32, &times[r], 8); // little-endian host
    return bytes;
}
} // namespace

TEST(ExposureParams, RecordsAreSplitAndShortOrBrokenOnesRefused)
{
    struct Case
    {
        const char* what;
        size_t size;
        size_t recordSize;
        bool ok;
        size_t count;
    };
    // 117 is 3 * 39, so that row fails for its record size alone; 100 leaves 20 bytes over after
    // two records.
    const Case cases[] = {
        {"three records", 120, 40, true, 3},
        {"none", 0, 40, true, 0},
        {"longer records keep their first 40 bytes", 96, 48, true, 2},
        {"records under 40 bytes", 117, 39, false, 0},
        {"a partial last record", 100, 40, false, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<BYTE> bytes(c.size, 7);
        // Starting with five entries shows that a refusal empties the vector.
        std::vector<ExposureParams> params(5);
        EXPECT_EQ(c.ok, ParseExposureParams(bytes.data(), bytes.size(), c.recordSize, params)) << c.what;
        EXPECT_EQ(c.count, params.size()) << c.what;
    }
}

TEST(ExposureParams, IntegrationTimesComeFromByte32OfTheThermogramsRecords)
{
    auto thermo = CThermo::Create();
    EXPECT_TRUE(GetIntegrationTimes(thermo).empty()) << "no source";

    thermo->m_userData = new CExposureParamsUserData(Records({10, 20, 0}, 48), 48);
    EXPECT_EQ((std::vector<double>{10, 20, 0}), GetIntegrationTimes(thermo));
    const std::vector<ExposureParams> params = GetExposureParams(thermo);
    ASSERT_EQ(3u, params.size());
    EXPECT_EQ(48, params[1].record[0]) << "the second record starts after the first 48 bytes";

    // A copy of the thermogram carries a copy of the source.
    auto copy = CThermo::Create();
    copy->Assign(thermo);
    EXPECT_EQ((std::vector<double>{10, 20, 0}), GetIntegrationTimes(copy));

    // A source whose records are too short gives nothing rather than garbage.
    auto shortRecords = CThermo::Create();
    // 78 bytes are two whole records of 39, so only the record size is wrong.
    shortRecords->m_userData = new CExposureParamsUserData(std::vector<BYTE>(78, 1), 39);
    EXPECT_TRUE(GetIntegrationTimes(shortRecords).empty());

    ExposureParams p;
    p.SetIntegrationTime(12.5);
    EXPECT_EQ(12.5, p.GetIntegrationTime());
}
