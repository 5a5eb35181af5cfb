// The correction parameter set: which parameters a thermogram gives and how they are filled,
// applying them back with a restore point, copying between sets, persistence, and the deferred
// notice after changes of the correction mode.
#include "kalo/core/CorrectParameterSet.h"

#include "basalt/StreamMemory.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PalScaleHost.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "kalo/core/ThreadTimer.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// The mask serves twice: it gives a full thermogram its parameters, and it is compared with
// m_presence after values are applied or restored, to show which bits changed. The current range
// bit is left out because restoring a scale range adds it, and that is checked separately.
constexpr uint32_t kAllParameters = CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission |
                                    CThermo::pfDistance | CThermo::pfHumidity | CThermo::pfAtmosphere |
                                    CThermo::pfCorrectionMode | CThermo::pfExtOptTemperature |
                                    CThermo::pfExtOptTransmission | CThermo::pfDewPoint;

// Returns the tags in child order, so one vector comparison checks which parameters exist and also
// their sequence.
std::vector<std::string> Tags(const CCorrectParameterSet& set)
{
    std::vector<std::string> tags;
    for (int i = 0; i < set.GetSubPropCount(); ++i)
        tags.push_back(set.GetSubProp(i)->Tag().GetString());
    return tags;
}

// A negative index means the tag is absent and becomes null. The index comes from the sub-property
// list but is used with GetParameter, so both lists must run in the same order.
ICorrectParameter* Find(const CCorrectParameterSet& set, const char* tag)
{
    const int index = CCorrectParameterSet::FindSubProp(&set, tag);
    return index < 0 ? nullptr : set.GetParameter(index);
}

// A cast of null yields null, so an absent tag and a parameter of another type look the same here.
// Tests that dereference the result directly rely on the tag being present with exactly that type.
template <class T> T* As(const CCorrectParameterSet& set, const char* tag)
{
    return dynamic_cast<T*>(Find(set, tag));
}

// A thermogram that carries every parameter itself.
CRefcountPtr<CThermo> FullThermo()
{
    auto thermo = CThermo::Create();
    // The presence bits decide which parameters a set takes over from the thermogram; a value
    // without its bit does not count as carried. Tests that need fewer parameters start from an
    // empty thermogram instead.
    thermo->m_presence = kAllParameters;
    thermo->m_correctionMode = 2;
    thermo->m_emissivity = 0.95;
    thermo->m_ambient = 21.5;
    thermo->m_transmission = 0.9;
    thermo->m_distance = 3.5;
    // Humidity is a fraction in the thermogram but a whole percentage in the parameter, so 0.45
    // appears as 45. The temperatures here are in degrees Celsius.
    thermo->m_humidity = 0.45;
    thermo->m_atmosphere = 18.0;
    thermo->m_extOptTemperature = 25.0;
    thermo->m_extOptTransmission = 0.8;
    thermo->m_dewPoint = 7.5;
    return thermo;
}

// Records the kind of every event but keeps the parameter and child index of the change notice
// alone, so that other events passing through the sink cannot overwrite what the test inspects.
struct EventLog : IPropSink
{
    int OnEvent(const IProp* /*source*/, CPropEventData* data) override
    {
        kinds.push_back(data->m_kind);
        if (data->m_kind == CCorrectParameterSet::kEventParametersChanged)
        {
            lastParam = data->m_param;
            lastIndex = data->m_childIndex;
        }
        return 1;
    }
    int Count(unsigned kind) const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind)); }
    std::vector<unsigned> kinds;
    // The start values differ from the null and -1 expected in the notice, so a test that reads
    // those has really received them from an event.
    void* lastParam = reinterpret_cast<void*>(1);
    int64_t lastIndex = 0;
};
} // namespace

