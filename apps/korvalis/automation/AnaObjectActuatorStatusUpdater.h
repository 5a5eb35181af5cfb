#pragma once
// Marks on analysis objects the alarm outputs that name them: whenever the alarm states change,
// every object of the document gets the mark of the entries naming it (marked, highlighted while
// an alarm is on, the alarm or signal colours, the condition as label and the state text); an
// object no entry names gets the empty mark, which takes an earlier one away. The measurement
// alarm limits of the objects are not touched.

#include "korvalis/automation/AlarmActuatorStatus.h"

#include <vector>

namespace quarnet
{
class AnaObject;
struct AnaObjectActuatorStatus;

class AnaObjectActuatorStatusUpdater : public AlarmActuatorStateUpdaterEventSink
{
public:
    // Follows the updater while the object lives.
    explicit AnaObjectActuatorStatusUpdater(AlarmActuatorStateUpdater& updater);
    ~AnaObjectActuatorStatusUpdater() override;
    AnaObjectActuatorStatusUpdater(const AnaObjectActuatorStatusUpdater&) = delete;
    AnaObjectActuatorStatusUpdater& operator=(const AnaObjectActuatorStatusUpdater&) = delete;

    // Marks the objects of the change's document (else of the current document).
    void OnStatesChanged(AlarmActuatorStateUpdater& updater, const AlarmActuatorStateChange& change) override;
    // Marks the given objects from the entries.
    void MarkObjects(const std::vector<AnaObject*>& objects, const std::vector<AlarmActuatorEntry>& entries,
                     int updatingStatus) const;
    // The mark of one object.
    AnaObjectActuatorStatus MarkOf(const AnaObject& object, const std::vector<AlarmActuatorEntry>& entries,
                                   int updatingStatus) const;

private:
    AlarmActuatorStateUpdater& m_updater;
    AlarmStateTexts m_texts;
};
} // namespace quarnet
