// Raw-to-temperature tables: the Universal rule, its direct and table applications, the key order
// and the least-recently-used cache shared between threads.
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/TemperatureSettingsScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace quarnet;

// The rule set up here is raw * 0.01 + 250 in Kelvin, so raw 1000 gives 260 K. Raw values above
// 65534 are invalid. With temperatures false the result stays in Kelvin, otherwise it is converted
// to the current unit. The tests vary the emissivity to get different cache keys.
CRefcountPtr<CThermo> UniversalThermo(double emissivity = 1.0, bool temperatures = true)
{
    auto thermo = CThermo::Create();
    thermo->m_A[1] = 0.01f;
    thermo->m_A[2] = 65534;
    thermo->m_signalBase = 250;
    thermo->m_emissivity = emissivity;
    if (temperatures)
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    return thermo;
}

TEST(ConversionTableCacheTest, UniversalRuleInTablesAndDirectly)
{
    struct Case
    {
        bool temperatures; // values converted into the current unit (Celsius here)
        double raw, expected;
    };
    const double invalid = InvalidTemperature();
    // The float 0.01f is about 2.2e-10 below 0.01. At raw 1000 that is 2.2e-7, well within the
    // tolerance of 1e-5, but at 65534 it is about 1.5e-5, so that case computes its expected value
    // from the float itself.
    const Case cases[] = {
        {false, 1000, 260.0},    {true, 1000, 260.0 - 273.15},
        {true, 0, 250 - 273.15}, {true, 65534, 65534 * double(0.01f) + 250 - 273.15},
        {true, 65535, invalid},  {false, 65535, invalid},
    };
    for (const Case& c : cases)
    {
        auto thermo = UniversalThermo(1.0, c.temperatures);
        // One entry for each 16-bit raw value, so a raw value is its own index, up to 65535.
        std::unique_ptr<double[]> table(CreateConversionTable(65536, thermo));
        const double fromTable = table[static_cast<int>(c.raw)];
        double direct = 0;
        // The single value is treated as a 1 x 1 image, with both row lengths 1.
        ConvertSignalsToTemperatures(1, 1, RECT{0, 0, 1, 1}, &c.raw, &direct, thermo);
        if (c.expected == invalid)
        {
            EXPECT_TRUE(IsInvalidTemperature(fromTable)) << c.raw;
            EXPECT_TRUE(IsInvalidTemperature(direct)) << c.raw;
        }
        else
        {
            EXPECT_NEAR(fromTable, c.expected, 1e-5) << c.raw;
            // The table and the direct conversion must agree exactly; only the comparison with the
            // hand-written number has a tolerance.
            EXPECT_EQ(direct, fromTable) << c.raw;
        }
    }
}

// The table is built in vectorised blocks: every entry, in every unit and with an odd resolution,
// is bit for bit the rule applied value by value through the unit (the temperatures shown must
// not move), and so is the direct conversion of the same values as signals.
TEST(ConversionTableCacheTest, EveryTableEntryInEveryUnitIsTheRuleAppliedThroughTheUnit)
{
    // Each signal equals its index, so signals[i] and table[i] stand for the same raw value.
    std::vector<double> signals(65536);
    for (size_t i = 0; i < signals.size(); ++i)
        signals[i] = static_cast<double>(i);
    // Digit ranges: a whole one, one that ends between two raw values, none valid, all valid.
    for (const float range : {60000.0f, 1234.5f, -3.0f, 70000.0f})
        for (const char* unit : {"C", "F", "K"})
        {
            // The scope sets the unit before the table is built, since the conversion to that unit
            // is part of the entries.
            test::TemperatureSettingsScope scope(unit);
            auto thermo = UniversalThermo();
            thermo->m_A[1] = 0.0037f;
            thermo->m_A[2] = range;
            thermo->m_signalBase = 241.37;
            std::unique_ptr<double[]> table(CreateConversionTable(65536, thermo));
            std::vector<double> direct(signals.size());
            // 256 x 256 is 65536, so one square image covers each raw value once.
            ConvertSignalsToTemperatures(256, 256, RECT{0, 0, 256, 256}, signals.data(), direct.data(), thermo);
            size_t differing = 0;
            for (size_t i = 0; i < signals.size(); ++i)
            {
                double expected = InvalidTemperature();
                // A value is valid up to half a step above the range. With 1234.5, raw 1235 is
                // exactly 0.5 above and still valid, while 1236 is 1.5 above and is not. With -3
                // even raw 0 is 3 above, so nothing is valid.
                if (!(signals[i] - static_cast<double>(range) > 0.5))
                {
                    // The float factor is widened to double before the multiplication; doing it in
                    // float could change the last bits and fail the comparison below.
                    const double kelvin = signals[i] * static_cast<double>(thermo->m_A[1]) + thermo->m_signalBase;
                    expected = CurrentTemperatureUnit().FromKelvin(&kelvin);
                }
                // Bytes are compared rather than values, since == would accept 0.0 for -0.0.
                if (std::memcmp(&table[i], &expected, sizeof(double)) != 0 ||
                    std::memcmp(&direct[i], &expected, sizeof(double)) != 0)
                    ++differing;
            }
            // One check on the count replaces up to 65536 separate failure messages for each range
            // and unit.
            EXPECT_EQ(differing, 0u) << unit << " " << range;
        }
}

