#include "korvalis/probes/UnattendedTrendRecorderStatusDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/RolloutContainer.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"

#include <mutex>

namespace quarnet
{
namespace
{
constexpr COLORREF kRecordingBackground = 0xAB5959;
constexpr COLORREF kErrorBackground = 0x4040C1;
constexpr COLORREF kStatusWhite = 0xFFFFFF;

void RegisterTrendStatusTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = UnattendedTrendRecorderStatusDialog;
                       afx::RegisterDialog(nullptr,
                                           afx::DialogTemplate{D::IDD,
                                                               "",
                                                               0,
                                                               0,
                                                               180,
                                                               34,
                                                               WS_CHILD,
                                                               "MS Shell Dlg",
                                                               8,
                                                               {
                                                                   {"Static", D::kStatus, "", 4, 4, 172, 12, SS_CENTER},
                                                                   {"Static", D::kLocation, "--", 4, 20, 172, 10, 0},
                                                               }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(UnattendedTrendRecorderStatusDialog, CClientResizeDlg)
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

UnattendedTrendRecorderStatusDialog::UnattendedTrendRecorderStatusDialog()
    : CClientResizeDlg(IDD, nullptr), m_textColor(GetSysColor(COLOR_BTNTEXT)), m_background(GetSysColor(COLOR_BTNFACE))
{
}

UnattendedTrendRecorderStatusDialog::~UnattendedTrendRecorderStatusDialog()
{
    Unsubscribe();
}

BOOL UnattendedTrendRecorderStatusDialog::Create(CWnd* parent)
{
    RegisterTrendStatusTemplate();
    return CreateChildFromTemplate(IDD, parent);
}

BOOL UnattendedTrendRecorderStatusDialog::OnInitDialog()
{
    CClientResizeDlg::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {{kStatus, CClientResize::stretchX},
                                                {kLocation, CClientResize::stretchX}};
    SetResizeData(resize);
    SetState(stateWaiting);
    ProcessControlMode::Instance().GetTrendRecorder().Observers().AddSink(*this);
    m_subscribed = true;
    return TRUE;
}

void UnattendedTrendRecorderStatusDialog::Unsubscribe()
{
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetTrendRecorder().Observers().RemoveSink(*this);
    m_subscribed = false;
}

void UnattendedTrendRecorderStatusDialog::OnDestroy()
{
    Unsubscribe();
    CClientResizeDlg::OnDestroy();
}

void UnattendedTrendRecorderStatusDialog::SetState(int state)
{
    m_state = state;
    CString text;
    switch (state)
    {
    case stateRecording:
        m_textColor = kStatusWhite;
        m_background = kRecordingBackground;
        text = TranslateText("QV001901", "Recording");
        break;
    case stateError:
        m_textColor = kStatusWhite;
        m_background = kErrorBackground;
        text = TranslateText("L0119", "Error");
        break;
    default:
        m_state = stateWaiting;
        m_textColor = GetSysColor(COLOR_BTNTEXT);
        m_background = GetSysColor(COLOR_BTNFACE);
        text = TranslateText("QV001900", "Waiting");
        break;
    }
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_background);
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(kStatus, text);
    if (m_state == stateWaiting)
        SetDlgItemText(kLocation, "--");
    Invalidate();
    if (CWnd* status = GetDlgItem(kStatus))
        status->Invalidate();
}

void UnattendedTrendRecorderStatusDialog::OnPaint()
{
    // The status text is drawn on its state's background.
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

HBRUSH UnattendedTrendRecorderStatusDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    if (!control || control->GetDlgCtrlID() != static_cast<int>(kStatus))
        return nullptr;
    dc->SetTextColor(m_textColor);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void UnattendedTrendRecorderStatusDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CClientResizeDlg::OnGetMinMaxInfo(info);
    info->ptMaxTrackSize.x = 20000;
}

void UnattendedTrendRecorderStatusDialog::ShowPane(bool show)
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

void UnattendedTrendRecorderStatusDialog::OnRecorderCreated(UnattendedTrendRecorder&)
{
    SetState(stateWaiting);
    ShowPane(true);
}

void UnattendedTrendRecorderStatusDialog::OnRecorderDestroyed(UnattendedTrendRecorder&)
{
    SetState(stateWaiting);
    ShowPane(false);
}

void UnattendedTrendRecorderStatusDialog::OnRecordingStarted(UnattendedTrendRecorder&)
{
    SetState(stateRecording);
}

void UnattendedTrendRecorderStatusDialog::OnRecordingStopped(UnattendedTrendRecorder&, int reason)
{
    SetState(reason != 0 ? stateError : stateWaiting);
}

void UnattendedTrendRecorderStatusDialog::OnFileStarted(UnattendedTrendRecorder&, const CString& path)
{
    if (GetSafeHwnd())
        SetDlgItemText(kLocation, path.IsEmpty() ? CString("--") : path);
}
} // namespace quarnet
