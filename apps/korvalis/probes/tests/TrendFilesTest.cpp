// The names and open-dialog entry of trend files.

#include "korvalis/probes/TrendFiles.h"

#include "basalt/AppConfig.h"
#include "basalt/CustomException.h"
#include "feedcore/ThermoProbeNames.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/probes/TrendFileState.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/FileSystem.h"
#include "win/Time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace quarnet;

TEST(TrendFiles, ExtensionsNamesAndOpenEntry)
{
    EXPECT_EQ(GetTrendFileExtension(0), "irtrend");
    EXPECT_EQ(GetTrendFileExtension(1), "irtrend.csv");
    EXPECT_EQ(GetTrendFileExtension(7), "irtrend");
    EXPECT_EQ(GetTrendFormatName(1), "Excel Files");
    EXPECT_EQ(GetTrendFormatName(0), "Binary Files");
    EXPECT_EQ(BuildTrendFileFilter(), "*.irtrend;*.irtrend.csv");
    EXPECT_EQ(BuildTrendOpenFilter(), "Trends (*.irtrend;*.irtrend.csv)|*.irtrend;*.irtrend.csv");
}

// ----- TrendFileState: which file a recording writes and when the next one begins

namespace quarnet
{
namespace
{
std::vector<KaloMeasurementValue> TrendFormat()
{
    return {{"spot S1", e_ThermoProbeValue, 0}};
}

ThermoProbeTrendDataBuffer TrendRecords(int count)
{
    ThermoProbeTrendDataBuffer buffer(TrendFormat());
    for (int i = 0; i < count; ++i)
    {
        const double value = 20.0 + i;
        buffer.AddRecord(45000.5 + i / 86400.0, &value, 1);
    }
    return buffer;
}

SYSTEMTIME LocalAt(WORD hour, WORD minute)
{
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = hour;
    st.wMinute = minute;
    return st;
}

// A recording location in a folder of the test's own, a settable clock at local 10:15, and a size
// limit set by the test.
class TrendFileStateTest : public ::testing::Test
{
protected:
    TrendFileStateTest() { SetLocal(10, 15); }
    ~TrendFileStateTest() override { AppConfig::Clear(); }

    void SetLocal(WORD hour, WORD minute)
    {
        // The clock runs in UTC; the names are made from local time.
        SYSTEMTIME local = LocalAt(hour, minute);
        FILETIME localTime{}, utc{};
        SystemTimeToFileTime(&local, &localTime);
        LocalFileTimeToFileTime(&localTime, &utc);
        clock.SetNow(utc);
    }
    std::unique_ptr<TrendFileState> Make(const char* pattern, int append)
    {
        CRefcountPtr<RecordingLocation> location(new RecordingLocation(dir.Path().c_str(), pattern, 0));
        return std::make_unique<TrendFileState>(location, append);
    }
    CString Start(TrendFileState& state, const CString& tag, int fileFormat = 0)
    {
        CString path;
        state.StartFile(tag, TrendFormat(), fileFormat, &path);
        return path;
    }
    size_t FileCount() const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            ++count;
        return count;
    }

