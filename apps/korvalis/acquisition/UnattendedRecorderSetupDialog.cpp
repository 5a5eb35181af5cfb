/*
 * Shows and edits the stored setup of the unattended image recorder as a page of the automation
 * setup dialog. OnInitDialog fills the trigger lists and loads the section into the controls;
 * OnCommand and OnNotify keep dependent controls, ranges and durations in step and mark the page
 * modified. ReadControls is the way back from the controls and serves Validate, Apply and Commit,
 * which check the location, start the recorder and write the section. The page also observes the
 * session's action functions, because conditions among them can be recording triggers.
 */
#include "korvalis/acquisition/UnattendedRecorderSetupDialog.h"

#include "afx/Controls.h"
#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/FrameRateUnit.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/CameraLinkSettings.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"
#include "korvalis/acquisition/UnattendedImageRecorder.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SetupDialogPageSelector.h"
#include "korvalis/document/ThermoDoc.h"

#include <limits>

namespace quarnet
{
namespace
{
// AutoStartUnattendedImageRecorder reads the same section, so a new name here must be given there
// too.
constexpr const char kUnattendedRecorderSection[] = "UnattendedImageRecorder";
// Upper limit of both frame counts; a larger stored value is cut to it when the page loads.
constexpr int kMaxFramesAroundRecording = 100;
// The rate list's fallback when no camera is known.
constexpr double kNoCameraRate = 60.0;


void RegisterImageRecorderPageTemplate()
{
    using D = UnattendedRecorderSetupDialog;
    constexpr DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    constexpr DWORD readOnly = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
    // The list style has no CBS_SORT on purpose of position: TriggerPairSelector takes an entry's
    // index for its place in the list, which sorting would break.
    constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    constexpr DWORD edit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    // The rate has fractions, so its spin control lacks UDS_SETBUDDYINT, which writes whole
    // numbers into the edit field. OnInitDialog sets its buddy and OnNotify handles its steps.
    constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
    // UDS_AUTOBUDDY takes the control just before the spin control as its buddy, so in the
    // template below a frame count's edit field must stand directly ahead of its spin control.
    constexpr DWORD intSpin = UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_AUTOBUDDY;
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            241,
            256,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Button", D::kEnable, "QV001924_Enable recording", 7, 3, 200, 10, check},
                {"Button", D::kLocationGroup, "QV001929_Storage location", 4, 15, 233, 62, BS_GROUPBOX},
                {"Edit", D::kDirectory, "", 10, 26, 221, 12, readOnly},
                {"Edit", D::kSampleName, "", 10, 41, 153, 12, readOnly},
                {"Button", D::kChangeLocation, "**(D0259_Change) ...", 167, 41, 46, 12, WS_TABSTOP},
                {"Button", D::kAdvancedLocation, "::", 217, 41, 14, 12, WS_TABSTOP},
                {"Button", D::kStoreSeparately, "D0260_Store frames separately (can be slower)", 10, 59, 221, 10,
                 check},
                {"Button", D::kRateGroup, "QV001405_Frame rate", 4, 80, 233, 42, BS_GROUPBOX},
                {"Button", D::kChangeSpeed, "QV001925_Record with a lower frame rate:", 10, 91, 221, 10, check},
                {"Edit", D::kFrameRate, "", 10, 104, 60, 12, edit},
                {"msctls_updown32", D::kFrameRateSpin, "", 70, 104, 10, 12, spin},
                {"ComboBox", D::kFrameRateUnit, "", 86, 104, 80, 80, list},
                {"Button", D::kTriggerGroup, "QV001926_Recording triggers", 4, 125, 233, 128, BS_GROUPBOX},
                {"Static", 0xFFFF, "D0261_Start:", 10, 138, 30, 8, SS_LEFT},
                {"ComboBox", TriggerPairSelector::kStartList, "", 42, 136, 128, 80, list},
                {"Button", TriggerPairSelector::kStartOptions, "**(D0263_Options) ...", 174, 136, 57, 12, WS_TABSTOP},
                {"Static", 0xFFFF, "D0262_Stop:", 10, 154, 30, 8, SS_LEFT},
                {"ComboBox", TriggerPairSelector::kStopList, "", 42, 152, 128, 80, list},
                {"Button", TriggerPairSelector::kStopOptions, "**(D0263_Options) ...", 174, 152, 57, 12, WS_TABSTOP},
                {"Button", D::kCycle, "D0266_Cycle: after stop activate start trigger again", 10, 170, 221, 10,
                 check},
                {"Button", D::kCyclesTogether, "QV001613_Save cycles as one sequence", 20, 184, 211, 10, check},
                {"Static", 0xFFFF, "QV001927_Store frames before start trigger:", 10, 202, 130, 8, SS_LEFT},
                {"Edit", D::kFramesBefore, "", 142, 200, 36, 12, edit | ES_NUMBER},
                {"msctls_updown32", D::kFramesBeforeSpin, "", 178, 200, 10, 12, intSpin},
                {"Static", D::kBeforeDuration, "(5.5 s)", 192, 202, 42, 8, SS_LEFT},
                {"Static", 0xFFFF, "QV001928_Store frames after stop trigger:", 10, 220, 130, 8, SS_LEFT},
                {"Edit", D::kFramesAfter, "", 142, 218, 36, 12, edit | ES_NUMBER},
                {"msctls_updown32", D::kFramesAfterSpin, "", 178, 218, 10, 12, intSpin},
                {"Static", D::kAfterDuration, "(5.5 s)", 192, 220, 42, 8, SS_LEFT},
            }});
}