TEST(CorrectParameterSet, EmissivityAndAmbientAloneGetTheExtraParameters)
{
    auto thermo = CThermo::Create();
    // With these two bits alone, the set has to add humidity, atmosphere temperature and dew point
    // by itself. IsExtra returns 1 for such additions and 0 for what the thermogram carries.
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfAmbient;
    thermo->m_emissivity = 0.93;
    thermo->m_ambient = 20.0;
    CCorrectParameterSet set(thermo, "Image");
    EXPECT_EQ(set.Tag(), "correction_parameters");
    EXPECT_EQ(set.GetDisplayName(), "Image");
    EXPECT_EQ(set.GetDisplayValue(), "");
    EXPECT_EQ(Tags(set),
              (std::vector<std::string>{"emissivity", "ambient", "humidity", "atmosphere_temp", "dew_point"}));

    EXPECT_DOUBLE_EQ(As<CCorrectEmissivity>(set, "emissivity")->GetDouble(), 0.93);
    EXPECT_EQ(As<CCorrectEmissivity>(set, "emissivity")->IsReadOnly(), 0);
    EXPECT_EQ(Find(set, "emissivity")->IsExtra(thermo), 0);
    // An added humidity starts at 50 percent, and the added atmosphere temperature takes over the
    // ambient value of 20 degrees.
    EXPECT_EQ(As<CCorrectRelHumidity>(set, "humidity")->GetInteger(), 50);
    EXPECT_EQ(Find(set, "humidity")->IsExtra(thermo), 1);
    auto* atmosphere = As<CCorrectAtmosphereTemp>(set, "atmosphere_temp");
    EXPECT_DOUBLE_EQ(atmosphere->GetDouble(), 20.0);
    EXPECT_EQ(atmosphere->GetDisplayName(), "Atmosphere temp.");
    EXPECT_EQ(atmosphere->GetDescription(), "Temperature of the atmosphere.");
    EXPECT_EQ(atmosphere->IsExtra(thermo), 1);
    auto* dewPoint = As<CCorrectDewPoint>(set, "dew_point");
    // Not overridden means the value is calculated from the other parameters: 20 degrees plus
    // 273.15 gives 293.15 K, and 50 percent gives the fraction 0.5. CalculateDewPoint expects
    // exactly these units.
    EXPECT_EQ(dewPoint->IsOverridden(), 0);
    double expected = 0;
    CalculateDewPoint(&expected, 293.15, 0.5);
    EXPECT_NEAR(dewPoint->GetValueKelvin(), expected, 1e-9);
    EXPECT_EQ(dewPoint->IsExtra(thermo), 1);

    // The dew point follows the humidity edited in the set.
    As<CCorrectRelHumidity>(set, "humidity")->SetEditValue("80", nullptr);
    // The temperature stays at 293.15 K, so the new result can come from the humidity edit alone.
    // No call to refresh the dew point is needed in between.
    CalculateDewPoint(&expected, 293.15, 0.8);
    EXPECT_NEAR(dewPoint->GetValueKelvin(), expected, 1e-9);

    // Fixed parameters: no extras, and what remains is read-only.
    thermo->m_valueFlags = CThermo::vfUniversalParameters;
    CCorrectParameterSet fixed(thermo, "");
    EXPECT_EQ(Tags(fixed), (std::vector<std::string>{"emissivity", "ambient"}));
    EXPECT_EQ(fixed.GetSubProp(0)->IsReadOnly(), 1);
    EXPECT_EQ(fixed.GetSubProp(1)->IsReadOnly(), 1);

    // A null thermogram is accepted and gives a set without children.
    CCorrectParameterSet empty(nullptr, "");
    EXPECT_EQ(empty.GetSubPropCount(), 0);
}

