#pragma once
// The rows of the automation panel's condition status: the visible conditions of the frame on
// show, with "True", "False" or "--" and the matching item state. Filled from the session when
// automation starts and from every processing frame the document measures; hidden conditions take
// no row. While project loading runs, its conditions follow, their names in the namespace "P".

#include "basalt/AlarmListControl.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ProcessControlSession;
class ThermoDoc;

class ConditionsListControlDataSource : public AlarmListControlDataSource,
                                        public AppMessageSubscriber,
                                        public ProjectLoadingMonitorEventSink
{
public:
    ConditionsListControlDataSource();
    ~ConditionsListControlDataSource() override;

    int GetCount() const override;
    void GetItem(int index, CString& name, CString& value, int& state) const override;

    // The session's current condition states (none without a session); the list changed.
    void SetSession(ProcessControlSession* session);
    // The condition states of the document's frame: one item-changed event per visible row whose
    // state changed, or one list-changed event when the names or their number differ.
    void UpdateFromDocument(ThermoDoc* document);
    // The same with the states of a frame given (those of the project-loading monitor included).
    void UpdateFromStates(const std::vector<KaloConditionState>& states);
    // The states as the list shows them now.
    const std::vector<KaloConditionState>& GetShownStates() const { return m_shown; }

    void OnAppMessage(const AppMessage& message) override;
    // The project-loading conditions were evaluated: the list follows the current document.
    void OnConditionsUpdated(ProjectLoadingMonitor& monitor) override;

    // A project-loading condition's name as the list shows it.
    static CString ProjectLoadingConditionName(const CString& name);

    // The value text and item state of a condition state (1 true, 0 false, anything else undefined).
    static int ItemStateOf(int state);

private:
    void ObserveProjectLoading();
    const CString& ValueTextOf(int state) const;
    void TakeIncoming();

    CString m_true;
    CString m_false;
    CString m_undefined;
    std::vector<KaloConditionState> m_shown;
    std::vector<KaloConditionState> m_incoming;
    ProjectLoadingMonitor* m_observed = nullptr;
};

// The visible conditions as text, one line each: name, separator, "True", "False" or "--", line
// end. False (and an empty text) when no line was written.
bool FormatConditionStates(const std::vector<KaloConditionState>& states, const CString& separator,
                           const CString& lineEnd, CString& text);
} // namespace quarnet