int PageSpinPosition(CWnd* page, UINT spin)
{
    // The up-down control takes its position from the text of its buddy, so a typed number counts
    // without a click on the arrows. A missing control reads as 0.
    CWnd* control = page->GetDlgItem(spin);
    return control ? static_cast<int>(control->SendMessage(UDM_GETPOS32)) : 0;
}

void SetPageSpin(CWnd* page, UINT spin, int lower, int upper, int position)
{
    if (CWnd* control = page->GetDlgItem(spin))
    {
        // The range goes first because the position is limited to the range in force: with 0 to
        // 100, a stored count of 250 becomes 100, and the next Commit writes 100.
        control->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
        control->SendMessage(UDM_SETPOS32, 0, position);
    }
}

void EnablePageControl(CWnd* page, UINT id, bool enable)
{
    if (CWnd* control = page->GetDlgItem(id))
        control->EnableWindow(enable ? TRUE : FALSE);
}
} // namespace

BEGIN_MESSAGE_MAP(UnattendedRecorderSetupDialog, ProcessControlSetupPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

UnattendedRecorderSetupDialog::UnattendedRecorderSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD),
      m_selector(this, ProjectManager::Instance().GetProjectSection(kUnattendedRecorderSection)),
      m_section(ProjectManager::Instance().GetProjectSection(kUnattendedRecorderSection)),
      m_factory(owner ? owner->GetSession() : nullptr),
      m_rateHost(std::make_unique<CDialogItemSpinHost>(*this, kFrameRate, kFrameRateSpin)),
      m_rateSpin(std::make_unique<CDoubleSpinButtonCtrl>()), m_rangeMaximum(std::numeric_limits<double>::max())
{
}

UnattendedRecorderSetupDialog::~UnattendedRecorderSetupDialog()
{
    // Covers a page that goes without OnDestroy. After OnDestroy the flag is false, so the sink is
    // not removed twice.
    if (m_subscribed)
        if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
            session->GetSurrounding().Observers().RemoveSink(*this);
}

