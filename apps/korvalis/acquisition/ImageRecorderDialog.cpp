/*
 * Runs a modeless dialog that stores images from a live document in one of three modes:
 * continuously between Start and Stop, one image at a time, or a set number of frames. The dialog
 * keeps one handler per mode; SelectMode deactivates the current handler, collapses the areas and
 * activates the next. To record, a handler validates the location, lets the dialog build the
 * parameters and starts an ImageRecorder, whose events come back to the handler and update labels
 * and buttons. Settings are read when the dialog opens and written, if modified, before a
 * recording and on Close. A file-level pointer tracks the open dialog, which deletes itself once
 * its window is gone.
 */
#include "korvalis/acquisition/ImageRecorderDialog.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/FolderPaths.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "basalt_desk/WindowPlacement.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/FrameRateUnit.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/ImageRecorder.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/shell/FileFilters.h"
#include "win/Time.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>

namespace quarnet
{
namespace
{
// Names both the project's settings section and the stored window placement.
constexpr const char* kSection = "ImageRecorder";
// Keys of the collapsible areas. AddArea, ShowArea and CollapseArea have to be given the same
// strings.
constexpr const char* kAreaFrameRate = "FrameRate";
constexpr const char* kAreaContinuous = "Continuous";
constexpr const char* kAreaSingle = "Single";
constexpr const char* kAreaNFrames = "NFrames";
// Both timers run on the dialog's window and the handlers tell them apart by id alone, so the two
// values have to differ.
constexpr UINT_PTR kCountTimer = 15;
constexpr UINT_PTR kSavedLineTimer = 771;
// Used for the spin ranges and again to clamp the stored values in LoadSettings.
constexpr int kMaxFramesAround = 100;
constexpr int kMaxFrameCount = 1000000;

// Set at the end of a successful OnInitDialog, and cleared when that dialog's window or object
// goes.
ImageRecorderDialog* g_openDialog = nullptr;

// Asked for afresh at each load and save, so no section pointer is held while the dialog is open.
CRefcountPtr<SettingsProfile> Section()
{
    return ProjectManager::Instance().GetProjectSection(kSection);
}

// Builds the dialog template in memory and registers it once per process. The dialog's constructor
// calls it, so the template is known before Create looks it up.
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            using D = ImageRecorderDialog;
            // WS_GROUP is left out here and given to the first mode button only. The group then
            // runs to the next control with WS_GROUP, the frame rate check box, so the three modes
            // exclude one another.
            const DWORD radio = WS_TABSTOP | BS_AUTORADIOBUTTON;
            const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
            const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
            // The frame rate can have decimals, so its spin lacks the integer buddy style, and
            // OnInitDialog sets its buddy by hand.
            const DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            // UDS_AUTOBUDDY takes the control created just before the spin, so each of these spins
            // has to follow its edit directly in the list below.
            const DWORD intSpin = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;
            // The group boxes are stacked at 73, 123, 219 and 273 with Close at 343, in the same
            // order in which OnInitDialog hands them to the collapser. An area added or moved here
            // has to be changed there too.
            afx::RegisterDialog(
                nullptr, afx::DialogTemplate{
                             D::IDD,
                             "QV001869_Image Recorder",
                             0,
                             0,
                             241,
                             385,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                             "MS Shell Dlg",
                             8,
                             {
                                 {"Edit", D::kDirectory, "", 7, 7, 227, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                                 {"Edit", D::kSampleName, "", 7, 25, 155, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
                                 {"Button", D::kChange, "**(D0259_Change) ...", 166, 25, 50, 14, WS_TABSTOP},
                                 {"Button", D::kAdvanced, "::", 220, 25, 14, 14, WS_TABSTOP},
                                 {"Button", D::kStoreSeparately, "D0260_Store frames separately (can be slower)", 7, 43,
                                  227, 10, check},
                                 {"Button", D::kModeContinuous, "QV001937_Continuous", 7, 58, 80, 10, WS_GROUP | radio},
                                 {"Button", D::kModeSingle, "QV001938_Single", 90, 58, 64, 10, radio},
                                 {"Button", D::kModeNFrames, "QV001939_N frames", 157, 58, 77, 10, radio},
                                 // Frame rate.
                                 {"Button", D::kFrameRateGroup, "QV001405_Frame rate", 7, 73, 227, 46, BS_GROUPBOX},
                                 {"Button", D::kChangeSpeed, "QV001925_Record with a different frame rate:", 14, 85,
                                  210, 10, WS_GROUP | check},
                                 {"Edit", D::kFrameRate, "", 14, 99, 60, 14, edit},
                                 {"msctls_updown32", D::kFrameRateSpin, "", 74, 99, 10, 14, spin},
                                 {"ComboBox", D::kFrameRateUnit, "", 90, 99, 80, 80, WS_TABSTOP | CBS_DROPDOWNLIST},
                                 // Continuous.
                                 {"Button", D::kContinuousGroup, "QV001937_Continuous", 7, 123, 227, 92, BS_GROUPBOX},
                                 {"Static", 0xFFFF, "QV001940_Store frames before start:", 14, 137, 118, 8, SS_LEFT},
                                 {"Edit", D::kFramesBefore, "", 134, 135, 40, 14, edit | ES_NUMBER},
                                 {"msctls_updown32", D::kFramesBeforeSpin, "", 174, 135, 10, 14, intSpin},
                                 {"Static", D::kBeforeDuration, "(5.5 s)", 188, 137, 44, 8, SS_LEFT},
                                 {"Static", 0xFFFF, "QV001941_Store frames after stop:", 14, 155, 118, 8, SS_LEFT},
                                 {"Edit", D::kFramesAfter, "", 134, 153, 40, 14, edit | ES_NUMBER},
                                 {"msctls_updown32", D::kFramesAfterSpin, "", 174, 153, 10, 14, intSpin},
                                 {"Static", D::kAfterDuration, "(5.5 s)", 188, 155, 44, 8, SS_LEFT},
                                 {"Button", D::kStart, "V0002_Start", 14, 174, 60, 18, WS_GROUP | WS_TABSTOP},
                                 {"Button", D::kStop, "V0009_Stop", 78, 174, 60, 18, WS_TABSTOP},
                                 {"Static", D::kStatus, "Status", 144, 174, 83, 18, SS_CENTER},
                                 {"Static", D::kRate, "1000 fps", 144, 196, 83, 8, SS_CENTER},
                                 // Single.
                                 {"Button", D::kSingleGroup, "QV001938_Single", 7, 219, 227, 50, BS_GROUPBOX},
                                 {"Button", D::kSavePreview, "QV002225_Also save preview image in jpeg format", 14, 232,
                                  213, 10, check},
                                 {"Button", D::kCapture, "QV001906_Capture", 14, 246, 70, 18, WS_TABSTOP},
                                 // N frames.
                                 {"Button", D::kNFramesGroup, "QV001939_N frames", 7, 273, 227, 64, BS_GROUPBOX},
                                 {"Edit", D::kFrameCount, "", 14, 288, 60, 14, edit | ES_NUMBER},
                                 {"msctls_updown32", D::kFrameCountSpin, "", 74, 288, 10, 14, intSpin},
                                 {"Button", D::kCaptureFrames, "QV001906_Capture", 90, 286, 60, 18, WS_TABSTOP},
                                 {"Static", D::kFramesStatus, "Status", 154, 286, 73, 18, SS_CENTER},
                                 {"Static", D::kFramesRate, "1000 fps", 154, 308, 73, 8, SS_CENTER},
                                 // Below every area; the saved file's line takes the dialog's
                                 // width and keeps both ends of a long path in view.
                                 {"Button", IDCANCEL, "D0003_Close", 184, 343, 50, 14, WS_TABSTOP},
                                 {"Static", D::kSavedPath, "Saved path", 7, 363, 227, 10, SS_LEFT | SS_PATHELLIPSIS},
                             }});
        });
}

// Uses the 32-bit message because a frame count can reach 1000000, more than the 16-bit one can
// return. A missing control reads as 0.
int SpinPosition(CWnd* dialog, int spin)
{
    CWnd* control = dialog->GetDlgItem(spin);
    return control ? static_cast<int>(control->SendMessage(UDM_GETPOS32)) : 0;
}

// For the integer spins this also writes the buddy's text, which raises EN_CHANGE just as typing
// does. Code that sets positions therefore marks the dialog as modified, and LoadSettings relies
// on the caller to clear that mark.
void SetSpinPosition(CWnd* dialog, int spin, int position)
{
    if (CWnd* control = dialog->GetDlgItem(spin))
        control->SendMessage(UDM_SETPOS32, 0, position);
}

void SetSpinRange(CWnd* dialog, int spin, int lower, int upper)
{
    if (CWnd* control = dialog->GetDlgItem(spin))
        control->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

// Like the helpers around it, skips an id without a control, so callers can run through lists of
// ids without a check of their own.
void ShowControl(CWnd* dialog, int id, bool show)
{
    if (CWnd* control = dialog->GetDlgItem(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void EnableControl(CWnd* dialog, int id, bool enable)
{
    if (CWnd* control = dialog->GetDlgItem(id))
        control->EnableWindow(enable ? TRUE : FALSE);
}

} // namespace

// The recorder's state: its text on the state's colours.
class ImageRecorderStatusLabel : public CWnd
{
public:
    // Can be called before the window exists: the state is then only remembered, and OnPaint uses
    // it later. With a window, UpdateWindow paints at once, so the new state is visible even if
    // the caller stays busy before returning to the message loop.
    void SetState(int state)
    {
        m_state = state;
        if (m_hWnd)
        {
            SetWindowText(GetImageRecorderStateName(state).GetString());
            Invalidate();
            UpdateWindow();
        }
    }
    int GetState() const { return m_state; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    int m_state = e_RecorderNotStarted;
};

BEGIN_MESSAGE_MAP(ImageRecorderStatusLabel, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void ImageRecorderStatusLabel::OnPaint()
{
    // Has to be made even if nothing were drawn: it validates the window's region, without which
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    COLORREF text = 0;
    COLORREF background = 0;
    GetImageRecorderStateColors(m_state, text, background);
    CBrush brush(background);
    dc.FillRect(&client, &brush);
    // The label has no font of its own and borrows the parent's. It stays null when there is none,
    // and then nothing is put back at the end.
    CFont* previous = nullptr;
    if (CWnd* parent = GetParent())
        if (CFont* font = parent->GetFont())
            previous = dc.SelectObject(font);
    dc.SetTextColor(text);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(GetImageRecorderStateName(m_state), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (previous)
        dc.SelectObject(previous);
}

// The controls that need more than a dialog item. The host is declared before the spin so that it
// is destroyed after it, and the handlers hold references to the labels, so this struct has to
// outlive them.
struct ImageRecorderDialog::Controls
{
    explicit Controls(ImageRecorderDialog& dialog)
        : rateHost(dialog, ImageRecorderDialog::kFrameRate, ImageRecorderDialog::kFrameRateSpin)
    {
    }
    CDialogItemSpinHost rateHost;
    CDoubleSpinButtonCtrl rateSpin;
    ImageRecorderStatusLabel status;
    ImageRecorderStatusLabel framesStatus;
};

// ---- mode handlers

// What a mode adds to the dialog. Commands and timers reach the active handler first.
class ImageRecorderDialogHandler
{
public:
    explicit ImageRecorderDialogHandler(ImageRecorderDialog& dialog) : m_dialog(dialog) {}
    virtual ~ImageRecorderDialogHandler() = default;
    // Called once per handler from OnInitDialog, when the controls exist but the settings are not
    // yet loaded.
    virtual void Attach() {}
    // Called by SelectMode after all areas have been collapsed, so a mode opens just the areas it
    // uses.
    virtual void Activate() = 0;
    // Called on a mode change, on Close and, for every handler, on WM_DESTROY. It has to cope with
    // being called twice and with a handler that was not active.
    virtual void Deactivate() = 0;
    // Called for every handler, active or not, when the frame rate, its unit or its check box
    // changes.
    virtual void OnSettingsChanged() {}
    // True when the handler took the command or timer.
    virtual bool OnCommand(int, int) { return false; }
    virtual bool OnTimer(UINT_PTR) { return false; }
    // Null for a mode that works without a recorder, as the single image mode does.
    virtual ImageRecorder* GetRecorder() const { return nullptr; }

protected:
    ImageRecorderDialog& m_dialog;
};

// Records from Start until Stop and listens to its own recorder. The recorder object is kept after
// a recording ends and is freed by the next start, a mode change or the closing of the dialog. The
// N frames mode builds on this class with its own label, rate line and buttons.
class ContinuousImageRecorderDialogHandler : public ImageRecorderDialogHandler, public ImageRecorderEventSink
{
public:
    ContinuousImageRecorderDialogHandler(ImageRecorderDialog& dialog, ImageRecorderStatusLabel& status, int rateId)
        : ImageRecorderDialogHandler(dialog), m_status(status), m_rateId(rateId)
    {
    }
    ~ContinuousImageRecorderDialogHandler() override { DestroyRecorder(); }

    void Attach() override
    {
        CFont* font = CSystemFontManager::Instance().GetGUIFontTT(1.0, 1);
        for (int id : {int(ImageRecorderDialog::kStart), int(ImageRecorderDialog::kStop)})
            if (CWnd* button = m_dialog.GetDlgItem(id))
                button->SetFont(font);
        // The ranges have to be in place before LoadSettings sets the stored positions, because an
        // up-down control limits a position to its range.
        SetSpinRange(&m_dialog, ImageRecorderDialog::kFramesBeforeSpin, 0, kMaxFramesAround);
        SetSpinRange(&m_dialog, ImageRecorderDialog::kFramesAfterSpin, 0, kMaxFramesAround);
    }
    void Activate() override
    {
        m_dialog.m_collapser.ShowArea(kAreaFrameRate, true);
        m_dialog.m_collapser.ShowArea(kAreaContinuous, true);
        m_dialog.m_collapser.Layout();
        m_status.SetState(e_RecorderNotStarted);
        EnableControls(m_recorder != nullptr);
        UpdateDurations();
    }
    // Stops in the way the Stop button does, which also resets the Start button's text, and then
    // frees the recorder.
    void Deactivate() override
    {
        StopPressed();
        DestroyRecorder();
    }
    // The durations are frame counts divided by the rate, so a new rate changes them though the
    // counts stay.
    void OnSettingsChanged() override { UpdateDurations(); }
    bool OnCommand(int id, int code) override
    {
        if (code == BN_CLICKED && id == ImageRecorderDialog::kStart)
        {
            OnStartPause();
            return true;
        }
        if (code == BN_CLICKED && id == ImageRecorderDialog::kStop)
        {
            StopPressed();
            return true;
        }
        // No handler is active while LoadSettings fills these edits, so the changes it causes do
        // not arrive here; Activate works out the durations afterwards.
        if (code == EN_CHANGE && (id == ImageRecorderDialog::kFramesBefore || id == ImageRecorderDialog::kFramesAfter))
        {
            m_dialog.SetModified();
            UpdateDurations();
            return true;
        }
        return false;
    }
    ImageRecorder* GetRecorder() const override { return m_recorder.get(); }

    // Starts a new recorder with the stop trigger (null: none); false when it did not start.
    bool StartRecorder(const CRefcountPtr<ActionTrigger>& stopTrigger, bool framesAround)
    {
        // Without a live supply nothing can be recorded, and the start fails without a message.
        ThermoDoc* doc = m_dialog.GetDocument();
        RealtimeSupply* supply = doc ? doc->GetRealtimeSupply() : nullptr;
        if (!supply)
            return false;
        // The recorder of the previous recording may still be held. It is stopped and freed before
        // BuildParameters searches the folder for the next name, so its file is finished with by
        // then.
        if (m_recorder)
        {
            CWaitCursor wait;
            DestroyRecorder();
        }
        CString message;
        // Checked ahead of BuildParameters, which may save the settings and search the folder.
        if (!m_dialog.m_location->Validate(&message))
        {
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
            return false;
        }
        ImageRecorderParameters parameters;
        m_dialog.BuildParameters(parameters);
        // BuildParameters has set both counts to 0. The N frames mode passes false and leaves them
        // so, which keeps extra frames out of its count.
        if (framesAround)
        {
            parameters.framesBefore = SpinPosition(&m_dialog, ImageRecorderDialog::kFramesBeforeSpin);
            parameters.framesAfter = SpinPosition(&m_dialog, ImageRecorderDialog::kFramesAfterSpin);
        }
        // Has to follow BuildParameters, which clears both triggers.
        parameters.stopTrigger = stopTrigger;
        m_recorder = std::make_unique<ImageRecorder>(parameters);
        // Added before Start so that events raised while starting already reach this handler.
        m_recorder->AddSink(*this);
        if (!m_recorder->Start(doc, supply))
        {
            m_recorder->RemoveSink(*this);
            m_status.SetState(e_RecorderNotStarted);
            // The text is copied before the reset frees its owner. The reset in turn comes before
            // the box, whose message loop still delivers timers and messages that would otherwise
            // meet a recorder that failed to start.
            const CString error = m_recorder->GetLastError();
            m_recorder.reset();
            AfxMessageBox(error.GetString(), MB_OK | MB_ICONERROR);
            return false;
        }
        // Start alone leaves the recorder waiting, as OnStarted shows. BuildParameters sets no
        // start trigger, so recording is begun by hand here.
        m_recorder->StartRecording();
        m_dialog.SetDlgItemText(ImageRecorderDialog::kStart, TranslateText("OV0273", "Pause").GetString());
        EnableControls(true);
        return true;
    }

    // Works in two steps: the first press ends the recording, after which frames after stop may
    // still be stored, and a second press during those stops the recorder itself. The recorder
    // object is kept either way. Without a recorder only the controls are enabled again, so
    // Deactivate can call this at any time.
    void StopPressed()
    {
        if (m_recorder)
        {
            if (m_recorder->IsRecording())
                m_recorder->StopRecording(true);
            else if (m_recorder->IsRecordingAfterStop())
                m_recorder->Stop();
            m_dialog.SetDlgItemText(ImageRecorderDialog::kStart, TranslateText("V0002", "Start").GetString());
        }
        EnableControls(false);
    }

    // Recorder events.
    void OnStarted(ImageRecorder*) override { m_status.SetState(e_RecorderWaiting); }
    void OnStopped(ImageRecorder*) override { m_status.SetState(e_RecorderNotStarted); }
    void OnRecordingStarted(ImageRecorder*) override { m_status.SetState(e_RecorderRecording); }
    // A nonzero pending means frames after the stop are still to come: the label says so and the
    // rate line stays until OnRecordingAfterStopFinished. With 0 the recording is over at once.
    void OnRecordingStopped(ImageRecorder*, int pending) override
    {
        if (pending)
            m_status.SetState(e_RecorderAfterStop);
        else
        {
            m_status.SetState(e_RecorderNotStarted);
            ShowControl(&m_dialog, m_rateId, false);
        }
    }
    void OnRecordingAfterStopFinished(ImageRecorder*) override
    {
        m_status.SetState(e_RecorderNotStarted);
        ShowControl(&m_dialog, m_rateId, false);
    }
    // Takes the recorder's own state, so the same code serves pausing and resuming.
    void OnPausedChanged(ImageRecorder* recorder, int) override { m_status.SetState(recorder->GetState()); }
    // A path means a file was opened, an empty one that it was closed. The flag lets the dialog
    // move on once per file: for the paths "a", "", "" only the first empty one calls MoveOn, and
    // an empty path with no file before it does nothing but hide the line.
    void OnFileChanged(ImageRecorder*, const CString& path) override
    {
        m_dialog.ShowSavedPath(path);
        if (!path.IsEmpty())
            m_madeFile = true;
        else if (m_madeFile)
        {
            m_madeFile = false;
            m_dialog.MoveOn();
        }
    }
    // The recorder reports frames per second; the label shows them in the unit held in the
    // recording's parameters. The line is hidden until the first report arrives.
    void OnFrameRate(ImageRecorder* recorder, double fps) override
    {
        const int unit = recorder->GetParameters().frameRateUnit;
        CString text;
        FrameRateWithUnitToString(FPSToFrameRate(fps, unit), unit, text, 1);
        m_dialog.SetDlgItemText(m_rateId, text.GetString());
        ShowControl(&m_dialog, m_rateId, true);
    }
    void OnError(ImageRecorder*, const CString& message) override
    {
        m_status.SetState(e_RecorderError);
        // What the stop still reports (what a file closed by it kept) joins this box.
        m_dialog.ShowError(message);
        StopPressed();
    }

protected:
    // Locks the settings that must not change during a recording. Start and Stop are left out,
    // since they have to work in both states.
    virtual void EnableControls(bool recording)
    {
        m_dialog.EnableCommonControls(recording);
        for (int id : {int(ImageRecorderDialog::kFramesBefore), int(ImageRecorderDialog::kFramesBeforeSpin),
                       int(ImageRecorderDialog::kFramesAfter), int(ImageRecorderDialog::kFramesAfterSpin)})
            EnableControl(&m_dialog, id, !recording);
    }
    // The order matters: Stop comes first so that its last events, such as the closing of the
    // file, still reach the dialog, and the sink is removed before the recorder is freed.
    void DestroyRecorder()
    {
        if (!m_recorder)
            return;
        m_recorder->Stop();
        m_recorder->RemoveSink(*this);
        m_recorder.reset();
    }
    // One button with three roles, chosen by the recorder's state and not by the button's text.
    // Paused is tested first, so it does not matter what IsRecording says during a pause. While
    // frames after a stop are still being stored neither test holds, and a new recording replaces
    // the old recorder.
    void OnStartPause()
    {
        if (m_recorder && m_recorder->IsPaused())
        {
            m_recorder->SetPaused(false);
            m_dialog.SetDlgItemText(ImageRecorderDialog::kStart, TranslateText("OV0273", "Pause").GetString());
        }
        else if (m_recorder && m_recorder->IsRecording())
        {
            m_recorder->SetPaused(true);
            m_dialog.SetDlgItemText(ImageRecorderDialog::kStart, TranslateText("QV001888", "Resume").GetString());
        }
        else
            StartRecorder(CRefcountPtr<ActionTrigger>(), true);
    }
    // Shows what the two frame counts mean in time at the rate the recording would use: 30 frames
    // at 60 frames per second last half a second.
    void UpdateDurations()
    {
        const double fps = m_dialog.GetDurationRate();
        const struct
        {
            int spin;
            int label;
        } rows[] = {{ImageRecorderDialog::kFramesBeforeSpin, ImageRecorderDialog::kBeforeDuration},
                    {ImageRecorderDialog::kFramesAfterSpin, ImageRecorderDialog::kAfterDuration}};
        for (const auto& row : rows)
        {
            const CString text = "(" + TimeLengthString(SpinPosition(&m_dialog, row.spin), fps) + ")";
            m_dialog.SetDlgItemText(row.label, text.GetString());
        }
    }

    // Owned by the dialog's Controls. The derived mode passes its own label, so the inherited
    // events show up in the right area.
    ImageRecorderStatusLabel& m_status;
    int m_rateId;
    std::unique_ptr<ImageRecorder> m_recorder;
    bool m_madeFile = false; // the recording's file is open
};

// Records a chosen number of frames by giving the inherited recorder a stop trigger that counts
// them. While it runs, a timer makes the spin count down, and the Capture button serves as Stop.
class NFramesImageRecorderDialogHandler : public ContinuousImageRecorderDialogHandler
{
public:
    NFramesImageRecorderDialogHandler(ImageRecorderDialog& dialog, ImageRecorderStatusLabel& status, int rateId)
        : ContinuousImageRecorderDialogHandler(dialog, status, rateId)
    {
    }
    // Does not call the inherited version, which sets up controls of the continuous area; that
    // mode's own handler does this for itself.
    void Attach() override
    {
        if (CWnd* button = m_dialog.GetDlgItem(ImageRecorderDialog::kCaptureFrames))
            button->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.0, 1));
        SetSpinRange(&m_dialog, ImageRecorderDialog::kFrameCountSpin, 1, kMaxFrameCount);
        // A valid start value, replaced when LoadSettings puts in the stored count.
        SetSpinPosition(&m_dialog, ImageRecorderDialog::kFrameCountSpin, 1);
    }
    void Activate() override
    {
        m_dialog.m_collapser.ShowArea(kAreaFrameRate, true);
        m_dialog.m_collapser.ShowArea(kAreaNFrames, true);
        m_dialog.m_collapser.Layout();
        m_status.SetState(e_RecorderNotStarted);
        EnableControls(m_recorder && m_recorder->IsRecording());
    }
    // This area shows no durations, and the inherited version would only write the continuous
    // area's labels a second time.
    void OnSettingsChanged() override {}
    // The inherited commands belong to buttons and edits of the continuous area, so they are not
    // passed on. A change of the frame count also returns false here and is marked as modified by
    // the dialog.
    bool OnCommand(int id, int code) override
    {
        if (code == BN_CLICKED && id == ImageRecorderDialog::kCaptureFrames)
        {
            if (m_recorder && m_recorder->IsRecording())
                StopPressed();
            else
                StartCounting();
            return true;
        }
        return false;
    }
    bool OnTimer(UINT_PTR id) override
    {
        if (id != kCountTimer)
            return false;
        // The recorder can be gone while the timer still runs, for instance after a mode change.
        // The tick is still reported as taken because the id belongs to this handler.
        if (!m_recorder)
        {
            m_dialog.KillTimer(kCountTimer);
            return true;
        }
        // Shows the frames still to come: with a target of 100 and 30 counted, the spin reads 70.
        // This overwrites the number the user asked for, which m_count keeps.
        ActionTrigger* stop = m_recorder->GetParameters().stopTrigger;
        if (auto* counter = dynamic_cast<CRTLTriggerFrameCounter*>(stop))
            SetSpinPosition(&m_dialog, ImageRecorderDialog::kFrameCountSpin,
                            static_cast<int>(counter->GetTargetCount() - counter->GetCount()));
        return true;
    }
    // Runs whether the trigger reached its count or the user stopped. The pending number can be
    // ignored, since this mode asks for no frames after the stop. The asked number goes back into
    // the spin after the timer that writes the remainder has been stopped, ready for the next
    // capture.
    void OnRecordingStopped(ImageRecorder*, int) override
    {
        m_status.SetState(e_RecorderNotStarted);
        ShowControl(&m_dialog, m_rateId, false);
        m_dialog.KillTimer(kCountTimer);
        m_dialog.SetDlgItemText(ImageRecorderDialog::kCaptureFrames, TranslateText("QV001906", "Capture").GetString());
        EnableControls(false);
        SetSpinPosition(&m_dialog, ImageRecorderDialog::kFrameCountSpin, m_count);
    }

protected:
    // Leaves the Capture button enabled, since it is the one that stops the recording.
    void EnableControls(bool recording) override
    {
        m_dialog.EnableCommonControls(recording);
        EnableControl(&m_dialog, ImageRecorderDialog::kFrameCount, !recording);
        EnableControl(&m_dialog, ImageRecorderDialog::kFrameCountSpin, !recording);
    }

private:
    void StartCounting()
    {
        ActionTriggerFactory* factory = nullptr;
        uint64_t index = 0;
        CRefcountPtr<ActionTrigger> trigger;
        // At least 1, so a spin that reads 0 does not give a trigger with nothing to count.
        const uint64_t count =
            static_cast<uint64_t>(std::max(1, SpinPosition(&m_dialog, ImageRecorderDialog::kFrameCountSpin)));
        // The trigger is looked up by its id, which yields the factory and the trigger's index in
        // it. If either step fails the trigger stays null and is reported below.
        if (RealtimeFactory::Instance().FindTriggerFactoryByTriggerId(CRTLTriggerFrameCounter::kId, factory, index) &&
            factory)
            trigger = factory->CreateTrigger(index, 0, &count);
        if (!trigger)
        {
            AfxMessageBox(TranslateText("Internal error: no frame counter trigger.").GetString(), MB_OK | MB_ICONERROR);
            return;
        }
        if (!StartRecorder(trigger, false))
            return;
        // Pause is no choice here: the button stops.
        m_dialog.SetDlgItemText(ImageRecorderDialog::kStart, TranslateText("V0002", "Start").GetString());
        // Remembered because the spin stops showing the asked number once the timer runs.
        m_count = static_cast<int>(count);
        m_dialog.SetDlgItemText(ImageRecorderDialog::kCaptureFrames, TranslateText("V0009", "Stop").GetString());
        EnableControls(true);
        // Refreshes the countdown about ten times a second.
        m_dialog.SetTimer(kCountTimer, 100);
    }

    int m_count = 1;
};

// Saves the document's current image directly, without a recorder, so there is nothing to stop
// when the mode is left; only the line with the saved path and its timer are cleared.
class SingleImageRecorderDialogHandler : public ImageRecorderDialogHandler
{
public:
    using ImageRecorderDialogHandler::ImageRecorderDialogHandler;

    void Attach() override
    {
        if (CWnd* button = m_dialog.GetDlgItem(ImageRecorderDialog::kCapture))
            button->SetFont(CSystemFontManager::Instance().GetGUIFontTT(1.0, 1));
    }
    void Activate() override
    {
        m_dialog.m_collapser.ShowArea(kAreaSingle, true);
        m_dialog.m_collapser.Layout();
        m_dialog.ShowSavedPath(CString());
    }
    void Deactivate() override
    {
        m_dialog.KillTimer(kSavedLineTimer);
        m_dialog.ShowSavedPath(CString());
    }
    bool OnCommand(int id, int code) override
    {
        if (code != BN_CLICKED || id != ImageRecorderDialog::kCapture)
            return false;
        Capture();
        return true;
    }
    // Hides the saved path some time after a capture. The timer is killed first because a Windows
    // timer repeats until it is.
    bool OnTimer(UINT_PTR id) override
    {
        if (id != kSavedLineTimer)
            return false;
        m_dialog.KillTimer(kSavedLineTimer);
        m_dialog.ShowSavedPath(CString());
        return true;
    }

private:
    // Clears the old line, validates the location, checks the folder, finds a free name, saves the
    // image and, if asked, a preview. The folder check gets the image's size in bytes, two per
    // pixel: 640 by 480 gives 614400. Negative sizes count as 0, and the product is formed in 64
    // bits so that it cannot overflow an int.
    void Capture()
    {
        // The line of an earlier capture goes first, so a capture that fails does not leave the
        // previous path on show.
        m_dialog.KillTimer(kSavedLineTimer);
        m_dialog.ShowSavedPath(CString());
        CString message;
        if (!m_dialog.m_location->Validate(&message))
        {
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
            return;
        }
        ImageRecorderParameters parameters;
        // Only the location is used from the result; the rate and the triggers mean nothing for a
        // single image. The call also saves modified settings.
        m_dialog.BuildParameters(parameters);
        ThermoDoc* doc = m_dialog.GetDocument();
        CThermo* thermo = doc ? doc->GetThermo() : nullptr;
        if (!thermo)
            return;
        // A folder that takes no file is told with the system's reason, before anything is tried;
        // a missing one is made.
        const int refused = m_dialog.m_location->LookAtFolder(
            static_cast<uint64_t>(std::max(thermo->RawDataWidth(), 0)) * std::max(thermo->m_height, 0) * sizeof(WORD));
        // An earlier image (or its preview) is never overwritten: a name whose files exist is made
        // again with a raised count.
        const bool withPreview = m_dialog.IsDlgButtonChecked(ImageRecorderDialog::kSavePreview) == BST_CHECKED;
        // Adds the extension that fits this image. The search for a free name and the final save
        // both use it, so the name tested is the name written.
        const auto imagePath = [thermo](CString base)
        {
            AppendSaveExtension(thermo, base);
            return base;
        };
        // Time and text go into the name. They are read once, so the search and the name given in
        // an error message are made from the same values.
        const double time = thermo->m_dateTime;
        const CString text = thermo->GetMessageText();
        // The callback answers whether a name is taken. With the preview on, an existing jpg alone
        // is enough: if the image's name is free but its jpg exists, the search goes on. An empty
        // result means no free name was found.
        CString path = parameters.location->MakeFreeFilePath(time, text,
                                                             [&](const CString& base)
                                                             {
                                                                 const CString image = imagePath(base);
                                                                 if (IsExistingFile(image))
                                                                     return true;
                                                                 CString jpeg = image;
                                                                 ReplaceExtension(jpeg, "jpg");
                                                                 return withPreview && IsExistingFile(jpeg);
                                                             });
        // Two failures share this box. The folder's own error code wins if there is one, otherwise
        // the reason given is that the file exists. Without a free path, the plain name is built
        // again so that the message can still name a file.
        if (path.IsEmpty() || refused != 0)
        {
            const CString tried = imagePath(path.IsEmpty() ? parameters.location->MakeFilePath(time, text) : path);
            AfxMessageBox(FailedToCreateFileText(tried, refused != 0 ? refused : EEXIST).GetString(),
                          MB_OK | MB_ICONERROR);
            return;
        }
        path = imagePath(path);
        // Shown ahead of the save, and therefore taken back when the save fails.
        m_dialog.ShowSavedPath(path);
        if (!doc->SaveImageAs(path, 0, 0))
        {
            m_dialog.ShowSavedPath(CString());
            return;
        }
        // Made only after the image itself has been saved, next to it and with the same base name,
        // which the search above also checked for the jpg.
        if (withPreview)
        {
            CString preview = path;
            ReplaceExtension(preview, "jpg");
            ImageExporter(doc, 1).SaveWithEncoder(preview, 2, 2, 1);
        }
        // Moves the shown sample name on to the next free index; the saved path stays in view for
        // two seconds until the timer hides it.
        m_dialog.MoveOn();
        m_dialog.SetTimer(kSavedLineTimer, 2000);
    }
};

// ---- dialog

BOOL ImageRecorderDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND packs the control id in the low word and the notification code in the high word.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (m_active && m_active->OnCommand(id, code))
        return TRUE;
    if (code == BN_CLICKED)
        switch (id)
        {
        // The check box is the opposite of the flag: checked means frames are not kept in one
        // file.
        case kStoreSeparately:
            SetModified();
            m_location->SetFramesInOneFile(IsDlgButtonChecked(kStoreSeparately) != BST_CHECKED);
            return TRUE;
        // The ids of the mode buttons are consecutive, so the difference gives 0, 1 or 2. That
        // number is the index into m_handlers and the value stored as Mode, so the three orders
        // have to agree.
        case kModeContinuous:
        case kModeSingle:
        case kModeNFrames:
            SetModified();
            SelectMode(id - kModeContinuous);
            return TRUE;
        // Passing false is right here because the check box is disabled during a recording. The
        // call unlocks or locks the rate controls to match the box.
        case kChangeSpeed:
            SetModified();
            EnableCommonControls(false);
            for (auto& handler : m_handlers)
                handler->OnSettingsChanged();
            return TRUE;
        default:
            break;
        }
    // Covers typed rates and a new unit; the spin's arrows are dealt with in OnNotify.
    if ((code == EN_CHANGE && id == kFrameRate) || (code == CBN_SELCHANGE && id == kFrameRateUnit))
    {
        SetModified();
        for (auto& handler : m_handlers)
            handler->OnSettingsChanged();
        return TRUE;
    }
    // Only needs to be remembered for saving, as nothing else is derived from this count.
    if (code == EN_CHANGE && id == kFrameCount)
    {
        SetModified();
        return TRUE;
    }
    return RecordingLocationBaseDialog::OnCommand(wParam, lParam);
}

// The location passed to the base is a placeholder that LoadSettings replaces. The handlers'
// places in the array are the mode numbers, and m_controls has to exist before they take
// references to its labels.
ImageRecorderDialog::ImageRecorderDialog(ThermoDoc* document, CWnd* parent)
    : RecordingLocationBaseDialog(IDD, RecordingLocation(CString(), CString(), RecordingLocation::kFramesInOneFile),
                                  parent),
      AppMessageSubscriber(1), m_document(document), m_controls(std::make_unique<Controls>(*this))
{
    RegisterTemplate();
    m_handlers[0] = std::make_unique<ContinuousImageRecorderDialogHandler>(*this, m_controls->status, kRate);
    m_handlers[1] = std::make_unique<SingleImageRecorderDialogHandler>(*this);
    m_handlers[2] = std::make_unique<NFramesImageRecorderDialogHandler>(*this, m_controls->framesStatus, kFramesRate);
}

// The handlers go first, while the dialog and its labels still exist, because freeing one may stop
// a recorder that reports back to them. The host is detached before Controls is destroyed, and the
// global pointer is cleared only if it is this dialog's.
ImageRecorderDialog::~ImageRecorderDialog()
{
    m_active = nullptr;
    for (auto& handler : m_handlers)
        handler.reset();
    m_controls->rateSpin.SetHost(nullptr);
    if (g_openDialog == this)
        g_openDialog = nullptr;
}

ImageRecorderDialog* ImageRecorderDialog::GetOpen()
{
    return g_openDialog;
}

// Returns -1 when no mode is active, as during loading and after closing has begun.
int ImageRecorderDialog::GetMode() const
{
    for (int mode = 0; mode < 3; ++mode)
        if (m_active == m_handlers[mode].get())
            return mode;
    return -1;
}

ImageRecorder* ImageRecorderDialog::GetRecorder() const
{
    return m_active ? m_active->GetRecorder() : nullptr;
}

BOOL ImageRecorderDialog::OnInitDialog()
{
    RecordingLocationBaseDialog::OnInitDialog();
    // The cancel is posted, not called, because the window must not be destroyed while it is still
    // being initialised.
    if (!m_document || !m_document->GetRealtimeSupply())
    {
        PostMessage(WM_COMMAND, IDCANCEL);
        return TRUE;
    }
    SetWindowText(ProjectManager::Instance().AppendProjectToWindowTitle(this, false).GetString());
    CenterWindow();

    // The status labels paint the recorder's state colours themselves.
    const struct
    {
        int id;
        ImageRecorderStatusLabel* label;
    } labels[] = {{kStatus, &m_controls->status}, {kFramesStatus, &m_controls->framesStatus}};
    // Replaces each static with a label of the same place and id, so lookups by id keep working.
    // This has to happen before the collapser registers the positions, or it would know the
    // destroyed controls.
    for (const auto& l : labels)
        if (CWnd* placeholder = GetDlgItem(l.id))
        {
            CRect place;
            placeholder->GetWindowRect(&place);
            ScreenToClient(&place);
            placeholder->DestroyWindow();
            l.label->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, static_cast<UINT>(l.id), nullptr);
            l.label->SetState(e_RecorderNotStarted);
        }
    // The template gives this spin no automatic buddy, so it is joined to its edit here, before
    // the decimal spin gets its host.
    if (CWnd* spin = GetDlgItem(kFrameRateSpin))
        if (CWnd* buddy = GetDlgItem(kFrameRate))
            spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()));
    m_controls->rateSpin.SetHost(&m_controls->rateHost);
    // These lines have placeholder text in the template and stay hidden until there is something
    // to show.
    ShowControl(this, kRate, false);
    ShowControl(this, kFramesRate, false);
    ShowControl(this, kSavedPath, false);

    // Has to run while all controls stand at their template positions, before any area is
    // collapsed.
    m_collapser.RegisterInitialPositions(this);
    // An area reaches from its group box to the control that starts the next one; the last ends at
    // the Close button.
    m_collapser.AddArea(kAreaFrameRate, kFrameRateGroup, kContinuousGroup);
    m_collapser.AddArea(kAreaContinuous, kContinuousGroup, kSingleGroup);
    m_collapser.AddArea(kAreaSingle, kSingleGroup, kNFramesGroup);
    m_collapser.AddArea(kAreaNFrames, kNFramesGroup, IDCANCEL);
    for (const char* area : {kAreaFrameRate, kAreaContinuous, kAreaSingle, kAreaNFrames})
        m_collapser.CollapseArea(area);
    m_collapser.Layout();
    // After the layout and before LoadSettings, since the handlers set the spin ranges that the
    // stored positions need.
    for (auto& handler : m_handlers)
        handler->Attach();

    LoadSettings();
    // Loading writes into the edits, which marks the dialog as modified. Clearing the mark here
    // leaves only the user's changes to cause a save.
    m_modified = 0;
    // Published last, so that GetOpen does not return a dialog that is still being set up.
    g_openDialog = this;
    return TRUE;
}

// Fills the controls from the project's section. The values go in before SelectMode, because
// activating a mode works out labels from them.
void ImageRecorderDialog::LoadSettings()
{
    CRefcountPtr<SettingsProfile> section = Section();
    const CString text = section->GetProfileString("Location", "");
    const int separately = section->GetProfileInt("StoreFramesSeparately", 0);
    // The setting stores the opposite of the flag, as the check box shows it.
    const int flags = separately ? 0 : RecordingLocation::kFramesInOneFile;
    CRefcountPtr<RecordingLocation> location;
    if (!text.IsEmpty())
        location = CRefcountPtr<RecordingLocation>(new RecordingLocation(text, flags));
    else
    {
        location = RecordingLocation::InitDefault("<project>");
        // The user's choice of separate frames holds for the default location as well.
        location->SetFramesInOneFile(!separately);
    }
    SetLocation(location);
    CheckDlgButton(kStoreSeparately,
                   m_location->HasFlag(RecordingLocation::kFramesInOneFile) ? BST_UNCHECKED : BST_CHECKED);

    const int changeSpeed = section->GetProfileInt("ChangeSpeed", 0);
    CheckDlgButton(kChangeSpeed, changeSpeed ? BST_CHECKED : BST_UNCHECKED);
    // Used only when the document has no supply to take the rate from.
    double rate = 60.0;
    int unit = e_FrameRateUnit_FPS;
    if (RealtimeSupply* supply = m_document->GetRealtimeSupply())
    {
        rate = supply->GetSettings().FrameRate;
        unit = supply->GetSettings().FrameRateUnit;
    }
    FillRateControls(rate, unit);
    // The supply's rate is in the controls at this point. The stored one replaces it only if a
    // different rate was switched on, so otherwise the dialog shows the current rate of the
    // supply.
    if (changeSpeed)
    {
        SetDlgItemText(kFrameRate, section->GetProfileString("FrameRate", "").GetString());
        const int stored = section->GetProfileInt("FrameRateUnit", 0);
        // Matched by the unit kept as item data and not by list index; a stored unit that is not
        // in the list leaves the supply's unit selected.
        if (auto* list = static_cast<CComboBox*>(GetDlgItem(kFrameRateUnit)))
            for (int i = 0; i < list->GetCount(); ++i)
                if (static_cast<int>(list->GetItemData(i)) == stored)
                    list->SetCurSel(i);
    }
    // The stored values may lie outside the limits: 250 becomes 100 and -5 becomes 0.
    SetSpinPosition(this, kFramesBeforeSpin,
                    std::clamp(section->GetProfileInt("FramesBefore", 0), 0, kMaxFramesAround));
    SetSpinPosition(this, kFramesAfterSpin, std::clamp(section->GetProfileInt("FramesAfter", 0), 0, kMaxFramesAround));
    SetSpinPosition(this, kFrameCountSpin, std::clamp(section->GetProfileInt("NFrames", 1), 1, kMaxFrameCount));
    CheckDlgButton(kSavePreview, section->GetProfileInt("SingleSavePreview", 0) ? BST_CHECKED : BST_UNCHECKED);
    // An unknown mode falls back to continuous, as SelectMode would ignore it and leave no mode
    // active.
    int mode = section->GetProfileInt("Mode", 0);
    if (mode < 0 || mode > 2)
        mode = 0;
    SelectMode(mode);
    // Needed for the single mode, whose Activate does not touch the common controls; the rate
    // controls then match the check box.
    EnableCommonControls(false);

    int showCmd = SW_SHOWNORMAL;
    RestoreWindowPlacement(this, kSection, "Windows", showCmd);
}

void ImageRecorderDialog::SaveSettings()
{
    CRefcountPtr<SettingsProfile> section = Section();
    section->WriteProfileInt("StoreFramesSeparately", m_location->HasFlag(RecordingLocation::kFramesInOneFile) ? 0 : 1);
    section->WriteProfileString("Location", m_location->GetPathPattern());
    // Read from the radio buttons and not from the active handler, because Close has already
    // cleared m_active when it saves.
    int mode = 0;
    for (int m = 0; m < 3; ++m)
        if (IsDlgButtonChecked(kModeContinuous + m) == BST_CHECKED)
            mode = m;
    section->WriteProfileInt("Mode", mode);
    section->WriteProfileInt("ChangeSpeed", IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED ? 1 : 0);
    // Kept as the text in the edit, so LoadSettings can put back exactly what was there.
    CString rate;
    GetDlgItemText(kFrameRate, rate);
    section->WriteProfileString("FrameRate", rate);
    int unit = 0;
    GetRecordingRate(&unit);
    section->WriteProfileInt("FrameRateUnit", unit);
    section->WriteProfileInt("FramesBefore", SpinPosition(this, kFramesBeforeSpin));
    section->WriteProfileInt("FramesAfter", SpinPosition(this, kFramesAfterSpin));
    section->WriteProfileInt("SingleSavePreview", IsDlgButtonChecked(kSavePreview) == BST_CHECKED ? 1 : 0);
    section->WriteProfileInt("NFrames", SpinPosition(this, kFrameCountSpin));
    RememberWindowPlacement(this, kSection, "Windows");
    // Further recordings skip the save until something changes again.
    m_modified = 0;
}

// Fills the unit list and sets the spin. Each item carries its unit as data, so readers do not
// depend on the item's position. A unit that is not found selects the first item.
void ImageRecorderDialog::FillRateControls(double rate, int unit)
{
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(kFrameRateUnit)))
    {
        list->ResetContent();
        int selected = 0;
        for (int u = 0; u < e_FrameRateUnit_Count; ++u)
        {
            const int item = list->AddString(FrameRateUnitToDisplayString(u).GetString());
            list->SetItemData(item, static_cast<DWORD_PTR>(u));
            if (u == unit)
                selected = item;
        }
        list->SetCurSel(selected);
    }
    CDoubleSpinButtonCtrl& spin = m_controls->rateSpin;
    // Range and decimals are set before the position, so the rate is placed under the final
    // settings.
    spin.SetRange(0, std::numeric_limits<double>::max());
    spin.SetDecimals(10, 1);
    spin.SetDefaultValue(1);
    spin.SetPosition(rate);
}

