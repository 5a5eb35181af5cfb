#pragma once
// The status side of the alarm outputs: it reads the alarm entries that the controller attached
// to each processing frame the document measured (never the controller itself), keeps the visible
// ones, and tells its observers what changed: the status list, the analysis-object marks and the
// automation panel's caption follow. Also the state texts, shared with the e-mail text.

#include "basalt/AlarmListControl.h"
#include "basalt/EventSource.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class AlarmActuatorSet;
class AlarmActuatorStateUpdater;
class ThermoDoc;

// The state texts, translated once, and the colours of alarms (state style 6) and signals (5).
struct AlarmStateTexts
{
    AlarmStateTexts();

    CString undefined;
    CString ok;
    CString alarm;
    CString on;
    CString off;
    AlarmListItemStyle alarmColors;
    AlarmListItemStyle signalColors;
};

// The text and item state of an entry under the updating status.
CString AlarmStateText(const AlarmActuatorEntry& entry, int updatingStatus, const AlarmStateTexts& texts, int& style);
// "No" (0), "Yes" (1), "Partial" (2), "---" otherwise.
CString UpdatingStatusText(int status);
// The frame's alarm text for e-mails: "Alarms updating", the separator, "Yes" or "No", the line
// end, then every entry (invisible ones too) by name and state text. False (empty text) without
// alarm entries.
bool FormatAlarmEntries(const KaloAutomationExtra* extra, const CString& separator, const CString& lineEnd,
                        CString& text);

// What changed with the last read.
struct AlarmActuatorStateChange
{
    ThermoDoc* document = nullptr;
    bool structureChanged = false;
    bool statusChanged = false;
    // Entries whose condition state or active flag changed.
    std::vector<int> changedIndexes;
};

class AlarmActuatorStateUpdaterEventSink
{
public:
    virtual ~AlarmActuatorStateUpdaterEventSink() = default;
    virtual void OnStatesChanged(AlarmActuatorStateUpdater&, const AlarmActuatorStateChange&) {}
    // The application mode changed (message 22).
    virtual void OnModeChanged(const AppMessage&) {}
};

class AlarmActuatorStateUpdater : public AppMessageSubscriber
{
public:
    AlarmActuatorStateUpdater();

    const EventSourceT<AlarmActuatorStateUpdaterEventSink>& Observers() const { return m_observers; }

    // The set's actuators with undefined states (none: the lists are emptied); a structure change.
    void SetSet(const AlarmActuatorSet* set);
    // The entries of the document's frame; a frame without alarm data empties the lists.
    void UpdateFromDocument(ThermoDoc* document);
    // An alarm is on.
    bool HasAbnormalEntry() const;

    int GetUpdatingStatus() const { return m_updatingStatus; }
    const std::vector<AlarmActuatorEntry>& GetEntries() const { return m_current; }
    const AlarmActuatorStateChange& GetLastChange() const { return m_change; }

    void OnAppMessage(const AppMessage& message) override;

private:
    void NotifyChanged();

    EventSourceT<AlarmActuatorStateUpdaterEventSink> m_observers;
    int m_updatingStatus = 0;
    std::vector<AlarmActuatorEntry> m_current;
    std::vector<AlarmActuatorEntry> m_previous;
    AlarmActuatorStateChange m_change;
};

// The rows of the status list: "Alarms updating", then one per visible entry.
class AlarmActuatorListControlDataSource : public AlarmListControlDataSource, public AlarmActuatorStateUpdaterEventSink
{
public:
    explicit AlarmActuatorListControlDataSource(AlarmActuatorStateUpdater& updater);
    ~AlarmActuatorListControlDataSource() override;
    AlarmActuatorListControlDataSource(const AlarmActuatorListControlDataSource&) = delete;
    AlarmActuatorListControlDataSource& operator=(const AlarmActuatorListControlDataSource&) = delete;

    int GetCount() const override;
    void GetItem(int index, CString& name, CString& value, int& state) const override;
    void OnStatesChanged(AlarmActuatorStateUpdater& updater, const AlarmActuatorStateChange& change) override;

private:
    AlarmActuatorStateUpdater& m_updater;
    AlarmStateTexts m_texts;
};
} // namespace quarnet
