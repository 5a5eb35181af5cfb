// The automation engine: condition and measurement sets with their names, states and events,
// the naming helpers, value sources over the measurement history, and the simulated DAQ and P&T
// devices built from project sections, damaged sections included.
#include "basalt/CallTrace.h"
#include "basalt/CustomException.h"
#include "basalt/OleDate.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionConditionFactory.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionMeasurementThermoProbe.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/ThermoProbeValueSource.h"
#include "kalo/core/AutomationCache.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/MeasurementUnit.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/ResidentSize.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace quarnet
{
namespace
{
using Id = ThermoProbeMeasurementId;

// A section held in memory.
class MemoryProfile : public SettingsProfile
{
public:
    // Starts empty unless given values, which lets a test describe a whole project section in one
    // line.
    explicit MemoryProfile(std::map<std::string, std::string> values = {}) : m_values(std::move(values)) {}
    CString GetProfileString(const CString& key, const CString& defaultValue) override
    {
        // The default is returned only when the key is missing. A key stored with an empty text
        // gives that empty text.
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

// True while the measurement's current value is above the limit; it refers to the measurement's
// name, so it follows renames and deletions.
class AboveCondition : public ActionCondition, public ActionFunctionNameReferences
{
public:
    // The measurement is named by its text, such as "area A1 :max". The time shift is in seconds
    // back from the current frame, and 0 means the current value.
    AboveCondition(const CString& name, const CString& measurement, double limit, double timeShift = 0)
        : ActionCondition(name), m_measurement(measurement), m_limit(limit), m_shift(timeShift)
    {
    }
    int Evaluate(const CThermo*, ThermoProbeValueSource& values, double) override
    {
        // A measurement without a value gives state 0, the same as a value at or below the limit.
        // With a limit of 300 the value 300 itself is still 0.
        double value = 0, time = 0;
        // A plain number: compared as measured.
        return values.GetValue(m_measurement, e_MeasurementUnitNumber, m_shift, value, time) && value > m_limit ? 1 : 0;
    }
    double GetMaxPastMeasurementTime() const override { return m_shift; }
    int GetTraits() const override { return e_ActionTraitDAQInputs; }
    ActionFunctionNameReferences* GetNameReferences() override { return this; }
    bool UsesName(const CString& name) const override { return name == m_measurement; }
    // Empties the reference so that the condition does not come alive again when some later
    // measurement gets the deleted name.
    void OnNameDeleted(const CString& name) override
    {
        if (name == m_measurement)
            m_measurement.Empty();
    }
    void OnNameRenamed(const CString& oldName, const CString& newName) override
    {
        if (oldName == m_measurement)
            m_measurement = newName;
    }
    void Activate(const ActionIO& io) override { activeWith = io.dataAcquisition; }
    // The value -1 marks a Deactivate call. It differs both from null, which stands before the
    // first activation, and from the device a test passes in; it is only compared and must not be
    // used as a pool.
    void Deactivate() override { activeWith = reinterpret_cast<DAQDevicePool*>(-1); }

    CString m_measurement;
    double m_limit;
    double m_shift;
    DAQDevicePool* activeWith = nullptr;
};

// Writes each event as a short word, "T:" for a trigger and "S:" for a new state, so that one text
// comparison checks which events came and in which order.
class EventLog : public ActionConditionEventSink
{
public:
    void OnConditionTriggered(ActionConditionSet&, ActionCondition& condition) override
    {
        events += "T:" + std::string(condition.GetName().GetString()) + " ";
    }
    void OnConditionStateChanged(ActionConditionSet&, ActionCondition& condition, int state) override
    {
        events += "S:" + std::string(condition.GetName().GetString()) + "=" + std::to_string(state) + " ";
    }
    std::string events;
};

using test::MessageOf;
using test::Throws;

TEST(ActionConditionSet, TheConstantConditionsAreAlwaysThereAndNamesAreUnique)
{
    CRefcountPtr<ActionConditionSet> set(new ActionConditionSet);
    // IsEmpty disregards the two constant conditions while GetCount includes them, so a set can be
    // empty and still have a count of 2.
    EXPECT_TRUE(set->IsEmpty());
    ASSERT_EQ(2u, set->GetCount());
    std::vector<KaloConditionState> states;
    set->GetStates(states);
    ASSERT_EQ(2u, states.size());
    // The constant conditions take the first two places, true and then false. Conditions that are
    // added therefore start at index 2, which the checks below depend on.
    EXPECT_EQ(ActionCondition::ConstTrueConditionName(), states[0].name);
    EXPECT_EQ(1, states[0].state);
    EXPECT_EQ(0, states[1].state);

    set->Add(new AboveCondition("Hot", "area A1 :max", 300));
    set->Add(new AboveCondition("Cold", "area A1 :min", 200));
    EXPECT_FALSE(set->IsEmpty());
    // Blanks around a name are trimmed before the search, but upper and lower case matter.
    EXPECT_NE(nullptr, set->Find(" Hot "));
    EXPECT_EQ(nullptr, set->Find("hot")) << "names are compared exactly";
    try
    {
        set->Add(new AboveCondition("Hot", "x", 0));
        ADD_FAILURE() << "a second condition named Hot was added";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("Name is already used 'Hot'."), MessageOf(e));
    }

    // Order, replacement and removal; the constant conditions cannot be removed or moved.
    EXPECT_TRUE(set->SwapOrder("Hot", "Cold"));
    // After the exchange "Cold" comes first among the added conditions, right behind the two
    // constant ones.
    EXPECT_EQ(CString("Cold"), set->GetFunctions()[2]->GetName());
    EXPECT_FALSE(set->SwapOrder("Hot", ActionCondition::ConstFalseConditionName()));
    // The replaced name is gone at once, so "Hot" would be free again while "Warm" is now taken.
    EXPECT_TRUE(set->Replace("Hot", new AboveCondition("Warm", "area A1 :max", 250)));
    EXPECT_EQ(nullptr, set->Find("Hot"));
    EXPECT_TRUE(Throws([&] { set->Replace("Warm", new AboveCondition("Cold", "x", 0)); }))
        << "a replacement may not take a used name";
    EXPECT_FALSE(set->Remove(ActionCondition::ConstTrueConditionName()));
    EXPECT_FALSE(set->Remove("Nothing"));
    EXPECT_TRUE(set->Remove("Cold"));
    // Only the added conditions are removed; the two constant ones remain.
    set->Clear();
    EXPECT_TRUE(set->IsEmpty());
    EXPECT_EQ(2u, set->GetCount());
}

TEST(ActionConditionSet, UpdateTellsTriggersAndChangesAndLeavesTheStates)
{
    CRefcountPtr<ActionConditionSet> set(new ActionConditionSet);
    set->Add(new AboveCondition("Hot", "area A1 :max", 300));
    EventLog log;
    set->Events().AddSink(log);
    KaloMeasurementWithCacheThermoProbeValueSource values(nullptr);
    std::vector<KaloConditionState> states;
    // A trigger is reported when the state goes from 0 to 1, a change in both directions. 320
    // follows 310 and changes nothing, so it is silent; after 280 has cleared the state, 305
    // triggers anew.
    const struct
    {
        double value;
        const char* events;
    } frames[] = {{290, ""}, {310, "T:Hot S:Hot=1 "}, {320, ""}, {280, "S:Hot=0 "}, {305, "T:Hot S:Hot=1 "}};
    for (const auto& frame : frames)
    {
        // Each frame is checked on its own, so the events of the one before must go first.
        log.events.clear();
        values.SetActualValues(1.0, 0, {{"area A1", e_ThermoProbeMax, frame.value}});
        set->Update(nullptr, values, 0.1, states);
        EXPECT_EQ(frame.events, log.events) << frame.value;
        // Two constant states and that of "Hot", which is why its state has index 2. It is filled
        // in for every frame, also when no event is sent.
        ASSERT_EQ(3u, states.size());
        EXPECT_EQ(frame.value > 300 ? 1 : 0, states[2].state);
    }
    // The set keeps a reference to the log. The log was declared later and is destroyed earlier,
    // so it has to be taken off first.
    set->Events().RemoveSink(log);
}

TEST(ActionFunctionSet, TraitsPastTimeAndActivationReachEveryFunction)
{
    CRefcountPtr<ActionConditionSet> conditions(new ActionConditionSet);
    // The set takes over the condition; the plain pointer is kept only to look at it later. The
    // shift of 12 seconds becomes the past time that the set asks for.
    auto* hot = new AboveCondition("Hot", "area A1 :max", 300, 12);
    conditions->Add(hot);
    EXPECT_TRUE(conditions->CheckTraitPresent(e_ActionTraitDAQInputs));
    EXPECT_FALSE(conditions->CheckTraitPresent(e_ActionTraitPTZDevice | e_ActionTraitPython));
    EXPECT_DOUBLE_EQ(12, conditions->GetMaxPastMeasurementTime());
    // Not a real device pool. The condition only stores the pointer, so any distinct value will do
    // to show that it was passed on.
    auto* device = reinterpret_cast<DAQDevicePool*>(0x10);
    conditions->Activate(ActionIO{device, nullptr, nullptr});
    EXPECT_EQ(device, hot->activeWith);
    auto* late = new AboveCondition("Late", "area A1 :max", 1);
    conditions->Add(late);
    EXPECT_EQ(device, late->activeWith) << "a condition added to an active set is activated";
    conditions->Deactivate();
    EXPECT_EQ(reinterpret_cast<DAQDevicePool*>(-1), hot->activeWith);

    CRefcountPtr<ActionMeasurementSet> measurements(new ActionMeasurementSet);
    measurements->Add(new ActionMeasurementThermoProbe("now", Id{"area A1", e_ThermoProbeMax}));
    auto* shifted = new ActionMeasurementThermoProbe("before", Id{"area A1", e_ThermoProbeMin}, 5);
    measurements->Add(shifted);
    // Two measurements with the same id and no name may stand side by side, whereas the second
    // "now" below is refused.
    measurements->Add(new ActionMeasurementThermoProbe("", Id{"meta M1", e_ThermoProbeValue}));
    measurements->Add(new ActionMeasurementThermoProbe("", Id{"meta M1", e_ThermoProbeValue}));
    EXPECT_EQ(4u, measurements->GetCount()) << "unnamed measurements need no unique name";
    EXPECT_TRUE(Throws(
        [&] {
            measurements->Add(new ActionMeasurementThermoProbe("now", Id{"area A2", e_ThermoProbeMax}));
        }));
    EXPECT_DOUBLE_EQ(5, measurements->GetMaxPastMeasurementTime());
    // The past time can only be raised by this call: 5 becomes 8, and the later request for 2
    // leaves it at 8.
    shifted->IncreaseMaxPastMeasurementTime(8);
    shifted->IncreaseMaxPastMeasurementTime(2);
    EXPECT_DOUBLE_EQ(8, measurements->GetMaxPastMeasurementTime());
    EXPECT_TRUE(measurements->CheckTraitPresent(e_ActionTraitAnalysisObjects));
    // Shifted measurements come from the history: only the others are sampled.
    ASSERT_EQ(3u, measurements->GetIds().size());
    EXPECT_EQ((Id{"area A1", e_ThermoProbeMax}), measurements->GetIds()[0]);
    // Removing a measurement must also take its id off the list to be sampled, which goes from 3
    // to 2.
    EXPECT_TRUE(measurements->Remove("now"));
    EXPECT_EQ(2u, measurements->GetIds().size());

    // Sets of one kind exchange their functions.
    CRefcountPtr<ActionConditionSet> other(new ActionConditionSet);
    // The functions themselves change places, so "Hot" is found in one set only and the former
    // holder no longer knows it.
    other->Swap(*conditions);
    EXPECT_NE(nullptr, other->Find("Hot"));
    EXPECT_EQ(nullptr, conditions->Find("Hot"));
}

TEST(ActionMeasurementSet, PassZeroMeasuresAndPassOneFillsFromTheFrame)
{
    CRefcountPtr<ActionMeasurementSet> set(new ActionMeasurementSet);
    set->Add(new ActionMeasurementThermoProbe("max", Id{"area A1", e_ThermoProbeMax}));
    set->Add(new ActionMeasurementThermoProbe("state", Id{"cond Hot", e_ThermoProbeConditionState}));
    std::vector<KaloMeasurementValue> frame;
    // Without a probed image nothing is measured in pass 0; the conditions then add their states
    // to the frame, which pass 1 takes.
    set->Update(0, nullptr, 0.2, frame);
    // Pass 0 enters both ids into the frame even though they have no value, which gives the later
    // writer an entry to fill in.
    ASSERT_EQ(2u, frame.size());
    EXPECT_TRUE(IsValueUndef(frame[1].value));
    // Plays the part of the conditions, which have their states ready only after the first pass.
    frame[1].value = 1;
    set->Update(1, nullptr, 0.2, frame);
    // The set takes the value by its id. The maximum was left undefined in the frame and stays so
    // in the set.
    EXPECT_DOUBLE_EQ(1, set->GetValues()[1].value);
    EXPECT_TRUE(IsValueUndef(set->GetValues()[0].value));
}

TEST(ActionFunctionNames, SyntaxDisplayAndTriggerNames)
{
    // Blanks around a name are ignored when it is judged. Empty names, a leading underscore, a
    // semicolon, a tab and a quote are refused. Three dashes exactly are refused too, while two or
    // four are accepted.
    const struct
    {
        const char* name;
        bool valid;
    } names[] = {{"Hot", true}, {" Hot spot ", true}, {"", false},          {"   ", false},
                 {"_x", false}, {"a;b", false},       {"tab\there", false}, {"quote\"d", false},
                 {"---", false}, {" --- ", false},    {"--", true},          {"----", true}};
    for (const auto& n : names)
    {
        // The marker text shows that a valid name leaves the error alone and that an invalid one
        // sets it.
        CString error = "untouched";
        EXPECT_EQ(n.valid, CheckFunctionNameSyntax(n.name, &error)) << n.name;
        EXPECT_EQ(n.valid, error == "untouched") << n.name << ": " << error.GetString();
    }
    EXPECT_EQ(CString("Always"), ActionFunctionDisplayName(ActionCondition::ConstTrueConditionName()));
    EXPECT_EQ(CString("Never"), ActionFunctionDisplayName(ActionCondition::ConstFalseConditionName()));
    EXPECT_EQ(CString("Hot"), ActionFunctionDisplayName(" Hot "));
    // The inner names of the constant conditions begin with an underscore, as does the "_x"
    // refused above, so a name that a user may enter cannot be mistaken for one of them.
    EXPECT_TRUE(IsConstCondition(" _true"));
    EXPECT_FALSE(IsConstCondition("true"));
    EXPECT_TRUE(IsHiddenActionFunction(ActionCondition::ConstFalseConditionName()));

    // The prefix tells triggers that belong to a condition from others such as "Instant", which
    // the reverse function answers with false.
    EXPECT_EQ(CString("Condition:Hot"), ConditionTriggerName("Hot"));
    CString name;
    EXPECT_TRUE(TriggerToConditionName("Condition:Hot", name));
    EXPECT_EQ(CString("Hot"), name);
    EXPECT_FALSE(TriggerToConditionName("condition:Hot", name)) << "the prefix is case-sensitive";
    EXPECT_FALSE(TriggerToConditionName("Instant", name));
}

TEST(ActionConditionFactory, TypesRegisterOnceAndCreateByIdentifier)
{
    // Two objects with the same identifier: the first one registered must win and the second must
    // be ignored.
    struct Type : ActionConditionType
    {
        CString GetTypeId() const override { return "above"; }
        CString GetTypeName() const override { return "Above"; }
        CRefcountPtr<ActionCondition> Create(const CString& name) const override
        {
            return CRefcountPtr<ActionCondition>(new AboveCondition(name, "", 0));
        }
    } type, twin;
    ActionConditionFactory& factory = RealtimeFactory::Instance().GetActionConditionFactory();
    factory.RegisterType(&type);
    factory.RegisterType(&twin);
    EXPECT_EQ(&type, factory.FindType("above"));
    EXPECT_EQ(CString("C1"), factory.Create("above", "C1")->GetName());
    EXPECT_FALSE(factory.Create("unknown", "C1"));
    // The factory is shared by the whole program and keeps a pointer to the type, which is a local
    // here, so it must be unregistered before the test ends. That nothing is found afterwards
    // shows that the twin was not kept either.
    factory.UnregisterType(&type);
    EXPECT_EQ(nullptr, factory.FindType("above"));
}

// The measurement history ------------------------------------------------------------------------

constexpr double kSecond = 1.0 / 86400.0;

// Makes a history entry with a single value, so that a test can tell by the number which entry it
// was given.
CRefcountPtr<KaloAutomationState> StateWith(double value)
{
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->GetMeasurementValues().push_back({"area A1", e_ThermoProbeMax, value});
    return state;
}

TEST(KaloAutomationCache, CapacityIsTheRecordsThePastTimeTakesAtTheRate)
{
    CRefcountPtr<KaloAutomationCache> cache(new KaloAutomationCache(100));
    cache->IncreasePastTime(9.5);
    const struct
    {
        double fps;
        bool enough;
        int64_t needed;
    } rates[] = {{10, true, 96}, {10.5, false, 101}, {0, true, 0}, {-1, true, 0}};
    for (const auto& r : rates)
    {
        // Starts at -1 so that a result of 0 is known to have been written by the call.
        int64_t needed = -1;
        EXPECT_EQ(r.enough, cache->IsEnoughCapacity(r.fps, needed)) << r.fps;
        EXPECT_EQ(r.needed, needed) << r.fps;
    }
}

TEST(KaloAutomationCache, KeepsThePastTimeAtMostTheBufferSizeAndFindsByTime)
{
    // Room for five states, but at first the past time of 1.5 s is the tighter limit.
    CRefcountPtr<KaloAutomationCache> cache(new KaloAutomationCache(5));
    cache->IncreasePastTime(1.5);
    const double t0 = 45000;
    for (int i = 0; i < 4; ++i)
        cache->Add(t0 + i * kSecond, StateWith(i));
    // 1.5 s back from the newest (3 s): the state at 1 s is the value then and stays; the one at
    // 0 s went.
    EXPECT_EQ(3u, cache->GetCount());
    double time = 0;
    CRefcountPtr<KaloAutomationState> state;
    // No state has exactly this time, so the last one before it is the answer. At 0.5 s that would
    // be the state at 0 s, which has been dropped, and the search must fail instead of giving a
    // later one.
    ASSERT_TRUE(cache->FindAt(t0 + 1.5 * kSecond, time, state));
    EXPECT_DOUBLE_EQ(1, state->GetMeasurementValues()[0].value);
    EXPECT_FALSE(cache->FindAt(t0 + 0.5 * kSecond, time, state));

    // Ten frames a second for a long past time: the buffer size bounds what is kept.
    cache->IncreasePastTime(3600);
    for (int i = 0; i < 20; ++i)
        cache->Add(t0 + 10 * kSecond + i * 0.1 * kSecond, StateWith(i));
    EXPECT_EQ(5u, cache->GetCount());
    // A frame older than the newest begins the history anew.
    cache->Add(t0, StateWith(-1));
    EXPECT_EQ(1u, cache->GetCount());
}

TEST(ThermoProbeValueSource, CurrentValuesAndTimeShiftedValuesFromTheHistory)
{
    CRefcountPtr<KaloAutomationCache> cache(new KaloAutomationCache(100));
    cache->IncreasePastTime(10);
    const double t0 = 45000;
    // Eleven states one second apart, valued 100 to 110, so that the value names the second it was
    // taken at.
    for (int i = 0; i <= 10; ++i)
        cache->Add(t0 + i * kSecond, StateWith(100 + i));
    KaloMeasurementWithCacheThermoProbeValueSource source(cache);
    source.SetActualValues(
        t0 + 10 * kSecond, 1,
        {{"area A1", e_ThermoProbeMax, 110}, {"area A2", e_ThermoProbeMax, ValueUndef(e_MeasurementUnitTemperature)}});
    EXPECT_EQ(1, source.GetActualFlag());
    double value = 0, time = 0;
    // Frames carry temperatures as measured, in the unit shown (Celsius here); conditions and
    // outputs get them in stored form, Kelvin, as their thresholds and ranges are kept.
    ASSERT_TRUE(source.GetValue("area A1 :max", e_MeasurementUnitTemperature, 0, value, time));
    EXPECT_DOUBLE_EQ(110 + 273.15, value);
    ASSERT_TRUE(source.GetValue("area A1 :max", e_MeasurementUnitNumber, 0, value, time));
    EXPECT_DOUBLE_EQ(110, value) << "other units are stored as measured";
    // The shift of 3.5 s from second 10 asks for second 6.5. The state at second 6 answers with
    // 106, and the returned time is that of the state, not the time asked for.
    ASSERT_TRUE(source.GetValue("area A1 :max", e_MeasurementUnitTemperature, 3.5, value, time));
    EXPECT_DOUBLE_EQ(106 + 273.15, value) << "the newest frame at or before the shifted time";
    EXPECT_NEAR(t0 + 6 * kSecond, time, 1e-9);
    // Sixty seconds back lies far before the first state. The source reports no value instead of
    // offering the oldest one it has.
    EXPECT_FALSE(source.GetValue("area A1 :max", 0, 60, value, time)) << "older than the history";
    EXPECT_FALSE(source.GetValue("area A2 :max", 0, 0, value, time)) << "an undefined value is none";
    EXPECT_FALSE(source.GetValue("not a measurement", 0, 0, value, time));

    // Without a history only a shift of 0 could be answered, so a request for 3 s ago fails
    // although a current value is set.
    KaloMeasurementWithCacheThermoProbeValueSource withoutHistory(nullptr);
    withoutHistory.SetActualValues(t0, 0, {{"area A1", e_ThermoProbeMax, 1}});
    EXPECT_FALSE(withoutHistory.GetValue("area A1 :max", 0, 3, value, time));
    EmptyThermoProbeValueSource empty;
    EXPECT_FALSE(empty.GetValue("area A1 :max", 0, 0, value, time));
}

// Devices ---------------------------------------------------------------------------------------

class DAQDevices : public ::testing::Test
{
protected:
    // Devices are cached for the whole program, so without this the writes and simulated states of
    // one test would show up in the next.
    void TearDown() override { RealtimeFactory::Instance().FreeDAQDeviceCache(); }
    // Faults in the section are added to the errors and the pool is still returned, so a test has
    // to check the list itself.
    static CRefcountPtr<DAQDevicePool> Pool(std::map<std::string, std::string> values, std::vector<CString>& errors)
    {
        CRefcountPtr<SettingsProfile> section(new MemoryProfile(std::move(values)));
        return CRefcountPtr<DAQDevicePool>(new DAQDevicePool(section, errors));
    }
    // The last value written to the port and its time; -1 when none was written.
    static std::pair<double, double> Last(DAQDevicePool& pool, const char* port)
    {
        // The pair lets a test compare value and time in one step. A port that was not written
        // gives -1, which no digital port can hold.
        double value = -1, time = 0;
        return pool.GetLastWrite(port, value, time) ? std::make_pair(value, time) : std::make_pair(-1.0, 0.0);
    }
};

TEST_F(DAQDevices, PortsByKindTimedWritesAndStatus)
{
    std::vector<CString> errors;
    // Outputs are separated by semicolons, and the blank before "AO1" must be trimmed. An analog
    // entry goes on with minimum, maximum and unit.
    CRefcountPtr<DAQDevicePool> pool =
        Pool({{"Driver", "Simulated"}, {"Outputs", "DO1:digital; AO1:analog:0:10:V;DO2:digital"}, {"Inputs", "DI1"}},
             errors);
    ASSERT_TRUE(errors.empty());
    std::vector<CString> ports;
    pool->GetOutputPorts(e_DAQPortDigital, ports);
    // The list given in is replaced, not extended: the second query leaves only "AO1" in it. The
    // ports come in the order of the section.
    EXPECT_EQ((std::vector<CString>{"DO1", "DO2"}), ports);
    pool->GetOutputPorts(e_DAQPortAnalog, ports);
    EXPECT_EQ((std::vector<CString>{"AO1"}), ports);

    CRefcountPtr<DAQOutputPort> analog = pool->OpenOutput("AO1");
    EXPECT_DOUBLE_EQ(0, analog->GetOutputMin());
    EXPECT_DOUBLE_EQ(10, analog->GetOutputMax());
    EXPECT_EQ(CString("V"), analog->GetUnit());
    analog->SetLabel("Furnace");
    EXPECT_EQ(CString("Furnace"), analog->GetLabel());
    analog->Write(4.5, 45000.25);
    // Twelve lies above the range of 0 to 10 and is recorded as 10, with its own time.
    analog->Write(12, 45000.5);
    // A digital port holds only 0 or 1, and 0.3 counts as on because it is not zero.
    pool->OpenOutput("DO1")->Write(0.3, 45000.75);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{4.5, 45000.25}, {10, 45000.5}}), pool->GetWrites("AO1"))
        << "values are clamped to the port's range and keep their times";
    double value = -1, time = 0;
    ASSERT_TRUE(pool->GetLastWrite("DO1", value, time));
    EXPECT_EQ(1, value);
    try
    {
        pool->OpenOutput("DO9");
        ADD_FAILURE() << "an unknown port was opened";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("DAQ output port 'DO9' does not exist."), MessageOf(e));
    }

    // Status: inputs that are not ready matter only to a user of the inputs; a failed device
    // refuses writes.
    EXPECT_EQ(0, pool->GetStatus(true, true));
    pool->SetSimulatedStatus(e_DAQStatusInputsNotReady);
    // The first flag says that the caller uses the inputs. With it the status is 1; without it the
    // same device state is reported as 0.
    EXPECT_EQ(1, pool->GetStatus(true, false));
    EXPECT_EQ(0, pool->GetStatus(false, true));
    pool->SetSimulatedStatus(e_DAQStatusFailed);
    EXPECT_TRUE(Throws([&] { analog->Write(1, 45001); }));
}

