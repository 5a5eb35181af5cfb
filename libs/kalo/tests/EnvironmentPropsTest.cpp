// Environment properties: limits and range texts, temperature edits and their storage in Kelvin or
// Celsius, percentage edits, and the siblings the correction mode shows and hides.
#include "kalo/core/EnvironmentProps.h"

#include "basalt/StreamMemory.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "testsupport/UserLocaleScope.h"
#include "win/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// A composite over children that the test creates with it as their parent.
class Group : public CPropCompositeImpl<>
{
public:
    Group() : CPropCompositeImpl<>("group", nullptr, "group", CString()) {}
    // Stores the bare pointer and never deletes it. The order of the calls gives the child its
    // index, and passing the group as parent does not replace this call.
    void Add(IProp* child) { m_children.push_back(child); }
    int GetSubPropCount() const override { return static_cast<int>(m_children.size()); }
    // No bounds check: callers compare with GetSubPropCount first, which the last test needs when
    // it signals index 99 to six children.
    IProp* GetSubProp(int index) const override { return m_children[static_cast<size_t>(index)]; }

private:
    std::vector<IProp*> m_children;
};

// Counts events and keeps the latest parameter, which tests compare only as an address. The sinks
// are locals that die before the property, so a test must remove its sink or leave a dangling
// pointer behind.
struct LastEvent : IPropSink
{
    int OnEvent(const IProp* /*source*/, CPropEventData* data) override
    {
        ++count;
        param = data->m_param;
        return 1;
    }
    int count = 0;
    void* param = nullptr;
};

// The number a property writes as its record.
double SavedNumber(const IProp& prop)
{
    CStreamMemory stream;
    prop.Save(&stream);
    stream.SeekBegin();
    CString name;
    // EXPECT, because ASSERT returns without a value and this function returns a double. Reading
    // the name also moves the stream on to the number.
    EXPECT_TRUE(stream.BeginRecordIn(name));
    EXPECT_EQ(name, prop.Tag());
    return stream.ReadDbl();
}

// Loads a record holding one number into the property.
void LoadNumber(IProp& prop, double value)
{
    CStreamMemory stream;
    stream.BeginRecordOut(prop.Tag().GetString());
    stream.WriteDbl(value);
    stream.SeekBegin();
    CString name;
    // Load is called with the record already opened. A failed ASSERT leaves only this helper, so
    // the calling test would go on with the old value.
    ASSERT_TRUE(stream.BeginRecordIn(name));
    prop.Load(&stream);
}

// Lets a test feed spellings that Save does not write, such as "1 Transmission" for the mode saved
// as "transmission".
void LoadText(IProp& prop, const char* text)
{
    CStreamMemory stream;
    stream.BeginRecordOut(prop.Tag().GetString());
    stream.WriteStr(text);
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    prop.Load(&stream);
}
} // namespace

TEST(EnvironmentProps, NumberPropertiesStartInsideTheirLimitsAndRefuseValuesOutside)
{
    CPropEmissivity emissivity("emissivity", nullptr);
    EXPECT_DOUBLE_EQ(emissivity.GetDouble(), 0.01);
    EXPECT_EQ(emissivity.SetDouble(0.0, nullptr), 0);
    EXPECT_DOUBLE_EQ(emissivity.GetDouble(), 0.01);
    EXPECT_EQ(emissivity.SetDouble(1.0, nullptr), 1);
    // The refused 1.5 leaves 1.0 in place, and that is the value the narrower limits pull down to
    // 0.5 below.
    EXPECT_EQ(emissivity.SetDouble(1.5, nullptr), 0);

    CPropDistance distance("distance", nullptr);
    EXPECT_EQ(distance.GetDouble(), 0.0);
    EXPECT_EQ(distance.SetDouble(-1.0, nullptr), 0);
    CPropLensTransmission lens("extopt_transmission", nullptr);
    EXPECT_DOUBLE_EQ(lens.GetDouble(), 0.01);

    // Narrowing the limits pulls the value to the nearer one.
    emissivity.SetMinMax(0.01, 0.5);
    EXPECT_DOUBLE_EQ(emissivity.GetDouble(), 0.5);

    CPropRelHumidity humidity("humidity", nullptr);
    EXPECT_EQ(humidity.GetInteger(), 0);
    EXPECT_EQ(humidity.SetInteger(101, nullptr), 0);
    EXPECT_EQ(humidity.SetInteger(100, nullptr), 1);
}

