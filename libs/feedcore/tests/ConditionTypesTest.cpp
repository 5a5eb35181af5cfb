// The condition factory and its types: what each type makes of its inputs, filters around
// conditions, the set's own naming context, and the set's text form with damaged text.
#include "basalt/IStreamText.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionConditionSelfSet.h"
#include "feedcore/ActionConditionTypes.h"
#include "feedcore/ActionFunctionSetPlainPersist.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/DecoratedActionCondition.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "testsupport/FrameworkExceptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarnet
{
namespace
{
using test::Throws;

// Values by stored measurement text; remembers the last question.
class CondTestValues : public ThermoProbeValueSource
{
public:
    // Keyed by the full text a condition asks with, such as "area A1 :max", so a test must spell
    // the key exactly that way to be found.
    std::map<std::string, double> values;
    CString askedName;
    // Starts at -1, so a source that was never asked can be told from one asked with a shift of 0.
    double askedShift = -1;
    bool GetValue(const CString& measurement, int, double timeShift, double& value, double& time) override
    {
        // The question is recorded before the lookup, so a test can check what was asked even when
        // the answer is that there is no value.
        askedName = measurement;
        askedShift = timeShift;
        const auto found = values.find(measurement.GetString());
        // A missing entry returns false and leaves value and time as the caller had them; the
        // caller must go by the return value.
        if (found == values.end())
            return false;
        value = found->second;
        time = 0;
        return true;
    }
};

// A condition whose state the test sets.
class CondFixed : public ActionCondition
{
public:
    CondFixed(const CString& name, int value) : ActionCondition(name), value(value) {}
    // Ignores the frame, the values and the interval, so a state changes only when the test writes
    // to value. -1 can be set as well, for a condition that is not known.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return value; }
    int value;
};

// Keeps its values in memory, so a test can seed a section up front, or write an object and read
// it back through the same profile.
class CondProfile : public SettingsProfile
{
public:
    explicit CondProfile(std::map<std::string, std::string> values = {}) : m_values(std::move(values)) {}
    CString GetProfileString(const CString& key, const CString& defaultValue) override
    {
        // Looks up with find rather than the index operator, so asking for an absent key gives the
        // default and does not add an entry.
        const auto it = m_values.find(key.GetString());
        return it == m_values.end() ? defaultValue : CString(it->second.c_str());
    }
    void WriteProfileString(const CString& key, const CString& value) override
    {
        m_values[key.GetString()] = value.GetString();
    }

private:
    std::map<std::string, std::string> m_values;
};

// Hands out the factory held by the process-wide RealtimeFactory, so the tests here all work with
// the same one.
ActionConditionFactory& CondFactory()
{
    return RealtimeFactory::Instance().GetActionConditionFactory();
}

// Makes a condition through the factory by class id, under exactly the given name, and returns it
// as its concrete type. A failed creation or a wrong type ends as a null pointer, and EXPECT_TRUE
// does not stop the test, so the caller's next use would then dereference null. The result takes
// its own reference before the local one is released.
template <class T> CRefcountPtr<T> CondMake(ActionFunctionSurrounding* surrounding, const CString& name)
{
    CRefcountPtr<ActionFunction> made;
    EXPECT_TRUE(CondFactory().CreateNamed(T::StaticClassId(), name, surrounding, made));
    return CRefcountPtr<T>(dynamic_cast<T*>(static_cast<ActionFunction*>(made)));
}

// Plays a number of frames at a fixed interval and returns the state after each. The condition
// keeps its state and its timers between calls, so consecutive calls in a test continue one
// sequence and their order matters.
std::vector<int> CondRun(ActionCondition& condition, ThermoProbeValueSource& values, double interval, int frames)
{
    std::vector<int> states;
    for (int i = 0; i < frames; ++i)
    {
        // Evaluate only returns the new state; storing it is up to the caller. The next frame then
        // starts from it, which a condition that holds its state within a hysteresis depends on.
        condition.SetState(condition.Evaluate(nullptr, values, interval));
        states.push_back(condition.GetState());
    }
    return states;
}

// Lists the names in the set's order and leaves out the constant conditions, which a set has
// without anyone adding them.
std::vector<CString> CondNames(const ActionConditionSet& set)
{
    std::vector<CString> names;
    for (const auto& function : set.GetFunctions())
        if (!IsConstCondition(function->GetName()))
            names.push_back(function->GetName());
    return names;
}
} // namespace

TEST(ConditionFactory, OffersTheFrameworkTypesAndNamesNewConditionsFreely)
{
    std::vector<CString> types;
    CondFactory().GetTypeNames(types);
    // Must stop the test when it fails, since the next check reads six entries from the start of
    // the list. More types may follow the six.
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ((std::vector<CString>{"temperature", "daq", "ptz", "time_pulse", "combo", "image_header"}),
              std::vector<CString>(types.begin(), types.begin() + 6));
    const std::pair<const char*, const char*> shown[] = {
        {"temperature", "Measurement"}, {"daq", "DAQ"},          {"ptz", "P&T"},
        {"python", "Python"},           {"time_pulse", "Timer"}, {"combo", "Combination"},
        {"image_header", "Img Marker"}, {"other", "other"}};
    // The display text does not depend on what the factory can make: "python" has one although its
    // creation fails below, and an unknown type such as "other" is shown as its own name.
    for (const auto& [type, text] : shown)
        EXPECT_EQ(CString(text), ActionConditionTypeDisplayName(type)) << type;
    EXPECT_EQ(CString("Timer"), CondFactory().GetTypeDisplayName("time_pulse"));

    CRefcountPtr<ActionConditionSelfSet> self(new ActionConditionSelfSet);
    CRefcountPtr<ActionFunction> first;
    ASSERT_TRUE(CondFactory().Create("daq", self, first));
    EXPECT_EQ(CString("Condition1"), first->GetName());
    EXPECT_EQ(static_cast<ActionFunctionSurrounding*>(self), first->GetSurrounding());
    // The first condition goes into the set before the second is made, so Condition1 is taken and
    // the next one becomes Condition2. The numbering runs across types: one is a daq, the other a
    // combo.
    self->ConditionSet()->Add(dynamic_cast<ActionCondition*>(static_cast<ActionFunction*>(first)));
    CRefcountPtr<ActionFunction> second;
    ASSERT_TRUE(CondFactory().Create("combo", self, second));
    EXPECT_EQ(CString("Condition2"), second->GetName());
    EXPECT_FALSE(CondFactory().Create("python", self, second)) << "no such type here";

    // A filtered factory neither offers nor makes what it filters out.
    CRefcountPtr<ActionFunctionFilteredFactory> filtered(new ActionFunctionFilteredFactory(&CondFactory()));
    filtered->FilterOut("temperature");
    // Emptied first, so that the entries checked next can only come from the filtered factory.
    types.clear();
    filtered->GetTypeNames(types);
    // The order of the remaining types is kept: with temperature gone, daq moves up to the first
    // place.
    EXPECT_EQ(CString("daq"), types.at(0));
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), CString("temperature")));
    EXPECT_TRUE(filtered->GetTypeDisplayName("temperature").IsEmpty());
    EXPECT_FALSE(filtered->Create("temperature", self, second));
    // Without a name of its own the filtered factory takes over the name of the one it wraps; a
    // second constructor argument replaces it.
    EXPECT_EQ(CondFactory().GetName(), filtered->GetName());
    EXPECT_EQ(CString("Panels"), ActionFunctionFilteredFactory(&CondFactory(), "Panels").GetName());
}

