// Temperature units, the settings read at start-up and the texts of values.
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/TemperatureUnitConverter.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ValueTexts.h"
#include "win/CodePage.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{

// Has to be the key that LoadTemperatureSettings reads; with another one the cases would just see
// the defaults.
const char kKey[] = "SOFTWARE\\Vantrel\\Common\\Temperature";
const std::string kDegree = quarnet::win::DegreeSign();

// Without a value the entry is deleted, which lets a case tell a missing setting from one with
// unusable text. The size passed on includes the terminating zero, as REG_SZ data requires.
void SetRegistryText(const char* name, const std::optional<std::string>& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value)
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                      static_cast<DWORD>(value->size() + 1));
    else
        RegDeleteValue(key, name);
    RegCloseKey(key);
}

// Selects a unit and precision the way the application does at start-up.
void UseSettings(const char* unit, const char* precision = "1")
{
    SetRegistryText("Unit", std::string(unit));
    SetRegistryText("Precision", std::string(precision));
    LoadTemperatureSettings();
}

// The unit and precision are state of the whole process. Each test therefore removes the key and
// restores the defaults afterwards, even when an assertion ended it early, so the next test does
// not inherit its settings.
class TemperatureUnitTest : public testing::Test
{
protected:
    void TearDown() override
    {
        RegDeleteKey(HKEY_CURRENT_USER, kKey);
        InitTemperatureUnits();
    }
};

// 300 K is 26.85 C, and 26.85 * 1.8 + 32 gives 80.33 F. Differences take the factor alone, so 10 K
// become 18 F and not 50. Each pair is checked in both directions.
TEST_F(TemperatureUnitTest, UnitsConvertByTheirAffineMapsAndDifferencesWithoutOffset)
{
    struct Case
    {
        int unit;
        double kelvin, value, kelvinDelta, valueDelta;
        const char* plain;
    };
    const Case cases[] = {
        {0, 300.0, 300.0, 10.0, 10.0, "K"},
        {1, 300.0, 26.85, 10.0, 10.0, "C"},
        {2, 300.0, 80.33, 10.0, 18.0, "F"},
        {2, 273.15, 32.0, 5.0, 9.0, "F"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        const _unit::Unit& unit = GetTemperatureUnit(c.unit);
        EXPECT_EQ(unit.GetIndex(), c.unit);
        EXPECT_NEAR(unit.FromKelvin(&c.kelvin), c.value, 1e-9);
        EXPECT_NEAR(unit.ToKelvin(&c.value), c.kelvin, 1e-9);
        EXPECT_NEAR(unit.DeltaFromKelvin(&c.kelvinDelta), c.valueDelta, 1e-12);
        EXPECT_NEAR(unit.DeltaToKelvin(&c.valueDelta), c.kelvinDelta, 1e-12);
        // TRUE asks for the bare letter. FALSE puts the degree sign before C and F, but Kelvin has
        // none in either form.
        EXPECT_STREQ(unit.GetSymbol(TRUE).GetString(), c.plain);
    }
    EXPECT_EQ(GetTemperatureUnit(0).GetSymbol(FALSE), "K");
    EXPECT_EQ(std::string(GetTemperatureUnit(1).GetSymbol(FALSE).GetString()), kDegree + "C");
    EXPECT_EQ(std::string(GetTemperatureUnit(2).GetSymbol(FALSE).GetString()), kDegree + "F");
}

// Answers 0 for the one section and entry that hold the precision and 7 for others. A lookup under
// a wrong name would give 7, which the clamp turns into 2, and the case expecting 0 would fail.
int ProfileZero(LPCTSTR section, LPCTSTR entry, int)
{
    return std::string(section) == "CONFIG\\General" && std::string(entry) == "Precision" ? 0 : 7;
}

// Exactly "K" and "F" select those units; other texts, and a missing one, give Celsius. The
// precision is held between 0 and 2, so "5" becomes 2 and "-1" becomes 0. Text without digits
// counts as 0, whereas a missing entry takes the profile's answer, or 1 without a profile. The
// twenty-digit number exceeds 64 bits and must end at the upper limit instead of wrapping round.
TEST_F(TemperatureUnitTest, SettingsSelectUnitCaseSensitivelyAndClampPrecision)
{
    struct Case
    {
        std::optional<std::string> unit, precision;
        PFN_PROFILE_INT profile;
        int expectedUnit, expectedPrecision;
    };
    const Case cases[] = {
        {"K", "0", nullptr, 0, 0},
        {"F", "2", nullptr, 2, 2},
        {"f", "1", nullptr, 1, 1}, // lower case is not Fahrenheit
        {"k", "1", nullptr, 1, 1},
        {"Kelvin", "1", nullptr, 1, 1},
        {std::nullopt, "5", nullptr, 1, 2},
        {"C", "-1", nullptr, 1, 0},
        {"C", " 2 decimals", nullptr, 1, 2}, // leading digits as atoi reads them
        {"C", "99999999999999999999", nullptr, 1, 2},
        {"C", "abc", nullptr, 1, 0},
        {"C", std::nullopt, nullptr, 1, 1},
        {"C", std::nullopt, ProfileZero, 1, 0},
        {"C", "2", ProfileZero, 1, 2}, // the registry wins over the profile
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unit.value_or("<none>") << " / " << c.precision.value_or("<none>"));
        // Both entries are written or deleted for each case, so nothing remains from the case
        // before.
        SetRegistryText("Unit", c.unit);
        SetRegistryText("Precision", c.precision);
        LoadTemperatureSettings(c.profile);
        EXPECT_EQ(CurrentTemperatureUnitIndex(), c.expectedUnit);
        // Compares addresses: the current unit must be the very object that the lookup by index
        // returns, not an equal copy.
        EXPECT_EQ(&CurrentTemperatureUnit(), &GetTemperatureUnit(c.expectedUnit));
        EXPECT_EQ(TemperaturePrecision(), c.expectedPrecision);
    }
}

