/*
 * Turns the alarm entries of a processing frame into display texts and change notices.
 * AlarmActuatorStateUpdater takes entries from a set or from a presented document, compares them
 * with the former ones and fires its observers with the difference.
 * AlarmActuatorListControlDataSource is such an observer and maps the updater's entries to list
 * rows, shifted by one for the updating row at the top. AlarmStateText decides text and style for
 * both the list and FormatAlarmEntries.
 */
#include "korvalis/automation/AlarmActuatorStatus.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/AlarmActuator.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

#include <functional>

namespace quarnet
{
namespace
{

int AlarmEntryType(const AlarmActuatorEntry& entry)
{
    const AlarmActuator* alarm = GetEntryAlarm(entry);
    // An entry without an alarm object is treated as an alarm, not as a signal.
    return alarm ? alarm->GetActuatorType() : e_AlarmActuatorAlarm;
}

CString AlarmEntryCondition(const AlarmActuatorEntry& entry)
{
    const AlarmActuator* alarm = GetEntryAlarm(entry);
    return alarm ? alarm->GetCondition() : CString();
}
} // namespace

AlarmStateTexts::AlarmStateTexts()
    : undefined(TranslateText("QV002165", "Undef.")), ok(TranslateText("QV001832", "OK")),
      alarm(TranslateText("L0105", "ALARM")), on(TranslateText("OS028", "On")), off(TranslateText("OS031", "Off"))
{
    AlarmListControlDefaultStyler styler;
    alarmColors = styler.GetItemStateStyle(e_AlarmListItemAlarm);
    signalColors = styler.GetItemStateStyle(e_AlarmListItemSignal);
}

CString AlarmStateText(const AlarmActuatorEntry& entry, int updatingStatus, const AlarmStateTexts& texts, int& style)
{
    // Undefined needs both conditions: an entry that is active although its condition state is -1
    // goes on to the cases below and shows as On or ALARM.
    if (!entry.active && entry.conditionState == -1)
    {
        style = e_AlarmListItemSignal;
        return texts.undefined;
    }
    if (AlarmEntryType(entry) != e_AlarmActuatorAlarm)
    {
        style = entry.active ? e_AlarmListItemTrue : e_AlarmListItemFalse;
        return entry.active ? texts.on : texts.off;
    }
    if (!entry.active)
    {
        style = e_AlarmListItemValue;
        return texts.ok;
    }
    // An alarm whose updates are suspended is still on, but not shown as a live alarm.
    style = updatingStatus != 0 ? e_AlarmListItemAlarm : e_AlarmListItemTrue;
    return texts.alarm;
}

CString UpdatingStatusText(int status)
{
    switch (status)
    {
    case 0:
        return TranslateText("OS032", "No");
    case 1:
        return TranslateText("OS029", "Yes");
    case 2:
        return TranslateText("QV002814", "Partial");
    default:
        return "---";
    }
}

bool FormatAlarmEntries(const KaloAutomationExtra* extra, const CString& separator, const CString& lineEnd,
                        CString& text)
{
    text.Empty();
    if (!extra || extra->alarmEntries.empty())
        return false;
    const AlarmStateTexts texts;
    // Any status other than 0 reads Yes here, so the partial status 2 does too, unlike in
    // UpdatingStatusText.
    text = TranslateText("QV001833A", "Alarms updating") + separator +
           (extra->alarmUpdatingStatus != 0 ? TranslateText("OS029", "Yes") : TranslateText("OS032", "No")) + lineEnd;
    for (const AlarmActuatorEntry& entry : extra->alarmEntries)
    {
        if (!entry.actuator)
            continue;
        // The text needs no style, so this value is discarded.
        int style = 0;
        text += entry.actuator->GetName() + separator +
                AlarmStateText(entry, extra->alarmUpdatingStatus, texts, style) + lineEnd;
    }
    return true;
}

// ---- AlarmActuatorStateUpdater

AlarmActuatorStateUpdater::AlarmActuatorStateUpdater() : AppMessageSubscriber(1) {}

// Replaces the entries with the reset states of the set, or with nothing for null, and reports a
// structure change in either case. Both lists end up equal, and the change carries no document.
void AlarmActuatorStateUpdater::SetSet(const AlarmActuatorSet* set)
{
    m_current.clear();
    m_previous.clear();
    m_updatingStatus = 0;
    if (set)
    {
        std::vector<AlarmActuatorState> states;
        set->ResetStates(states);
        std::vector<AlarmActuatorEntry> entries;
        entries.reserve(states.size());
        for (const AlarmActuatorState& state : states)
            if (state.actuator)
                entries.push_back(MakeAlarmActuatorEntry(state));
        CopyLiveConditionEntries(entries, m_current);
        m_previous = m_current;
    }
    m_change = AlarmActuatorStateChange{};
    m_change.structureChanged = true;
    m_change.statusChanged = true;
    NotifyChanged();
}

void AlarmActuatorStateUpdater::UpdateFromDocument(ThermoDoc* document)
{
    // The change starts out as a full one and is narrowed down further below, once the old and new
    // lists prove to be comparable.
    m_change = AlarmActuatorStateChange{};
    m_change.document = document;
    m_change.structureChanged = true;
    m_change.statusChanged = true;
    const KaloAutomationState* state = document ? document->GetAutomationState() : nullptr;
    const auto* extra = state ? dynamic_cast<const KaloAutomationExtra*>(state->GetExtraData()) : nullptr;
    if (!extra)
    {
        // With nothing on show, a frame without alarm data returns before observers are notified,
        // so a run of such frames causes no repeated updates.
        if (m_current.empty())
            return;
        m_updatingStatus = 0;
        m_current.clear();
        m_previous.clear();
        NotifyChanged();
        return;
    }
    // The old entries and the old status must be saved before they are overwritten, since the
    // comparison needs both.
    m_previous = m_current;
    CopyLiveConditionEntries(extra->alarmEntries, m_current);
    const int formerStatus = m_updatingStatus;
    m_updatingStatus = extra->alarmUpdatingStatus;
    if (m_previous.size() == m_current.size())
    {
        m_change.structureChanged = false;
        m_change.statusChanged = formerStatus != m_updatingStatus;
        for (size_t i = 0; i < m_current.size(); ++i)
        {
            const AlarmActuatorEntry& before = m_previous[i];
            const AlarmActuatorEntry& now = m_current[i];
            // Entries are matched by position. A different condition at the same position means
            // that the list was rearranged, so the loop ends; the indexes collected so far are
            // then incomplete, and observers have to look at structureChanged first.
            if (AlarmEntryCondition(before) != AlarmEntryCondition(now))
            {
                m_change.structureChanged = true;
                break;
            }
            // If the second of three entries becomes active, changedIndexes is {1}. The indexes
            // refer to m_current, not to the frame's own entry list.
            if (before.conditionState != now.conditionState || before.active != now.active)
                m_change.changedIndexes.push_back(static_cast<int>(i));
        }
    }
    // Observers are told even when nothing differs; both flags are then false and changedIndexes
    // is empty.
    NotifyChanged();
}

bool AlarmActuatorStateUpdater::HasAbnormalEntry() const
{
    for (const AlarmActuatorEntry& entry : m_current)
        if (entry.abnormal)
            return true;
    return false;
}

void AlarmActuatorStateUpdater::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::FramePresented)
    {
        auto* document = dynamic_cast<ThermoDoc*>(message.source);
        // Frames that are not processing frames are skipped, so the entries last read stay on
        // show.
        if (document && IsThermoProcessingFrame(document->GetThermo()))
            UpdateFromDocument(document);
    }
    else if (message.code == AppMsg::ModeChanged)
        m_observers.Fire(&AlarmActuatorStateUpdaterEventSink::OnModeChanged, std::cref(message));
}