TEST(ConditionTypes, MeasurementComparesTheTimeShiftedValueWithHysteresis)
{
    CRefcountPtr<ActionConditionTemperature> hot = CondMake<ActionConditionTemperature>(nullptr, "Hot");
    hot->SetSource({"area A1", e_ThermoProbeMax});
    hot->SetThreshold(300);
    hot->SetHysteresis(2);
    hot->SetTimeShift(5);
    CondTestValues values;
    EXPECT_EQ((std::vector<int>{-1}), CondRun(*hot, values, 0.1, 1)) << "no value: not known";
    // The source and its kind are joined into one text for the question, and the time shift
    // travels with it as a separate argument. Both were recorded although no value was found.
    EXPECT_EQ(CString("area A1 :max"), values.askedName);
    EXPECT_EQ(5, values.askedShift);
    // With threshold 300 and hysteresis 2 the condition turns on above 300 and off below 298. So
    // 299 gives 0 on the way up, but 299 and 298.5 keep the 1 reached at 301, and 297.9 ends it.
    // Exactly 300 is not enough to turn on; 300.1 is.
    const struct
    {
        double value;
        int state;
    } steps[] = {{299, 0}, {301, 1}, {299, 1}, {298.5, 1}, {297.9, 0}, {300, 0}, {300.1, 1}};
    for (const auto& step : steps)
    {
        values.values["area A1 :max"] = step.value;
        // The same condition is run one frame per step, so each expected state depends on the
        // steps before it; reordering the table changes the results.
        EXPECT_EQ(std::vector<int>{step.state}, CondRun(*hot, values, 0.1, 1)) << step.value;
    }
    hot->SetCompare(ActionConditionTemperature::e_Below);
    // Begins from 0, so the 1 at 299 comes from crossing the threshold and not from a state held
    // over from the steps above.
    hot->SetState(0);
    values.values["area A1 :max"] = 299;
    EXPECT_EQ(std::vector<int>{1}, CondRun(*hot, values, 0.1, 1));
    // For Below the band lies on the other side: on under 300, and held up to 302, so 301.5 is
    // still 1.
    values.values["area A1 :max"] = 301.5;
    EXPECT_EQ(std::vector<int>{1}, CondRun(*hot, values, 0.1, 1)) << "within the hysteresis";

    // Analysis objects need the probed image; metadata does not. The current value is sampled and
    // the history must reach back the time shift.
    EXPECT_EQ(e_ActionTraitAnalysisObjects, hot->GetTraits());
    EXPECT_EQ(5, hot->GetMaxPastMeasurementTime());
    CRefcountPtr<ActionMeasurementSet> measurements(new ActionMeasurementSet);
    // Called twice on purpose: the second call must find the measurement already there and not add
    // another, since several conditions may ask for the same source.
    hot->CreateMeasurements(*measurements);
    hot->CreateMeasurements(*measurements);
    ASSERT_EQ(1u, measurements->GetCount());
    EXPECT_TRUE(IsHiddenActionFunction(measurements->GetFunctions()[0]->GetName()));
    // The measurement set takes over the reach into the past from the condition's time shift of 5.
    EXPECT_EQ(5, measurements->GetMaxPastMeasurementTime());
    EXPECT_EQ((std::vector<ThermoProbeMeasurementId>{{"area A1", e_ThermoProbeMax}}), measurements->GetIds());
    hot->SetSource({InternalName(e_ThermoProbeTypeMetadata) + " Speed", e_ThermoProbeMetadataNumber});
    EXPECT_EQ(0, hot->GetTraits());
}

