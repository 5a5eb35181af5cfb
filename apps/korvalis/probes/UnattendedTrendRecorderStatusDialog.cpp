/*
 * Shows the unattended trend recorder's state in a small child window of the automation panel.
 * Create registers an in-memory template and builds the window from it; OnInitDialog then
 * subscribes the object to the recorder's observers. From there the recorder's events drive the
 * display: each one ends in SetState, ShowPane or the path line. The subscription ends with the
 * window or with the object, whichever goes first, and m_subscribed keeps the second attempt from
 * removing the sink again.
 */
#include "korvalis/probes/UnattendedTrendRecorderStatusDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProcessControlMode.h"

#include <mutex>

namespace quarnet
{
namespace
{
// COLORREF is laid out 0x00BBGGRR, so 0xAB5959 is a muted blue (blue 0xAB, red and green 0x59) and
// 0x4040C1 below is a red.
constexpr COLORREF kRecordingBackground = 0xAB5959;
constexpr COLORREF kErrorBackground = 0x4040C1;
constexpr COLORREF kStatusWhite = 0xFFFFFF;

void RegisterTrendStatusTemplate()
{
    static std::once_flag once;
    // The template is registered under IDD once per process, however many dialogs are created.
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

BEGIN_MESSAGE_MAP(UnattendedTrendRecorderStatusDialog, RecorderStatusPane)
ON_WM_DESTROY()
END_MESSAGE_MAP()

UnattendedTrendRecorderStatusDialog::UnattendedTrendRecorderStatusDialog() : RecorderStatusPane(IDD, kStatus, kPaneId) {}

UnattendedTrendRecorderStatusDialog::~UnattendedTrendRecorderStatusDialog()
{
    // Does nothing if OnDestroy already unsubscribed; otherwise the observers would keep a sink
    // whose object is gone.
    Unsubscribe();
}

BOOL UnattendedTrendRecorderStatusDialog::Create(CWnd* parent)
{
    // Must come first: the next call finds the template by its IDD.
    RegisterTrendStatusTemplate();
    return CreateChildFromTemplate(IDD, parent);
}

BOOL UnattendedTrendRecorderStatusDialog::OnInitDialog()
{
    RecorderStatusPane::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {{kStatus, CClientResize::stretchX},
                                                {kLocation, CClientResize::stretchX}};
    SetResizeData(resize);
    // The waiting display is set up before subscribing, so a later event is not overwritten by it.
    SetState(stateWaiting);
    ProcessControlMode::Instance().GetTrendRecorder().Observers().AddSink(*this);
    m_subscribed = true;
    return TRUE;
}

void UnattendedTrendRecorderStatusDialog::Unsubscribe()
{
    // HasInstance comes first so that a late teardown does not ask for a singleton already
    // destroyed.
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetTrendRecorder().Observers().RemoveSink(*this);
    m_subscribed = false;
}

void UnattendedTrendRecorderStatusDialog::OnDestroy()
{
    Unsubscribe();
    RecorderStatusPane::OnDestroy();
}

void UnattendedTrendRecorderStatusDialog::SetState(int state)
{
    m_state = state;
    CString text;
    switch (state)
    {
    case stateRecording:
        SetStatusColors(kStatusWhite, kRecordingBackground);
        text = TranslateText("QV001901", "Recording");
        break;
    case stateError:
        SetStatusColors(kStatusWhite, kErrorBackground);
        text = TranslateText("L0119", "Error");
        break;
    default:
        // An unknown value ends here too and is stored as waiting: after SetState(7), GetState
        // returns 0.
        m_state = stateWaiting;
        SetStatusColors(GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE));
        text = TranslateText("QV001900", "Waiting");
        break;
    }
    // Without a window the state and colours are still kept; only the texts and the repaint are
    // skipped.
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(kStatus, text);
    // Recording and error leave the path line alone, so after a failure the last file's path stays
    // visible.
    if (m_state == stateWaiting)
        SetDlgItemText(kLocation, "--");
    RepaintStatus();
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
    // Any nonzero reason, negative ones included, counts as an error.
    SetState(reason != 0 ? stateError : stateWaiting);
}

void UnattendedTrendRecorderStatusDialog::OnFileStarted(UnattendedTrendRecorder&, const CString& path)
{
    if (GetSafeHwnd())
        SetDlgItemText(kLocation, path.IsEmpty() ? CString("--") : path);
}
} // namespace quarnet
