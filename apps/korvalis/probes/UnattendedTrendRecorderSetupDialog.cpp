/*
 * Implements the setup page through which a user edits the unattended trend recorder, plus a
 * static entry that starts the recorder from the same project section with no page. Stored values
 * flow from the section into the controls and the members m_ids and m_location, and back through
 * ReadControls, which feeds both saving and starting. GetParameters adds the live triggers of the
 * selector, because the stored setup holds just their ids. While its window exists the page also
 * listens to the session's action functions, so that its trigger lists follow conditions being
 * added, deleted, renamed or reordered.
 */
#include "korvalis/probes/UnattendedTrendRecorderSetupDialog.h"

#include "afx/Cursor.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ActionFunction.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeTrendPeriod.h"
#include "korvalis/acquisition/AdvRecordingLocationDialog.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/RecordingLocationBaseDialog.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SetupDialogPageSelector.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ProbedThermoImageByMeasurements.h"
#include "korvalis/probes/ThermoProbeTrendDialog.h"
#include "korvalis/probes/UnattendedTrendRecorder.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
// The page and CreateRecordingTriggers must read the same section, or an automation start would
// use a different setup from the one edited here.
constexpr const char kTrendRecorderSection[] = "UnattendedTrendRecorder";
// Width and height are in dialog units, like the control rectangles below. The group boxes end at
// 4 + 292 = 296 across and the last one at 147 + 46 = 193 down, so a new row needs a taller page.
constexpr int kTrendPageWidth = 300;
constexpr int kTrendPageHeight = 196;

// "Trend recorder auto-start failed. Error:\n'<error>'" into the system log.
void LogTrendAutoStartFailure(const CString& error)
{
    SystemLog::Instance().AddAutoStartFailure(
        TranslateText("QV002277", "Trend recorder auto-start failed. Error:\n'%s'"), error);
}


// Uses to_chars, so the decimal point is a dot under every locale, which is also what from_chars
// in ReadAggregateTime expects back.
CString FormatAggregateSeconds(double seconds)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    std::string value(text, result.ptr);
    // Three decimals at most, without trailing zeros.
    if (value.find('.') != std::string::npos)
    {
        // Zeros are stripped only behind a decimal point, so whole numbers keep theirs: "2.500"
        // becomes "2.5", and "10.000" becomes "10." here.
        while (!value.empty() && value.back() == '0')
            value.pop_back();
        // Drops the point left behind when all three decimals were zero, so "10." becomes "10".
        if (!value.empty() && value.back() == '.')
            value.pop_back();
    }
    return CString(value.c_str());
}