TEST(CorrectParameterSet, FullThermogramGivesEveryParameterInOrder)
{
    auto thermo = FullThermo();
    // The first flag makes part of the parameters read-only, and the second changes the name under
    // which the atmosphere temperature is shown.
    thermo->m_valueFlags = CThermo::vfUniversalParameters | CThermo::vfAtmosphereIsBackground;
    thermo->m_typeId = 19;
    CCorrectParameterSet set(thermo, "");
    EXPECT_EQ(Tags(set), (std::vector<std::string>{"correction_mode", "emissivity", "ambient", "transmission",
                                                   "distance", "humidity", "atmosphere_temp", "extopt_temperature",
                                                   "extopt_transmission", "dew_point"}));
    // Five of the ten parameters are locked here; transmission, distance, humidity and dew point
    // stay editable along with nothing else but extras the thermogram does not bring.
    const char* const readOnly[] = {"correction_mode", "emissivity", "ambient", "atmosphere_temp",
                                    "extopt_temperature"};
    for (int i = 0; i < set.GetSubPropCount(); ++i)
    {
        const std::string tag = set.GetSubProp(i)->Tag().GetString();
        const bool expected = std::find(std::begin(readOnly), std::end(readOnly), tag) != std::end(readOnly);
        EXPECT_EQ(set.GetSubProp(i)->IsReadOnly(), expected ? 1 : 0) << tag;
        // The dew point counts as extra even though this thermogram has its presence bit set.
        // IsExtra therefore does not simply mean that the thermogram lacks the value.
        EXPECT_EQ(set.GetParameter(i)->IsExtra(thermo), tag == "dew_point" ? 1 : 0) << tag;
    }
    EXPECT_EQ(As<CCorrectCorrectionMode>(set, "correction_mode")->GetSelectedIndex(), 2);
    EXPECT_EQ(As<CCorrectRelHumidity>(set, "humidity")->GetInteger(), 45);
    EXPECT_DOUBLE_EQ(As<CCorrectAtmosphereTemp>(set, "atmosphere_temp")->GetDouble(), 18.0);
    // The atmosphere temperature stands for the background of a reflected-temperature image.
    EXPECT_EQ(As<CCorrectAtmosphereTemp>(set, "atmosphere_temp")->GetDisplayName(), "Refl. temp.");
    auto* dewPoint = As<CCorrectDewPoint>(set, "dew_point");
    // A dew point carried by the thermogram overrides the calculation, so the stored 7.5 is shown
    // and not a result derived from 18 degrees and 45 percent.
    EXPECT_EQ(dewPoint->IsOverridden(), 1);
    EXPECT_NEAR(dewPoint->GetValue(), 7.5, 1e-9);
}

TEST(CorrectParameterSet, LimitsRefuseThermogramValuesOutsideThem)
{
    auto thermo = CThermo::Create();
    thermo->m_presence = CThermo::pfEmissivity | CThermo::pfDistance | CThermo::pfCorrectionMode;
    // Each of the three values lies outside what its parameter accepts. Emissivity then reads
    // 0.01, distance 0 and the mode index 0, so a set built from such a thermogram still holds
    // usable values.
    thermo->m_emissivity = 0.0;
    thermo->m_distance = -2.0;
    thermo->m_correctionMode = 3;
    {
        CCorrectParameterSet set(thermo, "");
        EXPECT_DOUBLE_EQ(As<CCorrectEmissivity>(set, "emissivity")->GetDouble(), 0.01);
        EXPECT_EQ(As<CCorrectDistance>(set, "distance")->GetDouble(), 0.0);
        EXPECT_EQ(As<CCorrectCorrectionMode>(set, "correction_mode")->GetSelectedIndex(), 0);
        // A return of 0 means the edit was refused. Without the flag set further down, 2.5 is too
        // high for an emissivity.
        EXPECT_EQ(As<CCorrectEmissivity>(set, "emissivity")->SetDouble(2.5, nullptr), 0);
    }
    // The flag raises the upper emissivity limit to 3. The thermogram's 2.5 is now taken over, and
    // 3.0 is still accepted because the limit itself belongs to the range.
    thermo->m_valueFlags = CThermo::vfEmissivityAbove1;
    thermo->m_emissivity = 2.5;
    CCorrectParameterSet above(thermo, "");
    auto* emissivity = As<CCorrectEmissivity>(above, "emissivity");
    EXPECT_DOUBLE_EQ(emissivity->GetDouble(), 2.5);
    EXPECT_EQ(emissivity->SetDouble(3.0, nullptr), 1);
    const std::string description = emissivity->GetDescription().GetString();
    // The expected ending is 30 characters long, including its leading space. A description
    // shorter than that would make the subtraction wrap around and substr throw.
    EXPECT_EQ(description.substr(description.size() - 30), " Permissible range: [0.01; 3].");
}