TEST(ConditionTypes, DeviceConditionsReadTheActiveDevicesAndAreUndefinedWithout)
{
    std::vector<CString> errors;
    // The pool is built from a settings section, where the semicolon separates input names. DI1
    // and DI2 therefore exist, and setting DI9 further down is refused.
    CRefcountPtr<SettingsProfile> section(
        new CondProfile({{"Driver", "Simulated"}, {"Device", "CondDAQ"}, {"Inputs", "DI1;DI2"}}));
    CRefcountPtr<DAQDevicePool> pool(new DAQDevicePool(section, errors));
    // Stops here if the section was not accepted, because the checks below would then say nothing
    // about the condition.
    ASSERT_TRUE(errors.empty());
    CRefcountPtr<ActionConditionDAQ> input = CondMake<ActionConditionDAQ>(nullptr, "Door");
    input->SetPort("DI1");
    EmptyThermoProbeValueSource none;
    EXPECT_EQ(e_ActionConditionUndefined, input->Evaluate(nullptr, none, 0)) << "not active: no device";
    // Activation is what gives the condition its devices; a DAQ condition needs just the pool, so
    // the other places stay null.
    input->Activate(ActionIO{pool, nullptr, nullptr});
    // An input that was never set is undefined and not 0, so a missing reading cannot pass for an
    // open contact.
    EXPECT_EQ(e_ActionConditionUndefined, input->Evaluate(nullptr, none, 0)) << "the input has no value yet";
    EXPECT_TRUE(pool->SetSimulatedInput("DI1", 1));
    EXPECT_FALSE(pool->SetSimulatedInput("DI9", 1));
    EXPECT_EQ(1, input->Evaluate(nullptr, none, 0));
    input->SetInverted(true);
    EXPECT_EQ(0, input->Evaluate(nullptr, none, 0));
    // The condition is still inverted here and the input still holds 1, yet the result is
    // undefined: inverting swaps 0 and 1 but leaves an unknown state alone.
    pool->SetSimulatedStatus(e_DAQStatusInputsNotReady);
    EXPECT_EQ(e_ActionConditionUndefined, input->Evaluate(nullptr, none, 0));
    input->Deactivate();
    // The cache belongs to the process-wide factory and would otherwise outlast this test. The
    // condition is deactivated first, so it has let go of the pool by then.
    RealtimeFactory::Instance().FreeDAQDeviceCache();

    // The raw pointer is kept to change the readiness behind the wrapper's back later on. The test
    // does not delete it, and uses it only while the wrapping device exists.
    auto* head = new SimulatedPTZDevice({"P1", "P2"}, true, 0);
    CRefcountPtr<ThreadSafePTZDevice> device(new ThreadSafePTZDevice(head));
    CRefcountPtr<ActionConditionPTZ> atPreset = CondMake<ActionConditionPTZ>(nullptr, "AtP1");
    atPreset->SetPreset("P1");
    atPreset->Activate(ActionIO{nullptr, device, nullptr});
    // Without any move the position is known not to be the preset, so the answer is 0; only a
    // device that is not ready makes it undefined.
    EXPECT_EQ(0, atPreset->Evaluate(nullptr, none, 0)) << "not moved yet";
    device->MoveToPreset("P1");
    EXPECT_EQ(1, atPreset->Evaluate(nullptr, none, 0));
    device->MoveToPreset("P2");
    EXPECT_EQ(0, atPreset->Evaluate(nullptr, none, 0));
    head->SetReady(false);
    EXPECT_EQ(e_ActionConditionUndefined, atPreset->Evaluate(nullptr, none, 0));
    // The traits tell which kind of device a condition needs, whatever its current state: the PTZ
    // device is not ready here and the DAQ condition is already deactivated.
    EXPECT_EQ(e_ActionTraitPTZDevice, atPreset->GetTraits());
    EXPECT_EQ(e_ActionTraitDAQInputs, input->GetTraits());
}

