// NEC calibration tables: validation, lookups, the shared list, the air transmission and the
// conversions with the camera's and the user's corrections.
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/NecFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quarnet::test
{
namespace
{

CNECCalibrationTable Table(const std::vector<uint8_t>& bytes)
{
    CNECCalibrationTable table;
    std::memcpy(table.Bytes().data(), bytes.data(), bytes.size());
    return table;
}

uint32_t SlopeAt(const CNECCalibrationTable& table, int i)
{
    const uint8_t* p = table.Bytes().data() + 8 + 8 * i + 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

TEST(NecCalibration, ValidationFillsSlopesAndRefusesBrokenTables)
{
    CNECCalibrationTable table = Table(NecTable({{0, 0}, {100, 50000}, {200, 60000, 12345}}));
    ASSERT_EQ(table.Validate(), 1);
    EXPECT_EQ(SlopeAt(table, 0), 32768000u); // 50000 / 65536 / 100 * 2^32
    EXPECT_EQ(SlopeAt(table, 1), 6553600u);
    EXPECT_EQ(SlopeAt(table, 2), 12345u) << "a slope of its own is kept";
    EXPECT_NEAR(table.SignalOfTemperature(50), 25000 / 65536.0, 1e-12);
    EXPECT_NEAR(table.TemperatureOfSignal(25000 / 65536.0), 50, 1e-9);
    // Below the table the first segment is extended.
    EXPECT_NEAR(table.TemperatureOfSignal(table.SignalOfTemperature(-30)), -30, 1e-9);

    // The last point's zero slope takes the one before: the end segment is extended.
    CNECCalibrationTable last = Table(NecTable({{0, 0}, {100, 50000}}));
    ASSERT_EQ(last.Validate(), 1);
    EXPECT_EQ(SlopeAt(last, 1), SlopeAt(last, 0));
    EXPECT_NEAR(last.SignalOfTemperature(150), 75000 / 65536.0, 1e-12);

    const std::vector<std::vector<uint8_t>> broken = {
        NecTable({{0, 0}}),                           // one point
        NecTable({{0, 0}, {-5, 100}}),                // temperature falls
        NecTable({{0, 200}, {10, 100}}),              // signal falls
        NecTable(std::vector<NecPoint>(130, {0, 0})), // more than 129 points
    };
    for (size_t i = 0; i < broken.size(); ++i)
    {
        CNECCalibrationTable t = Table(broken[i]);
        EXPECT_EQ(t.Validate(), 0) << i;
    }
    // A count beyond the points never lets a lookup leave the table.
    std::vector<uint8_t> huge = NecTwoPointTable();
    huge[4] = 0xFF, huge[5] = 0xFF;
    CNECCalibrationTable wild = Table(huge);
    EXPECT_TRUE(std::isfinite(wild.SignalOfTemperature(1e6)));
}

// Equal temperatures (a step) and equal signals (a flat piece) are legal; neither divides by zero,
// and the table still converts around them.
TEST(NecCalibration, StepsAndFlatPiecesConvertWithoutDividingByZero)
{
    CNECCalibrationTable step = Table(NecTable({{0, 0}, {50, 20000}, {50, 30000}, {100, 50000}}));
    ASSERT_EQ(step.Validate(), 1);
    EXPECT_EQ(SlopeAt(step, 1), 0u);
    EXPECT_DOUBLE_EQ(step.TemperatureOfSignal(25000 / 65536.0), 50);
    EXPECT_NEAR(step.TemperatureOfSignal(40000 / 65536.0), 75, 1e-3);

    CNECCalibrationTable flat = Table(NecTable({{0, 1000}, {100, 1000}}));
    ASSERT_EQ(flat.Validate(), 1);
    for (double s : {0.0, 1000 / 65536.0, 0.5})
        EXPECT_TRUE(std::isfinite(flat.TemperatureOfSignal(s))) << s;
}

TEST(NecCalibration, EqualTablesAreListedOnce)
{
    const size_t before = GetNecCalibrationCount();
    const std::vector<uint8_t> bytes = NecTable({{-10, 100}, {90, 40000}}, 1234);
    const uint64_t first = InvolveCalibration(new CNECCalibrationTable(bytes.data()));
    const uint64_t second = InvolveCalibration(new CNECCalibrationTable(bytes.data()));
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetNecCalibrationCount(), std::max<size_t>(before, first + 1));
    const std::vector<uint8_t> other = NecTable({{-10, 100}, {90, 40001}}, 1234);
    EXPECT_NE(InvolveCalibration(new CNECCalibrationTable(other.data())), first);

    // The table's ambient signal sets the ambient temperature.
    auto thermo = CThermo::Create();
    EXPECT_EQ(SetNecCalibrationIndex(thermo, first), 1);
    EXPECT_EQ(thermo->m_calibrationTable, static_cast<int64_t>(first));
    EXPECT_TRUE(thermo->m_presence & CThermo::pfAmbient);
    const CNECCalibrationTable* table = FindNecCalibrationTable(static_cast<int64_t>(first));
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(thermo->m_ambient, table->TemperatureOfSignal(1234 / 65536.0), 1e-9);
}

TEST(NecCalibration, AtmosphericTransmission)
{
    EXPECT_EQ(NecAtmosphericTransmission(20, 0, 100), 1.0);
    // At 20 °C and 50 % the water content is about 8.7; distance 10 lies on a row.
    const double w = (1e-10 * std::pow(20, 6) + 9e-9 * std::pow(20, 5) + 2e-6 * std::pow(20, 4) +
                      2e-4 * std::pow(20, 3) + 0.0106 * 400 + 0.3334 * 20 + 4.5815) *
                     0.5;
    const double expected = 0.964888f + (0.948988f - 0.964888f) * (w - 5) / 5;
    EXPECT_NEAR(NecAtmosphericTransmission(20, 0.5, 10), expected, 1e-6);
    // Beyond the grid the last row is used (no extrapolation), and nothing falls below 0.1.
    EXPECT_NEAR(NecAtmosphericTransmission(20, 0.5, 5000), NecAtmosphericTransmission(20, 0.5, 1000), 1e-12);
    EXPECT_EQ(NecAtmosphericTransmission(50, 1, 1000), 0.1);
    // Temperatures are clamped to -15 .. 50.
    EXPECT_EQ(NecAtmosphericTransmission(80, 0.3, 50), NecAtmosphericTransmission(50, 0.3, 50));
}

TEST(NecCalibration, RawValuesRoundTripThroughBothCorrections)
{
    auto thermo = CThermo::Create();
    SetNecCalibrationIndex(thermo, InvolveCalibration(new CNECCalibrationTable(NecTwoPointTable().data())));
    thermo->m_signalBase = 20;
    thermo->m_sensitivity = 1.0 / 64;
    thermo->m_emissivity = 0.9;
    thermo->m_ambient = 25;
    thermo->m_correctionMode = 1;
    thermo->m_transmission = 0.8;
    thermo->m_atmosphere = 15;
    SetNecCameraCorrection(thermo, 1, 0.9, 0.8, 15, 0);

    // The user's correction equal to the camera's: the raw value's own temperature.
    for (double raw : {0.0, 8192.0, 9000.0, 20000.0})
    {
        const double s = NecRawToSignal(thermo, &raw);
        // The camera's parameters are kept in single precision.
        EXPECT_NEAR(NecSignalToTemperature(thermo, &s), (raw - 8192) / 64 + 20, 1e-5) << raw;
        EXPECT_NEAR(NecSignalToRaw(thermo, &s), raw, 1e-3) << raw;
    }
    // Another emissivity changes the temperature, and the way back still holds.
    thermo->m_emissivity = 0.5;
    const double raw = 12000, s = NecRawToSignal(thermo, &raw);
    const double t = NecSignalToTemperature(thermo, &s);
    EXPECT_GT(t, (raw - 8192) / 64 + 20);
    EXPECT_NEAR(NecTemperatureToSignal(thermo, &t), s, 1e-12);

    // Whole images go through the cached table and give the same values.
    thermo->m_width = 3, thermo->m_height = 1;
    ASSERT_TRUE(thermo->AllocRawData());
    thermo->m_raw[0] = 8192, thermo->m_raw[1] = 12000, thermo->m_raw[2] = 100;
    double out[3];
    const RECT all{0, 0, 3, 1};
    NecRawToTemperature(thermo, nullptr, 0, out, 3, &all);
    EXPECT_NEAR(out[1], t, 1e-9);
    const size_t cached = NecConversionCacheSize();
    NecRawToTemperature(thermo, nullptr, 0, out, 3, &all);
    EXPECT_EQ(NecConversionCacheSize(), cached);
}

} // namespace
} // namespace quarnet::test