TEST_F(DAQDevices, PoolsOfOneDeviceShareItUntilTheCacheIsFreed)
{
    std::vector<CString> errors;
    // The driver name is matched without regard to case, as "Simulated" is used elsewhere.
    const std::map<std::string, std::string> section{{"Driver", "simulated"}, {"Outputs", "DO1:digital"}};
    CRefcountPtr<DAQDevicePool> first = Pool(section, errors);
    first->OpenOutput("DO1")->Write(1, 45000);
    CRefcountPtr<DAQDevicePool> second = Pool(section, errors);
    // The write was made through the first pool and is seen through the second, so both must stand
    // for the same device.
    EXPECT_EQ(1u, second->GetWrites("DO1").size());
    // Another configuration of the name builds a new device.
    CRefcountPtr<DAQDevicePool> changed =
        Pool({{"Driver", "Simulated"}, {"Outputs", "DO1:digital;DO2:digital"}}, errors);
    EXPECT_TRUE(changed->GetWrites("DO1").empty());
    RealtimeFactory::Instance().FreeDAQDeviceCache();
    // The first pools still exist here, yet a new pool gets a fresh device with no writes. Freeing
    // the cache thus cuts off later pools from those already made.
    EXPECT_TRUE(Pool(section, errors)->GetWrites("DO1").empty());
    EXPECT_TRUE(errors.empty());

    // Without a driver or a section there is no device and nothing fails.
    EXPECT_FALSE(Pool({}, errors)->HasDevice());
    // A null section is accepted like an empty one: no device, and no entry in the error list.
    EXPECT_FALSE(CRefcountPtr<DAQDevicePool>(new DAQDevicePool(nullptr, errors))->HasDevice());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DAQDevices, DamagedSectionsGiveOneErrorPerFault)
{
    // Each bad entry gives its own message, with its text quoted, and does not stop the entries
    // after it from being checked. Among the faults are a minimum above the maximum, a limit that
    // is not a number, a missing name, a name used twice and one field too many.
    const struct
    {
        std::map<std::string, std::string> values;
        std::vector<const char*> errors;
    } cases[] = {
        {{{"Driver", "Acme"}}, {"Unknown DAQ driver 'Acme'."}},
        {{{"Driver", "Simulated"}, {"Outputs", "DO1:relay"}}, {"DAQ output 'DO1:relay' is not valid."}},
        {{{"Driver", "Simulated"}, {"Outputs", "AO1:analog:5:1;AO2:analog:x:1;:digital"}},
         {"DAQ output 'AO1:analog:5:1' is not valid.", "DAQ output 'AO2:analog:x:1' is not valid.",
          "DAQ output ':digital' is not valid."}},
        {{{"Driver", "Simulated"}, {"Outputs", "DO1:digital;DO1:digital"}}, {"DAQ port 'DO1' is defined twice."}},
        {{{"Driver", "Simulated"}, {"Status", "7"}}, {"DAQ status '7' is not valid."}},
        {{{"Driver", "Simulated"}, {"Status", "\x01\xff"}}, {"DAQ status '\x01\xff' is not valid."}},
        {{{"Driver", "Simulated"}, {"Outputs", "AO1:analog:0:1:V:x"}},
         {"DAQ output 'AO1:analog:0:1:V:x' is not valid."}},
        {{{"Driver", "Simulated"}, {"Watchdog", "yes"}, {"State", "2"}},
         {"DAQ watchdog 'yes' is not valid.", "DAQ state '2' is not valid."}},
    };
    for (const auto& c : cases)
    {
        std::vector<CString> errors;
        Pool(c.values, errors);
        // The sizes must agree before the messages are compared by index, and the comparison also
        // fixes the order in which they are reported.
        ASSERT_EQ(c.errors.size(), errors.size());
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(CString(c.errors[i]), errors[i]);
    }
}