// Builds the page's template in code and registers it under IDD, the id the constructor hands to
// the base class. The trigger controls take their ids from TriggerPairSelector, because the
// selector and the message map address them by those ids.
void RegisterTrendPageTemplate()
{
    using D = UnattendedTrendRecorderSetupDialog;
    constexpr DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    constexpr DWORD readOnly = WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;
    // There is no CBS_SORT here: LoadFromSetup selects the file format by its position in the
    // list, which must stay the order of insertion.
    constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
    // Labels share the id 0xFFFF because no code looks them up. The height given for a combo box
    // includes its opened list, hence 60 and 80 for controls that look one line high.
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            kTrendPageWidth,
            kTrendPageHeight,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Button", D::kEnable, "QV001924_Enable recording", 7, 3, 200, 10, check},
                {"Button", D::kLocationGroup, "QV001914_Storage location", 4, 15, 292, 78, BS_GROUPBOX},
                {"Edit", D::kDirectory, "", 10, 26, 280, 12, readOnly},
                {"Edit", D::kSampleName, "", 10, 41, 212, 12, readOnly},
                {"Button", D::kChangeLocation, "**(D0259_Change) ...", 226, 41, 46, 12, WS_TABSTOP},
                {"Button", D::kAdvancedLocation, "::", 276, 41, 14, 12, WS_TABSTOP},
                {"Static", 0xFFFF, "**(QV002935_Save as type):", 10, 58, 62, 8, SS_LEFT},
                {"ComboBox", D::kFormat, "", 74, 56, 150, 60, list},
                {"Button", D::kNoAppend,
                 "QV002936_Create new trend file every time trend recording is started\n(no append)", 10, 71, 280, 18,
                 check},
                {"Button", D::kMeasurementGroup, "QV002233_Trend data", 4, 95, 292, 50, BS_GROUPBOX},
                {"RichEdit20A", D::kMeasurementList, "", 10, 106, 228, 20, WS_BORDER | ES_READONLY | ES_MULTILINE},
                {"Button", D::kChangeMeasurements, "**(D0259_Change) ...", 244, 106, 46, 12, WS_TABSTOP},
                {"Static", 0xFFFF, "**(QV002230_Aggregate measurements):", 10, 131, 104, 8, SS_LEFT},
                {"Edit", D::kAggregateTime, "", 116, 129, 40, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
                {"msctls_updown32", D::kAggregateSpin, "", 156, 129, 10, 12, spin},
                {"Static", 0xFFFF, "QV000780_s", 168, 131, 20, 8, SS_LEFT},
                {"Button", D::kTriggerGroup, "QV001876_Triggers", 4, 147, 292, 46, BS_GROUPBOX},
                {"Static", 0xFFFF, "D0261_Start:", 10, 159, 30, 8, SS_LEFT},
                {"ComboBox", TriggerPairSelector::kStartList, "", 42, 157, 188, 80, list},
                {"Button", TriggerPairSelector::kStartOptions, "**(D0263_Options) ...", 234, 157, 56, 12, WS_TABSTOP},
                {"Static", 0xFFFF, "D0262_Stop:", 10, 175, 30, 8, SS_LEFT},
                {"ComboBox", TriggerPairSelector::kStopList, "", 42, 173, 188, 80, list},
                {"Button", TriggerPairSelector::kStopOptions, "**(D0263_Options) ...", 234, 173, 56, 12, WS_TABSTOP},
            }});
}

// Every child but the one kept enabled follows the state.
void EnableTrendPageChildren(CWnd* page, bool enable, UINT keep)
{
    // Walks the direct children, labels and group boxes included. The caller keeps the enable
    // check box out of this, since a disabled one could never be used to switch the page on again.
    for (CWnd* child = page->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if (static_cast<UINT>(child->GetDlgCtrlID()) != keep)
            child->EnableWindow(enable ? TRUE : FALSE);
}

// Appends text at the end of the list: in the window text colour, or in grey.
void AppendRichText(CRichEditCtrlStyled& control, const CString& text, bool normal)
{
    const long start = control.GetTextLength();
    // With -1 as its end the selection runs from the old end of the text to the end, so it is an
    // empty caret there and ReplaceSel inserts without overwriting.
    control.SetSel(start, -1);
    CHARFORMAT format{};
    // The control tells the version of the structure from cbSize, so it must be set before the
    // format is sent.
    format.cbSize = 60;
    format.dwMask = CFM_COLOR;
    // With CFE_AUTOCOLOR the control ignores crTextColor and uses the system's window text colour,
    // so the grey set next has an effect only for text that is not normal.
    format.dwEffects = normal ? CFE_AUTOCOLOR : 0;
    format.crTextColor = GetSysColor(COLOR_GRAYTEXT);
    // The caret's colour is the one the inserted text takes.
    control.SetSelectionCharFormat(format);
    control.ReplaceSel(text);
    if (!normal)
    {
        // Grey text is coloured a second time over the inserted range itself, from the old end to
        // the new one. The selection this leaves behind does not matter, because the next append
        // sets its own.
        control.SetSel(start, control.GetTextLength());
        control.SetSelectionCharFormat(format);
    }
}
} // namespace

