/*
 * Turns the notifications of the unattended image recorder into a small status display. Each
 * notification is mapped to a state, and SetState is the one place that stores it and derives
 * colours, status text and placeholders from it. File name and frame rate arrive separately and
 * change only their own line. The window subscribes to the recorder at the end of its
 * initialisation and must unsubscribe before it goes away, since the recorder holds a reference to
 * it as a sink.
 */
#include "korvalis/acquisition/UnattendedRecorderStatusDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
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
    // The template is registered once per process, however many panes are created. Sizes are
    // dialog units: controls start at 4 and are 172 wide, which leaves a margin of 4 in the width
    // of 180.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = UnattendedRecorderStatusDialog;
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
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

BEGIN_MESSAGE_MAP(UnattendedRecorderStatusDialog, RecorderStatusPane)
ON_WM_DESTROY()
END_MESSAGE_MAP()

UnattendedRecorderStatusDialog::UnattendedRecorderStatusDialog() : RecorderStatusPane(IDD, kStatus, kPaneId) {}

UnattendedRecorderStatusDialog::~UnattendedRecorderStatusDialog()
{
    // Needed when the object dies without OnDestroy having run; after OnDestroy the cleared flag
    // makes this a no-op.
    Unsubscribe();
}

BOOL UnattendedRecorderStatusDialog::Create(CWnd* parent)
{
    // Must come first, because the creation below refers to the template by its IDD.
    RegisterImageRecorderStatusTemplate();
    return CreateChildFromTemplate(IDD, parent);
}

BOOL UnattendedRecorderStatusDialog::OnInitDialog()
{
    RecorderStatusPane::OnInitDialog();
    // Translation works on the template's captions, so it runs before SetState replaces some of
    // them.
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {
        {kStatus, CClientResize::stretchX}, {kRate, CClientResize::stretchX}, {kFile, CClientResize::stretchX}};
    SetResizeData(resize);
    SetState(e_RecorderNone);
    // Subscribing comes after the reset to e_RecorderNone, so that no notification can be
    // overwritten by it.
    ProcessControlMode::Instance().GetImageRecorder().AddSink(*this);
    m_subscribed = true;
    return TRUE;
}

void UnattendedRecorderStatusDialog::Unsubscribe()
{
    // The mode singleton may already be gone at shutdown; then there is no recorder left to
    // unsubscribe from.
    if (m_subscribed && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().GetImageRecorder().RemoveSink(*this);
    m_subscribed = false;
}

void UnattendedRecorderStatusDialog::OnDestroy()
{
    Unsubscribe();
    RecorderStatusPane::OnDestroy();
}

void UnattendedRecorderStatusDialog::SetState(int state)
{
    m_state = state;
    COLORREF text = 0;
    COLORREF background = 0;
    GetImageRecorderStateColors(state, text, background);
    SetStatusColors(text, background);
    // Without a window the state and colours are still kept, but there are no controls to fill.
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(kStatus, GetImageRecorderStateName(state));
    // Relies on the order of the enumerators: a state placed at or before e_RecorderWaiting clears
    // file and rate, later ones leave the last values standing.
    if (state <= e_RecorderWaiting)
    {
        SetDlgItemText(kFile, "--");
        SetDlgItemText(kRate, RecordingRateText("--"));
    }
    RepaintStatus();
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
    // With 20 frames pending the pane shows e_RecorderAfterStop until OnRecordingAfterStopFinished
    // sets e_RecorderWaiting; with 0 it goes to waiting at once.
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
    // A rate that arrives once the recorder is no longer started is dropped, so it can't replace
    // the "--" set by SetState.
    if (!recorder || !recorder->IsStarted() || !supply || !GetSafeHwnd())
        return;
    // The rate arrives in frames per second and is converted to the unit selected in the supply of
    // the last created document.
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
    // A target that keeps failing says the same at every retry: one entry with its count.
    SystemLog::Instance().AddRepeated(UnattendedImageRecorder::kLogId, message, now);
}
} // namespace quarnet
