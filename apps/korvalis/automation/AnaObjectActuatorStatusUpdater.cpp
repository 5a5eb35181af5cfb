/*
 * Turns changes of the alarm states into marks on a document's analysis objects. The constructor
 * registers the object with the updater and the destructor removes it, so the updater must outlive
 * it. A change arrives in OnStatesChanged, which picks the document and passes its objects to
 * MarkObjects, and MarkOf folds the entries that name an object into one mark.
 */
#include "korvalis/automation/AnaObjectActuatorStatusUpdater.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
AnaObjectActuatorStatusUpdater::AnaObjectActuatorStatusUpdater(AlarmActuatorStateUpdater& updater) : m_updater(updater)
{
    m_updater.Observers().AddSink(*this);
}

AnaObjectActuatorStatusUpdater::~AnaObjectActuatorStatusUpdater()
{
    m_updater.Observers().RemoveSink(*this);
}

void AnaObjectActuatorStatusUpdater::OnStatesChanged(AlarmActuatorStateUpdater& updater,
                                                     const AlarmActuatorStateChange& change)
{
    ThermoDoc* document = change.document ? change.document : ThermoDoc::GetLastCreated();
    if (!document)
        return;
    MarkObjects(document->GetAnalysisObjects()->GetObjects(), updater.GetEntries(), updater.GetUpdatingStatus());
}

void AnaObjectActuatorStatusUpdater::MarkObjects(const std::vector<AnaObject*>& objects,
                                                 const std::vector<AlarmActuatorEntry>& entries,
                                                 int updatingStatus) const
{
    for (AnaObject* object : objects)
        if (object)
            object->SetActuatorState(MarkOf(*object, entries, updatingStatus));
}

AnaObjectActuatorStatus AnaObjectActuatorStatusUpdater::MarkOf(const AnaObject& object,
                                                               const std::vector<AlarmActuatorEntry>& entries,
                                                               int updatingStatus) const
{
    AnaObjectActuatorStatus mark;
    // The order of the entries counts. An active signal followed by an alarm that is not abnormal
    // ends with active 0 and the alarm's label; the reverse order ends with active 1, the signal
    // colours and still the alarm's label.
    for (const AlarmActuatorEntry& entry : entries)
    {
        const AlarmActuator* alarm = GetEntryAlarm(entry);
        if (!alarm || alarm->GetAlarmObjectId().type != object.GetType() ||
            alarm->GetAlarmObjectId().index != object.GetIndex())
            continue;
        int style = 0;
        // Overwritten by each matching entry of either kind, so the last one gives the text; style
        // is only needed for the call.
        mark.stateText = AlarmStateText(entry, updatingStatus, m_texts, style);
        const CString label = alarm->GetCondition();
        if (alarm->GetActuatorType() == e_AlarmActuatorAlarm)
        {
            // A later alarm decides over earlier entries.
            mark.attached = 1;
            // With updatingStatus 0, an abnormal entry is highlighted only if it is active while
            // conditionState is not 1; with conditionState 1 it stays off.
            const bool prolonged = entry.active && entry.conditionState != 1;
            mark.active = entry.abnormal && (updatingStatus != 0 || prolonged) ? 1 : 0;
            mark.value1 = static_cast<int32_t>(m_texts.alarmColors.background);
            mark.value2 = static_cast<int32_t>(m_texts.alarmColors.text);
            mark.actuatorName = label;
        }
        else
        {
            // Signals only fill in what is still off.
            if (!mark.attached)
            {
                mark.attached = 1;
                mark.actuatorName = label;
            }
            if (entry.active && !mark.active)
            {
                mark.active = 1;
                mark.value1 = static_cast<int32_t>(m_texts.signalColors.background);
                mark.value2 = static_cast<int32_t>(m_texts.signalColors.text);
            }
        }
    }
    return mark;
}
} // namespace quarnet