// Out of range modes are refused because the number indexes m_handlers. The old handler is
// deactivated first, which ends its recording; then all areas are collapsed, so the new one starts
// from an empty layout and opens its own.
void ImageRecorderDialog::SelectMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    if (m_active)
        m_active->Deactivate();
    m_active = m_handlers[mode].get();
    CheckRadioButton(kModeContinuous, kModeNFrames, kModeContinuous + mode);
    for (const char* area : {kAreaFrameRate, kAreaContinuous, kAreaSingle, kAreaNFrames})
        m_collapser.CollapseArea(area);
    m_collapser.Layout();
    m_active->Activate();
}

void ImageRecorderDialog::EnableCommonControls(bool recording)
{
    EnableLocationControls(!recording);
    for (int id : {int(kStoreSeparately), int(kModeContinuous), int(kModeSingle), int(kModeNFrames), int(kChangeSpeed)})
        EnableControl(this, id, !recording);
    // The rate can be edited only when nothing is being recorded and a different rate is switched
    // on.
    const bool rate = !recording && IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED;
    for (int id : {int(kFrameRate), int(kFrameRateSpin), int(kFrameRateUnit)})
        EnableControl(this, id, rate);
}

// Converts the spin's value to frames per second and hands out the chosen unit when the caller
// wants it. Without a selection the unit is frames per second.
double ImageRecorderDialog::GetRecordingRate(int* unit) const
{
    int selected = e_FrameRateUnit_FPS;
    if (auto* list = static_cast<CComboBox*>(GetDlgItem(kFrameRateUnit)))
    {
        const int item = list->GetCurSel();
        if (item >= 0)
            selected = static_cast<int>(list->GetItemData(item));
    }
    if (unit)
        *unit = selected;
    return FrameRateWithUnitToFPS(m_controls->rateSpin.GetPosition(), selected);
}