TEST_F(DAQDevices, DefaultsSignalsScriptedStatesReconnectAndWatchdog)
{
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> pool =
        Pool({{"Driver", "Simulated"},
              {"Outputs", "DO1:digital;AO1:analog:0:10:V:4;AO2:analog:2:5;AO3:analog:0:1::7"},
              {"Watchdog", "1"}},
             errors);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(0, pool->OpenOutput("DO1")->GetDefaultValue());
    EXPECT_EQ(4, pool->OpenOutput("AO1")->GetDefaultValue());
    EXPECT_EQ(2, pool->OpenOutput("AO2")->GetDefaultValue()) << "no default: 0, clamped to the range";
    // The default is held to the range like any written value, so 7 becomes 1.
    EXPECT_EQ(1, pool->OpenOutput("AO3")->GetDefaultValue());

    pool->SetStatusSignal(1, true);
    pool->SetStatusSignal(4, false);
    EXPECT_EQ(1, pool->GetStatusSignal(1));
    EXPECT_EQ(0, pool->GetStatusSignal(4));
    // The history keeps the calls in their order together with the state given, for all signals in
    // one list.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {4, false}}), pool->GetStatusSignalHistory());

    // The state query answers its script in turn, the last answer stays; -1 does not answer.
    int state = -5;
    ASSERT_TRUE(pool->QueryState(state));
    EXPECT_EQ(1, state) << "a running device by default";
    // Four queries meet three answers: 0, then no answer, then 1, and 1 again because the last one
    // repeats. The loop stores -1 for a query that returns false.
    pool->SetSimulatedStates({0, -1, 1});
    std::vector<int> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(pool->QueryState(state) ? state : -1);
    EXPECT_EQ((std::vector<int>{0, -1, 1, 1}), answers);
    // The query before the script counts too, and so does the one that got no answer: 1 + 4 = 5.
    EXPECT_EQ(5, pool->GetStateQueryCount());

    pool->SetSimulatedStatus(e_DAQStatusRecovering);
    pool->SetSimulatedReconnectFailure(true);
    EXPECT_TRUE(Throws([&] { pool->Reconnect(); }));
    // A reconnect that fails leaves the status as it was, so the caller can see that recovery is
    // still needed and try again.
    EXPECT_EQ(e_DAQStatusRecovering, pool->GetStatus(true, true));
    pool->SetSimulatedReconnectFailure(false);
    pool->Reconnect();
    EXPECT_EQ(e_DAQStatusOk, pool->GetStatus(true, true));
    // Attempts are counted and not successes: one failed and one succeeded.
    EXPECT_EQ(2, pool->GetReconnectCount());

    // The watchdog records what it is told; when it runs out every output gets its default.
    ASSERT_TRUE(pool->HasWatchdog());
    CRefcountPtr<DAQWatchdog> watchdog = pool->GetWatchdog();
    EXPECT_EQ(e_DAQWatchdogDisarmed, watchdog->GetState());
    // A timeout of zero is refused before anything is armed, which is why the record below shows
    // one arming and not two.
    EXPECT_TRUE(Throws([&] { watchdog->Arm(0); }));
    watchdog->Arm(2.5);
    watchdog->KeepAlive();
    EXPECT_EQ(e_DAQWatchdogArmed, watchdog->GetState());
    // Both outputs are set away from their defaults so that the reset can be seen.
    pool->OpenOutput("DO1")->Write(1, 45000);
    pool->OpenOutput("AO1")->Write(9, 45000);
    pool->ExpireSimulatedWatchdog(45001);
    EXPECT_EQ(e_DAQWatchdogExpired, watchdog->GetState());
    // The digital output falls back to 0 and the analog one from 9 to its default of 4, each as an
    // ordinary write with the time at which the watchdog ran out.
    EXPECT_EQ(0, Last(*pool, "DO1").first);
    EXPECT_EQ(std::make_pair(4.0, 45001.0), Last(*pool, "AO1"));
    watchdog->Disarm();
    // The record survives the expiry and the disarming, and it keeps the timeout last used.
    const DAQWatchdogRecord record = pool->GetWatchdogRecord();
    EXPECT_EQ(1, record.arms);
    EXPECT_EQ(1, record.disarms);
    EXPECT_EQ(1, record.keepAlives);
    EXPECT_EQ(2.5, record.timeout);

    // A broken driver refuses every call until healed; a device without watchdog refuses it.
    pool->SetSimulatedFault(true);
    // Each call must fail on its own, so they are collected and tried one by one. The port, the
    // watchdog and the pool all reach the same broken device.
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { pool->SetStatusSignal(1, false); }, [&] { pool->QueryState(state); },
                                            [&] { pool->Reconnect(); }, [&] { watchdog->Disarm(); },
                                            [&] { pool->OpenOutput("DO1")->Write(0, 45002); }})
        EXPECT_TRUE(Throws(call));
    pool->SetSimulatedFault(false);
    pool->SetSimulatedWatchdogSupport(false);
    EXPECT_FALSE(pool->HasWatchdog());
    try
    {
        pool->GetWatchdog();
        ADD_FAILURE() << "a watchdog without support";
    }
    catch (CException* e)
    {
        EXPECT_EQ(CString("The DAQ device has no watchdog."), MessageOf(e));
    }
    // The watchdog object was obtained while it was still supported. Holding it does not help,
    // because the device is asked again at each call.
    EXPECT_TRUE(Throws([&] { watchdog->Arm(1); }));

    // Without a device nothing answers and nothing fails.
    CRefcountPtr<DAQDevicePool> none = Pool({}, errors);
    EXPECT_FALSE(none->QueryState(state));
    EXPECT_FALSE(none->HasWatchdog());
    // A test fails if one of these calls throws, so they need no check of their own.
    none->Reconnect();
    none->SetStatusSignal(1, true);
}

