// The SAT radiometric model: calibration arrays to tables and back, the water-vapour and
// transmission model, the radiance correction, the table cache, the display-range fit and the
// BCD date stamp.
#include "kalo/formats/other/SatRadiometry.h"

#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quarnet::test
{
namespace
{

// Checks the SAT temperature model on small calibrations whose results can be worked out by hand.
// Arrays lays points out as the files store them, with slot 1 for the first raw value and the
// count and points from slot 2, and Calibrated builds a thermogram on three of them for the later
// tests. From there the tests change one parameter at a time and compare single values, whole
// images and cached tables. The table cache is shared by the whole process, so its test empties it
// before and after.
SatCalibrationArrays Arrays(std::initializer_list<std::pair<uint16_t, int16_t>> points, int count = -1000)
{
    SatCalibrationArrays a;
    int k = 2;
    for (const auto& [raw, tenths] : points)
    {
        a.raw[k] = raw;
        a.temperature[k] = tenths;
        ++k;
    }
    a.raw[1] = points.size() ? points.begin()->first : 0;
    a.temperature[1] = static_cast<int16_t>(count != -1000 ? count : static_cast<int>(points.size()));
    return a;
}

// Points 1000 raw apart, 5 degrees Celsius per 100 raw, 0 degrees at raw 32768; emissivity 1,
// reflected 20 degrees Celsius, no distance.
CRefcountPtr<CThermo> Calibrated()
{
    auto thermo = CThermo::Create();
    thermo->m_typeId = 15;
    EXPECT_TRUE(SatBuildCalibrationTable(thermo, Arrays({{31768, -500}, {32768, 0}, {33768, 500}})));
    thermo->m_emissivity = 1;
    thermo->m_ambient = KelvinToCurrentUnit(293.15);
    // The flags decide whether a stored value counts: the transmission test gets 1.0 at 1000 when
    // the distance flag is off.
    thermo->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfDistance | CThermo::pfHumidity;
    return thermo;
}

// The model functions take the value by address; this wrapper lets a test pass a literal.
double Temperature(const CThermo* thermo, double raw)
{
    return SatSignalToTemperature(thermo, &raw);
}

TEST(SatCalibration, PointCountsAndRefusals)
{
    struct Case
    {
        const char* name;
        SatCalibrationArrays arrays;
        bool accepted;
        size_t points;
    };
    // Fills slots 2 to 63, the 62 places left for points, then claims 70. The table must stop at
    // the end of the arrays instead of believing the count.
    SatCalibrationArrays seventy;
    for (int k = 2; k < 64; ++k)
    {
        seventy.raw[k] = static_cast<uint16_t>(1000 * k);
        seventy.temperature[k] = static_cast<int16_t>(10 * k);
    }
    seventy.temperature[1] = 70;
    // Three temperatures are the minimum, yet two distinct raw values are enough: the points at
    // 100, 100 and 200 give a table of two.
    const Case cases[] = {
        {"count 70 reads 62 points", seventy, true, 62},
        {"negative count reads none", Arrays({{1, 10}, {2, 20}, {3, 30}}, -3), false, 0},
        {"two points lack a third temperature", Arrays({{100, 10}, {200, 20}}), false, 0},
        {"three temperatures but two raw values", Arrays({{100, 10}, {100, 20}, {200, 30}}), true, 2},
    };
    for (const Case& c : cases)
    {
        auto thermo = CThermo::Create();
        EXPECT_EQ(SatBuildCalibrationTable(thermo, c.arrays), c.accepted) << c.name;
        if (!c.accepted)
        {
            // A refused calibration leaves the table index at -1, so there is no table to look up
            // and the loop moves on.
            EXPECT_EQ(thermo->m_calibrationTable, -1) << c.name;
            continue;
        }
        const CConversionTable* table = SatCalibrationTables().Get(thermo->m_calibrationTable);
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->GetPointCount(CConversionTable::e_Forward), c.points) << c.name;
    }
}

TEST(SatCalibration, FullRangeSkipsAFirstPointBelowMinus100)
{
    auto thermo = CThermo::Create();
    // Temperatures are in tenths: -1200 is -120 degrees, below the limit, so the range starts at
    // the second point, -40.
    ASSERT_TRUE(SatBuildCalibrationTable(thermo, Arrays({{100, -1200}, {200, -400}, {300, 0}, {400, 1500}})));
    EXPECT_NEAR(thermo->m_fullMin, -40.0, 1e-9);
    EXPECT_NEAR(thermo->m_fullMax, 150.0, 1e-9);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfFullRange);
}