// The rate behind the duration labels: the user's if a different rate is switched on, otherwise
// the supply's. Without a supply, 1.0 keeps the division by the rate valid.
double ImageRecorderDialog::GetDurationRate() const
{
    if (IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED)
        return GetRecordingRate(nullptr);
    RealtimeSupply* supply = m_document ? m_document->GetRealtimeSupply() : nullptr;
    return supply ? FrameRateWithUnitToFPS(supply->GetSettings().FrameRate, supply->GetSettings().FrameRateUnit) : 1.0;
}

// Fills in what all modes share. The triggers and the frames before and after are reset here, so a
// caller has to set its own after this call.
void ImageRecorderDialog::BuildParameters(ImageRecorderParameters& parameters)
{
    // Saves before each recording, so the choices made for it are kept however the dialog ends
    // later.
    if (m_modified)
        SaveSettings();
    // Each recording looks at the folder as it is when it starts: files made since the sample name
    // was shown (by another program, or copied in) are not written over or counted twice.
    m_running = nullptr;
    PrepareRunningLocation();
    parameters.location = m_running;
    // Stays 0 when no different rate is asked for, and the unit is then left as the caller had it.
    parameters.frameRate = 0;
    if (IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED)
    {
        int unit = 0;
        parameters.frameRate = GetRecordingRate(&unit);
        parameters.frameRateUnit = static_cast<e_FrameRateUnit>(unit);
    }
    parameters.cycle = 1;
    parameters.startTrigger = nullptr;
    parameters.stopTrigger = nullptr;
    parameters.framesBefore = 0;
    parameters.framesAfter = 0;
}