TEST_F(DAQDevices, AWatchdogNotServedWithinItsTimeoutResetsTheOutputsAndAsksForRecovery)
{
    // The test's own clock stands in for waiting, so that timeouts can be checked to the
    // millisecond.
    test::SettableClock clock;
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> pool =
        Pool({{"Driver", "Simulated"}, {"Outputs", "DO1:digital;AO1:analog:0:10:V:4"}, {"Watchdog", "1"}}, errors);
    ASSERT_TRUE(errors.empty());
    CRefcountPtr<DAQWatchdog> watchdog = pool->GetWatchdog();
    watchdog->Arm(2);
    pool->OpenOutput("DO1")->Write(1, 45000);
    pool->OpenOutput("AO1")->Write(9, 45000);
    // Served in time, again and again: it stays armed.
    for (int i = 0; i < 5; ++i)
    {
        // Each step stays 1 ms inside the timeout of 2 s. The five steps add up to almost 10 s, so
        // the watchdog stays armed only if each keep-alive starts the time afresh.
        clock.Advance(1999);
        watchdog->KeepAlive();
    }
    EXPECT_EQ(e_DAQWatchdogArmed, watchdog->GetState());
    EXPECT_EQ(e_DAQStatusOk, pool->GetStatus(false, true));

    // The program stalls: past the timeout the device acts by itself, whoever looks next sees it.
    clock.Advance(2001);
    // Asking for the status is what brings the expiry to light, 1 ms after the limit. The checks
    // below then find the watchdog expired and both outputs back at their defaults.
    EXPECT_EQ(e_DAQStatusRecovering, pool->GetStatus(false, true));
    EXPECT_EQ(e_DAQWatchdogExpired, watchdog->GetState());
    EXPECT_EQ(0, Last(*pool, "DO1").first);
    EXPECT_EQ(4, Last(*pool, "AO1").first);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    double today = 0;
    FileTimeToOleDate(&today, now);
    // The clock stands at 2001 ms and the limit was 2000, so the write must be dated 1 ms before
    // now. The tolerance of 1e-9 days is about 0.09 ms, fine enough to tell that moment from the
    // time of the query.
    EXPECT_NEAR(today - 0.001 / 86400, Last(*pool, "AO1").second, 1e-9) << "at the moment the time ran out";
    // A late keep-alive changes nothing; a reconnect and a new arming bring it back.
    watchdog->KeepAlive();
    EXPECT_EQ(e_DAQWatchdogExpired, watchdog->GetState());
    // The order matters: the reconnect clears the recovering status, and only the new arming makes
    // the watchdog run again.
    pool->Reconnect();
    watchdog->Arm(2);
    EXPECT_EQ(e_DAQWatchdogArmed, watchdog->GetState());
    EXPECT_EQ(e_DAQStatusOk, pool->GetStatus(false, true));
    // A disarmed watchdog never expires.
    watchdog->Disarm();
    // Thirty times the timeout passes without an effect, because disarming has stopped the count.
    clock.Advance(60000);
    EXPECT_EQ(e_DAQWatchdogDisarmed, watchdog->GetState());
}