BOOL UnattendedRecorderSetupDialog::CreatePage(CWnd* parent)
{
    // The base class creates the window from the dialog id, so the template has to be registered
    // before that call.
    RegisterImageRecorderPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString UnattendedRecorderSetupDialog::GetTitle()
{
    return TranslateText("QV001869", "Image Recorder");
}

BOOL UnattendedRecorderSetupDialog::OnInitDialog()
{
    // Filling the controls sends the same change messages as typing. While this flag is set they
    // neither mark the page modified nor calculate durations from half-loaded controls.
    m_initialising = true;
    ProcessControlSetupPage::OnInitDialog();
    // The template's texts carry a translation key in front, as in "QV001924_Enable recording",
    // and are replaced here before the page is seen.
    CTranslatorCSV::Instance().TranslateWindow(this);
    CWaitCursor wait;
    // Wide fields and groups grow with the page, while the two location buttons keep their size
    // and move with the right edge.
    const CClientResize::ResizeData resize[] = {
        {kLocationGroup, CClientResize::stretchX},  {kRateGroup, CClientResize::stretchX},
        {kTriggerGroup, CClientResize::stretchX},   {kDirectory, CClientResize::stretchX},
        {kSampleName, CClientResize::stretchX},     {kStoreSeparately, CClientResize::stretchX},
        {kCycle, CClientResize::stretchX},          {kCyclesTogether, CClientResize::stretchX},
        {kChangeLocation, CClientResize::moveX},    {kAdvancedLocation, CClientResize::moveX},
    };
    SetResizeData(resize);
    if (CWnd* spin = GetDlgItem(kFrameRateSpin))
        if (CWnd* buddy = GetDlgItem(kFrameRate))
            spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()));
    m_rateSpin->SetHost(m_rateHost.get());
    // The lists must be filled before Load, because SelectById looks for the stored identifiers
    // among their entries.
    m_selector.Fill(&m_factory);
    SetPageSpin(this, kFramesBeforeSpin, 0, kMaxFramesAroundRecording, 0);
    SetPageSpin(this, kFramesAfterSpin, 0, kMaxFramesAroundRecording, 0);
    Load();
    UpdateControls();
    UpdateDurations();
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
    {
        // Subscribing comes last, when lists and controls are ready for the refill that a
        // notification causes. m_subscribed records that the sink has to be removed again.
        session->GetSurrounding().Observers().AddSink(*this);
        m_subscribed = true;
    }
    // Showing the stored values is no edit, so the page starts unmodified.
    m_modified = 0;
    m_initialising = false;
    return TRUE;
}

bool UnattendedRecorderSetupDialog::GetCameraRate(double& rate, int& unit) const
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    // A running supply tells the rate in use and goes before the stored camera settings, which
    // count if they name a driver.
    if (RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr)
    {
        rate = supply->GetSettings().ProcessingFrameRate;
        unit = supply->GetSettings().ProcessingFrameRateUnit;
        return true;
    }
    CameraLinkSettings settings;
    settings.Load();
    if (!settings.DriverId.IsEmpty())
    {
        rate = settings.ProcessingFrameRate;
        unit = settings.ProcessingFrameRateUnit;
        return true;
    }
    // Both outputs are untouched in this case. Load relies on that: it presets 60 frames per
    // second and ignores the result.
    return false;
}

void UnattendedRecorderSetupDialog::Load()
{
    UnattendedImageRecorderParameters stored;
    if (m_section)
        stored.Load(*m_section);
    ImageRecorderParameters converted;
    // The conversion is used for its location alone: it yields the default location when none is
    // stored, so the page has one to show.
    stored.ToRecorderParameters(converted);
    // SetLocation carries over the flags of the location it replaces. Clearing the member first
    // lets the loaded location keep its own.
    m_location = nullptr;
    SetLocation(converted.location->GetLocation());
    CheckDlgButton(kEnable, stored.recordingEnabled ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kStoreSeparately, stored.storeFramesSeparately ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kChangeSpeed, stored.changeSpeed ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCycle, stored.cycle ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCyclesTogether, stored.cyclesTogether ? BST_CHECKED : BST_UNCHECKED);

    double cameraRate = kNoCameraRate;
    int cameraUnit = e_FrameRateUnit_FPS;
    GetCameraRate(cameraRate, cameraUnit);
    // Without a speed change the controls show the camera's rate and unit in place of the stored
    // ones.
    const int unit = stored.changeSpeed ? stored.frameRateUnit : cameraUnit;
    if (auto* units = static_cast<CComboBox*>(GetDlgItem(kFrameRateUnit)))
    {
        units->ResetContent();
        int selected = 0;
        for (int u = 0; u < e_FrameRateUnit_Count; ++u)
        {
            const int item = units->AddString(FrameRateUnitToDisplayString(u).GetString());
            // The unit is kept as item data, so SelectedUnit does not depend on the order of the
            // list.
            units->SetItemData(item, static_cast<DWORD_PTR>(u));
            if (u == unit)
                selected = item;
        }
        units->SetCurSel(selected);
    }
    // The order matters: the range depends on the unit selected above, and the position set below
    // has to meet the range that belongs to it.
    UpdateRateRange();
    m_rateSpin->SetDecimals(10, 1);
    m_rateSpin->SetDefaultValue(1);
    m_rateSpin->SetPosition(stored.changeSpeed ? stored.frameRate : cameraRate);

    // An identifier that is not listed leaves the trigger that Fill chose, so the page can show a
    // trigger other than the stored one.
    m_selector.SelectById(stored.startTriggerId, true);
    m_selector.SelectById(stored.stopTriggerId, false);
    SetPageSpin(this, kFramesBeforeSpin, 0, kMaxFramesAroundRecording, stored.framesBefore);
    SetPageSpin(this, kFramesAfterSpin, 0, kMaxFramesAroundRecording, stored.framesAfter);
}