TEST(CorrectParameterSet, ApplyingToItsOwnThermogramChangesNothingUntilAValueIsEdited)
{
    auto thermo = FullThermo();
    CCorrectParameterSet set(thermo, "");
    ThermoRestorePoint restore;
    // ApplyTo returns 1 when it changed the thermogram and 0 when the field already matched. The
    // set was filled from this very thermogram, so even values that pass through a unit conversion
    // must compare as unchanged.
    for (int i = 0; i < set.GetParameterCount(); ++i)
        EXPECT_EQ(set.GetParameter(i)->ApplyTo(thermo, &restore), 0) << set.GetSubProp(i)->Tag().GetString();
    EXPECT_EQ(restore.GetCount(), 0);

    auto* emissivity = As<CCorrectEmissivity>(set, "emissivity");
    ASSERT_EQ(emissivity->SetDouble(0.9, nullptr), 1);
    int changed = 0;
    // Adding up the return values counts the changed fields. All parameters are applied, yet the
    // edited emissivity is the one that differs, so the sum is 1 and the restore point gains one
    // entry.
    for (int i = 0; i < set.GetParameterCount(); ++i)
        changed += set.GetParameter(i)->ApplyTo(thermo, &restore);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(restore.GetCount(), 1);
    // An entry holds the address of the field, its width in bytes and the value from before the
    // change: 0.95 is kept while the thermogram now has 0.9.
    EXPECT_EQ(restore.GetEntry(0).field, &thermo->m_emissivity);
    EXPECT_EQ(restore.GetEntry(0).width, 8);
    EXPECT_EQ(restore.GetEntry(0).number, 0.95);
    EXPECT_EQ(thermo->m_emissivity, 0.9);
    EXPECT_EQ(thermo->m_presence, kAllParameters);

    // The mode is a 32-bit field.
    As<CCorrectCorrectionMode>(set, "correction_mode")->SelectIndex(1, nullptr);
    // The entry for the mode uses the integer member and a width of 4, and keeps the old mode 2.
    // Applying again returns 0, as the field already holds 1.
    EXPECT_EQ(Find(set, "correction_mode")->ApplyTo(thermo, &restore), 1);
    ASSERT_EQ(restore.GetCount(), 2);
    EXPECT_EQ(restore.GetEntry(1).field, &thermo->m_correctionMode);
    EXPECT_EQ(restore.GetEntry(1).width, 4);
    EXPECT_EQ(restore.GetEntry(1).integer, 2);
    EXPECT_EQ(thermo->m_correctionMode, 1);
    EXPECT_EQ(Find(set, "correction_mode")->ApplyTo(thermo, &restore), 0);

    // A NaN field counts as changed.
    thermo->m_distance = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to everything, itself included, so the field is rewritten with the 3.5
    // the set took over when it was built. A null restore point is allowed and means that the old
    // value is not recorded.
    EXPECT_EQ(Find(set, "distance")->ApplyTo(thermo, nullptr), 1);
    EXPECT_EQ(thermo->m_distance, 3.5);
}

