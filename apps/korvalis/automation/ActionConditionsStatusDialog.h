#pragma once
// The "Conditions" pane of the automation panel: the live state of every visible condition. It
// fits its height to its rows, hides its pane while there are none, and is drawn in strong colours
// only while live acquisition is shown.

#include "korvalis/automation/ConditionsListControlDataSource.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/StatusListPane.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class ActionConditionsStatusDialog : public StatusListPane,
                                     public ProcessControlModeEventSink,
                                     public AppMessageSubscriber
{
public:
    ActionConditionsStatusDialog();
    ~ActionConditionsStatusDialog() override;

    ConditionsListControlDataSource& GetSource() { return m_source; }
    bool HasRows() const { return m_hasRows != 0; }

    // ProcessControlModeEventSink
    void OnStarted(ProcessControlMode& mode) override;
    // AlarmListControlDataSourceEventSink
    void OnAlarmListChange(AlarmListControlDataSource& source) override;
    void OnAlarmListItemChange(AlarmListControlDataSource& source, int index) override;
    // AppMessageSubscriber
    void OnAppMessage(const AppMessage& message) override;

    void UpdateLayout();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    ConditionsListControlDataSource m_source;
    int m_hasRows = 0;
    bool m_subscribed = false;
};
} // namespace quarnet