TEST_F(TemperatureUnitTest, MissingKeyGivesCelsiusWithOneDecimal)
{
    // Moves both settings away from their defaults first. Otherwise the test would pass even if
    // loading without a key left the old state alone.
    UseSettings("K", "2");
    RegDeleteKey(HKEY_CURRENT_USER, kKey);
    LoadTemperatureSettings();
    EXPECT_EQ(CurrentTemperatureUnitIndex(), 1);
    EXPECT_EQ(TemperaturePrecision(), 1);
}

// A temperature thermogram whose full range is [-20, 120] degrees Celsius in the current unit.
CRefcountPtr<CThermo> FullRangeThermo()
{
    auto thermo = CThermo::Create();
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    thermo->m_presence |= CThermo::pfFullRange;
    const double minK = 253.15, maxK = 393.15;
    // The limits are converted when the thermogram is made, so the unit has to be selected before
    // this function is called. Under Fahrenheit the range becomes -4 to 248.
    thermo->m_fullMin = CurrentTemperatureUnit().FromKelvin(&minK);
    thermo->m_fullMax = CurrentTemperatureUnit().FromKelvin(&maxK);
    return thermo;
}

// The same temperatures are given in each unit: 150 C is 423.15 K and 302 F, -30 C is 243.15 K and
// -22 F. A value equal to the upper limit, 120 C, still shows as a number.
TEST_F(TemperatureUnitTest, ValuesBeyondTheFullRangeAreMarkedInEveryUnit)
{
    struct Case
    {
        const char* unit;
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {"C", 150, "OVER"},
        {"C", -30, "UNDER"},
        {"C", 120, "120.0" + kDegree + "C"},
        {"C", -19.5, "-19.5" + kDegree + "C"},
        {"K", 423.15, "OVER"},
        {"K", 243.15, "UNDER"},
        {"K", 300, "300.0 K"},
        {"F", 302, "OVER"},
        {"F", -22, "UNDER"},
        {"F", 100, "100.0" + kDegree + "F"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.value);
        // Comes before the thermogram is made, because its limits are stored in the unit current
        // at that moment.
        UseSettings(c.unit);
        auto thermo = FullRangeThermo();
        EXPECT_EQ(std::string(FormatThermoValue(thermo, c.value).GetString()), c.expected);
    }
}