TEST(CorrectParameterSet, UnchangedWholePercentKeepsTheThermogramsHumidity)
{
    const struct
    {
        double fraction;
        // 0.456 shows that the percentage is cut off, not rounded. In double arithmetic 0.29 times
        // 100 is slightly below 29 and 0.57 times 100 slightly below 57, so a bare truncation
        // would give 28 and 56; the conversion has to absorb that error.
        int percent;
    } cases[] = {{0.456, 45}, {0.29, 29}, {0.57, 57}, {1.0, 100}, {0.0, 0}};
    for (const auto& c : cases)
    {
        auto thermo = FullThermo();
        thermo->m_humidity = c.fraction;
        CCorrectParameterSet set(thermo, "");
        auto* humidity = As<CCorrectRelHumidity>(set, "humidity");
        EXPECT_EQ(humidity->GetInteger(), c.percent) << c.fraction;
        ThermoRestorePoint restore;
        // The comparison has to be made in whole percent. Writing the shown 45 back as 0.45 would
        // lose the 0.456 of the thermogram although nobody edited it.
        EXPECT_EQ(humidity->ApplyTo(thermo, &restore), 0) << c.fraction;
        EXPECT_EQ(thermo->m_humidity, c.fraction);
        EXPECT_EQ(restore.GetCount(), 0);
    }

    auto thermo = FullThermo();
    CCorrectParameterSet set(thermo, "");
    auto* humidity = As<CCorrectRelHumidity>(set, "humidity");
    humidity->SetInteger(60, nullptr);
    ThermoRestorePoint restore;
    EXPECT_EQ(humidity->ApplyTo(thermo, &restore), 1);
    // After a real edit the percentage becomes a fraction again: 60 gives 0.6, and the restore
    // point keeps the former 0.45.
    EXPECT_EQ(thermo->m_humidity, 0.6);
    ASSERT_EQ(restore.GetCount(), 1);
    EXPECT_EQ(restore.GetEntry(0).number, 0.45);

    // A humidity that is no percentage at all is refused; the parameter keeps its start value.
    thermo->m_humidity = std::numeric_limits<double>::infinity();
    CCorrectParameterSet odd(thermo, "");
    // The start value here is 0, unlike the 50 of a humidity that the set adds by itself, because
    // this thermogram does claim to carry a humidity.
    EXPECT_EQ(As<CCorrectRelHumidity>(odd, "humidity")->GetInteger(), 0);
}

TEST(CorrectParameterSet, DewPointNotAvailableLeavesTheThermogramAlone)
{
    auto thermo = CThermo::Create();
    thermo->m_presence = CThermo::pfAmbient | CThermo::pfAtmosphere;
    thermo->m_ambient = 20.0;
    // This is the value that makes the calculation impossible. The dew point has no presence bit,
    // so the 4.0 below is not an override but a marker that shows whether the field gets written.
    thermo->m_atmosphere = -150.0; // 123 K: below what the calculation covers
    thermo->m_dewPoint = 4.0;
    // The flags are copied before the set is built, so the comparison at the end covers
    // construction as well as applying.
    const uint32_t presence = thermo->m_presence;
    const uint32_t valueFlags = thermo->m_valueFlags;
    CCorrectParameterSet set(thermo, "");
    auto* dewPoint = As<CCorrectDewPoint>(set, "dew_point");
    ASSERT_NE(dewPoint, nullptr);
    EXPECT_FALSE(dewPoint->IsAvailable());
    EXPECT_EQ(dewPoint->GetDisplayValue(), "N/A");
    ThermoRestorePoint restore;
    // An unavailable dew point reports no change, writes nothing and leaves no restore entry, so
    // the text N/A has no counterpart in the thermogram.
    EXPECT_EQ(dewPoint->ApplyTo(thermo, &restore), 0);
    EXPECT_EQ(thermo->m_dewPoint, 4.0);
    EXPECT_EQ(restore.GetCount(), 0);
    EXPECT_EQ(thermo->m_presence, presence);
    EXPECT_EQ(thermo->m_valueFlags, valueFlags);

    // Once the air is warm enough the calculated value is written.
    As<CCorrectAtmosphereTemp>(set, "atmosphere_temp")->SetDouble(20.0, nullptr);
    ASSERT_TRUE(dewPoint->IsAvailable());
    // The same parameter object becomes available after the edit, without a new set. The count of
    // 1 below also confirms that the earlier attempt added nothing to this restore point.
    EXPECT_EQ(dewPoint->ApplyTo(thermo, &restore), 1);
    EXPECT_NEAR(thermo->m_dewPoint, dewPoint->GetValue(), 1e-12);
    EXPECT_EQ(restore.GetCount(), 1);
}