int UnattendedRecorderSetupDialog::SelectedUnit() const
{
    if (auto* units = static_cast<CComboBox*>(GetDlgItem(kFrameRateUnit)))
    {
        const int item = units->GetCurSel();
        if (item >= 0)
            return static_cast<int>(units->GetItemData(item));
    }
    // Without the list or a selection, frames per second is assumed.
    return e_FrameRateUnit_FPS;
}

void UnattendedRecorderSetupDialog::UpdateRateRange()
{
    double rate = 0;
    int unit = e_FrameRateUnit_FPS;
    // The camera's rate limits the choice, since a recording can be slower than the camera but not
    // faster. At 50 frames per second from the camera, the range in that unit is 0.1 to 50.
    const bool known = GetCameraRate(rate, unit);
    const double cameraFps = known ? FrameRateWithUnitToFPS(rate, unit) : 0;
    const int selected = SelectedUnit();
    if (selected == e_FrameRateUnit_FPS)
    {
        // Without a known camera the rate is not bounded from above.
        m_rangeMinimum = 0.1;
        m_rangeMaximum = known ? FPSToFrameRate(cameraFps, e_FrameRateUnit_FPS) : std::numeric_limits<double>::max();
    }
    else
    {
        // In the other units the camera's rate is the lower bound, as a larger number there means
        // slower recording. Without a known camera the bound is 0.
        m_rangeMinimum = known ? FPSToFrameRate(cameraFps, selected) : 0;
        m_rangeMaximum = std::numeric_limits<double>::max();
    }
    m_rateSpin->SetRange(m_rangeMinimum, m_rangeMaximum);
}

void UnattendedRecorderSetupDialog::GetRateRange(double& minimum, double& maximum) const
{
    minimum = m_rangeMinimum;
    maximum = m_rangeMaximum;
}

void UnattendedRecorderSetupDialog::SetLocation(const CRefcountPtr<RecordingLocation>& location)
{
    // A null location leaves the current one and both text fields as they are.
    if (!location)
        return;
    CRefcountPtr<RecordingLocation> next = location;
    // The new location keeps the flags of the one it replaces.
    if (m_location && m_location->GetFlags() != location->GetFlags())
    {
        next = new RecordingLocation(location->GetPathPattern(), m_location->GetFlags());
    }
    m_location = next;
    SetDlgItemText(kDirectory, m_location->GetDirectory());
    SetDlgItemText(kSampleName, m_location->GetSampleFileName());
}

void UnattendedRecorderSetupDialog::UpdateControls()
{
    const bool enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    // This pass gives every child but the enable box the same state. The exceptions have to follow
    // it, as it would otherwise switch them on again.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if (static_cast<UINT>(child->GetDlgCtrlID()) != kEnable)
            child->EnableWindow(enabled ? TRUE : FALSE);
    if (!enabled)
        return;
    const bool rate = IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED;
    for (UINT id : {UINT(kFrameRate), UINT(kFrameRateSpin), UINT(kFrameRateUnit)})
        EnablePageControl(this, id, rate);
    // A cleared cycle keeps the tick of "one sequence", which is still stored.
    EnablePageControl(this, kCyclesTogether, IsDlgButtonChecked(kCycle) == BST_CHECKED);
    // The pass above also enabled the two option buttons; this disables those whose trigger is
    // missing or has no options.
    m_selector.UpdateButtons();
}