    test::TempDir dir;
    test::SettableClock clock;
};

TEST_F(TrendFileStateTest, TheSizeLimitStartsANewFileUnderTheSameTag)
{
    AppConfig::SetDouble("RealtimeSupply", "TrendMaxFileSizeMB", 100.0 / (1024 * 1024));
    for (int append : {0, 1})
    {
        std::unique_ptr<TrendFileState> state = Make(append ? "b_<counter>" : "a_<counter>", append);
        EXPECT_EQ(100u, state->GetSizeLimit());
        const CString first = Start(*state, "North");
        EXPECT_TRUE(first.Right(8) == ".irtrend") << first.GetString();
        CString next;
        EXPECT_FALSE(state->CheckRollover("North", &next));
        state->AddRecords(TrendRecords(5), 0, 5); // a header of 29 bytes and five of 16 bytes pass 100
        EXPECT_TRUE(state->CheckRollover("North", &next));
        EXPECT_NE(first, next);
        EXPECT_EQ(CString("North"), state->GetSourceName());
        // A full file is also left when records come without a rollover check.
        state->AddRecords(TrendRecords(5), 0, 5);
        const CString before = state->GetPath();
        state->AddRecords(TrendRecords(1), 0, 1);
        EXPECT_NE(before, state->GetPath());
        EXPECT_EQ(5u, ThermoProbeTrendFileReader::Create(before)->GetRecords().RecordCount());
        EXPECT_EQ(1u, ThermoProbeTrendFileReader::Create(state->GetPath())->GetRecords().RecordCount());
    }
}

TEST_F(TrendFileStateTest, InAppendModeATimeTagKeepsTheFileWithinTheHourOrWhileItsNameStays)
{
    std::unique_ptr<TrendFileState> hourly = Make("h_<date>_<hour>", 1);
    std::unique_ptr<TrendFileState> daily = Make("d_<date>", 1);
    const CString hourlyPath = Start(*hourly, "x");
    const CString dailyPath = Start(*daily, "x");
    CString next;
    SetLocal(10, 59);
    EXPECT_FALSE(hourly->CheckRollover("x", &next));
    SetLocal(11, 0);
    EXPECT_TRUE(hourly->CheckRollover("x", &next));
    EXPECT_NE(hourlyPath, next);
    EXPECT_FALSE(daily->CheckRollover("x", &next)) << "the name for the new hour is the same";
    EXPECT_EQ(dailyPath, daily->GetPath());

    // Without append mode only the size limit counts.
    std::unique_ptr<TrendFileState> plain = Make("p_<date>_<hour>_<tag>", 0);
    Start(*plain, "x");
    SetLocal(13, 0);
    EXPECT_FALSE(plain->CheckRollover("y", &next));
}

TEST_F(TrendFileStateTest, InAppendModeAFrameTagTagFollowsTheTagLetterCaseAside)
{
    std::unique_ptr<TrendFileState> state = Make("f_<tag>", 1);
    const CString first = Start(*state, "Oven");
    CString next;
    EXPECT_FALSE(state->CheckRollover("OVEN", &next));
    EXPECT_EQ(CString("Oven"), state->GetSourceName());
    EXPECT_TRUE(state->CheckRollover("Kiln", &next));
    EXPECT_NE(first, next);
    EXPECT_EQ(CString("Kiln"), state->GetSourceName());

    // Tags that would leave the folder stay inside it.
    for (const char* tag : {"../../escape", "a/b\\c", "bell\a\x1b"})
    {
        EXPECT_TRUE(state->CheckRollover(tag, &next)) << tag;
        EXPECT_EQ(std::filesystem::path(dir.Path()),
                  std::filesystem::path(win::ToNativePath(next).GetString()).parent_path())
            << next.GetString();
        EXPECT_TRUE(std::filesystem::exists(win::ToNativePath(next).GetString()));
    }
}

TEST_F(TrendFileStateTest, CodeSixIsRetriedOnAFreshPathOnlyInAppendMode)
{
    // A file of other measurements where the recording would continue.
    {
        std::vector<KaloMeasurementValue> other{{"area A9", e_ThermoProbeMax, 0}};
        ThermoProbeTrendFilePathWriter((dir.Path() + "/r_1.irtrend").c_str(), other, 0, 0);
    }
    std::unique_ptr<TrendFileState> append = Make("r_<counter>", 1);
    const CString path = Start(*append, "x");
    EXPECT_NE(std::string::npos, std::string(path.GetString()).find("r_1_1.irtrend")) << path.GetString();

    // The same file in CSV form refused twice: the second failure goes to the caller.
    {
        std::vector<KaloMeasurementValue> other{{"area A9", e_ThermoProbeMax, 0}};
        ThermoProbeTrendFilePathWriter((dir.Path() + "/c.irtrend.csv").c_str(), other, 1, 0);
        ThermoProbeTrendFilePathWriter((dir.Path() + "/c_1.irtrend.csv").c_str(), other, 1, 0);
    }
    std::unique_ptr<TrendFileState> twice = Make("c", 1);
    int code = 0;
    try
    {
        Start(*twice, "x", 1);
    }
    catch (CCustomException* e)
    {
        code = e->GetCode();
        e->Delete();
    }
    EXPECT_EQ(kTrendFileCannotAppend, code);
    EXPECT_TRUE(twice->GetPath().IsEmpty());
    const size_t files = FileCount();

    // Without append mode a file that is there is refused with code 6 and no other name is tried.
    std::unique_ptr<TrendFileState> fresh = Make("c", 0);
    code = 0;
    try
    {
        Start(*fresh, "x", 1);
    }
    catch (CCustomException* e)
    {
        code = e->GetCode();
        e->Delete();
    }
    EXPECT_EQ(kTrendFileCannotAppend, code);
    EXPECT_EQ(files, FileCount());
}
} // namespace
} // namespace quarnet