// EN_CHANGE also arrives when the program sets the edit's text, unlike the click and selection
// notifications, which come from the user. This is why OnModified checks m_initialising while the
// page is being filled.
BEGIN_MESSAGE_MAP(UnattendedTrendRecorderSetupDialog, ProcessControlSetupPage)
ON_BN_CLICKED(UnattendedTrendRecorderSetupDialog::kEnable, OnEnableClicked)
ON_BN_CLICKED(UnattendedTrendRecorderSetupDialog::kChangeLocation, OnChangeLocation)
ON_BN_CLICKED(UnattendedTrendRecorderSetupDialog::kAdvancedLocation, OnAdvancedLocation)
ON_CBN_SELCHANGE(UnattendedTrendRecorderSetupDialog::kFormat, OnModified)
ON_BN_CLICKED(UnattendedTrendRecorderSetupDialog::kNoAppend, OnModified)
ON_EN_CHANGE(UnattendedTrendRecorderSetupDialog::kAggregateTime, OnModified)
ON_BN_CLICKED(UnattendedTrendRecorderSetupDialog::kChangeMeasurements, OnChangeMeasurements)
ON_CBN_SELCHANGE(TriggerPairSelector::kStartList, OnStartSelected)
ON_CBN_SELCHANGE(TriggerPairSelector::kStopList, OnStopSelected)
ON_BN_CLICKED(TriggerPairSelector::kStartOptions, OnStartOptions)
ON_BN_CLICKED(TriggerPairSelector::kStopOptions, OnStopOptions)
ON_WM_DESTROY()
END_MESSAGE_MAP()

UnattendedTrendRecorderSetupDialog::UnattendedTrendRecorderSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD),
      m_selector(this, ProjectManager::Instance().GetProjectSection(kTrendRecorderSection)),
      m_section(ProjectManager::Instance().GetProjectSection(kTrendRecorderSection)),
      m_factory(owner ? owner->GetSession() : nullptr)
{
}

// Covers a page that goes away while still subscribed. After OnDestroy m_subscribed is false, so
// the sink is not removed twice.
UnattendedTrendRecorderSetupDialog::~UnattendedTrendRecorderSetupDialog()
{
    if (m_subscribed)
        if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
            session->GetSurrounding().Observers().RemoveSink(*this);
}