TEST(ConversionTableCacheTest, ApplicationsTouchOnlyTheRectangleWithTheirStrides)
{
    // A 4 x 3 raw buffer with rows of 5, into an output with rows of 6; rectangle (1, 1)-(3, 3).
    std::vector<WORD> raw(5 * 3);
    // Each raw value is its own index, so a result shows which source cell it came from. Cell (1,
    // 1) holds 5 + 1 = 6 and must arrive at output index 6 + 1 = 7 as 1006.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<WORD>(i);
    std::vector<double> table(65536);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 1000.0 + static_cast<double>(i);
    // The fill of -1 is a value that neither conversion produces here, so a write outside the
    // rectangle shows up.
    std::vector<double> out(6 * 3, -1);
    const RECT rect{1, 1, 3, 3};
    ApplyConversionTable(5, 6, rect, raw.data(), out.data(), table.data());

    std::vector<double> signals(5 * 3);
    for (size_t i = 0; i < signals.size(); ++i)
        signals[i] = static_cast<double>(raw[i]);
    std::vector<double> direct(6 * 3, -1);
    // Without the temperature flag the results stay in Kelvin: raw 6 gives 250.06, whatever the
    // current unit is.
    auto thermo = UniversalThermo(1.0, false);
    ConvertSignalsToTemperatures(5, 6, rect, signals.data(), direct.data(), thermo);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
        {
            // The right and bottom edges of the rectangle are exclusive; y needs no upper test
            // because the loop ends at row 3, the bottom edge.
            const bool inside = x >= 1 && x < 3 && y >= 1;
            EXPECT_EQ(out[y * 6 + x], inside ? 1000.0 + raw[y * 5 + x] : -1) << x << "," << y;
            EXPECT_NEAR(direct[y * 6 + x], inside ? raw[y * 5 + x] * double(0.01f) + 250 : -1, 1e-9) << x << "," << y;
        }
}

TEST(ConversionTableCacheTest, KeysOrderFieldByFieldWithTheIndexUnsigned)
{
    // Sets only the two fields under test; the others keep their defaults and so compare equal.
    auto key = [](double emissivity, int64_t index)
    {
        ConversionKey k;
        k.emissivity = emissivity;
        k.calibrationTable = index;
        return k;
    };
    struct Case
    {
        ConversionKey a, b;
        bool less;
    };
    const Case cases[] = {
        {key(0.9, 5), key(0.95, 0), true}, // the first field decides
        {key(0.95, 0), key(0.9, 5), false},    {key(0.9, 3), key(0.9, 5), true},
        {key(0.9, 5), key(0.9, -1), true},                                        // -1 is the largest unsigned index
        {key(0.9, -1), key(0.9, 1000), false}, {key(0.9, 5), key(0.9, 5), false}, // equal
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a < c.b, c.less) << c.a.emissivity << "/" << c.a.calibrationTable << " < " << c.b.emissivity << "/"
                                     << c.b.calibrationTable;
    ConversionKey a = key(0.9, 5), b = a;
    // Only this late field differs, so the order must look past the equal ones before it. A key
    // that left a field out would share one table between different parameters.
    b.A[4] = 1e-3f;
    EXPECT_TRUE(a < b);
    // b starts again from a, so that the sensitivity is the only difference.
    b = a;
    b.sensitivity = -1;
    EXPECT_TRUE(b < a);
}