void AlarmActuatorStateUpdater::NotifyChanged()
{
    m_observers.Fire(&AlarmActuatorStateUpdaterEventSink::OnStatesChanged, std::ref(*this), std::cref(m_change));
}

// ---- AlarmActuatorListControlDataSource

AlarmActuatorListControlDataSource::AlarmActuatorListControlDataSource(AlarmActuatorStateUpdater& updater)
    : m_updater(updater)
{
    // The destructor removes this sink from the updater again, so the updater must outlive the
    // data source.
    m_updater.Observers().AddSink(*this);
}

AlarmActuatorListControlDataSource::~AlarmActuatorListControlDataSource()
{
    m_updater.Observers().RemoveSink(*this);
}

int AlarmActuatorListControlDataSource::GetCount() const
{
    // The extra row is the updating status, so the list has one row even without entries.
    return static_cast<int>(m_updater.GetEntries().size()) + 1;
}

void AlarmActuatorListControlDataSource::GetItem(int index, CString& name, CString& value, int& state) const
{
    if (index == 0)
    {
        name = TranslateText("QV001833A", "Alarms updating");
        value = UpdatingStatusText(m_updater.GetUpdatingStatus());
        state = m_updater.GetUpdatingStatus() == 0 ? e_AlarmListItemFalse : e_AlarmListItemTrue;
        return;
    }
    const std::vector<AlarmActuatorEntry>& entries = m_updater.GetEntries();
    // Row 0 is taken, so an index equal to the size is still valid: with three entries, row 3
    // reads entries[2]. Row 4 returns with the output arguments unchanged.
    if (index < 0 || static_cast<size_t>(index) > entries.size())
        return;
    const AlarmActuatorEntry& entry = entries[static_cast<size_t>(index - 1)];
    name = entry.actuator ? entry.actuator->GetName() : CString();
    value = AlarmStateText(entry, m_updater.GetUpdatingStatus(), m_texts, state);
}

void AlarmActuatorListControlDataSource::OnStatesChanged(AlarmActuatorStateUpdater&,
                                                         const AlarmActuatorStateChange& change)
{
    // A status change affects the style of active alarms as well as row 0, so the whole list is
    // refreshed instead of single rows.
    if (change.structureChanged || change.statusChanged)
    {
        NotifyListChanged();
        return;
    }
    for (int index : change.changedIndexes)
        NotifyItemChanged(index + 1);
}
} // namespace quarnet