BOOL UnattendedTrendRecorderSetupDialog::CreatePage(CWnd* parent)
{
    // The setup dialog registers plain pages for every kind; this page brings its own controls.
    RegisterTrendPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString UnattendedTrendRecorderSetupDialog::GetTitle()
{
    return TranslateText("QV002278", "Trend Recorder");
}

// The order matters: the list must be subclassed before ShowMeasurements can write to it, and the
// selector filled before LoadFromSetup selects triggers by id. The page subscribes after it is
// filled, so no event reaches a half-built page.
BOOL UnattendedTrendRecorderSetupDialog::OnInitDialog()
{
    // Filling the aggregate time edit raises EN_CHANGE, which must not count as a change by the
    // user.
    m_initialising = true;
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    CWaitCursor wait;
    m_list.SubclassDlgItem(kMeasurementList, this);
    const CClientResize::ResizeData resize[] = {
        {kLocationGroup, CClientResize::stretchX},   {kMeasurementGroup, CClientResize::stretchX},
        {kTriggerGroup, CClientResize::stretchX},    {kDirectory, CClientResize::stretchX},
        {kSampleName, CClientResize::stretchX},      {kMeasurementList, CClientResize::stretchX},
        {kChangeLocation, CClientResize::moveX},     {kAdvancedLocation, CClientResize::moveX},
        {kChangeMeasurements, CClientResize::moveX},
    };
    SetResizeData(resize);
    m_selector.Fill(&m_factory);
    LoadFromSetup();
    UpdateControls();
    // A page without an owner dialog or session works on the project section alone and gets no
    // events about action functions.
    if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
    {
        session->GetSurrounding().Observers().AddSink(*this);
        m_subscribed = true;
    }
    // The flag starts as 1 in the class, so it has to be cleared here for an untouched page to
    // report no changes.
    m_modified = 0;
    m_initialising = false;
    return TRUE;
}

void UnattendedTrendRecorderSetupDialog::LoadFromSetup()
{
    // Without a section the page shows the defaults that the setup's constructor gives.
    UnattendedTrendRecorderSetup setup;
    if (m_section)
        setup.Load(*m_section);
    CheckDlgButton(kEnable, setup.recordingEnabled ? BST_CHECKED : BST_UNCHECKED);
    UnattendedTrendRecorderParameters parameters;
    // Only the location is wanted here, so no surrounding is passed and no measurement set is
    // built. Going through ToParameters also turns an empty stored location into the default one.
    setup.ToParameters(nullptr, parameters);
    SetLocation(parameters.location);
    if (auto* formats = static_cast<CComboBox*>(GetDlgItem(kFormat)))
    {
        formats->ResetContent();
        const struct
        {
            const char* key;
            const char* name;
            const char* extension;
        } items[] = {{"QV001785", "Binary Files", "irtrend"}, {"S0011", "Excel Files", "irtrend.csv"}};
        for (int format = 0; format < 2; ++format)
        {
            CString text;
            text.Format("%s (*.%s)", TranslateText(items[format].key, items[format].name).GetString(),
                        items[format].extension);
            const int at = formats->AddString(text);
            // The format number travels as item data, and ReadControls reads it back from there
            // instead of relying on the position.
            formats->SetItemData(at, static_cast<DWORD_PTR>(format));
        }
        // Any stored value other than 1 is shown as the binary format, so a damaged number still
        // selects an entry.
        formats->SetCurSel(setup.fileFormat == 1 ? 1 : 0);
    }
    // The check box says "no append", the opposite of the stored value: append 1 leaves it
    // unchecked, append 0 checks it.
    CheckDlgButton(kNoAppend, setup.append == 0 ? BST_CHECKED : BST_UNCHECKED);
    m_ids = setup.measurements;
    // m_ids follows the user's edits, while m_loadedIds stays as loaded for the life of the
    // window. It lets OnChangeMeasurements offer stored measurements again after they were
    // deselected.
    m_loadedIds = setup.measurements;
    ShowMeasurements();
    // The stored time is clamped before it is shown, with the same limits that ReadAggregateTime
    // applies when reading it back.
    SetDlgItemText(kAggregateTime,
                   FormatAggregateSeconds(std::clamp(
                       setup.aggregateTimeS, ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0),
                       ThermoProbeTrendMaxAggregateTimeS())));
    // In the calls to the selector, true stands for the start trigger and false for the stop
    // trigger.
    m_selector.SelectById(setup.startTriggerId, true);
    m_selector.SelectById(setup.stopTriggerId, false);
}

// Enables or disables the whole page first and then refines single buttons, since the sweep over
// the children would overwrite their state if it came later.
void UnattendedTrendRecorderSetupDialog::UpdateControls()
{
    const bool enabled = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    EnableTrendPageChildren(this, enabled, kEnable);
    // Returning here keeps the steps below from enabling buttons on a page that is switched off.
    if (!enabled)
        return;
    m_selector.UpdateButtons();
    // Choosing needs something to choose from: either stored measurements or a live document, the
    // two sources OnChangeMeasurements uses. The conditional operator binds more loosely than ||,
    // so it tests both together.
    if (CWnd* button = GetDlgItem(kChangeMeasurements))
        button->EnableWindow(!m_loadedIds.empty() || ThermoDoc::GetLastCreated() ? TRUE : FALSE);
}

