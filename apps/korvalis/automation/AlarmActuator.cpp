/*
 * Decides from condition states which on/off value an alarm's output takes, and also stores and
 * lists such alarms. Evaluate goes through the set with the current frame and keeps one state per
 * position, including a hold time that starts with the alarm. MakeAlarmActuatorEntry turns a state
 * into an entry with its output value, and CopyLiveConditionEntries drops the invisible ones. The
 * caller must pass the same states back on the next call, because the start of an alarm is found
 * by comparing with the previous condition state.
 */
#include "korvalis/automation/AlarmActuator.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "korvalis/automation/AlarmActuatorProps.h"

#include <cstdio>

namespace quarnet
{
namespace
{
// SaveRecords writes these keys and LoadRecord compares against them. Changing one means that
// values stored under the old key no longer reach their field.
constexpr const char* kAlarmConditionKey = "condition";
constexpr const char* kAlarmNameKey = "name";
constexpr const char* kAlarmPanelIndexKey = "panel_index";
constexpr const char* kAlarmUpdateConditionKey = "update_condition";
constexpr const char* kAlarmValueKey = "alarm_value";
constexpr const char* kAlarmUndefinedValueKey = "value_when_condition_undefined";
constexpr const char* kAlarmProlongKey = "prolong_alarm_seconds";
constexpr const char* kAlarmOutputPortKey = "output_port";
constexpr const char* kAlarmObjectIdKey = "alarm_ana_object_id";
constexpr const char* kAlarmObjectNameKey = "alarm_ana_object_name";
constexpr const char* kAlarmTypeKey = "actuator_type";
constexpr const char* kAlarmIgnoreKey = "ignore_update_condition";

// Below this the prolongation is not worth showing in the grid.
constexpr double kShownProlongation = 0.0005;

// The panel's source is live: the frame has that panel and it is in use.
bool IsAlarmPanelLive(const CompositeThermo& composite, int64_t panel)
{
    // The range is tested before the cast, since a negative index would turn into a huge one.
    if (panel < 0 || panel >= composite.GetImageCount())
        return false;
    return composite.Images()[static_cast<size_t>(panel)].inUse;
}

bool IsAlarmConditionMet(const std::vector<KaloConditionState>& conditions, const CString& name)
{
    // Only 1 counts as met; an undefined condition (-1) is treated like one that is not met.
    return FindConditionState(conditions, name) == 1;
}
} // namespace

// ---- types

CString AlarmActuatorTypeStoredText(int type)
{
    // These texts go into stored records and are therefore not translated, unlike those of
    // AlarmActuatorTypeShownText. AlarmActuatorTypeFromText reads them back and must be kept in
    // step.
    switch (type)
    {
    case e_AlarmActuatorAlarm:
        return "Alarm";
    case e_AlarmActuatorSignal:
        return "Signal";
    case e_AlarmActuatorInvisible:
        return "Invisible";
    default:
        return CString();
    }
}

int AlarmActuatorTypeFromText(const CString& text)
{
    if (text == "Signal")
        return e_AlarmActuatorSignal;
    if (text == "Invisible")
        return e_AlarmActuatorInvisible;
    // Unknown or empty text becomes an alarm, so a type that was stored as empty text also comes
    // back as one.
    return e_AlarmActuatorAlarm;
}

CString AlarmActuatorTypeShownText(int type)
{
    switch (type)
    {
    case e_AlarmActuatorAlarm:
        return TranslateText("QV000121", "Alarm");
    case e_AlarmActuatorSignal:
        return TranslateText("QV001815", "Signal");
    case e_AlarmActuatorInvisible:
        return TranslateText("QV001815A", "Invisible");
    default:
        return CString();
    }
}

// ---- AlarmActuator

AlarmActuator::AlarmActuator() = default;

AlarmActuator::~AlarmActuator() = default;

void AlarmActuator::Reset()
{
    Actuator::Reset();
    m_condition.Empty();
    m_name.Empty();
    m_alarmValue = true;
    m_valueWhenUndefined = false;
    m_prolongation = 0;
    m_alarmObjectId = AnaObjectId{};
    m_alarmObjectName.Empty();
    m_type = e_AlarmActuatorAlarm;
    m_ignoreUpdateCondition = false;
}

CString AlarmActuator::GetKindName() const
{
    return TranslateText("QV001816", "Alarm / Signal");
}

CString AlarmActuator::GetName() const
{
    // A name that merely repeats the condition says nothing new, so the condition's display name
    // is used, as it is for an empty name.
    if (!m_name.IsEmpty() && m_name != m_condition)
        return m_name;
    return ActionFunctionDisplayName(m_condition);
}

CString AlarmActuator::GetColumnText(int column, const ActuatorPortUseMap& ports) const
{
    switch (column)
    {
    case 0:
        return AlarmActuatorTypeShownText(m_type);
    case 1:
        if (!m_name.IsEmpty() && m_name != m_condition)
            return m_name + " / " + m_condition;
        return m_condition;
    case 2:
    {
        CString text = MarkPortInUse(GetOutputPort(), ports);
        // A prolongation of 2.5 adds " +2.500 s" when the unit is untranslated. One of 0.0004
        // would print as 0.000 and is left out.
        if (m_prolongation > kShownProlongation)
        {
            const CString format = " +%0.3f " + TranslateText("QV000780", "s");
            CString prolongation;
            prolongation.Format(format.GetString(), m_prolongation);
            text += prolongation;
        }
        return text;
    }
    default:
        return CString();
    }
}

std::shared_ptr<ActuatorProps> AlarmActuator::CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                                          DAQDevicePool* device, const ActuatorPortUseMap& ports)
{
    return std::make_shared<AlarmActuatorProps>(document, conditions, device, ports, *this);
}