std::atomic<int> g_builds{0};
// Fills the whole table with the emissivity, so the contents show which parameters it was built
// for, and counts the calls, so a cache hit can be told from a build.
void CountingBuilder(int length, const CThermo* thermo, double* table)
{
    ++g_builds;
    for (int i = 0; i < length; ++i)
        table[i] = thermo->m_emissivity;
}

TEST(ConversionTableCacheTest, SharesTablesAndEvictsTheLeastRecentlyUsed)
{
    CConversionTableCache cache(CountingBuilder, 16);
    // The counter is global and other tests use the same builder, so it starts from zero here.
    g_builds = 0;
    CConversionTableCache::Lock lock(cache);
    const double* first = cache.GetCachedConversionTable(UniversalThermo(0.10));
    // This is a new thermogram object with equal parameters, so the lookup goes by value and not
    // by identity.
    EXPECT_EQ(cache.GetCachedConversionTable(UniversalThermo(0.10)), first); // same parameters, no build
    EXPECT_EQ(g_builds, 1);
    auto set = [](int i) { return UniversalThermo(0.10 + i * 0.01); };
    for (int i = 1; i < 10; ++i)
        cache.GetCachedConversionTable(set(i));
    // Emissivities 0.10 to 0.19 make ten tables, and ten is the capacity: the next new one has to
    // push one out.
    EXPECT_EQ(cache.GetTableCount(), 10u);
    EXPECT_EQ(g_builds, 10);
    // 0.10 used again, so 0.11 is now the least recently used.
    cache.GetCachedConversionTable(UniversalThermo(0.10));
    const double* eleventh = cache.GetCachedConversionTable(UniversalThermo(0.50));
    // Index 15 is the last entry of a table of length 16, so the new table was filled to its end.
    EXPECT_EQ(eleventh[15], 0.50);
    EXPECT_EQ(cache.GetTableCount(), 10u);
    EXPECT_TRUE(cache.Contains(ConversionKey::FromThermo(UniversalThermo(0.10))));
    // set(1), emissivity 0.11, was evicted. 0.10 is older but survives because it was used again,
    // and 0.12 was next in line.
    EXPECT_FALSE(cache.Contains(ConversionKey::FromThermo(set(1))));
    EXPECT_TRUE(cache.Contains(ConversionKey::FromThermo(set(2))));
    cache.ClearForTests();
    EXPECT_EQ(cache.GetTableCount(), 0u);
}

TEST(ConversionTableCacheTest, ThreadsReadTheirOwnParametersTablesUnderTheLock)
{
    // More parameter sets than the capacity, so tables are evicted while others read.
    CConversionTableCache cache(CountingBuilder, 1024);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 60; ++i)
                {
                    // The remainder gives 14 emissivities, 0.50 to 0.63, against a capacity of
                    // ten. Since t * 7 % 14 is 0 or 7, odd threads run half a cycle apart from
                    // even ones.
                    auto thermo = UniversalThermo(0.5 + ((t * 7 + i) % 14) * 0.01);
                    // The lock covers the lookup and the reads that follow. If it ended after the
                    // lookup, another thread could evict the table while this one still reads it.
                    CConversionTableCache::Lock lock(cache);
                    const double* table = cache.GetCachedConversionTable(thermo);
                    // Steps of 97 sample 11 entries, 0 to 970, which is enough to notice a table
                    // that belongs to other parameters.
                    for (int k = 0; k < 1024; k += 97)
                        if (table[k] != thermo->m_emissivity)
                            ++wrong;
                }
            });
    // The counter and the cache are examined only after all threads have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache.GetTableCount(), 10u);
}

TEST(ConversionTableCacheTest, UniversalCacheBuildsTheUniversalTable)
{
    auto thermo = UniversalThermo(0.77);
    // This cache is shared by the whole program, so its lock is held for as long as the table
    // pointer is used.
    CConversionTableCache::Lock lock(UniversalConversionCache());
    const double* table = GetCachedConversionTable(thermo);
    // Raw 1000 gives the same 260 K as with emissivity 1, so the Universal rule does not use the
    // emissivity, although it is part of the key.
    EXPECT_NEAR(table[1000], 260.0 - 273.15, 1e-5);
    EXPECT_TRUE(IsInvalidTemperature(table[65535]));
    // A second request with the same parameters returns the same table, not an equal copy.
    EXPECT_EQ(GetCachedConversionTable(thermo), table);
    EXPECT_EQ(UniversalConversionCache().GetLength(), 65536);
}

} // namespace