// A null location is ignored and the current one stays. The first location is taken as it is,
// since there is none before it to take a flag from.
void UnattendedTrendRecorderSetupDialog::SetLocation(const CRefcountPtr<RecordingLocation>& location)
{
    if (!location)
        return;
    CRefcountPtr<RecordingLocation> next = location;
    // The new location keeps the flags of the one it replaces.
    if (m_location && m_location->GetFlags() != location->GetFlags())
    {
        // The flag is changed on a copy because the object passed in is shared by reference count
        // and may be in use elsewhere. Only kFramesInOneFile is carried over from the old
        // location.
        next = new RecordingLocation(*location);
        next->SetFramesInOneFile(m_location->HasFlag(RecordingLocation::kFramesInOneFile));
    }
    m_location = next;
    SetDlgItemText(kDirectory, m_location->GetDirectory());
    SetDlgItemText(kSampleName, m_location->GetSampleFileName());
}

void UnattendedTrendRecorderSetupDialog::SetMeasurementIds(const std::vector<ThermoProbeMeasurementId>& ids)
{
    m_ids = ids;
    ShowMeasurements();
}

// Writes one entry per source, in order of first appearance, with the measurements in brackets
// only where the source name alone would not say enough. With the plain value of A and two
// measurements of B, the list reads "A; B (first; second)".
void UnattendedTrendRecorderSetupDialog::ShowMeasurements()
{
    // The counts must be complete before the entries are built: the first measurement of a source
    // needs its detail too if another one follows later.
    std::map<std::string, int> perSource;
    for (const ThermoProbeMeasurementId& id : m_ids)
        ++perSource[id.source.GetString()];
    struct SourceEntry
    {
        CString name;
        CString detail;
    };
    std::vector<SourceEntry> entries;
    for (const ThermoProbeMeasurementId& id : m_ids)
    {
        // A linear search keeps the entries in the order of m_ids, which the sorted map would
        // lose.
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const SourceEntry& candidate) { return candidate.name == id.source; });
        if (entry == entries.end())
        {
            entries.push_back(SourceEntry{id.source, CString()});
            // push_back may move the elements and invalidate iterators, so the entry is looked up
            // anew.
            entry = entries.end() - 1;
        }
        // A source that occurs once with its plain value shows no detail. Any second id of the
        // same source makes all of its measurements appear.
        if (perSource[id.source.GetString()] > 1 ||
            (id.measurement != e_ThermoProbeValue && id.measurement != e_ThermoProbeMeasurement(10)))
        {
            if (!entry->detail.IsEmpty())
                entry->detail += "; ";
            entry->detail += DisplayName(id.measurement, 0);
        }
    }
    // SetMeasurementIds can be called while the list has no window; the ids are then kept in m_ids
    // and nothing is drawn.
    if (!m_list.GetSafeHwnd())
        return;
    m_list.SetWindowText("");
    // FALSE makes the control use the given colour instead of the system's window background, so
    // the read-only list looks like part of the dialog.
    m_list.SetBackgroundColor(FALSE, GetSysColor(COLOR_BTNFACE));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i > 0)
            AppendRichText(m_list, "; ", false);
        CString display;
        // Sources are grouped by their raw names; the conversion is for display only and never
        // gets into m_ids.
        ProbedByThermoDocNameConverter::Shared().ToDisplayName(display, entries[i].name);
        AppendRichText(m_list, display, true);
        if (!entries[i].detail.IsEmpty())
            AppendRichText(m_list, " (" + entries[i].detail + ")", false);
    }
}

// Always returns a usable time between the two limits, so callers need no error path.
double UnattendedTrendRecorderSetupDialog::ReadAggregateTime() const
{
    const double minimum = ThermoProbeTrendMinAggregateTimeS(e_ThermoProbeTrendPeriod10Seconds, 0);
    CString text;
    GetDlgItemText(kAggregateTime, text);
    // from_chars does not skip leading blanks, and the whole text must be consumed below, so
    // blanks at both ends go first.
    const std::string value = text.Trim().GetString();
    double seconds = minimum;
    // Text that is not entirely a number gives the minimum: "abc", "5 s" and "1,5" all do, and so
    // does a number too large for a double. "nan" parses without an error, so it is caught by
    // comparing the value with itself; clamp would let it through.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // What is no number in the range reads as the nearest value the spin control allows.
    if (error != std::errc() || end != value.data() + value.size() || !(seconds == seconds))
        seconds = minimum;
    // Numbers outside the limits move to the nearer one, and "inf" becomes the maximum.
    return std::clamp(seconds, minimum, ThermoProbeTrendMaxAggregateTimeS());
}