CRefcountPtr<Actuator> AlarmActuator::CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding*,
                                                      int& failingProp, CString& error)
{
    // Properties of another kind give null, with failingProp and error left as the caller set
    // them.
    auto* own = dynamic_cast<AlarmActuatorProps*>(&props);
    if (!own)
        return nullptr;
    // The values go into a fresh object, so a rejected property leaves the actuator being edited
    // unchanged.
    CRefcountPtr<AlarmActuator> made(new AlarmActuator);
    if (!own->ApplyTo(*made, failingProp, error))
        return nullptr;
    return CRefcountPtr<Actuator>(made);
}

bool AlarmActuator::UsesCondition(const CString& name) const
{
    if (name.IsEmpty())
        return false;
    // Use as the update condition counts too, so the setup page also removes an alarm whose update
    // condition alone was deleted.
    return IsSameActionFunction(m_condition, name) || IsUpdateCondition(name);
}

void AlarmActuator::RenameCondition(const CString& oldName, const CString& newName)
{
    if (oldName.IsEmpty())
        return;
    if (IsSameActionFunction(m_condition, oldName))
    {
        // A name that only repeated the condition keeps following it.
        if (m_name == m_condition)
            m_name = newName;
        // Assigned after the name was compared, because that comparison needs the old condition.
        m_condition = newName;
    }
    if (IsUpdateCondition(oldName))
        SetUpdateCondition(newName);
}

// The order of the tests sets the priority: a running hold time wins over the condition, even over
// an undefined one. With an alarm value of false, state 1 gives false, state 0 gives true, and
// state -1 gives the value chosen for undefined.
bool AlarmActuator::OutputValue(int conditionState, bool prolonging) const
{
    if (prolonging)
        return m_alarmValue;
    if (conditionState == -1)
        return m_valueWhenUndefined;
    if (conditionState == 1)
        return m_alarmValue;
    return !m_alarmValue;
}

void AlarmActuator::SetOutput(DAQOutputPort* output)
{
    m_output = output;
}

void AlarmActuator::ReleaseOutput()
{
    m_output = nullptr;
}

void AlarmActuator::SaveRecords(IOStream& stream) const
{
    stream.BeginRecordOut(kAlarmConditionKey);
    stream.WriteStr(m_condition);
    stream.BeginRecordOut(kAlarmNameKey);
    stream.WriteStr(m_name);
    // Kept as a 32-bit number in files; an index beyond that range is no panel a layout has.
    const int64_t panel = GetPanelIndex();
    stream.BeginRecordOut(kAlarmPanelIndexKey);
    // Panel 3 is written as 3, whereas 2147483648 no longer fits and is written as -1, which
    // Evaluate takes as not being tied to a panel.
    stream.WriteInt(panel >= INT32_MIN && panel <= INT32_MAX ? static_cast<int>(panel) : -1);
    stream.BeginRecordOut(kAlarmUpdateConditionKey);
    stream.WriteStr(GetUpdateCondition());
    stream.BeginRecordOut(kAlarmValueKey);
    stream.WriteBool(m_alarmValue);
    stream.BeginRecordOut(kAlarmUndefinedValueKey);
    stream.WriteBool(m_valueWhenUndefined);
    stream.BeginRecordOut(kAlarmProlongKey);
    stream.WriteDbl(m_prolongation);
    stream.BeginRecordOut(kAlarmOutputPortKey);
    stream.WriteStr(GetOutputPort());
    stream.BeginRecordOut(kAlarmObjectIdKey);
    stream.WriteStr(AnaObjectIdToString(m_alarmObjectId));
    stream.BeginRecordOut(kAlarmObjectNameKey);
    stream.WriteStr(m_alarmObjectName);
    stream.BeginRecordOut(kAlarmTypeKey);
    stream.WriteStr(AlarmActuatorTypeStoredText(m_type));
    stream.BeginRecordOut(kAlarmIgnoreKey);
    stream.WriteBool(m_ignoreUpdateCondition);
}