// Keeps the running location while the chosen one is unchanged and makes a new one when they
// differ. It works on a copy, so later edits to m_location do not reach a recording under way and
// can be noticed by the comparison. The next index is looked up on each call.
void ImageRecorderDialog::PrepareRunningLocation()
{
    CWaitCursor wait;
    if (!m_running || !m_running->GetLocation()->IsEqual(*m_location))
        m_running = CRefcountPtr<RunningRecordingLocation>(
            new RunningRecordingLocation(CRefcountPtr<RecordingLocation>(new RecordingLocation(*m_location))));
    m_running->FindNextIndex(false);
}

void ImageRecorderDialog::MoveOn()
{
    // The next recording looks for the next free index again, beyond the file just made, instead
    // of repeating this one's name with a count.
    m_running = nullptr;
    // Creates the new running location and shows the name the next file would get.
    ShowLocation();
}

void ImageRecorderDialog::ShowLocation()
{
    RecordingLocationBaseDialog::ShowLocation();
    // Without a window, a document and a valid location there is no name to work out or to show.
    if (!m_hWnd || !m_document || !m_location->IsValid())
        return;
    PrepareRunningLocation();
    // Without an image the name is made from a zero time and an empty text.
    const CThermo* thermo = m_document->GetThermo();
    const CString name =
        m_running->MakeFileName(thermo ? thermo->m_dateTime : 0.0, thermo ? thermo->GetMessageText() : CString());
    SetDlgItemText(kSampleName, name.GetString());
}