// The counterpart of LoadFromSetup. Location and measurements come from the members, because their
// controls show only display text that cannot be turned back into the stored form.
void UnattendedTrendRecorderSetupDialog::ReadControls(UnattendedTrendRecorderSetup& setup)
{
    setup.recordingEnabled = IsDlgButtonChecked(kEnable) == BST_CHECKED ? 1 : 0;
    setup.location = m_location ? m_location->GetPathPattern() : CString();
    if (auto* formats = static_cast<CComboBox*>(GetDlgItem(kFormat)))
    {
        const int selected = formats->GetCurSel();
        // GetCurSel gives -1 when nothing is selected; that is stored as format 0.
        setup.fileFormat = selected >= 0 ? static_cast<int>(formats->GetItemData(selected)) : 0;
    }
    setup.append = IsDlgButtonChecked(kNoAppend) == BST_CHECKED ? 0 : 1;
    setup.measurements = m_ids;
    setup.aggregateTimeS = ReadAggregateTime();
    ActionTrigger* start = m_selector.GetTrigger(true);
    ActionTrigger* stop = m_selector.GetTrigger(false);
    // A missing trigger is stored as an empty id.
    setup.startTriggerId = start ? start->GetId() : CString();
    setup.stopTriggerId = stop ? stop->GetId() : CString();
}

void UnattendedTrendRecorderSetupDialog::GetParameters(ActionFunctionSurrounding* surrounding,
                                                       UnattendedTrendRecorderParameters& parameters)
{
    UnattendedTrendRecorderSetup setup;
    ReadControls(setup);
    // Takes the same route through the setup as an automation start does, so both derive location,
    // format and time alike. The setup carries trigger ids only, hence the two assignments that
    // follow.
    setup.ToParameters(surrounding, parameters);
    parameters.startTrigger = m_selector.GetTrigger(true);
    parameters.stopTrigger = m_selector.GetTrigger(false);
}

// Has an effect besides checking: with a valid location it also adds the page's measurements to
// the session. A page that is switched off passes without either.
bool UnattendedTrendRecorderSetupDialog::Validate(ProcessControlSession& session)
{
    if (IsDlgButtonChecked(kEnable) != BST_CHECKED)
        return true;
    UnattendedTrendRecorderParameters parameters;
    GetParameters(&session.GetSurrounding(), parameters);
    SetupDialogPageSelector selector(GetOwnerDialog(), this);
    if (parameters.location && parameters.location->ValidateOrWarn(&selector, this))
    {
        // The session samples what the recorder records.
        if (parameters.measurements)
            if (CRefcountPtr<ActionMeasurementSet> copy = parameters.measurements->Clone())
                for (const CRefcountPtr<ActionFunction>& function : copy->GetFunctions())
                    if (auto* measurement = dynamic_cast<ActionMeasurement*>(static_cast<ActionFunction*>(function)))
                        session.GetMeasurements().Add(measurement);
        return true;
    }
    if (CWnd* edit = GetDlgItem(kDirectory))
        edit->SetFocus();
    return false;
}

// Does nothing while recording is off or no measurement is chosen. Exceptions from Start, such as
// the one for a recorder that is already running, pass on to the caller.
void UnattendedTrendRecorderSetupDialog::Apply(ProcessControlSession& session)
{
    if (IsDlgButtonChecked(kEnable) != BST_CHECKED || m_ids.empty())
        return;
    UnattendedTrendRecorderParameters parameters;
    GetParameters(&session.GetSurrounding(), parameters);
    ProcessControlMode::Instance().GetTrendRecorder().Start(parameters);
}