TEST(ConditionTypes, TimerPulsesOncePerPeriodAndIsTriggerOnly)
{
    CRefcountPtr<ActionConditionTimePulse> timer = CondMake<ActionConditionTimePulse>(nullptr, "Tick");
    timer->SetPeriod(1);
    EXPECT_FALSE(timer->HasLastingState());
    EmptyThermoProbeValueSource none;
    // The time left over after a pulse is carried on. With period 1 and steps of 0.4 the sum
    // reaches 1.2 on the third frame, which pulses and leaves 0.2; two more frames bring it to 1.0
    // and the next pulse. Starting again from zero would give 0.8 there and no pulse.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 1}), CondRun(*timer, none, 0.4, 5));
    EXPECT_EQ(std::vector<int>{1}, CondRun(*timer, none, 10, 1));
    EXPECT_EQ(std::vector<int>{0}, CondRun(*timer, none, 0.4, 1)) << "a long gap gives one pulse, not a burst";
    // A negative interval stands for an unknown one. It must not be subtracted either, or the next
    // pulse would come late.
    EXPECT_EQ((std::vector<int>{0, 0}), CondRun(*timer, none, -1, 2)) << "unknown intervals add nothing";
    timer->SetPeriod(0);
    // A period of 0 is raised to the smallest one allowed instead of being stored.
    EXPECT_EQ(0.001, timer->GetPeriod());
}