// The errors of one box: what comes before it is shown joins its text, which the log takes once,
// with the time of the first of them, as the box shows it (or when it can no longer be shown).
struct ImageRecorderDialog::PendingError
{
    // Not copyable, because the destructor writes to the log and a copy would log the same error
    // again.
    PendingError(const PendingError&) = delete;
    PendingError& operator=(const PendingError&) = delete;
    explicit PendingError(const CString& message) : text(message) { ::GetSystemTimeAsFileTime(&first); }
    // Covers a box that is not shown, for instance when its posted call is dropped: the error then
    // still reaches the log. The logged flag keeps it to one entry.
    ~PendingError() { Log(); }
    void Log()
    {
        if (!logged)
            SystemLog::Instance().AddError(text, first);
        logged = true;
    }

    CString text;
    FILETIME first{};
    bool shown = false;
    bool logged = false;
};

// Collects errors into one box. The box is posted to run later, so the recorder's event that
// reports an error is not held up inside a message box.
void ImageRecorderDialog::ShowError(const CString& message)
{
    if (m_pendingError && !m_pendingError->shown)
    {
        CString& text = m_pendingError->text;
        // Example: with "A" waiting, "A" followed by more text replaces it, a different "B" gives
        // "A" and "B" on two lines, and a text already contained in the box is dropped.
        if (message.Left(text.GetLength()) == text)
            text = message; // the stop's text: the failure and what the file kept
        else if (text.Find(message) < 0)
            text += "\n" + message;
        return;
    }
    // Shared by the dialog and the posted call, so the box can still appear after the dialog has
    // been deleted.
    auto pending = std::make_shared<PendingError>(message);
    m_pendingError = pending;
    const auto show = [pending]
    {
        // Set before the box opens, since its message loop can bring in new errors. Those must
        // start a box of their own, as the text on show no longer changes.
        pending->shown = true;
        pending->Log();
        AfxMessageBox(pending->text.GetString(), MB_OK | MB_ICONERROR);
    };
    // If the call cannot be queued the error is shown at once instead of being lost.
    if (!CRunLaterQueue::Post(show))
        show();
}