bool UnattendedTrendRecorderSetupDialog::Commit()
{
    UnattendedTrendRecorderSetup setup;
    ReadControls(setup);
    if (m_section)
        setup.Save(*m_section);
    // The section saved above holds only the trigger ids; the options of each trigger are stored
    // separately by the selector.
    m_selector.SaveTriggerSettings(m_selector.GetTrigger(true), true);
    m_selector.SaveTriggerSettings(m_selector.GetTrigger(false), false);
    m_modified = 0;
    return true;
}

// Reads the section anew and needs no window, so it sees the last committed setup and not the
// edits of an open page.
bool UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(ProcessControlSession& session)
{
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection(kTrendRecorderSection);
    UnattendedTrendRecorderSetup setup;
    if (section)
        setup.Load(*section);
    if (!setup.recordingEnabled)
        return true;
    UnattendedTrendRecorderParameters parameters;
    setup.ToParameters(&session.GetSurrounding(), parameters);
    // An unattended start must not wait for a click on a warning box: the invalid location is
    // logged, and the start fails.
    CString invalid;
    // A null location ends the test before Validate runs, and the logged error text is then empty.
    if (!parameters.location || !parameters.location->Validate(&invalid))
    {
        LogTrendAutoStartFailure(invalid);
        return false;
    }
    try
    {
        CWaitCursor wait;
        // ToParameters leaves both triggers null, so they must be created from their ids before
        // Start. This stands inside the try block so that a failure here is logged like one in
        // Start.
        CreateTriggerPair(section, setup.startTriggerId, setup.stopTriggerId, parameters.startTrigger,
                          parameters.stopTrigger);
        ProcessControlMode::Instance().GetTrendRecorder().Start(parameters);
        return true;
    }
    catch (CException* e)
    {
        // The text must be read before Delete, which frees the exception object. Exceptions that
        // are not thrown as a CException pointer are not caught here.
        const CString error = GetErrorString(e);
        e->Delete();
        LogTrendAutoStartFailure(error);
        return false;
    }
}

void UnattendedTrendRecorderSetupDialog::OnQueryFunctionUsers(ActionFunctionSurrounding&,
                                                              ActionFunctionUsersQuery& query)
{
    // Adds a single entry even when both triggers depend on the condition.
    if (ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(true), query.name) ||
        ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(false), query.name))
        query.users.push_back(TranslateText("QV001879", "Recording trigger"));
}

// Rebuilds the trigger lists from the factory. The flag can only raise m_modified, so a refill
// never hides an earlier unsaved change.
void UnattendedTrendRecorderSetupDialog::Refill(bool modified)
{
    m_selector.Fill(&m_factory);
    if (modified)
        m_modified = 1;
    if (GetSafeHwnd())
        UpdateControls();
}

void UnattendedTrendRecorderSetupDialog::OnActionFunctionAdded(ActionFunctionSurrounding&, const CString&)
{
    // A new condition is just one more choice; the stored trigger ids stay the same.
    Refill(false);
}

void UnattendedTrendRecorderSetupDialog::OnActionFunctionDeleted(ActionFunctionSurrounding&, const CString& name)
{
    // Only a change of a condition the page starts or stops on changes what the page stores.
    const bool used = ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(true), name) ||
                      ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(false), name);
    // The use was determined before this call, because refilling rebuilds the lists from which the
    // selected triggers are read.
    Refill(used);
}

void UnattendedTrendRecorderSetupDialog::OnActionFunctionRenamed(ActionFunctionSurrounding&,
                                                                 const std::vector<CString>& names)
{
    // The first name is the one the condition had before, and the triggers are compared with it.
    // An empty list gives an empty name.
    const CString old = names.empty() ? CString() : names.front();
    const bool used = ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(true), old) ||
                      ActionConditionTrigger::IsTriggerOfCondition(m_selector.GetTrigger(false), old);
    Refill(used);
}

void UnattendedTrendRecorderSetupDialog::OnActionFunctionOrderChanged(ActionFunctionSurrounding&)
{
    Refill(false);
}

void UnattendedTrendRecorderSetupDialog::OnEnableClicked()
{
    m_modified = 1;
    UpdateControls();
}

