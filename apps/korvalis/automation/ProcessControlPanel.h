#pragma once
// The content of the main window's Automation pane: a stack of collapsible panes that show what
// automation mode is doing (its status, frame tag, and, as they come, alarms, measurement outputs,
// recorders and conditions).

#include "basalt/RolloutContainer.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <map>
#include <memory>

namespace quarnet
{
class ActionConditionsStatusDialog;
class AlarmActuatorStatusDialog;
class AnalogActuatorStatusDialog;
class ProcessControlStatusDialog;
class FrameTagController;
class FrameTagStatusDialog;
class ProcessControlPanelStyler;
class UnattendedRecorderStatusDialog;
class UnattendedTrendRecorderStatusDialog;

class ProcessControlPanel : public CRolloutContainer, public AppMessageSubscriber
{
public:
    enum : int
    {
        paneStatus = 1,
        paneFrameTag = 2,
        paneAlarms = 3,
        paneMeasurementOutputs = 4,
        paneConditions = 5,
        paneImageRecorder = 6,
        paneTrendRecorder = 7,
    };
    // Brings the Automation docking pane forward (without the focus) after a pane showed.
    static constexpr UINT_PTR kShowTimer = 24;

    ProcessControlPanel();
    ~ProcessControlPanel() override;

    // Shows the pane and expands it, unless the user collapsed it the last time.
    void ShowPane(int id);
    using CRolloutContainer::ShowPane;
    // No pane is visible.
    bool AreAllPanesHidden() const;
    // An alarm output is on (the alarm list reports an abnormal entry).
    bool HasAbnormalEntry() const;

    ProcessControlStatusDialog* GetStatusPane() const { return m_status.get(); }
    FrameTagStatusDialog* GetFrameTagPane() const { return m_frameTag.get(); }
    ActionConditionsStatusDialog* GetConditionsPane() const { return m_conditions.get(); }
    AlarmActuatorStatusDialog* GetAlarmsPane() const { return m_alarms.get(); }
    AnalogActuatorStatusDialog* GetMeasurementOutputsPane() const { return m_outputs.get(); }
    UnattendedTrendRecorderStatusDialog* GetTrendRecorderPane() const { return m_trendRecorder.get(); }
    UnattendedRecorderStatusDialog* GetImageRecorderPane() const { return m_imageRecorder.get(); }
    // The automation mode's frame tag (the panel's own while the mode has none).
    FrameTagController* GetFrameTagController() const;

    // A pane was expanded or collapsed (by the user or the program).
    void OnPaneExpanded(int id, bool expanded);
    void OnAppMessage(const AppMessage& message) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnPaneShown();

    std::unique_ptr<ProcessControlStatusDialog> m_status;
    std::unique_ptr<FrameTagStatusDialog> m_frameTag;
    std::unique_ptr<ActionConditionsStatusDialog> m_conditions;
    std::unique_ptr<AlarmActuatorStatusDialog> m_alarms;
    std::unique_ptr<AnalogActuatorStatusDialog> m_outputs;
    std::unique_ptr<UnattendedTrendRecorderStatusDialog> m_trendRecorder;
    std::unique_ptr<UnattendedRecorderStatusDialog> m_imageRecorder;
    CRefcountPtr<ProcessControlPanelStyler> m_styler;
    std::map<int, bool> m_expanded;
};
} // namespace quarnet
