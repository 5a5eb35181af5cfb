// Values that remember their scale: conversion to a thermogram's scale, texts, and the stored form
// that survives a change of the temperature unit.
#include "kalo/core/TValue.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/ThermoImageSupport.h"

#include <gtest/gtest.h>

using namespace quarnet;

namespace
{
// Save writes the value without a name, so the record has to be begun first. The text depends on
// the temperature unit in force at the time of the call.
CString Saved(const t_value& value)
{
    COStreamText out;
    out.BeginRecordOut("offset");
    value.Save(&out);
    return out.GetString();
}

t_value Loaded(const CString& text)
{
    CIStreamText in;
    in.OpenFromString(text, "test");
    CString name;
    EXPECT_TRUE(in.BeginRecordIn(name));
    // The start value differs from the defaults in number, scale and flag. A Load that left a
    // field untouched would therefore show up when the record lacks that key.
    t_value value(99.0, e_PixelSignal, true);
    value.Load(&in);
    return value;
}
} // namespace

// An absolute 20 C reads back as 293.15 K, while a difference of 2 K becomes 3.6 F, scaled by 9/5
// without the offset of 32. Counts and signals do not depend on the unit and come back unchanged.
TEST(TValue, StoredValuesReadBackUnderAnotherUnit)
{
    struct Case
    {
        const char* savedUnder;
        t_value value;
        const char* readUnder;
        t_value expected;
    };
    const Case cases[] = {
        {"C", t_value(20.0, e_PixelTemperature, false), "K", t_value(293.15, e_PixelTemperature, false)},
        {"K", t_value(2.0, e_PixelTemperature, true), "F", t_value(3.6, e_PixelTemperature, true)},
        {"C", t_value(-5.0, e_PixelTemperature, true), "C", t_value(-5.0, e_PixelTemperature, true)},
        {"K", t_value(7.0, e_PixelCounts, false), "F", t_value(7.0, e_PixelCounts, false)},
        {"F", t_value(0.25, e_PixelSignal, true), "C", t_value(0.25, e_PixelSignal, true)},
    };
    for (const Case& c : cases)
    {
        CString text;
        {
            // This scope must end before the next one begins: both use the same registry key, and
            // the destructor deletes it and restores the defaults.
            test::TemperatureSettingsScope unit(c.savedUnder);
            text = Saved(c.value);
        }
        test::TemperatureSettingsScope unit(c.readUnder);
        const t_value back = Loaded(text);
        EXPECT_NEAR(c.expected.GetValue(), back.GetValue(), 1e-9) << text.GetString();
        EXPECT_EQ(c.expected.GetType(), back.GetType()) << text.GetString();
        EXPECT_EQ(c.expected.GetFlag(), back.GetFlag()) << text.GetString();
    }
    // Missing keys take the defaults, unknown ones are skipped.
    EXPECT_EQ(t_value(0.0, e_PixelTemperature, false), Loaded("offset\n{\nextra int {3}\n}\n"));
}

// With Kelvin = raw / 10, 20 C is 293.15 K and so 2931.5 counts, while a difference of 2 degrees
// is 20 counts. The numbers assume Celsius, the default that the settings scope restores in the
// other tests.
TEST(TValue, ConvertsToTheThermogramsScale)
{
    test::RegisterTestTypes();
    // The linear type: Kelvin = raw / 10.
    CRefcountPtr<CThermo> thermo = test::RampThermo(4, 3, 2900, 10);
    const t_value celsius(20.0, e_PixelTemperature, false);
    EXPECT_EQ(celsius, celsius.ConvertTo(nullptr));
    EXPECT_EQ(celsius, celsius.ConvertTo(thermo)) << "a thermogram without a value kind shows temperatures";

    // The kind takes effect together with its presence bit; until the bit is set, the thermogram
    // counts as one of temperatures.
    thermo->m_presence |= CThermo::pfValueKind;
    thermo->m_valueKind = CThermo::vkPlainValue;
    const t_value counts = celsius.ConvertTo(thermo);
    EXPECT_EQ(e_PixelCounts, counts.GetType());
    EXPECT_NEAR(2931.5, counts.GetValue(), 1e-6);
    const t_value difference = t_value(2.0, e_PixelTemperature, true).ConvertTo(thermo);
    EXPECT_NEAR(20.0, difference.GetValue(), 1e-6) << "a difference has no zero";
    EXPECT_TRUE(difference.GetFlag());
    // And back.
    thermo->m_valueKind = CThermo::vkTemperature;
    EXPECT_NEAR(20.0, counts.ConvertTo(thermo).GetValue(), 1e-6);
}

// A precision of -1 asks for the scale's own: the setting of 2 for temperatures, none for counts,
// so 2.6 counts become "3". An explicit 3 overrides that even for counts.
TEST(TValue, TextsHaveTheirScalesPrecision)
{
    test::TemperatureSettingsScope unit("C", "2");
    EXPECT_EQ(2, t_value(1.0).Precision());
    EXPECT_EQ(0, t_value(1.0, e_PixelCounts).Precision());
    EXPECT_EQ(CString("2.50"), T2S(e_PixelTemperature, 2.5, -1));
    EXPECT_EQ(CString("3"), T2S(e_PixelCounts, 2.6, -1));
    EXPECT_EQ(CString("2.500"), T2S(e_PixelCounts, 2.5, 3));
}
