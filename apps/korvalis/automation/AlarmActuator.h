#pragma once
// Alarm outputs: each switches one digital DAQ output by one condition of the automation session,
// on (the alarm value) while the condition is met and off while it is not, with an optional
// minimum on-time (prolongation). Alarms are shown as abnormal while on, signals as plain on/off
// states, invisible ones are left out of the status list. An alarm may name an analysis object
// that is marked while it is on.
//
// The set is kept in the project section "DAQActuators"; each actuator is one "Actuator" record.
// The set is evaluated once per processing frame against the frame's condition states; one state
// record per actuator is kept across frames.

#include "basalt/TickCounter.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;
class DAQOutputPort;
struct KaloConditionState;

enum AlarmActuatorType : int
{
    e_AlarmActuatorAlarm = 0,
    e_AlarmActuatorSignal = 1,
    e_AlarmActuatorInvisible = 2,
};

// "Alarm", "Signal", "Invisible"; another value gives an empty text.
CString AlarmActuatorTypeStoredText(int type);
// The stored text back; any other text is an alarm.
int AlarmActuatorTypeFromText(const CString& text);
// The translated name of the type; another value gives an empty text.
CString AlarmActuatorTypeShownText(int type);

class AlarmActuator : public Actuator
{
public:
    static constexpr const char* kTypeName = "Actuator";

    AlarmActuator();

    CString GetTypeName() const override { return kTypeName; }
    void Reset() override;
    CString GetKindName() const override;
    // The name when it is set and differs from the condition, else the condition's display name.
    CString GetName() const override;
    int GetColumnCount() const override { return 3; }
    CString GetColumnText(int column, const ActuatorPortUseMap& ports) const override;
    std::shared_ptr<ActuatorProps> CreateProps(ThermoDoc* document, ActionConditionSet* conditions,
                                               DAQDevicePool* device, const ActuatorPortUseMap& ports) override;
    CRefcountPtr<Actuator> CreateFromProps(ActuatorProps& props, KorvalisActionSurrounding* surrounding,
                                           int& failingProp, CString& error) override;
    // The driving condition and the personal update condition both count as uses: deleting either
    // condition takes the actuator with it, renaming either follows in it.
    bool UsesCondition(const CString& name) const override;
    void RenameCondition(const CString& oldName, const CString& newName) override;

    // The value for the output: prolonging gives the alarm value, state -1 the value for an
    // undefined condition, state 1 the alarm value, any other state its opposite.
    bool OutputValue(int conditionState, bool prolonging) const;

    const CString& GetCondition() const { return m_condition; }
    void SetCondition(const CString& name) { m_condition = name; }
    const CString& GetOwnName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    bool GetAlarmValue() const { return m_alarmValue; }
    void SetAlarmValue(bool value) { m_alarmValue = value; }
    bool GetValueWhenUndefined() const { return m_valueWhenUndefined; }
    void SetValueWhenUndefined(bool value) { m_valueWhenUndefined = value; }
    double GetProlongation() const { return m_prolongation; }
    void SetProlongation(double seconds) { m_prolongation = seconds; }
    const AnaObjectId& GetAlarmObjectId() const { return m_alarmObjectId; }
    void SetAlarmObjectId(const AnaObjectId& id) { m_alarmObjectId = id; }
    const CString& GetAlarmObjectName() const { return m_alarmObjectName; }
    void SetAlarmObjectName(const CString& name) { m_alarmObjectName = name; }
    int GetActuatorType() const { return m_type; }
    void SetActuatorType(int type) { m_type = type; }
    bool IgnoresUpdateCondition() const { return m_ignoreUpdateCondition; }
    void SetIgnoreUpdateCondition(bool ignore) { m_ignoreUpdateCondition = ignore; }

    // The opened output while the controller runs (null otherwise). Only the controller touches it.
    DAQOutputPort* GetOutput() const { return m_output; }
    void SetOutput(DAQOutputPort* output);
    void ReleaseOutput();

protected:
    ~AlarmActuator() override;
    void SaveRecords(IOStream& stream) const override;
    bool LoadRecord(IIStream& stream, const CString& name) override;

private:
    CString m_condition;
    CString m_name;
    bool m_alarmValue = true;
    bool m_valueWhenUndefined = false;
    double m_prolongation = 0;
    AnaObjectId m_alarmObjectId;
    CString m_alarmObjectName;
    int m_type = e_AlarmActuatorAlarm;
    bool m_ignoreUpdateCondition = false;
    CRefcountPtr<DAQOutputPort> m_output;
};

// The evaluation state of one actuator, kept across frames.
struct AlarmActuatorState
{
    CRefcountPtr<AlarmActuator> actuator;
    // -1 before the first evaluation.
    int conditionState = -1;
    bool prolonging = false;
    CTickCounter counter;
    bool updated = true;

    bool IsActive() const { return conditionState == 1 || prolonging; }
};

class AlarmActuatorSet : public ActuatorSet
{
public:
    static constexpr const char* kSectionName = "DAQActuators";

    // Makes sure the set's records read as alarm actuators.
    AlarmActuatorSet();

    CRefcountPtr<Actuator> CreateActuator() override;
    CString GetSectionName() const override { return kSectionName; }
    int GetColumnCount() const override { return 3; }
    CString GetColumnTitle(int column) const override;
    int GetColumnWidth(int column) const override;

    // One frame: each actuator is updated when the general update condition holds (or it ignores
    // it), its panel is live and its personal update condition holds. Status: 0 none updated, 1
    // all, 2 some. Actuators of another kind keep an empty state.
    void Evaluate(const CThermo* frame, const std::vector<KaloConditionState>& conditions, int& updatingStatus,
                  std::vector<AlarmActuatorState>& states) const;
    // The states of no frame: one per actuator, none updated.
    void ResetStates(std::vector<AlarmActuatorState>& states) const;

    // The actuator at the index when it is an alarm actuator.
    AlarmActuator* GetAlarm(size_t index) const;
};

// Registers "Actuator" records as alarm actuators unless some kind is registered for them already.
void EnsureAlarmActuatorType();

// The entry of a state as a frame carries it.
AlarmActuatorEntry MakeAlarmActuatorEntry(const AlarmActuatorState& state);
// The source entries without those of invisible actuators (entries without an actuator are kept).
void CopyLiveConditionEntries(const std::vector<AlarmActuatorEntry>& source,
                              std::vector<AlarmActuatorEntry>& destination);
// The entry's alarm actuator, or null.
AlarmActuator* GetEntryAlarm(const AlarmActuatorEntry& entry);
} // namespace quarnet