TEST_F(DAQDevices, ADayOfWritesKeepsTheDevicesMemoryFlat)
{
    std::vector<CString> errors;
    CRefcountPtr<DAQDevicePool> pool =
        Pool({{"Driver", "Simulated"}, {"Outputs", "Bell:digital;Lamp:digital;Level:analog:0:10"}}, errors);
    ASSERT_TRUE(errors.empty());
    CRefcountPtr<DAQOutputPort> ports[] = {pool->OpenOutput("Bell"), pool->OpenOutput("Lamp"),
                                           pool->OpenOutput("Level")};
    // Ten frames a second for a day, three outputs written each frame, the signals each second.
    constexpr int kFrames = 10 * 86400;
    constexpr double kFrameDays = 0.1 / 86400;
    size_t warm = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const double time = 45000 + frame * kFrameDays;
        for (auto& port : ports)
            port->Write(frame % 7, time);
        // The signal is set on each tenth frame and changes every time: on at frame 0, off at
        // frame 10, on at frame 20.
        if (frame % 10 == 0)
            pool->SetStatusSignal(4, frame % 20 == 0);
        // The first reading is taken after a tenth of the run, so that the memory the device needs
        // to get going is not counted as growth.
        if (frame == kFrames / 10)
            warm = test::HeapInUseBytes();
    }
    const size_t end = test::HeapInUseBytes();
    ASSERT_NE(0u, warm);
    // Allows 256 KiB of growth over the remaining nine tenths. The helper returns a text that
    // explains the excess, and an empty one when there is none.
    EXPECT_EQ("", test::HeapGrowthOver(warm, end, 256u << 10));
    EXPECT_EQ(DAQDevicePool::kRecentWrites, pool->GetWrites("Bell").size());
    EXPECT_EQ(DAQDevicePool::kRecentWrites, pool->GetStatusSignalHistory().size());
    const std::pair<double, double> last = Last(*pool, "Level");
    // The last frame is 863,999, which leaves 3 when divided by 7. The level's range of 0 to 10
    // lets all the values from 0 to 6 through unchanged.
    EXPECT_EQ((kFrames - 1) % 7, last.first);
    // An exact comparison is possible because the time is calculated here in the same way as in
    // the loop.
    EXPECT_EQ(45000 + (kFrames - 1) * kFrameDays, last.second);
    EXPECT_EQ(last, pool->GetWrites("Level").back()) << "the recent writes end with the last";
}