TEST(ConditionTypes, CombinationReadsThisFramesStatesAndFollowsRenamesAndDeletions)
{
    CRefcountPtr<ActionConditionSelfSet> self(new ActionConditionSelfSet);
    ActionConditionSet& set = *self->ConditionSet();
    // A is kept in a pointer because its value is changed later; B can be handed straight to the
    // set.
    CRefcountPtr<CondFixed> a(new CondFixed("A", 1));
    set.Add(a);
    set.Add(new CondFixed("B", 0));
    CRefcountPtr<ActionConditionCombo> combo = CondMake<ActionConditionCombo>(self, "C");
    combo->SetOperands({{"A", false}, {"B", true}});
    set.Add(combo);
    EmptyThermoProbeValueSource none;
    std::vector<KaloConditionState> states;
    // A is 1 and B is 0, and the flag of an operand inverts it. Z does not exist and counts as
    // unknown: All of A and Z is then -1, while Any is already settled by A and gives 1. All
    // without operands is 0, not true by default, so an unfinished combination does not fire.
    const struct
    {
        int op;
        std::vector<ActionConditionCombo::Operand> operands;
        int state;
    } cases[] = {
        {ActionConditionCombo::e_All, {{"A", false}, {"B", true}}, 1},
        {ActionConditionCombo::e_All, {{"A", false}, {"B", false}}, 0},
        {ActionConditionCombo::e_Any, {{"B", false}}, 0},
        {ActionConditionCombo::e_Any, {{"B", false}, {"A", false}}, 1},
        {ActionConditionCombo::e_All, {{"A", false}, {"Z", false}}, -1},
        {ActionConditionCombo::e_Any, {{"A", false}, {"Z", false}}, 1},
        {ActionConditionCombo::e_All, {}, 0},
    };
    for (const auto& c : cases)
    {
        combo->SetOperator(c.op);
        combo->SetOperands(c.operands);
        set.Update(nullptr, none, 0.1, states);
        EXPECT_EQ(c.state, combo->GetState()) << c.op << " " << c.operands.size();
    }
    // Within one update the combination sees the states its operands got on this frame.
    combo->SetOperator(ActionConditionCombo::e_All);
    combo->SetOperands({{"A", false}, {"B", true}});
    // The combination was 1 before this change. If it read the states of the previous frame it
    // would still be 1 after the update.
    a->value = 0;
    set.Update(nullptr, none, 0.1, states);
    EXPECT_EQ(0, combo->GetState());

    std::vector<CString> users;
    // Operands refer to conditions by name, so the users of B are found by asking who names it.
    // The list may be null when only the yes or no matters, as for C, which nobody uses.
    EXPECT_TRUE(self->FindUsers("B", &users));
    EXPECT_EQ((std::vector<CString>{"Condition 'C'"}), users);
    EXPECT_FALSE(self->FindUsers("C", nullptr));
    a->SetName("A2");
    // Comes after the condition has its new name. The surrounding passes the old and new names on,
    // and the combination replaces the name in its operand, as its description then shows.
    self->NotifyFunctionRenamed("A", "A2");
    EXPECT_EQ(CString("A2 and not B"), combo->GetDescription(nullptr));
    ASSERT_TRUE(set.Remove("B"));
    // The combination drops the operand that named B and keeps the rest, so it depends on A2 alone
    // and does not turn unknown because of a missing name.
    self->NotifyFunctionDeleted("B");
    EXPECT_EQ((std::vector<ActionConditionCombo::Operand>{{"A2", false}}), combo->GetOperands());
}