void ImageRecorderDialog::ShowSavedPath(const CString& path)
{
    if (path.IsEmpty())
    {
        ShowControl(this, kSavedPath, false);
        return;
    }
    CString text;
    // The translated text is used as the format, so each translation has to keep its one %s for
    // the path.
    text.Format(TranslateText("QV001905", "Saved to '%s'.").GetString(), path.GetString());
    SetDlgItemText(kSavedPath, text.GetString());
    ShowControl(this, kSavedPath, true);
}

void ImageRecorderDialog::OnLocationChanged(const CRefcountPtr<RecordingLocation>&)
{
    // Marking is enough: PrepareRunningLocation compares the locations and so notices the change
    // by itself.
    SetModified();
}

// The up-down control can only step whole numbers, so the frame rate's step is done by the decimal
// spin. Its answer goes back through pResult, where a nonzero value keeps the control from making
// its own step.
BOOL ImageRecorderDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == static_cast<UINT_PTR>(kFrameRateSpin) && header->code == UDN_DELTAPOS)
    {
        auto* updown = reinterpret_cast<NMUPDOWN*>(header);
        int delta = updown->iDelta;
        *pResult = m_controls->rateSpin.OnDeltaPos(&delta);
        SetModified();
        for (auto& handler : m_handlers)
            handler->OnSettingsChanged();
        return TRUE;
    }
    return RecordingLocationBaseDialog::OnNotify(wParam, lParam, pResult);
}