TEST(PTZDevices, TheSectionsDriverMakesTheDeviceAndDamageThrows)
{
    // Blanks around the preset names are trimmed and the empty entry between the two semicolons is
    // left out, so four fields give three presets.
    CRefcountPtr<SettingsProfile> good(new MemoryProfile({{"Driver", "Simulated"}, {"Presets", "Home; Gate ;;Tank"}}));
    CRefcountPtr<PTZDevice> made = RealtimeFactoryPTZ(good).CreateDevice();
    // The wrapper works on the device just made, so changes to that device show through it.
    CRefcountPtr<ThreadSafePTZDevice> device(new ThreadSafePTZDevice(made));
    EXPECT_EQ((std::vector<CString>{"Home", "Gate", "Tank"}), device->Presets());
    EXPECT_TRUE(device->IsReady());
    EXPECT_EQ(0, device->GetStatus());
    // There is no preset to display before the first move.
    EXPECT_TRUE(GetPresetDisplayString(device).IsEmpty());
    device->MoveToPreset("Gate");
    EXPECT_EQ(CString("Gate"), GetPresetDisplayString(device));
    EXPECT_TRUE(Throws([&] { device->MoveToPreset("Roof"); }));
    // The test keeps hold of the simulated device behind the wrapper, because only that has the
    // calls to fake a fault.
    auto* simulated = static_cast<SimulatedPTZDevice*>(static_cast<PTZDevice*>(made));
    simulated->SetReady(false);
    EXPECT_FALSE(device->IsReady());
    // "Home" is a known preset, so this refusal comes from the device not being ready and not from
    // the name.
    EXPECT_TRUE(Throws([&] { device->MoveToPreset("Home"); }));
    // A reconnect brings the device back unless it cannot be reached.
    simulated->SetStatus(1);
    simulated->SetReconnectFailure(true);
    EXPECT_TRUE(Throws([&] { device->Reconnect(); }));
    EXPECT_EQ(1, device->GetStatus());
    simulated->SetReconnectFailure(false);
    device->Reconnect();
    // One successful reconnect clears both faults, the lost readiness and the status of 1. The
    // failed attempt before it is included in the count of 2.
    EXPECT_TRUE(device->IsReady());
    EXPECT_EQ(0, device->GetStatus());
    EXPECT_EQ(2, simulated->GetReconnectCount());

    // Unlike a DAQ pool, which collects its errors and carries on, the P&T factory throws at a
    // fault and makes no device. A section without a driver is a fault here too.
    const struct
    {
        std::map<std::string, std::string> values;
        const char* error;
    } cases[] = {
        {{}, "No P&T driver is configured."},
        {{{"Driver", "Pelco"}}, "P&T driver 'Pelco' is not available."},
        {{{"Driver", "Simulated"}, {"Presets", "A;A"}}, "P&T preset 'A' is defined twice."},
        {{{"Driver", "Simulated"}, {"Ready", "yes"}}, "P&T readiness 'yes' is not valid."},
        {{{"Driver", "Simulated"}, {"Status", "-1"}}, "P&T status '-1' is not valid."},
    };
    for (const auto& c : cases)
    {
        CRefcountPtr<SettingsProfile> section(new MemoryProfile(c.values));
        try
        {
            RealtimeFactoryPTZ(section).CreateDevice();
            ADD_FAILURE() << c.error;
        }
        catch (CException* e)
        {
            EXPECT_EQ(CString(c.error), MessageOf(e));
        }
    }
    // The test for null stands apart because no particular message is asked for.
    EXPECT_TRUE(Throws([&] { RealtimeFactoryPTZ(nullptr).CreateDevice(); }));
}