TEST(SatCalibration, ArraysComeBackFromTheTable)
{
    auto thermo = CThermo::Create();
    const SatCalibrationArrays in = Arrays({{30000, -205}, {31000, 0}, {33000, 350}, {36000, 1234}});
    ASSERT_TRUE(SatBuildCalibrationTable(thermo, in));
    SatCalibrationArrays out;
    ASSERT_TRUE(SatStoreCalibrationArrays(thermo, out));
    EXPECT_EQ(out.temperature[1], 4);
    // Slot 0 takes the last point and slot 1 the first raw value and the count, while the points
    // return to the slots they came from.
    EXPECT_EQ(out.raw[0], 36000);
    EXPECT_EQ(out.raw[1], 30000);
    EXPECT_EQ(out.temperature[0], 1234);
    for (int k = 2; k < 6; ++k)
    {
        EXPECT_EQ(out.raw[k], in.raw[k]) << k;
        EXPECT_EQ(out.temperature[k], in.temperature[k]) << k;
    }

    // Without a table the arrays stay as they were.
    auto bare = CThermo::Create();
    SatCalibrationArrays untouched;
    // A marker value: it must survive the refused call.
    untouched.raw[5] = 7;
    EXPECT_FALSE(SatStoreCalibrationArrays(bare, untouched));
    EXPECT_EQ(untouched.raw[5], 7);
}

TEST(SatAtmosphere, WaterVapourAndTransmission)
{
    // Between whole degrees the density is interpolated: 20.5 gives the mean of 17.22 and 18.14,
    // which is 17.68. At the cold end it stops falling; -80 gives the same 0.02 that the air at
    // -50 uses further down.
    EXPECT_NEAR(SatWaterVapourDensity(20), 17.22, 1e-12);
    EXPECT_NEAR(SatWaterVapourDensity(20.5), (1722 + 1814) / 200.0, 1e-12);
    EXPECT_NEAR(SatWaterVapourDensity(-80), 0.02, 1e-12);
    EXPECT_NEAR(SatWaterVapourDensity(90), 134.22, 1e-12);

    auto thermo = Calibrated();
    thermo->m_humidity = 0.5;
    struct Case
    {
        double distance;
        bool flag;
        // At 1000 with humidity 0.5 and 20 degrees the water term is 17.22 x 500 = 8610, and
        // exp(-0.598 x sqrt((8610 + 1110.6) x 1e-5)) is about 0.83.
        double expected;
    } cases[] = {{0, true, 1.0}, {1000, false, 1.0}, {1000, true, 0.8299052817345514}, {10000, true, 0.631466839289947}};
    for (const Case& c : cases)
    {
        thermo->m_distance = c.distance;
        thermo->m_presence = c.flag ? thermo->m_presence | CThermo::pfDistance : thermo->m_presence & ~CThermo::pfDistance;
        EXPECT_NEAR(SatAtmosphericTransmission(thermo), c.expected, 1e-12) << c.distance << " " << c.flag;
    }
    // The air temperature wins over the reflected one when present.
    thermo->m_distance = 1000;
    thermo->m_presence |= CThermo::pfDistance | CThermo::pfAtmosphere;
    // Air at -50 degrees against a reflected temperature of 20: the densities 0.02 and 17.22 lie
    // so far apart that the result shows which one was used.
    thermo->m_atmosphere = KelvinToCurrentUnit(233.15 - 10);
    EXPECT_NEAR(SatAtmosphericTransmission(thermo), std::exp(-0.598 * std::sqrt((0.02 * 500 + 1110.6) * 1e-5)), 1e-12);
}