void UnattendedTrendRecorderSetupDialog::OnChangeLocation()
{
    if (!m_location)
        return;
    CRefcountPtr<RecordingLocation> chosen;
    // Cancelling, or a dialog that returns no location, leaves both the page and its modified flag
    // alone.
    if (!ChooseLocationFile(this, *m_location, chosen) || !chosen)
        return;
    SetLocation(chosen);
    m_modified = 1;
}

void UnattendedTrendRecorderSetupDialog::OnAdvancedLocation()
{
    if (!m_location)
        return;
    AdvRecordingLocationDialog dialog(*m_location, this);
    if (dialog.DoModal() != IDOK || !dialog.GetLocation())
        return;
    SetLocation(dialog.GetLocation());
    m_modified = 1;
}

void UnattendedTrendRecorderSetupDialog::OnModified()
{
    if (!m_initialising)
        m_modified = 1;
}

// Offers the sources of the most recently created document, or those of the stored measurements
// when that document is of no use. A cancelled dialog changes nothing, since it works on its own
// copy of the selection.
void UnattendedTrendRecorderSetupDialog::OnChangeMeasurements()
{
    CRefcountPtr<ProbedThermoImage> image;
    if (ThermoDoc* document = ThermoDoc::GetLastCreated())
    {
        CRefcountPtr<ThermoDocProbedData> data = ThermoDocProbedDataRef::Create(document, true);
        CRefcountPtr<ProbedThermoDoc> probed = ProbedThermoDoc::Create(data, document->GetThermo(), nullptr, 0);
        int count = 0;
        // A null document object ends the loop at once and leaves the count at 0.
        for (int kind = 0; probed && kind < 7; ++kind)
            count += probed->GetProbeCount(kind);
        // A document without probes is used only if nothing was stored. With no probes and three
        // stored ids the stored ones are offered; with no probes and no ids the dialog opens on
        // the document.
        if (probed && (count != 0 || m_loadedIds.empty()))
            image = static_cast<ProbedThermoImage*>(static_cast<ProbedThermoDoc*>(probed));
    }
    // Without a document (or one without sources) the stored measurements can still be chosen.
    if (!image)
        image = ProbedThermoImageByMeasurements::Create(m_loadedIds);
    ThermoProbeTrendDialog dialog(image, ThermoProbeTrendDialog::kModeMeasurementsOnly, this);
    dialog.GetSelection() = m_ids;
    if (dialog.DoModal() != IDOK)
        return;
    m_ids = dialog.GetSelection();
    m_modified = 1;
    ShowMeasurements();
}

void UnattendedTrendRecorderSetupDialog::OnStartSelected()
{
    m_selector.Select(true);
    m_modified = 1;
}

void UnattendedTrendRecorderSetupDialog::OnStopSelected()
{
    m_selector.Select(false);
    m_modified = 1;
}

void UnattendedTrendRecorderSetupDialog::OnStartOptions()
{
    // Counts as a change only if the selector reports one, unlike choosing another trigger in the
    // list.
    if (m_selector.EditTrigger(true, this))
        m_modified = 1;
}

void UnattendedTrendRecorderSetupDialog::OnStopOptions()
{
    if (m_selector.EditTrigger(false, this))
        m_modified = 1;
}

// Unsubscribes while the window still exists, so that no later event refills lists that are gone,
// and clears m_subscribed for the destructor.
void UnattendedTrendRecorderSetupDialog::OnDestroy()
{
    if (m_subscribed)
        if (ProcessControlSession* session = GetOwnerDialog() ? GetOwnerDialog()->GetSession() : nullptr)
            session->GetSurrounding().Observers().RemoveSink(*this);
    m_subscribed = false;
    // WM_DESTROY reaches the page before its child windows are destroyed, so the combo boxes can
    // still be emptied here.
    m_selector.ClearLists();
    ProcessControlSetupPage::OnDestroy();
}
} // namespace quarnet