// A timer taken by the active handler ends here; other timers go on to the base.
LRESULT ImageRecorderDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && m_active && m_active->OnTimer(static_cast<UINT_PTR>(wParam)))
        return 0;
    // WM_DESTROY reaches the dialog before its children are destroyed, so the handlers can still
    // update their controls while they stop. All of them are deactivated, whichever was active;
    // after Close this is a second call that finds no recorder.
    if (message == WM_DESTROY)
    {
        m_active = nullptr;
        for (auto& handler : m_handlers)
            handler->Deactivate();
    }
    return RecordingLocationBaseDialog::WindowProc(message, wParam, lParam);
}

void ImageRecorderDialog::OnAppMessage(const AppMessage& message)
{
    if (!m_hWnd || !m_document || message.source != static_cast<AppMessageSender*>(m_document))
        return;
    // The recorder must let go of the supply before it is detached. DestroyWindow works
    // synchronously, so recording has ended when it returns. The dialog object is deleted by then
    // too, so nothing may use it afterwards.
    if (message.code == AppMsg::ImageSetRestarted || message.code == AppMsg::LiveSupplyDetaching)
        DestroyWindow();
}

// Deactivating comes before saving: stopping an N frames recording puts the asked count back into
// the spin, which would otherwise be saved as the remainder. DestroyWindow has to be last because
// it ends in the deletion of this object.
void ImageRecorderDialog::Close()
{
    if (m_active)
        m_active->Deactivate();
    m_active = nullptr;
    if (m_modified)
        SaveSettings();
    DestroyWindow();
}