TEST(ConditionTypes, ImageMarkerReadsTheFrameFlagAndIsUndefinedElsewhere)
{
    CRefcountPtr<ActionConditionImageHeader> marker = CondMake<ActionConditionImageHeader>(nullptr, "Marked");
    KaloMeasurementWithCacheThermoProbeValueSource frame(nullptr);
    // The second argument is the frame flag the marker reads. A new marker waits for a set flag;
    // after SetMarked(false) it is true for a clear one, so the same frame gives 0.
    frame.SetActualValues(45000, 1, {});
    EXPECT_EQ(1, marker->Evaluate(nullptr, frame, 0));
    marker->SetMarked(false);
    EXPECT_EQ(0, marker->Evaluate(nullptr, frame, 0));
    frame.SetActualValues(45000, 0, {});
    EXPECT_EQ(1, marker->Evaluate(nullptr, frame, 0));
    EmptyThermoProbeValueSource none;
    // This source carries no frame flag, and the marker answers undefined where a plain 0 would
    // look like an unmarked frame.
    EXPECT_EQ(e_ActionConditionUndefined, marker->Evaluate(nullptr, none, 0));
}

TEST(DecoratedActionCondition, DelaysAndInvertsTheWrappedState)
{
    CRefcountPtr<CondFixed> inner(new CondFixed("Door", 0));
    CRefcountPtr<DecoratedActionCondition> filter(new DecoratedActionCondition(inner, 1));
    // The filter goes by the name of the condition it wraps, so others keep referring to it by
    // that name.
    EXPECT_EQ(CString("Door"), filter->GetName());
    EXPECT_TRUE(filter->DecorationDescription().IsEmpty());
    filter->SetOnDelay(1);
    filter->SetOffDelay(0.5);
    EXPECT_EQ(CString("On delay 1 s, Off delay 0.5 s"), filter->DecorationDescription());
    EmptyThermoProbeValueSource none;
    // Frames 0.25 s apart: true must hold 1 s (five frames) before it passes, false 0.5 s.
    const struct
    {
        int inner;
        int out;
    } frames[] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 0},
                  {-1, -1}, {1, 1}};
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        inner->value = frames[i].inner;
        EXPECT_EQ(std::vector<int>{frames[i].out}, CondRun(*filter, none, 0.25, 1)) << "frame " << i;
    }
    // Both delays are cleared so that only the inversion is left, in the description as well as in
    // the immediate change of state.
    filter->SetOnDelay(0);
    filter->SetOffDelay(0);
    filter->SetInverted(true);
    EXPECT_EQ(CString("Inverted"), filter->DecorationDescription());
    inner->value = 0;
    EXPECT_EQ(std::vector<int>{1}, CondRun(*filter, none, 0.25, 1));
    inner->value = 1;
    EXPECT_EQ(std::vector<int>{0}, CondRun(*filter, none, 0.25, 1));

    CRefcountPtr<ActionConditionTimePulse> timer = CondMake<ActionConditionTimePulse>(nullptr, "Tick");
    // Null is accepted and means that there is nothing to decorate.
    EXPECT_FALSE(DecoratedActionCondition::IsDecorationAvailable(nullptr));
    EXPECT_FALSE(DecoratedActionCondition::IsDecorationAvailable(timer)) << "a pulse has nothing to delay";
    // A new set already has its constant conditions. They cannot be decorated, just as the timer
    // cannot, because it has no lasting state.
    CRefcountPtr<ActionConditionSet> constants(new ActionConditionSet);
    EXPECT_FALSE(DecoratedActionCondition::IsDecorationAvailable(
        constants->FindCondition(ActionCondition::ConstTrueConditionName())));
    EXPECT_TRUE(DecoratedActionCondition::IsDecorationAvailable(inner));
}