void UnattendedRecorderSetupDialog::UpdateDurations()
{
    double fps = 0;
    // The durations follow the rate at which frames are recorded: the entered one when the speed
    // is changed, otherwise the camera's.
    if (IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED)
        fps = FrameRateWithUnitToFPS(m_rateSpin->GetPosition(), SelectedUnit());
    else
    {
        double rate = 0;
        int unit = e_FrameRateUnit_FPS;
        if (GetCameraRate(rate, unit))
            fps = FrameRateWithUnitToFPS(rate, unit);
    }
    // Written as a negation, the test also catches NaN. Without a usable rate the fields are
    // emptied, since no length in time can be worked out.
    if (!(fps > 0))
    {
        SetDlgItemText(kBeforeDuration, "");
        SetDlgItemText(kAfterDuration, "");
        return;
    }
    // The length is frames divided by rate: 55 frames at 10 frames per second last 5.5 seconds.
    SetDlgItemText(kBeforeDuration, "(" + TimeLengthString(PageSpinPosition(this, kFramesBeforeSpin), fps) + ")");
    SetDlgItemText(kAfterDuration, "(" + TimeLengthString(PageSpinPosition(this, kFramesAfterSpin), fps) + ")");
}

void UnattendedRecorderSetupDialog::ReadControls(UnattendedImageRecorderParameters& parameters)
{
    parameters.recordingEnabled = IsDlgButtonChecked(kEnable) == BST_CHECKED ? 1 : 0;
    // Just the path pattern is taken. The flags of m_location are not stored; the check boxes for
    // separate frames and joined cycles supply them when parameters are made.
    parameters.location = m_location ? m_location->GetPathPattern() : CString();
    parameters.storeFramesSeparately = IsDlgButtonChecked(kStoreSeparately) == BST_CHECKED ? 1 : 0;
    parameters.changeSpeed = IsDlgButtonChecked(kChangeSpeed) == BST_CHECKED ? 1 : 0;
    parameters.frameRate = m_rateSpin->GetPosition();
    parameters.frameRateUnit = SelectedUnit();
    ActionTrigger* start = m_selector.GetTrigger(true);
    ActionTrigger* stop = m_selector.GetTrigger(false);
    // A side without a trigger is stored as an empty identifier.
    parameters.startTriggerId = start ? start->GetId() : CString();
    parameters.stopTriggerId = stop ? stop->GetId() : CString();
    parameters.cycle = IsDlgButtonChecked(kCycle) == BST_CHECKED ? 1 : 0;
    parameters.cyclesTogether = IsDlgButtonChecked(kCyclesTogether) == BST_CHECKED ? 1 : 0;
    parameters.framesBefore = PageSpinPosition(this, kFramesBeforeSpin);
    parameters.framesAfter = PageSpinPosition(this, kFramesAfterSpin);
}

bool UnattendedRecorderSetupDialog::Validate(ProcessControlSession&)
{
    // A page that is switched off has nothing to check, so an invalid location does not keep the
    // user from going on.
    if (IsDlgButtonChecked(kEnable) != BST_CHECKED)
        return true;
    UnattendedImageRecorderParameters stored;
    ReadControls(stored);
    ImageRecorderParameters parameters;
    // The check runs on the controls' present state, converted in the same way as in Apply, not on
    // what the section holds.
    stored.ToRecorderParameters(parameters);
    SetupDialogPageSelector selector(GetOwnerDialog(), this);
    if (parameters.location->GetLocation()->ValidateOrWarn(&selector, this))
        return true;
    // After the warning the focus goes to the directory field, next to the buttons that change the
    // location.
    if (CWnd* edit = GetDlgItem(kDirectory))
        edit->SetFocus();
    return false;
}