void ImageRecorderDialog::OnOK()
{
    // Enter in an edit does not close the recorder.
}

// The base's way of ending a dialog is for modal ones; this one is modeless and has to destroy its
// window.
void ImageRecorderDialog::OnCancel()
{
    Close();
}

// Runs when the window is completely gone, the usual place for a modeless dialog made with new to
// delete itself.
void ImageRecorderDialog::PostNcDestroy()
{
    if (g_openDialog == this)
        g_openDialog = nullptr;
    delete this;
}

// Opens the recorder for a live document. A dialog already open for the same document is only
// focused; one that belongs to another document is closed first, so two are not open together.
void OnImageRecorderCommand(ThermoDoc* document)
{
    if (!document || !document->GetRealtimeSupply())
    {
        AfxMessageBox(TranslateText("QV001904", "Please start image acquisition first.").GetString(),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ImageRecorderDialog* open = ImageRecorderDialog::GetOpen())
    {
        if (open->GetDocument() == document)
        {
            open->SetFocus();
            return;
        }
        // The old dialog clears the global pointer and deletes itself during this call, so open
        // must not be used after it.
        open->DestroyWindow();
    }
    auto* dialog = new ImageRecorderDialog(document, AfxGetMainWnd());
    if (!dialog->Create(ImageRecorderDialog::IDD, AfxGetMainWnd()))
    {
        delete dialog;
        return;
    }
    // The template has no WS_VISIBLE, so the dialog appears only here, after it has been set up
    // and placed.
    dialog->ShowWindow(SW_SHOW);
}
} // namespace quarnet
