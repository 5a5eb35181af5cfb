// The FLIR radiometric conversions and the atmospheric transmission model.
#include "kalo/tests/vendor/VendorTypes.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/AtmosphericTransmission.h"
#include "kalo/formats/flir_nec/FlirConversions.h"
#include "kalo/formats/flir_nec/FlirUserData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnet::test
{
namespace
{

CRefcountPtr<CThermo> FffThermo()
{
    auto thermo = CThermo::Create();
    thermo->m_typeId = 21;
    thermo->m_A[1] = -7000;
    thermo->m_A[2] = 0.01f;
    thermo->m_B[0] = 14000;
    thermo->m_B[1] = 1400;
    thermo->m_B[2] = 1;
    thermo->m_emissivity = 1;
    thermo->m_fullMin = 233.1 - 273.15;
    thermo->m_fullMax = 5273.1 - 273.15;
    thermo->m_ambient = 20;
    thermo->m_presence = CThermo::pfCorrectionMode | CThermo::pfTransmission;
    thermo->m_correctionMode = 1;
    thermo->m_transmission = 1;
    return thermo;
}

TEST(FlirConversion, AtmosphericTransmissionModel)
{
    const double k[5] = {0.006569, 0.01262, -0.002276, -0.00667, 1.9};
    // No path of air transmits everything.
    EXPECT_DOUBLE_EQ(AtmosphericTransmission(20, 0, 0.5, k[0], k[1], k[2], k[3], k[4]), 1.0);
    // The formula at 20 degrees, 10 m and 50 %.
    const double h = std::sqrt(std::exp(1.5587 + 0.06939 * 20 - 0.00027816 * 400 + 0.00000068455 * 8000) * 0.5);
    const double a = -(k[2] * h + k[0]), c = -(k[3] * h + k[1]), w = std::sqrt(10.0);
    const double expected = k[4] * std::exp(w * a) + (1 - k[4]) * std::exp(w * c);
    EXPECT_NEAR(AtmosphericTransmission(20, 10, 0.5, k[0], k[1], k[2], k[3], k[4]), expected, 1e-15);
    // Very long paths end at the floor; constants that make air clearer with distance too.
    EXPECT_DOUBLE_EQ(AtmosphericTransmission(20, 1e6, 1, k[0], k[1], k[2], k[3], k[4]), 0.4);
    EXPECT_DOUBLE_EQ(AtmosphericTransmission(20, 10, 0.5, -0.01, -0.01, 0, 0, 0.5), 0.4);
    // Temperatures beyond the model are clamped.
    EXPECT_DOUBLE_EQ(AtmosphericTransmission(200, 10, 0.5, k[0], k[1], k[2], k[3], k[4]),
                     AtmosphericTransmission(90, 10, 0.5, k[0], k[1], k[2], k[3], k[4]));
}

TEST(FlirConversion, BlackbodySignalFloorAndBounds)
{
    auto thermo = FffThermo();
    const FlirCalibration c = MakeFffCalibration(thermo);
    EXPECT_EQ(FlirBlackbodySignal(c, 0.5 - 273.15), 0);
    // exp(B / T) below F + 0.1 is raised to it: the signal never exceeds R / 0.1.
    EXPECT_DOUBLE_EQ(FlirBlackbodySignal(c, 1e9), 14000 / 0.1);
    EXPECT_NEAR(c.lower, FlirBlackbodySignal(c, 233.1 - 273.15) / 20, 1e-12);
    // An object signal below the lower bound is raised to it.
    EXPECT_DOUBLE_EQ(FlirSignalToTemperature(c, 0), FlirSignalToTemperature(c, c.lower));
}

TEST(FlirConversion, TemperatureToSignalAndBackInsideTheRange)
{
    auto thermo = FffThermo();
    for (double t : {-20.0, 0.0, 36.6, 150.0, 800.0})
    {
        const double s = flir::FffTemperatureToSignalFn(thermo, &t);
        EXPECT_NEAR(flir::FffSignalToTemperatureFn(thermo, &s), t, 1e-9) << t;
        const double raw = flir::FffSignalToRawFn(thermo, &s);
        EXPECT_NEAR(flir::FffRawToSignalFn(thermo, &raw), s, 1e-9) << t;
    }
    // With emissivity and transmission the same holds.
    thermo->m_emissivity = 0.8;
    thermo->m_transmission = 0.9;
    const double t = 50;
    const double s = flir::FffTemperatureToSignalFn(thermo, &t);
    EXPECT_NEAR(flir::FffSignalToTemperatureFn(thermo, &s), t, 1e-9);
}

TEST(FlirConversion, TauByCorrectionMode)
{
    auto thermo = FffThermo();
    thermo->m_presence |= CThermo::pfAtmosphere | CThermo::pfHumidity | CThermo::pfDistance;
    thermo->m_atmosphere = 20;
    thermo->m_humidity = 0.5;
    thermo->m_distance = 100;
    thermo->m_transmission = 0.7;
    thermo->m_correctionMode = 1;
    EXPECT_DOUBLE_EQ(MakeFffCalibration(thermo).tau, 0.7);
    thermo->m_correctionMode = 0;
    EXPECT_DOUBLE_EQ(MakeFffCalibration(thermo).tau, 1.0);
    thermo->m_correctionMode = 2; // without FLIR user data the model gives 1
    EXPECT_DOUBLE_EQ(MakeFffCalibration(thermo).tau, 1.0);
    auto* user = new CKaloTypeFlirUserData("/data/x.fff");
    thermo->m_userData = user;
    EXPECT_DOUBLE_EQ(MakeFffCalibration(thermo).tau, AtmosphericTransmission(20, 100, 0.5, user->m_k[0], user->m_k[1],
                                                                             user->m_k[2], user->m_k[3], user->m_k[4]));
}

TEST(FlirConversion, AffRawToSignalIsAStepFunction)
{
    auto thermo = FffThermo();
    thermo->m_typeId = 20;
    thermo->m_A[0] = 100;
    thermo->m_A[1] = 50;
    thermo->m_A[2] = 0.4f;
    thermo->m_A[3] = 0;
    const FlirCalibration c = MakeAffCalibration(thermo);
    // d = raw - 100, t = 0.4 d: raws 1000 and 1001 give t 360 and 360.4, both 360.
    EXPECT_EQ(AffRawToSignal(c, 1000), AffRawToSignal(c, 1001));
    EXPECT_DOUBLE_EQ(AffRawToSignal(c, 1000), (360 + 50) * 0.5);
    EXPECT_NE(AffRawToSignal(c, 1000), AffRawToSignal(c, 1002));
    EXPECT_NEAR(AffSignalToRaw(c, AffRawToSignal(c, 1000)), 1000, 1e-4); // 0.4 is stored as a float
    EXPECT_NEAR(c.lower, FlirBlackbodySignal(c, thermo->m_fullMin) * 0.5, 1e-12);
}

} // namespace
} // namespace quarnet::test