bool AlarmActuator::LoadRecord(IIStream& stream, const CString& name)
{
    // Each record is recognised by its key, so the order in the stream does not matter and a field
    // without a record keeps its value. Keys not handled here are left to the base class, whose
    // answer is passed on.
    if (name == kAlarmConditionKey)
        m_condition = stream.ReadStr();
    else if (name == kAlarmNameKey)
        m_name = stream.ReadStr();
    else if (name == kAlarmPanelIndexKey)
        SetPanelIndex(stream.ReadInt());
    else if (name == kAlarmUpdateConditionKey)
        SetUpdateCondition(stream.ReadStr());
    else if (name == kAlarmValueKey)
        m_alarmValue = stream.ReadBool() != 0;
    else if (name == kAlarmUndefinedValueKey)
        m_valueWhenUndefined = stream.ReadBool() != 0;
    else if (name == kAlarmProlongKey)
    {
        // Values from 0 to 86400 are kept. Negative or larger ones become 0, and so does a NaN,
        // because it fails both comparisons.
        const double seconds = stream.ReadDbl();
        // A damaged value must not keep an alarm on for ever or never.
        m_prolongation = seconds >= 0 && seconds <= 86400 ? seconds : 0;
    }
    else if (name == kAlarmOutputPortKey)
        SetOutputPort(stream.ReadStr());
    else if (name == kAlarmObjectIdKey)
        m_alarmObjectId = AnaObjectIdFromString(stream.ReadStr());
    else if (name == kAlarmObjectNameKey)
        m_alarmObjectName = stream.ReadStr();
    else if (name == kAlarmTypeKey)
        m_type = AlarmActuatorTypeFromText(stream.ReadStr());
    else if (name == kAlarmIgnoreKey)
        m_ignoreUpdateCondition = stream.ReadBool() != 0;
    else
        return Actuator::LoadRecord(stream, name);
    return true;
}

// ---- AlarmActuatorSet

void EnsureAlarmActuatorType()
{
    // Trying to create one shows whether the type is registered already, so every new set can call
    // this without registering it twice.
    if (!CreateActuatorByType(AlarmActuator::kTypeName))
        RegisterActuatorType(AlarmActuator::kTypeName, [] { return CRefcountPtr<Actuator>(new AlarmActuator); });
}

AlarmActuatorSet::AlarmActuatorSet()
{
    EnsureAlarmActuatorType();
}

CRefcountPtr<Actuator> AlarmActuatorSet::CreateActuator()
{
    return CRefcountPtr<Actuator>(new AlarmActuator);
}

CString AlarmActuatorSet::GetColumnTitle(int column) const
{
    switch (column)
    {
    case 0:
        return TranslateText("V0006", "Type");
    case 1:
        return TranslateText("V0005", "Name") + " / " + TranslateText("RU036", "Condition");
    case 2:
        return TranslateText("QV001817", "Output");
    default:
        return CString();
    }
}

int AlarmActuatorSet::GetColumnWidth(int column) const
{
    switch (column)
    {
    case 0:
        return 80;
    case 1:
    case 2:
        return 140;
    default:
        return 50;
    }
}

AlarmActuator* AlarmActuatorSet::GetAlarm(size_t index) const
{
    // Gives null for an actuator of another kind, which callers have to expect.
    return dynamic_cast<AlarmActuator*>(Get(index));
}

void AlarmActuatorSet::ResetStates(std::vector<AlarmActuatorState>& states) const
{
    // Only the actuator and the updated flag are renewed. The condition state and a running hold
    // time survive, so a call of Evaluate without a frame does not lose them.
    states.resize(GetCount());
    for (size_t i = 0; i < states.size(); ++i)
    {
        states[i].actuator = GetAlarm(i);
        states[i].updated = false;
    }
}