TEST_F(TemperatureUnitTest, InvalidMarkerDifferenceAndOtherValueKindsKeepTheirOwnText)
{
    UseSettings("C");
    auto full = FullRangeThermo();
    // The invalid marker wins even though it lies inside the range.
    EXPECT_EQ(FormatThermoValue(full, InvalidTemperature()), "INVALID");

    // A difference thermogram has no limits: its values show as numbers.
    auto difference = FullRangeThermo();
    // The range stays set on this thermogram, so it is the difference flag alone that turns the
    // marking off.
    difference->m_valueFlags |= CThermo::vfValueDifference;
    EXPECT_EQ(std::string(FormatThermoValue(difference, 150).GetString()), "150.0" + kDegree + "C");
    EXPECT_EQ(std::string(FormatThermoValue(difference, -30).GetString()), "-30.0" + kDegree + "C");

    // Without the temperature metric the precision setting of 1 does not apply: the value is
    // rounded to a whole number, so 0.95 becomes 1, and the kind supplies its own unit text.
    auto emissivity = CThermo::Create();
    emissivity->m_presence |= CThermo::pfValueKind;
    emissivity->m_valueKind = CThermo::vkEmissivity;
    EXPECT_EQ(FormatThermoValue(emissivity, 0.95), "1 ~E");

    auto plain = CThermo::Create();
    plain->m_presence |= CThermo::pfValueKind;
    plain->m_valueKind = CThermo::vkPlainValue;
    // A plain value is rounded in the same way, 41.6 to 42, but has no unit behind it.
    EXPECT_EQ(FormatThermoValue(plain, 41.6), "42");

    // The format's own unit text replaces the temperature symbol.
    auto volts = CThermo::Create();
    // The temperature flag is still set, so the precision setting applies and 2.26 becomes 2.3.
    // Only the symbol is replaced, with a space before it.
    volts->m_valueFlags |= CThermo::vfTemperatureMetric;
    std::snprintf(volts->m_unit, sizeof(volts->m_unit), "mV");
    EXPECT_EQ(FormatThermoValue(volts, 2.26), "2.3 mV");
}

// The number is taken as already being in the current unit and is not converted: 23.456 shows as
// 23.5 under both Celsius and Kelvin. Precision 0 gives 23 and precision 2 gives 23.46.
TEST_F(TemperatureUnitTest, NumberTextFollowsPrecisionAndUnitSymbol)
{
    struct Case
    {
        const char* unit;
        const char* precision;
        std::string expected;
    };
    const Case cases[] = {
        {"C", "1", "23.5" + kDegree + "C"},
        {"K", "1", "23.5 K"},
        {"C", "0", "23" + kDegree + "C"},
        {"F", "2", "23.46" + kDegree + "F"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.precision);
        UseSettings(c.unit, c.precision);
        auto thermo = CThermo::Create();
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        EXPECT_EQ(std::string(FormatThermoValue(thermo, 23.456).GetString()), c.expected);
        // A null thermogram counts as a temperature in the current unit.
        EXPECT_EQ(std::string(FormatThermoValue(nullptr, 23.456).GetString()), c.expected);
    }
    UseSettings("C", "1");
    // With zeros as the last two arguments the number appears without a symbol, though still with
    // the one decimal that is set.
    EXPECT_EQ(T2SU(nullptr, 1.0, 0, 0), "1.0");
    EXPECT_EQ(PrepareUnit(""), "");
    // Text that already begins with a space is returned as it is, without a second one.
    EXPECT_EQ(PrepareUnit(" K"), " K");
}