TEST(EnvironmentProps, RangeTextsFollowTheLimitsOnlyWhereTheyAreComposedOnRequest)
{
    CPropEmissivity emissivity("emissivity", nullptr);
    EXPECT_EQ(std::string(emissivity.GetDescription().GetString()),
              "The fraction of the ideal blackbody spectrum energy a real body actually emits. "
              "Permissible range: [0.01; 1].");
    emissivity.SetMinMax(0.01, 3.0);
    const std::string widened = emissivity.GetDescription().GetString();
    // The last 30 characters run from the blank before "Permissible" to the full stop; 3.0 appears
    // as "3".
    EXPECT_EQ(widened.substr(widened.size() - 30), " Permissible range: [0.01; 3].");

    CPropTransmission transmission("transmission", nullptr);
    transmission.SetMinMax(0.5, 0.9);
    // Fixed wording: it still says [0.01; 1] although the limits have just become 0.5 and 0.9.
    EXPECT_EQ(std::string(transmission.GetDescription().GetString()),
              "Atmospheric transmissivity coefficient.\nPermissible range: [0.01; 1].");

    // The user's separator goes into the numbers, never into the sentence's full stop.
    UserLocaleScope german(1031);
    CPropLensTransmission lens("extopt_transmission", nullptr);
    const std::string text = lens.GetDescription().GetString();
    // Only the text after the line break is compared. Without a line break, find gives npos, npos
    // + 1 wraps to 0 and the whole text is compared, so substr does not throw.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "Permissible range: [0,01; 1].");
}

TEST(EnvironmentProps, AbbreviationsAndNames)
{
    CPropEmissivity emissivity("e", nullptr);
    CPropAmbientTemp ambient("a", nullptr);
    CPropLensTemperature lens("l", nullptr);
    CPropAtmAmbTemp atmosphere("t", nullptr);
    CPropCorrectionMode mode("m", nullptr);
    EXPECT_EQ(emissivity.GetDisplayName2(), "E");
    EXPECT_EQ(ambient.GetDisplayName(), "Ambient temp.");
    EXPECT_EQ(ambient.GetDisplayName2(), "Ta");
    EXPECT_EQ(lens.GetDisplayName2(), "Lens temp.");
    EXPECT_EQ(atmosphere.GetDisplayName(), "");
    EXPECT_EQ(mode.GetDisplayName2(), "Mode");
    EXPECT_EQ(mode.GetItemCount(), 3);
    EXPECT_EQ(mode.GetItemText(2), "Distance");
}

TEST(EnvironmentProps, TemperatureEditsTakeTheCurrentUnitsSymbolAndTheUsersSeparator)
{
    const std::string celsius = std::string(quarnet::win::DegreeSign()) + "C";
    const std::string fahrenheit = std::string(quarnet::win::DegreeSign()) + "F";
    // Accepted rows all mean 21.5: the symbol is optional, with or without a blank, and outer
    // blanks are ignored. Refused are letters, the symbol of another unit, empty text and -300,
    // which lies below absolute zero at -273.15.
    const struct
    {
        LCID locale;
        std::string text;
        int accepted;
    } cases[] = {
        {1033, "21.5 " + celsius, 1},    {1033, "21.5", 1}, {1033, " 21.5 ", 1},
        {1033, "21.5" + celsius, 1},     {1031, "21,5", 1}, {1033, "abc", 0},
        {1033, "21.5 " + fahrenheit, 0}, {1033, "-300", 0}, {1033, "", 0},
    };
    for (const auto& c : cases)
    {
        UserLocaleScope locale(c.locale);
        CPropAmbientTemp ambient("ambient", nullptr);
        ASSERT_EQ(ambient.SetDouble(1.0, nullptr), 1);
        LastEvent sink;
        ambient.AddSink(&sink);
        int token = 0;
        EXPECT_EQ(ambient.SetEditValue(c.text.c_str(), &token), c.accepted) << c.text;
        EXPECT_DOUBLE_EQ(ambient.GetDouble(), c.accepted ? 21.5 : 1.0) << c.text;
        if (c.accepted)
        {
            EXPECT_EQ(sink.param, &token);
        }
        ambient.RemoveSink(&sink);
    }

    UserLocaleScope german(1031);
    CPropAmbientTemp ambient("ambient", nullptr);
    ambient.SetDouble(21.46, nullptr);
    // 21.46 is rounded to one decimal. The edit text leaves the unit out; the display text appends
    // it without a blank.
    EXPECT_EQ(ambient.GetEditValue(), "21,5");
    EXPECT_EQ(std::string(ambient.GetDisplayValue().GetString()), "21,5" + celsius);
}