void AlarmActuatorSet::Evaluate(const CThermo* frame, const std::vector<KaloConditionState>& conditions,
                                int& updatingStatus, std::vector<AlarmActuatorState>& states) const
{
    // Ends as 0 when no alarm was updated, 1 when all were and 2 when some were skipped.
    updatingStatus = 0;
    const bool generalMet = IsUpdateConditionMet(conditions);
    if (!frame)
    {
        ResetStates(states);
        return;
    }
    const CompositeThermo composite = CompositeThermo::Of(frame);
    states.resize(GetCount());
    size_t updated = 0;
    size_t skipped = 0;
    for (size_t i = 0; i < states.size(); ++i)
    {
        AlarmActuatorState& state = states[i];
        // A state belongs to a position in the set, so what it remembers fits its alarm only as
        // long as the order of the set stays the same.
        state.actuator = GetAlarm(i);
        AlarmActuator* actuator = state.actuator;
        if (!actuator)
        {
            // A record of another kind in the section drives nothing here.
            state.updated = false;
            continue;
        }
        // Three gates must all be open: the general condition, unless the alarm ignores it; a live
        // panel, unless the index is -1; and the alarm's own update condition, unless that is
        // empty. Ignoring the general condition does not waive the other two.
        const bool update =
            (generalMet || actuator->IgnoresUpdateCondition()) &&
            (actuator->GetPanelIndex() == -1 || IsAlarmPanelLive(composite, actuator->GetPanelIndex())) &&
            (actuator->GetUpdateCondition().IsEmpty() ||
             IsAlarmConditionMet(conditions, actuator->GetUpdateCondition()));
        if (update)
        {
            state.updated = true;
            const int newState = FindConditionState(conditions, actuator->GetCondition());
            // The hold time starts only when the condition changes to met, which is why the old
            // state is compared before it is overwritten below. It counts from the start of the
            // alarm, not from its end: with 5 seconds, a condition met for 2 seconds still gives 5
            // seconds of alarm, while one met for 8 seconds is not extended.
            if (!state.prolonging && actuator->GetProlongation() > 0 && newState == 1 && state.conditionState != 1)
            {
                state.prolonging = true;
                state.counter.Reset();
            }
            state.conditionState = newState;
            ++updated;
        }
        else
        {
            state.updated = false;
            ++skipped;
        }
        // The elapsed milliseconds are turned into seconds, so 5000 ends a prolongation of 5. This
        // also runs for alarms skipped in this round, so a hold time runs out even while updates
        // are blocked.
        if (state.prolonging && static_cast<double>(state.counter.GetElapsed()) / 1000.0 >= actuator->GetProlongation())
            state.prolonging = false;
    }
    // Two updated and one skipped give 2. Records of another kind count as neither, so they do not
    // turn a 1 into a 2.
    if (updated > 0)
        updatingStatus = skipped == 0 ? 1 : 2;
}

// ---- entries

AlarmActuatorEntry MakeAlarmActuatorEntry(const AlarmActuatorState& state)
{
    AlarmActuatorEntry entry;
    entry.actuator = static_cast<AlarmActuator*>(state.actuator);
    entry.conditionState = state.conditionState;
    entry.active = state.IsActive();
    // Signals and invisible actuators can be active, but only the alarm type makes an entry
    // abnormal.
    entry.abnormal = entry.active && state.actuator && state.actuator->GetActuatorType() == e_AlarmActuatorAlarm;
    // A state without an actuator gives 0.
    entry.outputValue = state.actuator && state.actuator->OutputValue(state.conditionState, state.prolonging) ? 1 : 0;
    return entry;
}

AlarmActuator* GetEntryAlarm(const AlarmActuatorEntry& entry)
{
    return dynamic_cast<AlarmActuator*>(static_cast<Actuator*>(entry.actuator));
}

void CopyLiveConditionEntries(const std::vector<AlarmActuatorEntry>& source,
                              std::vector<AlarmActuatorEntry>& destination)
{
    // Source and destination must be different vectors, since clearing comes before reading.
    destination.clear();
    destination.reserve(source.size());
    for (const AlarmActuatorEntry& entry : source)
    {
        const AlarmActuator* alarm = GetEntryAlarm(entry);
        // An entry without an alarm actuator is not filtered out; it is copied like the visible
        // ones.
        if (alarm && alarm->GetActuatorType() == e_AlarmActuatorInvisible)
            continue;
        destination.push_back(entry);
    }
}
} // namespace quarnet