// The array is changed in place. It holds 273.15 throughout, so one expected number serves for the
// converted part and any other changed element stands out.
TEST_F(TemperatureUnitTest, ConvertingArraysTouchesExactlyTheRectangle)
{
    struct Case
    {
        const char* unit;
        double converted; // of 273.15 K
    };
    const Case cases[] = {{"K", 273.15}, {"C", 0.0}, {"F", 32.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        UseSettings(c.unit);
        const int stride = 5;
        std::vector<double> values(stride * 40, 273.15);
        // Right and bottom are exclusive: columns 1 to 3 of rows 2 to 36 are converted, 105 of the
        // 200 values. The rectangle leaves a margin on each side, which would reveal a loop that
        // ran too far or used the width as the stride.
        const RECT rect = {1, 2, 4, 37};
        ConvertTemperatureArray(values.data(), stride, rect);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < stride; ++x)
            {
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                ASSERT_NEAR(values[y * stride + x], inside ? c.converted : 273.15, 1e-9) << x << "," << y;
            }
        // One row is enough to be converted.
        std::vector<double> row = {273.15, 273.15};
        ConvertTemperatureArray(row.data(), 2, RECT{0, 0, 2, 1});
        EXPECT_NEAR(row[1], c.converted, 1e-9);
    }
}

// The type id changes just the long label. With TRUE the short "Ta" is returned even for type 19,
// and a null thermogram gets the ordinary ambient label.
TEST_F(TemperatureUnitTest, AmbientLabelNamesReflectedTemperatureForTypeNineteen)
{
    auto reflected = CThermo::Create();
    reflected->m_typeId = 19;
    auto other = CThermo::Create();
    EXPECT_EQ(AmbientPropName(reflected, TRUE), "Ta");
    EXPECT_EQ(AmbientPropName(reflected, FALSE), "Refl. temp.");
    EXPECT_EQ(AmbientPropName(other, FALSE), "Ambient temp.");
    EXPECT_EQ(AmbientPropName(nullptr, FALSE), "Ambient temp.");
}

// The second argument chooses between the short name and the long one. A null thermogram, or one
// without the value kind bit, is named as a temperature.
TEST_F(TemperatureUnitTest, ValueNameFollowsTheKindOfPixelValues)
{
    auto thermo = CThermo::Create();
    EXPECT_EQ(ValueName(thermo, 1), "Temp.");
    EXPECT_EQ(ValueName(thermo, 0), "Temperature");
    EXPECT_EQ(ValueName(nullptr, 1), "Temp.");
    thermo->m_presence |= CThermo::pfValueKind;
    thermo->m_valueKind = CThermo::vkEmissivity;
    // Compared with the function that supplies the name instead of a fixed text, so the test
    // checks the delegation and not the wording.
    EXPECT_EQ(ValueName(thermo, 1), EmissivityName(thermo, 1));
    thermo->m_valueKind = CThermo::vkPlainValue;
    EXPECT_EQ(ValueName(thermo, 1), "Value");
}

} // namespace

TEST_F(TemperatureUnitTest, RememberedSettingsTakeThePrecisionAtOnceAndTheUnitAtTheNextStart)
{
    UseSettings("C", "1");
    EXPECT_TRUE(TemperatureUnitConverter::RememberSettings(2, 7));
    // Values already converted into Celsius stay Celsius until the program starts again.
    EXPECT_EQ(CurrentTemperatureUnitIndex(), 1);
    EXPECT_EQ(TemperatureUnitConverter::GetSettingsUnit(), 2);
    EXPECT_EQ(TemperaturePrecision(), 2) << "clamped, and in force at once";
    // Loading again stands for the next program start: only now does the remembered Fahrenheit
    // become the current unit.
    LoadTemperatureSettings();
    EXPECT_EQ(CurrentTemperatureUnitIndex(), 2);
    EXPECT_EQ(TemperaturePrecision(), 2);
    EXPECT_EQ(TemperatureUnitConverter::GetSettingsUnit(), 2);

    // Units run from 0 to 2. The refusal covers the whole call, so the valid precision of 1 passed
    // along with the bad unit is not taken over and 2 stays in force.
    EXPECT_FALSE(TemperatureUnitConverter::RememberSettings(3, 1)) << "no such unit";
    EXPECT_EQ(TemperaturePrecision(), 2);
}
