#pragma once
// The Status pane of the automation panel: whether automation runs, the DAQ and P&T device states,
// the acquisition rates, the System and Process lights, and the button that stops automation or
// opens its setup.

#include "basalt_desk/ClientResizeDlg.h"
#include "basalt_desk/WindowCollapser.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/DeviceStatusWatchers.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/FrontDialog.h"

namespace quarnet
{
// A status text with its colours.
struct StatusTextStyle
{
    CString text;
    COLORREF textColor = 0;
    COLORREF background = 0;
};

class ProcessControlStatusDialog : public CFrontDialog<CClientResizeDlg>,
                                   public ProcessControlModeEventSink,
                                   public RealtimeSupplyEventSink,
                                   public AppMessageSubscriber
{
public:
    static constexpr UINT IDD = 399;
    enum : int
    {
        kRunningState = 443,
        kDAQStatus = 803,
        kPTZStatus = 804,
        kStopSetup = 108,
        kAcquisitionRate = 666,
        kPTZInfo = 667,
        kSystemLight = 770,
        kProcessLight = 771,
        kSystemLabel = 772,
        kProcessLabel = 773,
    };
    // The lights' pictures: something is wrong, all is well.
    static constexpr UINT kIconFailure = 385;
    static constexpr UINT kIconOk = 383;
    static constexpr UINT_PTR kRefreshTimer = 15;
    static constexpr COLORREF kOkBack = 0x757D52;
    static constexpr COLORREF kFailedBack = 0x4040C1;
    static constexpr COLORREF kNotReadyBack = 0xAB5959;

    ProcessControlStatusDialog();
    ~ProcessControlStatusDialog() override;
    BOOL Create(CWnd* parent);

    // The texts and colours of the three status texts.
    static StatusTextStyle RunningStyle(bool running);
    static StatusTextStyle DAQStyle(bool inUse, int status);
    static StatusTextStyle PTZStyle(bool inUse, int status);

    int GetRunningState() const { return m_running; }
    const StatusTextStyle& GetStyle(int control) const;
    // The icon a light shows (kIconFailure or kIconOk).
    UINT GetLightIcon(int control) const { return control == kSystemLight ? m_lights[0] : m_lights[1]; }
    const WindowCollapser& GetCollapser() const { return m_collapser; }
    RealtimeSupply* GetSupply() const { return m_supply; }

    // The button: stops running automation, else opens its setup.
    void OnStopSetup();
    void RefreshDevices();

    void OnStarted(ProcessControlMode&) override;
    void OnStopped(ProcessControlMode&) override;
    void OnHealthChanged(ProcessControlMode&, bool failure) override;
    void OnAlarmStateChanged(ProcessControlMode&, bool active) override;
    void OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&) override;
    void OnAppMessage(const AppMessage& message) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    void ShowAreas(bool running);
    void SetStyle(int control, const StatusTextStyle& style);
    void UpdateDAQText();
    void UpdatePTZText();
    void UpdatePTZInfo();
    // Reads both devices' states again.
    void UpdateWatchers();
    void UpdateLights();
    void UpdateButton();
    void ShowAcquisition();
    void AttachSupply(RealtimeSupply* supply);
    void LeaveSupply();

    WindowCollapser m_collapser;
    UINT m_lights[2] = {kIconOk, kIconOk};
    int m_running = 0;
    StatusTextStyle m_styles[3];
    RealtimeSupply* m_supply = nullptr;
    DAQDeviceStatusWatcher m_daqWatcher;
    PTZDeviceStatusWatcher m_ptzWatcher;
    CString m_ptzInfo;
    bool m_observing = false;
};
} // namespace quarnet
