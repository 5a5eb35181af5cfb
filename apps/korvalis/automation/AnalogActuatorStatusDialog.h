#pragma once
// The "Measurement Outputs" pane of the automation panel: whether the outputs are being updated and
// the last value of each. Its pane shows while the analog output controller runs; the list fits
// its height to its rows and is drawn in strong colours only while live acquisition is shown.

#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/AnalogActuatorListControlDataSource.h"
#include "korvalis/automation/StatusListPane.h"
#include "korvalis/shell/AppMessageSubscriber.h"

namespace quarnet
{
class AnalogActuatorStatusDialog : public StatusListPane,
                                   public AnalogActuatorControllerEventSink,
                                   public AppMessageSubscriber
{
public:
    AnalogActuatorStatusDialog();
    ~AnalogActuatorStatusDialog() override;

    AnalogActuatorListControlDataSource& GetSource() { return m_source; }

    void OnAnalogActuatorControllerStarted(AnalogActuatorController& controller) override;
    void OnAnalogActuatorControllerStopped(AnalogActuatorController& controller) override;
    void OnAlarmListChange(AlarmListControlDataSource& source) override;
    void OnAlarmListItemChange(AlarmListControlDataSource& source, int index) override;
    void OnAppMessage(const AppMessage& message) override;

    void UpdateLayout();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void Unsubscribe();

    AnalogActuatorListControlDataSource m_source;
    AnalogActuatorController* m_subscribed = nullptr;
};
} // namespace quarnet