TEST(EnvironmentProps, TemperaturesAreStoredInCelsiusOrKelvinWhateverTheDisplayUnit)
{
    {
        CPropAmbientTemp ambient("ambient", nullptr);
        ambient.SetDouble(20.0, nullptr);
        EXPECT_NEAR(SavedNumber(ambient), 20.0, 1e-9);
        // The switch changes only the form in the stream: 20 + 273.15 = 293.15 is saved, while the
        // value in memory remains 20.
        ambient.SetKelvinPersistence(1);
        EXPECT_NEAR(SavedNumber(ambient), 293.15, 1e-9);
        EXPECT_EQ(ambient.GetDouble(), 20.0);

        LoadNumber(ambient, 300.15);
        EXPECT_NEAR(ambient.GetDouble(), 27.0, 1e-9);
        // Below 0 K: refused, the value stays.
        LoadNumber(ambient, -5.0);
        EXPECT_NEAR(ambient.GetDouble(), 27.0, 1e-9);
    }
    {
        // With Fahrenheit displayed, GetDouble works in Fahrenheit while the stream stays in
        // Kelvin or Celsius: 293.15 K is 20 degrees Celsius, and 20 * 9 / 5 + 32 = 68.
        TemperatureSettingsScope unit("F");
        CPropAmbientTemp ambient("ambient", nullptr);
        ambient.SetKelvinPersistence(1);
        LoadNumber(ambient, 293.15);
        EXPECT_NEAR(ambient.GetDouble(), 68.0, 1e-9);
        ambient.SetKelvinPersistence(0);
        EXPECT_NEAR(SavedNumber(ambient), 20.0, 1e-9);
        LoadNumber(ambient, 100.0);
        EXPECT_NEAR(ambient.GetDouble(), 212.0, 1e-9);
        const double boiling = 212.0;
        EXPECT_NEAR(DisplayTemperatureToCelsius(&boiling), 100.0, 1e-9);
    }
}

TEST(EnvironmentProps, PercentageEditsAndTexts)
{
    // The start value 7 tells the outcomes apart: 45 was taken, 0 came from empty text or a lone
    // percent sign, 7 means refused. Empty text counts as zero here, whereas a temperature edit
    // refuses it. The last row exceeds a 32-bit int and must be refused, not wrapped into range.
    const struct
    {
        const char* text;
        int accepted;
        int value; // afterwards; the start value is 7
    } cases[] = {
        {"45", 1, 45}, {"45%", 1, 45}, {" 45 % ", 1, 45}, {"45x", 0, 7}, {"", 1, 0},
        {"150", 0, 7}, {"-1", 0, 7},   {"4 5", 0, 7},     {"%", 1, 0},   {"99999999999", 0, 7},
    };
    for (const auto& c : cases)
    {
        CPropRelHumidity humidity("humidity", nullptr);
        ASSERT_EQ(humidity.SetInteger(7, nullptr), 1);
        EXPECT_EQ(humidity.SetEditValue(c.text, nullptr), c.accepted) << c.text;
        EXPECT_EQ(humidity.GetInteger(), c.value) << c.text;
    }

    CPropRelHumidity humidity("humidity", nullptr);
    humidity.SetInteger(45, nullptr);
    EXPECT_EQ(humidity.GetDisplayValue(), "45 %");
    EXPECT_EQ(humidity.GetEditValue(), "45");
}

TEST(EnvironmentProps, PercentageEditCarriesTheCallersSender)
{
    // An editor recognises its own edit by the sender; a load has none.
    CPropRelHumidity humidity("humidity", nullptr);
    LastEvent sink;
    humidity.AddSink(&sink);
    int editor = 0;
    ASSERT_EQ(humidity.SetEditValue("45", &editor), 1);
    EXPECT_EQ(sink.param, &editor);
    humidity.RemoveSink(&sink);
}

TEST(EnvironmentProps, PercentageRoundTripsAsAnIntegerRecord)
{
    CPropRelHumidity humidity("humidity", nullptr);
    humidity.SetInteger(63, nullptr);
    CStreamMemory stream;
    humidity.Save(&stream);
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    CPropRelHumidity back("humidity", nullptr);
    back.Load(&stream);
    EXPECT_EQ(back.GetInteger(), 63);
}

