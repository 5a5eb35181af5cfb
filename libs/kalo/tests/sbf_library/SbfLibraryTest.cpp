// SBF radiometry through stand-ins of the maker's library: a complete one converts raw 2000 to
// 20 degrees Celsius and fills the tables from it; one without the temperature function counts
// as absent, so the identity table stays.
#include "kalo/tests/sbf/SbfFixtures.h"

#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/SbfFormat.h"
#include "kalo/formats/other/SbfRadiometry.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

namespace quarnet::test
{

CKaloTypeIRCamerasSBF& Sbf()
{
    static CKaloTypeIRCamerasSBF type;
    return type;
}

namespace
{

CRefcountPtr<CThermo> Radiometric(TempDir& dir)
{
    SbfSpec spec;
    spec.sensorWidth = 2;
    spec.sensorHeight = 1;
    spec.pixels = {2000, 2500};
    spec.metadata = SbfBlock(true);
    return LoadSbf(dir.File("r.img"), SbfFile(spec));
}

TEST(SbfLibrary, CompleteLibraryConvertsSignals)
{
    TemperatureSettingsScope celsius("C");
    SetSbfRadiometryFolder(CString(SBF_FAKE_FOLDER) + "/full");
    ClearSbfTableCache();
    ASSERT_NE(GetSbfRadiometryLibrary(), nullptr);
    TempDir dir;
    auto thermo = Radiometric(dir);
    ASSERT_TRUE(thermo);
    double out[2] = {};
    const RECT all{0, 0, 2, 1};
    Sbf().RawToTemperature(thermo, out, 2, &all);
    EXPECT_NEAR(out[0], 20.0, 1e-3);
    EXPECT_NEAR(out[1], 25.0, 1e-3);
    const double signal = 2000;
    EXPECT_NEAR(Sbf().GetSignalToTemperature(thermo)(thermo, &signal), 20.0, 1e-3);
    // Back through the table: the first entry not below the temperature.
    const double t = 20.0;
    EXPECT_NEAR(Sbf().GetTemperatureToSignal(thermo)(thermo, &t), 2000, 1);

    // Temperatures saved become the signals that give them.
    const double temperatures[] = {21.0, 30.0};
    ExpectSaveLoadSame(Sbf(), *thermo, dir.File("again.img"), 1e-3);
    const std::string path = dir.File("t.img");
    ASSERT_TRUE(Sbf().Save(thermo, CString(path.c_str()), temperatures));
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Sbf(), again, path));
    // Single-precision temperatures put the first entry at or above 21 degrees one step on.
    EXPECT_NEAR(again->m_raw[0], 2100, 1);
    EXPECT_NEAR(again->m_raw[1], 3000, 1);
    ClearSbfTableCache();
}

TEST(SbfLibrary, LibraryWithoutTemperatureFunctionIsAbsent)
{
    SetSbfRadiometryFolder(CString(SBF_FAKE_FOLDER) + "/partial");
    ClearSbfTableCache();
    EXPECT_EQ(GetSbfRadiometryLibrary(), nullptr);
    TempDir dir;
    auto thermo = Radiometric(dir);
    ASSERT_TRUE(thermo);
    double out[2] = {};
    const RECT all{0, 0, 2, 1};
    Sbf().RawToTemperature(thermo, out, 2, &all);
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(out[1], 2500);
    ClearSbfTableCache();
}

} // namespace
} // namespace quarnet::test