TEST(CorrectParameterSet, AssignAndCloneCopyOnlyParametersOfTheSameKind)
{
    auto source = FullThermo();
    CCorrectParameterSet a(source, "");
    auto other = FullThermo();
    other->m_emissivity = 0.5;
    other->m_correctionMode = 0;
    other->m_humidity = 0.7;
    other->m_dewPoint = 2.0;
    CCorrectParameterSet b(other, "");

    // Only the address of this variable matters; it is a token that can be recognised when it
    // comes back through the event.
    int sender = 0;
    struct : IPropSink
    {
        // The comma expression stores the parameter first and then returns 1.
        int OnEvent(const IProp*, CPropEventData* data) override { return last = data->m_param, 1; }
        void* last = nullptr;
    } sink;
    As<CCorrectEmissivity>(a, "emissivity")->AddSink(&sink);
    // AssignFrom hands its second argument on as m_param of the event it raises, so a listener can
    // tell who caused the change.
    Find(a, "emissivity")->AssignFrom(Find(b, "emissivity"), &sender);
    EXPECT_DOUBLE_EQ(As<CCorrectEmissivity>(a, "emissivity")->GetDouble(), 0.5);
    EXPECT_EQ(sink.last, &sender);
    // The sink is declared after the set and is destroyed before it, so it has to be removed while
    // both exist.
    As<CCorrectEmissivity>(a, "emissivity")->RemoveSink(&sink);
    // Another kind: nothing.
    Find(a, "emissivity")->AssignFrom(Find(b, "transmission"), nullptr);
    EXPECT_DOUBLE_EQ(As<CCorrectEmissivity>(a, "emissivity")->GetDouble(), 0.5);
    // Both are temperatures, but the parameter types differ, so 21.5 stays and the 18.0 of the
    // other set is not taken.
    Find(a, "ambient")->AssignFrom(Find(b, "atmosphere_temp"), nullptr);
    EXPECT_DOUBLE_EQ(As<CCorrectAmbient>(a, "ambient")->GetDouble(), 21.5);

    Find(a, "correction_mode")->AssignFrom(Find(b, "correction_mode"), nullptr);
    EXPECT_EQ(As<CCorrectCorrectionMode>(a, "correction_mode")->GetSelectedIndex(), 0);
    Find(a, "humidity")->AssignFrom(Find(b, "humidity"), nullptr);
    EXPECT_EQ(As<CCorrectRelHumidity>(a, "humidity")->GetInteger(), 70);
    // The copied dew point is an override, so the result is the 2.0 of the source and not a value
    // calculated from the humidity of 70 just assigned.
    Find(a, "dew_point")->AssignFrom(Find(b, "dew_point"), nullptr);
    EXPECT_NEAR(As<CCorrectDewPoint>(a, "dew_point")->GetValue(), 2.0, 1e-9);

    // CloneFor: the thermogram decides whether the parameter exists, the original its value.
    auto bare = CThermo::Create();
    bare->m_presence = CThermo::pfEmissivity;
    bare->m_emissivity = 0.7;
    // The caller owns the clone, hence the unique_ptr. Its value is the 0.5 of the original, not
    // the 0.7 of the thermogram it was made for.
    std::unique_ptr<ICorrectParameter> clone(Find(a, "emissivity")->CloneFor(bare, nullptr));
    ASSERT_NE(clone, nullptr);
    EXPECT_DOUBLE_EQ(dynamic_cast<CCorrectEmissivity*>(clone.get())->GetDouble(), 0.5);
    // The bare thermogram carries no distance, so there is no clone. Humidity is also not carried
    // but can be added as an extra, which is why the next clone exists and holds 70.
    EXPECT_EQ(Find(a, "distance")->CloneFor(bare, nullptr), nullptr);
    std::unique_ptr<ICorrectParameter> humidity(Find(a, "humidity")->CloneFor(bare, nullptr));
    ASSERT_NE(humidity, nullptr);
    EXPECT_EQ(dynamic_cast<CCorrectRelHumidity*>(humidity.get())->GetInteger(), 70);
}