TEST(SatConversionModel, TauIsClampedEmissivityWithoutDistance)
{
    auto thermo = Calibrated();
    // One value inside the limits and one beyond each. The lower limit matters because the
    // correction divides by tau, which an emissivity of 0 would turn into a division by zero.
    for (double e : {0.5, 1.3, 0.0})
    {
        thermo->m_emissivity = e;
        EXPECT_DOUBLE_EQ(SatConversion::Make(thermo).tau, std::clamp(e, 0.001, 1.0)) << e;
    }
}

TEST(SatConversionModel, RawToTemperatureAndBack)
{
    auto thermo = Calibrated();
    // Emissivity 1, no distance, A1 0: the table's temperature of the raw value.
    EXPECT_NEAR(Temperature(thermo, 33268), 25.0, 1e-9);
    EXPECT_NEAR(Temperature(thermo, 32768), 0.0, 1e-9);

    // A0 at the table temperature of 32768 shifts nothing; A0 at 5 degrees shifts by 100 raw.
    EXPECT_EQ(SatConversion::Make(thermo).rawOffset, 0);
    thermo->m_A[0] = 5;
    // 5 degrees lies at raw 32868, 100 above 32768. The offset is added before the lookup, so
    // 33168 now reads as 33268 did before, 25 degrees.
    EXPECT_EQ(SatConversion::Make(thermo).rawOffset, 100);
    EXPECT_NEAR(Temperature(thermo, 33168), 25.0, 1e-9);

    // A1 adds kelvin; emissivity corrects the radiance against the reflected temperature.
    thermo->m_A[1] = 2;
    thermo->m_emissivity = 0.9;
    const double t = 298.15, amb = 293.15;
    // The reflected share is taken out in fourth powers of kelvin, and A1 is added after the root.
    // The 298.15 is the 25 degrees that raw 33168 gives with the offset still set from above.
    const double expected = std::pow((std::pow(t, 4) - std::pow(amb, 4)) / 0.9 + std::pow(amb, 4), 0.25) + 2 - 273.15;
    EXPECT_NEAR(Temperature(thermo, 33168), expected, 1e-9);
    // The inverse has to undo offset, emissivity and A1 together, on both sides of the reflected
    // temperature.
    for (double raw : {32000.0, 33168.0, 34500.0})
    {
        const double temperature = Temperature(thermo, raw);
        EXPECT_NEAR(SatTemperatureToSignal(thermo, &temperature), raw, 1e-6) << raw;
    }
}

TEST(SatConversionModel, TablePathMatchesPerValuePath)
{
    auto thermo = Calibrated();
    thermo->m_emissivity = 0.85;
    thermo->m_A[1] = -1.5f;
    thermo->m_width = 3;
    thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    // Includes both ends of the 16-bit range and values far outside the calibrated 31768 to 33768,
    // so the table has to agree with the direct path there too.
    const WORD values[6] = {0, 31000, 32768, 33268, 40000, 65535};
    const int stride = thermo->RawDataWidth();
    for (int i = 0; i < 6; ++i)
        thermo->m_raw[(i / 3) * stride + i % 3] = values[i];
    double out[6];
    const RECT all{0, 0, 3, 2};
    // The output is packed at 3 values a row while the raw rows are a stride apart; the
    // rectangle's right and bottom edges are exclusive.
    SatRawToTemperature(thermo, out, 3, &all);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], Temperature(thermo, values[i]), 1e-9) << values[i];
}

TEST(SatConversionModel, WithoutCalibrationNoTemperature)
{
    auto thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 1;
    ASSERT_TRUE(thermo->AllocRawData());
    // Both paths must report the invalid marker instead of a number that could pass for a
    // temperature.
    EXPECT_TRUE(IsInvalidTemperature(Temperature(thermo, 100)));
    double out[2];
    const RECT all{0, 0, 2, 1};
    SatRawToTemperature(thermo, out, 2, &all);
    EXPECT_TRUE(IsInvalidTemperature(out[0]));
}

