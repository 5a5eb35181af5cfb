#pragma once
// The program's automation data of one live frame, attached to the frame's automation state as
// its extra data: what the alarm and analog output controllers wrote for the frame, the routine
// executions that travel with the frame until it is presented, and the subtrahend override that
// the image-subtraction routine stores, which the subtraction filter prefers to its files.

#include "basalt/RefCount.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/Actuator.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "win/String.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CThermo;

// A common subtrahend and per-panel ones, each a thermogram or null.
struct SubtrahendOverride
{
    CRefcountPtr<CThermo> common;
    std::vector<CRefcountPtr<CThermo>> images;

    // -1: the common image; an index at or past the end of the list: null; else the element.
    CRefcountPtr<CThermo> Get(int index) const;
    // Takes the frame as a subtrahend: panel -1 a copy of the whole frame as the common one; a
    // panel from 0 a copy of that panel of the frame's composite image, the list grown to hold it
    // (new entries null). A panel the frame does not have, any other negative panel or a frame
    // that cannot be copied changes nothing. The other entries stay. True when an image was taken.
    bool SetFromFrame(int64_t panel, const CThermo* frame);
    // No common image and no panel image.
    bool IsEmpty() const;
};

// The state of one alarm or signal output on a frame.
struct AlarmActuatorEntry
{
    CRefcountPtr<Actuator> actuator;
    int conditionState = 0;
    // State 1 or prolonging.
    bool active = false;
    // Active and of type Alarm.
    bool abnormal = false;
    // The value written to the output.
    uint8_t outputValue = 0;
};

// What the analog output controller wrote for one measurement output on a frame: the output's
// name, the value (ActionMeasurement::Undef() when there was none) and the port's unit text.
struct MeasurementOutputEntry
{
    CString name;
    double value = 0;
    CString unit;
};

class KaloAutomationExtra : public KaloAutomationStateExtraData
{
public:
    // 1-2: the alarm controller's summary and its entries.
    int32_t alarmUpdatingStatus = 0;
    std::vector<AlarmActuatorEntry> alarmEntries;
    // 3-4: the analog output controller's summary and its entries.
    int32_t outputsUpdatingStatus = 0;
    std::vector<MeasurementOutputEntry> measurementOutputEntries;
    // 5: executions waiting for the frame to be presented (KorvalisActionRoutineExe::Complete).
    std::vector<CRefcountPtr<KorvalisActionRoutineExe>> pendingExecutions;
    // 6: the subtrahend override.
    SubtrahendOverride subtrahends;
};

// The frame's extra data: null for a null frame; a state and an empty extra are attached when the
// frame has none; null when the state carries extra data of another class.
KaloAutomationExtra* GetAutomationExtra(CThermo* frame);
// The extra data of the frame when it has one (nothing is attached), else null.
const KaloAutomationExtra* FindAutomationExtra(const CThermo* frame);
// The frame carries routine executions waiting for it to be presented (frames the live queue keeps
// before others).
bool HasAutomationEntries(const CThermo* frame);
// Some execution the frame carries needs the frame displayed (kind 2), even in hold.
bool AutomationWantsDisplay(const CThermo* frame);
} // namespace quarnet