TEST(PTZDevices, FactoriesAreAvailableUnlessTheSimulatedModuleIsDisabled)
{
    RealtimeFactory& factory = RealtimeFactory::Instance();
    // The factory is shared with all other tests, so the list of disabled modules is remembered
    // here and put back at the end.
    const std::vector<CString> before = factory.GetDisabledModules();
    EXPECT_TRUE(factory.IsPTZDeviceFactoriesAvailable());
    // The name is found whatever its case.
    EXPECT_NE(nullptr, factory.FindPTZDeviceFactory("SIMULATED"));
    factory.DisableModules({"PTZSimulated"});
    EXPECT_FALSE(factory.IsPTZDeviceFactoriesAvailable());
    // A second factory is enough to make the answer true again, which shows that the question is
    // about factories still enabled and not about the simulated one. It is not asked for a device
    // here, so it returns none.
    struct Other : PTZDeviceFactory
    {
        CString GetName() const override { return "Other"; }
        CRefcountPtr<PTZDevice> CreateDevice(SettingsProfile&) override { return {}; }
    } other;
    factory.AddPTZDeviceFactory(&other);
    EXPECT_TRUE(factory.IsPTZDeviceFactoriesAvailable());
    // The factory list holds a pointer to this local object, so it must be removed before the test
    // returns.
    factory.RemovePTZDeviceFactory(&other);
    factory.DisableModules(before);
    EXPECT_TRUE(factory.IsPTZDeviceFactoriesAvailable());
}
} // namespace
} // namespace quarnet
