#pragma once
// The "Alarms and Signals" pane of the automation panel: the state of every visible alarm and
// signal of the frame on show, shown while the alarm controller runs. It also marks the analysis
// objects the alarms name, and is drawn in strong colours only while live acquisition is shown.

#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AlarmActuatorStatus.h"
#include "korvalis/automation/AnaObjectActuatorStatusUpdater.h"
#include "korvalis/automation/StatusListPane.h"

namespace quarnet
{
class AlarmActuatorStatusDialog : public StatusListPane,
                                  public AlarmActuatorControllerEventSink,
                                  public AlarmActuatorStateUpdaterEventSink
{
public:
    // The automation panel's pane that holds the list.
    static constexpr int kPaneId = 3;

    AlarmActuatorStatusDialog();
    ~AlarmActuatorStatusDialog() override;

    AlarmActuatorStateUpdater& GetUpdater() { return m_updater; }
    const AlarmActuatorStateUpdater& GetUpdater() const { return m_updater; }
    AlarmActuatorListControlDataSource& GetSource() { return m_source; }

    void OnStarted(AlarmActuatorController& controller) override;
    void OnStopped(AlarmActuatorController& controller) override;
    void OnStatesChanged(AlarmActuatorStateUpdater& updater, const AlarmActuatorStateChange& change) override;
    void OnModeChanged(const AppMessage& message) override;
    void OnAlarmListChange(AlarmListControlDataSource& source) override;

    // Fits the window's height to the rows.
    void FitHeight();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void Subscribe();
    void Unsubscribe();

    AlarmActuatorStateUpdater m_updater;
    AlarmActuatorListControlDataSource m_source;
    AnaObjectActuatorStatusUpdater m_marker;
    bool m_subscribed = false;
    bool m_abnormal = false;
};
} // namespace quarnet