TEST(ConditionSetText, EveryTypeAndAFilterReadBackAsWritten)
{
    CRefcountPtr<ActionConditionSelfSet> self(new ActionConditionSelfSet);
    ActionConditionSet& set = *self->ConditionSet();
    // The braces in the name are also the delimiters of the text form, so this name reads back
    // correctly only if the writer escapes it. The combination below uses it as an operand too.
    CRefcountPtr<ActionConditionTemperature> hot = CondMake<ActionConditionTemperature>(self, "Hot {1}");
    hot->SetSource({"area A1", e_ThermoProbeMax});
    hot->SetThreshold(350.25);
    hot->SetHysteresis(1.5);
    hot->SetTimeShift(30);
    hot->SetCompare(ActionConditionTemperature::e_Below);
    set.Add(hot);
    CRefcountPtr<ActionConditionDAQ> door = CondMake<ActionConditionDAQ>(self, "Door");
    door->SetPort("DI2");
    door->SetLevel(2.5);
    door->SetInverted(true);
    // The filter stands in for the DAQ condition in the set, which does not get door itself. Both
    // have an inversion of their own, so the text must keep the two apart.
    CRefcountPtr<DecoratedActionCondition> filtered(new DecoratedActionCondition(door, 1));
    filtered->SetOnDelay(3);
    filtered->SetInverted(true);
    set.Add(filtered);
    CRefcountPtr<ActionConditionPTZ> preset = CondMake<ActionConditionPTZ>(self, "At P1");
    preset->SetPreset("P1");
    set.Add(preset);
    CRefcountPtr<ActionConditionTimePulse> timer = CondMake<ActionConditionTimePulse>(self, "Tick");
    timer->SetPeriod(0.25);
    set.Add(timer);
    CRefcountPtr<ActionConditionCombo> combo = CondMake<ActionConditionCombo>(self, "Both");
    combo->SetOperator(ActionConditionCombo::e_Any);
    combo->SetOperands({{"Hot {1}", false}, {"Door", true}});
    set.Add(combo);
    set.Add(CondMake<ActionConditionImageHeader>(self, "Marked"));

    const CString text = WriteActionConditionSetText(set);
    CRefcountPtr<ActionConditionSelfSet> copy(new ActionConditionSelfSet);
    ReadActionConditionSetText(*copy->ConditionSet(), text, "Conditions\\ConditionsList", copy, &CondFactory());
    EXPECT_EQ(CondNames(set), CondNames(*copy->ConditionSet()));
    // Comparing the rewritten text covers every field that is written without asking each getter.
    // A field that the writer leaves out would go unnoticed, so a few are read directly below.
    EXPECT_EQ(text, WriteActionConditionSetText(*copy->ConditionSet())) << text.GetString();
    // Looking up the inner condition's name finds the filter, which must be there before its inner
    // condition is touched.
    auto* readFilter = dynamic_cast<DecoratedActionCondition*>(copy->ConditionSet()->FindCondition("Door"));
    ASSERT_NE(nullptr, readFilter);
    EXPECT_EQ(3, readFilter->GetOnDelay());
    ASSERT_NE(nullptr, dynamic_cast<ActionConditionDAQ*>(readFilter->GetInner()));
    EXPECT_EQ(CString("DI2"), static_cast<ActionConditionDAQ*>(readFilter->GetInner())->GetPort());
    // The wrapped condition is not in the set itself, yet it must belong to the copy and not to
    // the set the text came from.
    EXPECT_EQ(static_cast<ActionFunctionSurrounding*>(copy), readFilter->GetInner()->GetSurrounding());

    // The same through a profile value, as a record of its own.
    CRefcountPtr<CondProfile> profile(new CondProfile);
    // The persist object ties the set to its surrounding and factory for one read or write; it is
    // a temporary here, while the reader below needs a name to be filled.
    ASSERT_TRUE(WriteProfileObject(*profile, "Conditions",
                                   ActionFunctionSetPlainPersist(&set, self, &CondFactory())));
    CRefcountPtr<ActionConditionSelfSet> fromProfile(new ActionConditionSelfSet);
    ActionFunctionSetPlainPersist reader(fromProfile->ConditionSet(), fromProfile, &CondFactory());
    ASSERT_TRUE(ReadProfileObject(*profile, "Conditions", reader));
    EXPECT_EQ(text, WriteActionConditionSetText(*fromProfile->ConditionSet()));

    // A filtered factory leaves out the types it does not make.
    CRefcountPtr<ActionFunctionFilteredFactory> noMeasurements(new ActionFunctionFilteredFactory(&CondFactory()));
    noMeasurements->FilterOut("temperature");
    // The copy is already full, so this also shows that reading replaces the contents and does not
    // append. "Both" stays although its operand "Hot {1}" is no longer there: a missing operand
    // does not make a record unusable.
    ReadActionConditionSetText(*copy->ConditionSet(), text, "test", copy, noMeasurements);
    EXPECT_EQ((std::vector<CString>{"Door", "At P1", "Tick", "Both", "Marked"}), CondNames(*copy->ConditionSet()));
}