TEST(SatTableCacheTest, EleventhParameterSetEvictsTheLeastRecentlyUsed)
{
    SatTableCache& cache = GetSatTableCache();
    cache.Clear();
    std::vector<CRefcountPtr<CThermo>> thermos;
    for (int i = 0; i < 11; ++i)
    {
        thermos.push_back(Calibrated());
        // Emissivities 0.50 to 0.60 give eleven different keys; equal parameters would share one
        // table.
        thermos.back()->m_emissivity = 0.5 + i * 0.01;
    }
    for (int i = 0; i < 10; ++i)
    {
        SatTableCache::Lock lock(cache);
        GetSatTable(thermos[i]);
    }
    {
        // The lock is held for as long as the returned table pointer is read, since another
        // request could evict that table.
        SatTableCache::Lock lock(cache);
        GetSatTable(thermos[0]); // used again: now the second is the oldest
        const double* table = GetSatTable(thermos[10]);
        // Cached tables hold kelvin, hence the conversion of the direct result.
        EXPECT_NEAR(table[33268], CurrentUnitToKelvin(Temperature(thermos[10], 33268)), 1e-9);
    }
    EXPECT_EQ(cache.GetTableCount(), 10u);
    EXPECT_TRUE(cache.Contains(AvioTableKey::FromThermo(thermos[0])));
    EXPECT_FALSE(cache.Contains(AvioTableKey::FromThermo(thermos[1])));
    cache.Clear();
}

TEST(SatDisplayRange, NarrowOrMissingRangesGiveWayToTheImageRange)
{
    struct Case
    {
        double min, max;
        // The image covers 0 to 25 degrees. 10 to 13 is too narrow; -40 to -30 is wide enough but
        // misses the image altogether; 20 to 40 overlaps it in part and stays.
        bool kept;
    } cases[] = {{10, 13, false}, {10, 20, true}, {-40, -30, false}, {20, 40, true}};
    for (const Case& c : cases)
    {
        auto thermo = Calibrated();
        thermo->m_rawMin = 32768; // 0 degrees
        thermo->m_rawMax = 33268; // 25 degrees
        thermo->m_presence |= CThermo::pfRawMinMax;
        thermo->m_currentMin = c.min;
        thermo->m_currentMax = c.max;
        SatFitDisplayRange(thermo);
        EXPECT_NEAR(thermo->m_currentMin, c.kept ? c.min : 0.0, 1e-9) << c.min << ".." << c.max;
        EXPECT_NEAR(thermo->m_currentMax, c.kept ? c.max : 25.0, 1e-9) << c.min << ".." << c.max;
        if (!c.kept)
        {
            // A replaced range also sets the display limits, which are raw signals, not degrees.
            EXPECT_NEAR(thermo->m_displayMin, 32768, 1e-6);
            EXPECT_NEAR(thermo->m_displayMax, 33268, 1e-6);
        }
    }
}

TEST(SatDate, BcdStampBothWays)
{
    const uint8_t stamp[6] = {0x14, 0x03, 0x25, 0x13, 0x45, 0x09};
    const double date = SatDecodeDateTime(stamp);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    SplitOleDate(&date, &y, &mo, &d, &h, &mi, &s, &ms);
    // Each byte reads as two decimal digits: 0x14 is 14, giving 2014, followed by month, day,
    // hour, minute and second.
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2014, 3, 25, 13, 45, 9}));
    uint8_t again[6] = {};
    SatEncodeDateTime(date, again);
    EXPECT_EQ(0, std::memcmp(stamp, again, 6));

    // Month 13 and day 40 don't exist, and the stamp decodes to 0, the value for no date.
    const uint8_t invalid[6] = {0x14, 0x13, 0x40, 0, 0, 0};
    EXPECT_EQ(SatDecodeDateTime(invalid), 0.0);
    // No date at all is written as an empty stamp, which reads back as none.
    SatEncodeDateTime(0, again);
    EXPECT_EQ(SatDecodeDateTime(again), 0.0);
}

} // namespace
} // namespace quarnet::test