TEST(CorrectParameterSet, SavesChildrenAndLoadsThemIntoASetOfTheSameThermogram)
{
    auto thermo = FullThermo();
    CCorrectParameterSet set(thermo, "");
    As<CCorrectEmissivity>(set, "emissivity")->SetDouble(0.75, nullptr);
    As<CCorrectAmbient>(set, "ambient")->SetDouble(30.0, nullptr);
    As<CCorrectRelHumidity>(set, "humidity")->SetInteger(65, nullptr);
    As<CCorrectCorrectionMode>(set, "correction_mode")->SelectIndex(1, nullptr);
    As<CCorrectDewPoint>(set, "dew_point")->SetValue(1, 3.0, nullptr);

    CStreamMemory stream;
    set.Save(&stream);
    // Writing leaves the position at the end. The record name has to be read before Load is
    // called, because Load continues with the contents behind it.
    stream.SeekBegin();
    CString name;
    ASSERT_TRUE(stream.BeginRecordIn(name));
    EXPECT_EQ(name, "correction_parameters");
    {
        // The ambient temperature is stored in Kelvin.
        CStreamMemory probe;
        // A separate stream is used so that reading the raw number does not move the position in
        // the main one. 30 degrees plus 273.15 gives the expected 303.15.
        As<CCorrectAmbient>(set, "ambient")->Save(&probe);
        probe.SeekBegin();
        ASSERT_TRUE(probe.BeginRecordIn(name));
        EXPECT_NEAR(probe.ReadDbl(), 303.15, 1e-9);
    }

    // The edits were not applied to the thermogram, which still holds 0.95, 21.5 and the other
    // start values. The new set begins with those, so the edited values below can come from the
    // stream alone.
    CCorrectParameterSet back(thermo, "");
    back.Load(&stream);
    EXPECT_DOUBLE_EQ(As<CCorrectEmissivity>(back, "emissivity")->GetDouble(), 0.75);
    EXPECT_NEAR(As<CCorrectAmbient>(back, "ambient")->GetDouble(), 30.0, 1e-9);
    EXPECT_EQ(As<CCorrectRelHumidity>(back, "humidity")->GetInteger(), 65);
    EXPECT_EQ(As<CCorrectCorrectionMode>(back, "correction_mode")->GetSelectedIndex(), 1);
    EXPECT_NEAR(As<CCorrectDewPoint>(back, "dew_point")->GetValue(), 3.0, 1e-9);
}

TEST(CorrectParameterSet, ModeChangesWithinTenMillisecondsGiveOneNotice)
{
    // The test moves time by hand. Timers run when RunDueThreadTimers is called, and its result is
    // the number that were due.
    SettableClock clock;
    auto thermo = FullThermo();
    CCorrectParameterSet set(thermo, "");
    EventLog log;
    set.AddSink(&log);
    auto* mode = As<CCorrectCorrectionMode>(set, "correction_mode");
    // Building the set raised nothing to wait for.
    clock.Advance(50);
    EXPECT_EQ(RunDueThreadTimers(), 0);

    // The changes fall at 50, 54 and 58 ms, and each one restarts the wait of 10 ms. The notice is
    // therefore due at 68 ms: nothing has happened at 67, and one timer runs at 68. Without the
    // restart it would have come at 60.
    mode->SelectIndex(0, nullptr);
    clock.Advance(4);
    RunDueThreadTimers();
    mode->SelectIndex(1, nullptr);
    clock.Advance(4);
    RunDueThreadTimers();
    mode->SelectIndex(2, nullptr);
    // The visibility followed each change at once.
    EXPECT_EQ(As<CCorrectTransmission>(set, "transmission")->IsVisible(), 0);
    EXPECT_EQ(As<CCorrectDistance>(set, "distance")->IsVisible(), 1);
    clock.Advance(9);
    RunDueThreadTimers();
    EXPECT_EQ(log.Count(CCorrectParameterSet::kEventParametersChanged), 0);
    clock.Advance(1);
    EXPECT_EQ(RunDueThreadTimers(), 1);
    EXPECT_EQ(log.Count(CCorrectParameterSet::kEventParametersChanged), 1);
    // The notice stands for the whole set, so it names no sender and no child.
    EXPECT_EQ(log.lastParam, nullptr);
    EXPECT_EQ(log.lastIndex, -1);
    // The timer fires once and does not repeat.
    clock.Advance(100);
    EXPECT_EQ(RunDueThreadTimers(), 0);

    // Other parameters do not start it.
    As<CCorrectEmissivity>(set, "emissivity")->SetDouble(0.5, nullptr);
    clock.Advance(20);
    EXPECT_EQ(RunDueThreadTimers(), 0);
    // The log is destroyed before the set, so it must be unregistered first.
    set.RemoveSink(&log);
}