TEST(ConditionSetText, UnusableRecordsAreSkippedAndMalformedTextChangesNothing)
{
    CRefcountPtr<ActionConditionSelfSet> self(new ActionConditionSelfSet);
    ActionConditionSet& set = *self->ConditionSet();
    // Two records survive. A is loaded although its params hold an unknown block, and T although
    // its name precedes its type and its params are a number. Skipped are the unknown leading
    // item, the type python, the repeated A, the name _true, the empty name, a filter without an
    // inner condition, a filter inside a filter, and a condition that is not a block: eight in
    // all.
    const char* text = "future int {1}\n"
                       "condition { type string {daq} name string {A} params { port string {DI1} level double {1} "
                       "unknown { x int {2} } } }\n"
                       "condition { type string {python} name string {P} params { } }\n"
                       "condition { type string {daq} name string {A} }\n"
                       "condition { type string {daq} name string {_true} }\n"
                       "condition { type string {daq} name string { } }\n"
                       "condition { type string {decorated} name string {D} params { on_delay double {1} } }\n"
                       "condition { type string {decorated} name string {E} params { inner { type string "
                       "{decorated} name string {F} params { inner { type string {daq} name string {G} } } } } }\n"
                       "condition int {7}\n"
                       "condition { name string {T} type string {time_pulse} params int {3} }\n";
    CIStreamText stream;
    stream.OpenFromString(text, "test");
    int skipped = 0;
    LoadActionConditionSet(set, stream, self, &CondFactory(), &skipped);
    EXPECT_EQ((std::vector<CString>{"A", "T"}), CondNames(set));
    EXPECT_EQ(8, skipped);
    // The first A stays with its port; the later record of that name does not replace it.
    EXPECT_EQ(CString("DI1"), dynamic_cast<ActionConditionDAQ*>(set.FindCondition("A"))->GetPort());

    // A value of the wrong kind is malformed: the exception reaches the caller, the set stays.
    const char* malformed[] = {
        "condition { type int {daq} }",
        "condition { type string {daq} name string {B} params { level string {high} } }",
        "condition { type string {combo} name string {B} params { operand int {1} } }",
        "condition { type string {daq} name string {B} params { port string {x",
    };
    // The cases are a type that is not a string, a level that is not a number, an operand that is
    // not a block, and a text that ends inside a value. They differ from the skipped records above
    // in that the whole read fails.
    for (const char* bad : malformed)
    {
        EXPECT_TRUE(Throws([&] { ReadActionConditionSetText(set, bad, "Conditions\\ConditionsList", self,
                                                            &CondFactory()); }))
            << bad;
        // Checked after each bad text: a failed read must leave neither a half-read B nor an
        // emptied set behind.
        EXPECT_EQ((std::vector<CString>{"A", "T"}), CondNames(set)) << bad;
    }
    // Blank text is valid and replaces the contents, so A and T are gone, unlike after a failed
    // read.
    ReadActionConditionSetText(set, "  \n", "test", self, &CondFactory());
    EXPECT_TRUE(set.IsEmpty()) << "an empty text is an empty set";
}
} // namespace quarnet