void UnattendedRecorderSetupDialog::Apply(ProcessControlSession&)
{
    if (IsDlgButtonChecked(kEnable) != BST_CHECKED)
        return;
    UnattendedImageRecorderParameters stored;
    ReadControls(stored);
    ImageRecorderParameters parameters;
    stored.ToRecorderParameters(parameters);
    // The page's own trigger objects are handed over with the options they have now; nothing is
    // read back from the section, so this does not depend on an earlier Commit.
    parameters.startTrigger = m_selector.GetTrigger(true);
    parameters.stopTrigger = m_selector.GetTrigger(false);
    parameters.location->FindNextIndex(false);
    // Start throws when a recorder already exists or cannot be attached to the supply. The
    // exception passes through to the caller.
    ProcessControlMode::Instance().GetImageRecorder().Start(parameters);
}

bool UnattendedRecorderSetupDialog::Commit()
{
    UnattendedImageRecorderParameters stored;
    // The settings are stored even when recording is switched off, so they are there when it is
    // switched on again.
    ReadControls(stored);
    if (m_section)
        stored.Save(*m_section);
    // The section's own values hold just the identifiers; the options of the two triggers are
    // written separately under their own paths.
    m_selector.SaveTriggerSettings(m_selector.GetTrigger(true), true);
    m_selector.SaveTriggerSettings(m_selector.GetTrigger(false), false);
    m_modified = 0;
    return true;
}

void UnattendedRecorderSetupDialog::OnQueryFunctionUsers(ActionFunctionSurrounding&, ActionFunctionUsersQuery& query)
{
    // One entry is added even when both the start and the stop trigger use the condition.
    if (UsesCondition(query.name))
        query.users.push_back(TranslateText("QV001879", "Recording trigger"));
}

void UnattendedRecorderSetupDialog::Refill(bool modified)
{
    // Fill keeps a trigger whose identifier is still listed and otherwise takes the entry shown in
    // its place.
    m_selector.Fill(&m_factory);
    // Set directly, so the mark does not depend on the initialising flag that SetModified obeys.
    if (modified)
        m_modified = 1;
    // Refilling can change the triggers, and with them which option buttons apply. A notification
    // without a window skips this step.
    if (GetSafeHwnd())
        UpdateControls();
}

void UnattendedRecorderSetupDialog::OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&)
{
    Refill(false);
}

// UsesCondition is evaluated before Refill runs, while the selector still holds the trigger of the
// deleted condition. After the refill another trigger may have taken its place and the change
// would go unnoticed.
void UnattendedRecorderSetupDialog::OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name)
{
    // Only a change of a condition the page starts or stops on changes what the page stores.
    Refill(UsesCondition(name));
}

void UnattendedRecorderSetupDialog::OnActionFunctionRenamed(ActionFunctionSurrounding&,
                                                            const std::vector<CString>& names)
{
    // The empty test has to come first, because front() needs an element. As with a deletion, the
    // question is settled before the lists are refilled.
    Refill(!names.empty() && UsesCondition(names.front()));
}

bool UnattendedRecorderSetupDialog::UsesCondition(const CString& name)
{
    return ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(true), name) ||
           ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(false), name);
}

void UnattendedRecorderSetupDialog::OnActionFunctionOrderChanged(ActionFunctionSurrounding&)
{
    Refill(false);
}

void UnattendedRecorderSetupDialog::SetModified()
{
    if (!m_initialising)
        m_modified = 1;
}

void UnattendedRecorderSetupDialog::OnChangeLocation()
{
    if (!m_location)
        return;
    CRefcountPtr<RecordingLocation> chosen;
    // A cancelled choice leaves the location alone and the page unmodified.
    if (!ChooseLocationFile(this, *m_location, chosen) || !chosen)
        return;
    SetLocation(chosen);
    SetModified();
}

void UnattendedRecorderSetupDialog::OnAdvancedLocation()
{
    if (!m_location)
        return;
    AdvRecordingLocationDialog dialog(*m_location, this);
    if (dialog.DoModal() != IDOK || !dialog.GetLocation())
        return;
    // The current location's flags win over those of the dialog's result, since SetLocation
    // carries them over.
    SetLocation(dialog.GetLocation());
    SetModified();
}