TEST(CorrectParameterSet, DestroyingTheSetCancelsAPendingNotice)
{
    SettableClock clock;
    auto thermo = FullThermo();
    {
        // The inner block destroys the set while its notice is still waiting. A timer left behind
        // would call into a destroyed object once the clock passes 10 ms.
        CCorrectParameterSet set(thermo, "");
        As<CCorrectCorrectionMode>(set, "correction_mode")->SelectIndex(0, nullptr);
    }
    clock.Advance(20);
    EXPECT_EQ(RunDueThreadTimers(), 0);

    // Also when the set goes on another thread: no callback is left behind for this one.
    auto* set = new CCorrectParameterSet(thermo, "");
    As<CCorrectCorrectionMode>(*set, "correction_mode")->SelectIndex(1, nullptr);
    // The timer was started on this thread, while the destructor runs on another and still has to
    // cancel it. The join makes sure the deletion is complete before time moves on.
    std::thread([set] { delete set; }).join();
    clock.Advance(20);
    EXPECT_EQ(RunDueThreadTimers(), 0);
}

TEST(CorrectParameterSet, RestorePointCarriesTheShownValuesOntoOtherThermograms)
{
    auto shown = FullThermo();
    CCorrectParameterSet set(shown, "");
    ASSERT_EQ(As<CCorrectEmissivity>(set, "emissivity")->SetDouble(0.8, nullptr), 1);
    ThermoRestorePoint restore;
    // Unlike the restore point filled by ApplyTo, which keeps old field values, this one captures
    // what the set shows: 0.8, although the thermogram itself still has 0.95.
    set.CreateRestorePoint(shown, restore);
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    PalScale scale(*host);
    scale.DefaultInit();
    CCorrectParameterSet::AddRestoreValues(scale, restore); // no thermogram: 0 to 100
    // The count does not tell how many values the point carries: the restore below brings back
    // emissivity and ambient as well as both ends of the range.
    ASSERT_EQ(restore.GetCount(), 2);
    // A later edit of the set does not reach the point.
    ASSERT_EQ(As<CCorrectEmissivity>(set, "emissivity")->SetDouble(0.5, nullptr), 1);

    // Emissivity and ambient differ from the captured values on purpose, so that a restore which
    // skipped either would be noticed.
    auto frame = FullThermo();
    frame->m_emissivity = 0.97;
    frame->m_ambient = 30.0;
    restore.Restore(*frame);
    EXPECT_DOUBLE_EQ(frame->m_emissivity, 0.8);
    EXPECT_DOUBLE_EQ(frame->m_ambient, 21.5); // the shown value, not the frame's own
    EXPECT_DOUBLE_EQ(frame->m_currentMin, 0);
    EXPECT_DOUBLE_EQ(frame->m_currentMax, 100);
    // Restoring the range also marks it as present; the other presence bits stay as they were.
    EXPECT_EQ(frame->m_presence, kAllParameters | CThermo::pfCurrentRange);

    // A thermogram with fewer parameters takes those it carries; the shown thermogram is untouched.
    auto few = CThermo::Create();
    few->m_presence = CThermo::pfEmissivity;
    few->m_emissivity = 0.9;
    // The point also holds an ambient temperature, but this thermogram has no bit for it. The
    // emissivity is still taken over, so parameters that are not carried do not stop the rest.
    restore.Restore(*few);
    EXPECT_DOUBLE_EQ(few->m_emissivity, 0.8);
    EXPECT_DOUBLE_EQ(shown->m_emissivity, 0.95);

    // No thermogram: nothing to capture.
    ThermoRestorePoint none;
    set.CreateRestorePoint(nullptr, none);
    EXPECT_EQ(none.GetCount(), 0);
}
