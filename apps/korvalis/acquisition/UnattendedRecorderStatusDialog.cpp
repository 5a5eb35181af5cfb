#include "korvalis/acquisition/UnattendedRecorderStatusDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/RolloutContainer.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Time.h"

#include <mutex>

namespace quarnet
{
namespace
{
void RegisterImageRecorderStatusTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = UnattendedRecorderStatusDialog;
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{D::IDD,
                                               "",
                                               0,
                                               0,
                                               180,
                                               56,
                                               WS_CHILD,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", D::kStatus, "", 4, 4, 172, 12, SS_CENTER},
                                                   {"Static", D::kRate, "Recording frame rate: 1000 fps", 4, 20, 172, 8, 0},
                                                   {"Static", 0xFFFF, "QV001967_Writing to location:", 4, 31, 172, 8, 0},
                                                   {"Static", D::kFile, "--", 4, 42, 172, 10, 0},
                                               }});
                   });
}

CString RecordingRateText(const CString& value)
{
    return TranslateText("QV001880", "Recording frame rate") + ": " + value;
}
} // namespace

BEGIN_MESSAGE_MAP(UnattendedRecorderStatusDialog, CClientResizeDlg)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

UnattendedRecorderStatusDialog::UnattendedRecorderStatusDialog()
    : CClientResizeDlg(IDD, nullptr), m_textColor(GetSysColor(COLOR_BTNTEXT)), m_background(GetSysColor(COLOR_BTNFACE))
{
}

UnattendedRecorderStatusDialog::~UnattendedRecorderStatusDialog()
{
    Unsubscribe();
}

BOOL UnattendedRecorderStatusDialog::Create(CWnd* parent)
{
    RegisterImageRecorderStatusTemplate();
    return CreateChildFromTemplate(IDD, parent);
}

BOOL UnattendedRecorderStatusDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {{kStatus, CClientResize::stretchX},
                                                {kRate, CClientResize::stretchX},
                                                {kFile, CClientResize::stretchX}};
    SetResizeData(resize);
    SetState(e_RecorderNone);
    ProcessControlMode::Instance().GetImageRecorder().AddSink(*this);
    m_subscribed = true;
    return TRUE;
}

void UnattendedRecorderStatusDialog::Unsubscribe()
{
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetImageRecorder().RemoveSink(*this);
    m_subscribed = false;
}

void UnattendedRecorderStatusDialog::OnDestroy()
{
    Unsubscribe();
    CClientResizeDlg::OnDestroy();
}

void UnattendedRecorderStatusDialog::SetState(int state)
{
    m_state = state;
    GetImageRecorderStateColors(state, m_textColor, m_background);
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_background);
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(kStatus, GetImageRecorderStateName(state));
    if (state <= e_RecorderWaiting)
    {
        SetDlgItemText(kFile, "--");
        SetDlgItemText(kRate, RecordingRateText("--"));
    }
    Invalidate();
    if (CWnd* status = GetDlgItem(kStatus))
        status->Invalidate();
}

void UnattendedRecorderStatusDialog::OnPaint()
{
    // The state is drawn on its background.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (CWnd* status = GetDlgItem(kStatus))
    {
        CRect rect;
        status->GetWindowRect(&rect);
        ScreenToClient(&rect);
        dc.FillSolidRect(&rect, m_background);
    }
}

HBRUSH UnattendedRecorderStatusDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (!control || control->GetDlgCtrlID() != static_cast<int>(kStatus))
        return nullptr;
    dc->SetTextColor(m_textColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void UnattendedRecorderStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CClientResizeDlg::OnGetMinMaxInfo(info);
    info->ptMaxTrackSize.x = 20000;
}

void UnattendedRecorderStatusDialog::ShowPane(bool show)
{
    CWnd* parent = GetSafeHwnd() ? GetParent() : nullptr;
    if (auto* panel = dynamic_cast<ProcessControlPanel*>(parent))
    {
        if (show)
            panel->ShowPane(kPaneId);
        else
            panel->CRolloutContainer::ShowPane(kPaneId, FALSE);
    }
    else if (auto* container = dynamic_cast<CRolloutContainer*>(parent))
        container->ShowPane(kPaneId, show ? TRUE : FALSE);
}

void UnattendedRecorderStatusDialog::OnImageRecorderCreated(ImageRecorder*)
{
    SetState(e_RecorderNotStarted);
    ShowPane(true);
}

void UnattendedRecorderStatusDialog::OnImageRecorderDestroyed(ImageRecorder*)
{
    SetState(e_RecorderNone);
    ShowPane(false);
}

void UnattendedRecorderStatusDialog::OnStarted(ImageRecorder*)
{
    SetState(e_RecorderWaiting);
}

void UnattendedRecorderStatusDialog::OnStopped(ImageRecorder*)
{
    SetState(e_RecorderNotStarted);
}

void UnattendedRecorderStatusDialog::OnRecordingStarted(ImageRecorder*)
{
    SetState(e_RecorderRecording);
}

void UnattendedRecorderStatusDialog::OnRecordingStopped(ImageRecorder*, int framesAfterPending)
{
    if (framesAfterPending)
        SetState(e_RecorderAfterStop);
    else if (m_state != e_RecorderError) // an error stays visible until the next recording
        SetState(e_RecorderWaiting);
}

void UnattendedRecorderStatusDialog::OnRecordingAfterStopFinished(ImageRecorder*)
{
    SetState(e_RecorderWaiting);
}

void UnattendedRecorderStatusDialog::OnFileChanged(ImageRecorder*, const CString& path)
{
    if (GetSafeHwnd())
        SetDlgItemText(kFile, path.IsEmpty() ? CString("--") : path);
}

void UnattendedRecorderStatusDialog::OnFrameRate(ImageRecorder* recorder, double fps)
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    if (!recorder || !recorder->IsStarted() || !supply || !GetSafeHwnd())
        return;
    const int unit = supply->GetSettings().FrameRateUnit;
    CString text;
    FrameRateWithUnitToString(FPSToFrameRate(fps, unit), unit, text, 1);
    SetDlgItemText(kRate, RecordingRateText(text));
}

void UnattendedRecorderStatusDialog::OnError(ImageRecorder*, const CString& message)
{
    SetState(e_RecorderError);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddError(message, now);
}
} // namespace quarnet