BOOL UnattendedRecorderSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word names the control and the high word the notification. Handled pairs return
    // TRUE; anything else falls through to the base class.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id)
    {
    // Both boxes decide which other controls are usable, so the enabled states are worked out
    // again.
    case kEnable:
    case kCycle:
        if (code == BN_CLICKED)
        {
            SetModified();
            UpdateControls();
            return TRUE;
        }
        break;
    case kChangeSpeed:
        if (code == BN_CLICKED)
        {
            SetModified();
            UpdateControls();
            // The box switches the durations between the entered rate and the camera's rate.
            UpdateDurations();
            return TRUE;
        }
        break;
    case kStoreSeparately:
    case kCyclesTogether:
        if (code == BN_CLICKED)
        {
            SetModified();
            return TRUE;
        }
        break;
    case kChangeLocation:
        if (code == BN_CLICKED)
        {
            OnChangeLocation();
            return TRUE;
        }
        break;
    case kAdvancedLocation:
        if (code == BN_CLICKED)
        {
            OnAdvancedLocation();
            return TRUE;
        }
        break;
    case kFrameRate:
    case kFramesBefore:
    case kFramesAfter:
        if (code == EN_CHANGE)
        {
            SetModified();
            // During loading the durations are left out, and OnInitDialog calculates them once at
            // its end.
            if (!m_initialising)
                UpdateDurations();
            return TRUE;
        }
        break;
    case kFrameRateUnit:
        if (code == CBN_SELCHANGE)
        {
            UpdateRateRange();
            // The number is not converted to the new unit. Setting it again passes it through the
            // spin control with the new range in force.
            m_rateSpin->SetPosition(m_rateSpin->GetPosition());
            UpdateDurations();
            SetModified();
            return TRUE;
        }
        break;
    case TriggerPairSelector::kStartList:
    case TriggerPairSelector::kStopList:
        if (code == CBN_SELCHANGE)
        {
            // The old trigger's options are stored and a new trigger is made at once, so a later
            // Commit or Apply finds the trigger that is shown.
            m_selector.Select(id == TriggerPairSelector::kStartList);
            SetModified();
            return TRUE;
        }
        break;
    case TriggerPairSelector::kStartOptions:
    case TriggerPairSelector::kStopOptions:
        if (code == BN_CLICKED)
        {
            // Cancelling the options does not mark the page modified.
            if (m_selector.EditTrigger(id == TriggerPairSelector::kStartOptions, this))
                SetModified();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return ProcessControlSetupPage::OnCommand(wParam, lParam);
}

BOOL UnattendedRecorderSetupDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Just the rate's spin control is handled here; the two frame counts are updated by Windows
    // through their integer buddies.
    if (header && header->idFrom == static_cast<UINT_PTR>(kFrameRateSpin) && header->code == UDN_DELTAPOS)
    {
        auto* updown = reinterpret_cast<NMUPDOWN*>(header);
        // OnDeltaPos works on a copy, so a change it makes to the step does not reach the
        // notification. Its return value becomes the result, and a non-zero result keeps the
        // up-down control from moving its own position.
        int delta = updown->iDelta;
        *pResult = m_rateSpin->OnDeltaPos(&delta);
        SetModified();
        UpdateDurations();
        return TRUE;
    }
    return ProcessControlSetupPage::OnNotify(wParam, lParam, pResult);
}

void UnattendedRecorderSetupDialog::OnDestroy()
{
    if (m_subscribed)
        if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
            session->GetSurrounding().Observers().RemoveSink(*this);
    // Cleared so that the destructor does not remove the sink a second time.
    m_subscribed = false;
    // The lists are cleared while their windows still exist. The selector keeps its trigger
    // objects.
    m_selector.ClearLists();
    // The host works on this page's controls, so the spin object is parted from it before they are
    // destroyed.
    m_rateSpin->SetHost(nullptr);
    ProcessControlSetupPage::OnDestroy();
}
} // namespace quarnet