class CorrectionModeTest : public testing::Test
{
protected:
    CorrectionModeTest()
    {
        mode = new CPropCorrectionMode("correction_mode", &group);
        emissivity = new CPropEmissivity("emissivity", &group);
        atmosphere = new CPropAtmAmbTemp("atmosphere_temp", &group);
        transmission = new CPropTransmission("transmission", &group);
        distance = new CPropDistance("distance", &group);
        humidity = new CPropRelHumidity("humidity", &group);
        // The mode reaches its siblings through the group. This order fixes the indexes: mode 0,
        // emissivity 1, atmosphere 2, transmission 3, distance 4, humidity 5; the parent event
        // test names distance as 4.
        for (IProp* p : std::initializer_list<IProp*>{mode, emissivity, atmosphere, transmission, distance, humidity})
            group.Add(p);
    }
    ~CorrectionModeTest() override
    {
        // Frees what the constructor made. This body runs before the members are destroyed, so the
        // group still exists while its children go.
        for (IProp* p : std::initializer_list<IProp*>{mode, emissivity, atmosphere, transmission, distance, humidity})
            delete p;
    }
    std::string Visible() const
    {
        std::string text;
        // The casts give the list one element type; a braced list of different pointer types does
        // not compile in a range for.
        for (const IProp* p : {static_cast<const IProp*>(emissivity), static_cast<const IProp*>(atmosphere),
                               static_cast<const IProp*>(transmission), static_cast<const IProp*>(distance),
                               static_cast<const IProp*>(humidity)})
            text += p->IsVisible() ? '1' : '0';
        return text;
    }

    Group group;
    CPropCorrectionMode* mode;
    CPropEmissivity* emissivity;
    CPropAtmAmbTemp* atmosphere;
    CPropTransmission* transmission;
    CPropDistance* distance;
    CPropRelHumidity* humidity;
};

TEST_F(CorrectionModeTest, ModeShowsTheSiblingsItUses)
{
    // Order: emissivity, atmosphere, transmission, distance, humidity.
    emissivity->SetVisible(0, nullptr);
    // Mode 1 uses atmosphere and transmission, mode 2 atmosphere, distance and humidity, mode 0
    // none of them. Emissivity, hidden beforehand, stays 0 throughout: the mode leaves it alone.
    ASSERT_EQ(mode->SelectIndex(1, nullptr), 1);
    EXPECT_EQ(Visible(), "01100");
    ASSERT_EQ(mode->SelectIndex(2, nullptr), 1);
    EXPECT_EQ(Visible(), "01011");
    ASSERT_EQ(mode->SelectIndex(0, nullptr), 1);
    EXPECT_EQ(Visible(), "00000");

    // Only siblings whose visibility changes hear of it.
    LastEvent sink;
    distance->AddSink(&sink);
    // Distance is already hidden by mode 0 and mode 1 keeps it hidden, so neither call reaches the
    // sink; mode 2 shows it, which makes one event.
    mode->SelectIndex(1, nullptr);
    mode->SelectIndex(1, nullptr);
    EXPECT_EQ(sink.count, 0);
    mode->SelectIndex(2, nullptr);
    EXPECT_EQ(sink.count, 1);
    distance->RemoveSink(&sink);
}

TEST_F(CorrectionModeTest, LoadedModeSetsTheVisibilityToo)
{
    // The leading 1 in both strings is emissivity, visible from the start and untouched by a load
    // of the mode.
    LoadText(*mode, "humdist");
    EXPECT_EQ(mode->GetSelectedIndex(), 2);
    EXPECT_EQ(Visible(), "11011");
    LoadText(*mode, "1 Transmission");
    EXPECT_EQ(mode->GetSelectedIndex(), 1);
    EXPECT_EQ(Visible(), "11100");
    LoadText(*mode, "off");
    EXPECT_EQ(mode->GetSelectedIndex(), 0);

    const char* const stored[] = {"off", "transmission", "humdist"};
    for (int i = 0; i < 3; ++i)
    {
        mode->SelectIndex(i, nullptr);
        CStreamMemory stream;
        mode->Save(&stream);
        stream.SeekBegin();
        CString name;
        ASSERT_TRUE(stream.BeginRecordIn(name));
        EXPECT_EQ(stream.ReadStr(), stored[i]);
    }
    // Only 0 to 2 are modes; the index just past them yields empty text.
    EXPECT_EQ(mode->ToStoredText(3), "");
}

TEST_F(CorrectionModeTest, ParentEventOfKindSixAppliesTheRuleToThatChild)
{
    mode->SelectIndex(1, nullptr);
    distance->SetVisible(1, nullptr);
    // Mode 1 hides distance and the line above forces it visible. The event names child 4, which
    // is distance, so the mode applies its rule again and hides it.
    group.Signal(new CPropEventData(6, nullptr, 1, 4));
    EXPECT_EQ(distance->IsVisible(), 0);
    // An index past the children is ignored.
    group.Signal(new CPropEventData(6, nullptr, 1, 99));
}
