#pragma once
// The camera page of the tools panel: whether the document has a camera, its name, the requested
// and measured frame rates, averaging and history, and the buttons that connect, start, hold,
// open the camera controls and change the acquisition parameters. It follows the document's
// realtime supply as one of its observers; the main menu's camera commands reach the same
// handlers.

#include "basalt_desk/ClientResizeDlg.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/FrontDialog.h"

class CCmdUI;

namespace quarnet
{
class ThermoDoc;

class CameraLinkStatusDialog : public CFrontDialog<CClientResizeDlg>,
                               public AppMessageSubscriber,
                               public RealtimeSupplyEventSink,
                               public ProjectEventSink
{
public:
    static constexpr UINT IDD = 381;
    static constexpr UINT kMsgChildResized = 2125;
    static constexpr UINT kMsgTitleChanged = 2126;
    enum : int
    {
        kCameraName = 664,
        kConnect = 652,
        kStartStop = 108,
        kHoldResume = 381,
        kControls = 663,
        kRequestedRate = 665,
        kAcquisitionRate = 799,
        kDisplayRate = 800,
        kAveraging = 815,
        kHistory = 667,
        kChange = 668,
        kAliveIcon = 669,
        kLostIcon = 672
    };

    CameraLinkStatusDialog();
    ~CameraLinkStatusDialog() override;
    BOOL Create(CWnd* parent);

    // Handlers of the page's buttons and the main menu's camera commands.
    void OnConnectDisconnect();
    void OnStartStop();
    void OnHoldResume();
    void OnCameraSettings();
    void OnAdjust();
    void OnUpdateStartStop(CCmdUI* cmdUI);
    void OnUpdateHoldResume(CCmdUI* cmdUI);
    void OnUpdateCameraSettings(CCmdUI* cmdUI);
    void OnUpdateAdjust(CCmdUI* cmdUI);
    // A running supply takes the stored settings afresh (automation's program auto-start).
    void ReloadSettings();
    // The page that follows the supply; null when none does.
    static CameraLinkStatusDialog* FindFollowing(RealtimeSupply* supply);

    RealtimeSupply* GetSupply() const { return m_supply; }
    int GetIconState() const { return m_iconState; }

    void OnAppMessage(const AppMessage& message) override;
    void OnConnectionLost(RealtimeSupply*) override;
    void OnConnectionRestored(RealtimeSupply*) override;
    void OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData&) override;
    void OnImagerEvent(RealtimeSupply*, const ImagerEvent& event) override;
    void OnProjectChanged(ProjectManager&) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SetTitle();
    void ShowConnected();
    void ShowDisconnected();
    void SetPageHeight(int height);
    void SetConnectionIcon(int state);
    void ShowCameraName();
    void ShowRequestedRate();
    void ShowMeasuredRates(bool noValues);
    void ShowAveragingAndHistory();
    void RefreshAfterSettings();
    void ApplyModeRules();
    void BindSupply(ThermoDoc* document);
    void LeaveSupply();
    void Unbind(bool forgetDocument);
    void RunUpdate(UINT id, int command);

    ThermoDoc* m_document = nullptr;
    RealtimeSupply* m_supply = nullptr;
    int m_iconState = -1;
    int m_fullHeight = 0;
    int m_shortHeight = 0;
    bool m_projectSink = false;
};
} // namespace quarnet
