/*
 * Shows and edits the project's system-health output, the DAQ watchdog and three switch
 * capacities, on a page whose dialog template is registered in code. OnInitDialog only wires the
 * spin controls; the values arrive with the first RefreshDevice, which calls LoadControls and then
 * sets m_initialised. Until then ReadControls answers from the stored settings, so Apply and the
 * digital-output query also work on a page that was not yet filled. Commit writes the controls
 * back to storage, while Apply hands the health settings to the mode's monitors. m_loading keeps
 * changes made by code from counting as the user's edits.
 */
#include "korvalis/automation/ProcessControlGeneralSetupDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/DialogItemSpinHost.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TextSymbols.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/ThermoProbeGlobalParameters.h"
#include "kalo/core/MeasurementUnit.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/KorvalisActionSurrounding.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"

#include <iterator>
#include <limits>
#include <vector>

namespace quarnet
{
namespace
{
using GeneralPage = ProcessControlGeneralSetupDialog;

constexpr const char kGeneralHealthSection[] = "Health";

// Ties together the three control ids of one capacity line. The row index is shared with
// m_capacityHosts, m_capacitySpins and CapacityUnits(), so a row that is moved or added here has
// to be moved or added there too.
struct GeneralCapacityRow
{
    UINT edit;
    UINT spin;
    UINT unit;
};
constexpr GeneralCapacityRow kGeneralCapacityRows[3] = {
    {GeneralPage::kTemperatureCapacity, GeneralPage::kTemperatureCapacitySpin, GeneralPage::kTemperatureCapacityUnit},
    {GeneralPage::kAreaCapacity, GeneralPage::kAreaCapacitySpin, GeneralPage::kAreaCapacityUnit},
    {GeneralPage::kRelAreaCapacity, GeneralPage::kRelAreaCapacitySpin, GeneralPage::kRelAreaCapacityUnit},
};

void RegisterGeneralPageTemplate()
{
    using D = ProcessControlGeneralSetupDialog;
    // There is no CBS_SORT, so entries stay in the order they are added. FillOutputs and
    // SelectedOutput rely on this: index 0 has to remain the "---" entry.
    constexpr DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    constexpr DWORD edit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
    // Without UDS_AUTOBUDDY a spin does not attach itself to an edit, so OnInitDialog pairs them
    // with UDM_SETBUDDY.
    constexpr DWORD spin = UDS_ALIGNRIGHT | UDS_ARROWKEYS;
    constexpr DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    afx::RegisterDialog(
        nullptr,
        afx::DialogTemplate{
            D::IDD,
            "",
            0,
            0,
            300,
            196,
            WS_CHILD,
            "MS Shell Dlg",
            8,
            {
                {"Button", D::kHealthGroup, "QV001989_System error handling", 4, 3, 292, 104, BS_GROUPBOX},
                {"Static", 0xFFFF, "**(QV001990_System health DO):", 10, 17, 90, 8, SS_LEFT},
                {"ComboBox", D::kHealthOutput, "", 104, 15, 130, 80, list},
                {"Static", D::kHealthHint,
                 "QV001991_Digital output is set to 1 when system is running and there are no problems detected "
                 "(image data is being received, DAQ is working).",
                 10, 32, 280, 18, SS_LEFT | SS_EDITCONTROL},
                {"Button", D::kEnableWatchdog, "QV001992_Enable DAQ watchdog", 10, 54, 200, 10, check},
                {"Static", 0xFFFF, "**(QV001993_Watchdog timeout):", 20, 70, 80, 8, SS_LEFT},
                {"Edit", D::kTimeout, "", 104, 68, 50, 12, edit},
                {"msctls_updown32", D::kTimeoutSpin, "", 154, 68, 10, 12, spin},
                {"Static", D::kTimeoutUnit, "QV000780_s", 168, 70, 30, 8, SS_LEFT},
                {"Static", D::kWatchdogHint,
                 "QV001994_In case of a main program malfunction all DAQ outputs will be automatically reset to 0.", 20,
                 84, 270, 18, SS_LEFT | SS_EDITCONTROL},
                {"Button", D::kCapacityGroup, "QV001995_Additional switch capacity for conditions", 4, 112, 292, 62,
                 BS_GROUPBOX},
                {"Static", 0xFFFF, "QV001996_Temperature conditions:", 10, 126, 100, 8, SS_LEFT},
                {"Edit", D::kTemperatureCapacity, "", 114, 124, 60, 12, edit},
                {"msctls_updown32", D::kTemperatureCapacitySpin, "", 174, 124, 10, 12, spin},
                {"Static", D::kTemperatureCapacityUnit, "", 188, 126, 60, 8, SS_LEFT},
                {"Static", 0xFFFF, "QV001997_Area conditions:", 10, 142, 100, 8, SS_LEFT},
                {"Edit", D::kAreaCapacity, "", 114, 140, 60, 12, edit},
                {"msctls_updown32", D::kAreaCapacitySpin, "", 174, 140, 10, 12, spin},
                {"Static", D::kAreaCapacityUnit, "", 188, 142, 60, 8, SS_LEFT},
                {"Static", 0xFFFF, "QV001998_Rel. area conditions:", 10, 158, 100, 8, SS_LEFT},
                {"Edit", D::kRelAreaCapacity, "", 114, 156, 60, 12, edit},
                {"msctls_updown32", D::kRelAreaCapacitySpin, "", 174, 156, 10, 12, spin},
                {"Static", D::kRelAreaCapacityUnit, "", 188, 158, 60, 8, SS_LEFT},
            }});
}

// The unit a capacity is shown in: that of the unit's differences.
CString GeneralCapacityUnitText(int unit)
{
    return DisplayUnitText(DeltaUnit(static_cast<e_MeasurementUnit>(unit)));
}

// " (in use)", the marking of an output that another page uses.
CString GeneralInUseMark()
{
    // SelectedOutput cuts this same text off again, so both sides must take it from here; a
    // differently built mark would end up inside the stored output name.
    return " (" + TranslateText("QV002201", "in use") + ")";
}

void EnableGeneralControl(CWnd* page, UINT id, bool enable)
{
    if (CWnd* control = page->GetDlgItem(static_cast<int>(id)))
        control->EnableWindow(enable ? TRUE : FALSE);
}
} // namespace

// Only these two messages go through the map; OnCommand and OnNotify are virtual overrides and
// need no entry.
BEGIN_MESSAGE_MAP(ProcessControlGeneralSetupDialog, ProcessControlSetupPage)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

ProcessControlGeneralSetupDialog::ProcessControlGeneralSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD),
      m_section(ProjectManager::Instance().GetProjectSection(kGeneralHealthSection)),
      m_timeoutHost(std::make_unique<CDialogItemSpinHost>(*this, kTimeout, kTimeoutSpin)),
      m_timeoutSpin(std::make_unique<CDoubleSpinButtonCtrl>())
{
    // The hosts take only the page and control ids, because no window exists yet. Each spin object
    // gets its host in OnInitDialog.
    for (size_t row = 0; row < std::size(kGeneralCapacityRows); ++row)
    {
        m_capacityHosts[row] = std::make_unique<CDialogItemSpinHost>(*this, kGeneralCapacityRows[row].edit,
                                                                     kGeneralCapacityRows[row].spin);
        m_capacitySpins[row] = std::make_unique<CDoubleSpinButtonCtrl>();
    }
}

// Defined here because the header only forward-declares the host and spin classes, and unique_ptr
// needs the complete types to delete them.
ProcessControlGeneralSetupDialog::~ProcessControlGeneralSetupDialog() = default;

const std::array<int, 3>& ProcessControlGeneralSetupDialog::CapacityUnits()
{
    // The capacities of temperature, area (pixel count) and relative-area (percentage) conditions.
    static const std::array<int, 3> units{e_MeasurementUnitTemperature, e_MeasurementUnitNumber,
                                          e_MeasurementUnitPercent};
    return units;
}

BOOL ProcessControlGeneralSetupDialog::CreatePage(CWnd* parent)
{
    // The setup dialog registers plain pages for every kind; this page brings its own controls.
    RegisterGeneralPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString ProcessControlGeneralSetupDialog::GetTitle()
{
    return TranslateText("S0103", "General");
}

BOOL ProcessControlGeneralSetupDialog::OnInitDialog()
{
    ProcessControlSetupPage::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    const CClientResize::ResizeData resize[] = {
        {kHealthGroup, CClientResize::stretchX},
        {kCapacityGroup, CClientResize::stretchX},
    };
    SetResizeData(resize);
    if (CFont* font = CSystemFontManager::Instance().GetGUIFont())
        for (UINT id : {kHealthHint, kWatchdogHint})
            if (CWnd* hint = GetDlgItem(static_cast<int>(id)))
                hint->SetFont(font);
    // Two links are made per row: the Windows spin control gets its edit as buddy, and the spin
    // object gets the host through which it reaches both controls.
    for (size_t row = 0; row < std::size(kGeneralCapacityRows); ++row)
    {
        if (CWnd* spin = GetDlgItem(static_cast<int>(kGeneralCapacityRows[row].spin)))
            if (CWnd* buddy = GetDlgItem(static_cast<int>(kGeneralCapacityRows[row].edit)))
                spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()));
        m_capacitySpins[row]->SetHost(m_capacityHosts[row].get());
    }
    if (CWnd* spin = GetDlgItem(kTimeoutSpin))
        if (CWnd* buddy = GetDlgItem(kTimeout))
            spin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->GetSafeHwnd()));
    m_timeoutSpin->SetHost(m_timeoutHost.get());
    // A window that has just been created holds no values, so the next RefreshDevice must take the
    // full loading path, even if the page object had a window before.
    m_initialised = false;
    m_modified = false;
    return TRUE;
}

// The spin objects live as long as the page object, which may be longer than the window. They are
// detached from their hosts before the base class handles the destruction.
void ProcessControlGeneralSetupDialog::OnDestroy()
{
    for (auto& spin : m_capacitySpins)
        spin->SetHost(nullptr);
    m_timeoutSpin->SetHost(nullptr);
    ProcessControlSetupPage::OnDestroy();
}

// The first call fills the whole page. Later calls rebuild only the output list, so capacities and
// timeout the user typed but did not commit survive.
void ProcessControlGeneralSetupDialog::RefreshDevice()
{
    CRefcountPtr<DAQDevicePool> device;
    // If there is no owner or it supplies no device, the pointer stays null and the page is filled
    // without output ports or watchdog.
    if (ProcessControlSetupDialog* owner = GetOwnerDialog())
        owner->GetSetupDAQDevice(device);
    if (!m_initialised)
    {
        LoadControls(device);
        m_initialised = true;
        m_modified = false;
        return;
    }
    // Later visits keep what is shown; the device's outputs may have changed meanwhile.
    const bool modified = m_modified;
    m_loading = true;
    // SelectedOutput() is evaluated as an argument, before FillOutputs empties the list. That is
    // how the user's choice is carried over to the rebuilt list.
    FillOutputs(device, SelectedOutput());
    m_loading = false;
    m_modified = modified;
}

void ProcessControlGeneralSetupDialog::LoadControls(DAQDevicePool* device)
{
    // Text that code puts into an edit control raises EN_CHANGE just as typing does. While this
    // flag is set, OnCommand ignores such messages.
    m_loading = true;
    CRefcountPtr<ThermoProbeGlobalParameters> parameters(new ThermoProbeGlobalParameters());
    const CString seconds = TranslateText("QV000780", "s");
    for (size_t row = 0; row < std::size(kGeneralCapacityRows); ++row)
    {
        const int unit = CapacityUnits()[row];
        CDoubleSpinButtonCtrl& spin = *m_capacitySpins[row];
        spin.SetRange(0, std::numeric_limits<double>::max());
        spin.SetDecimals(0, 3);
        // A capacity is based on a difference, so it is converted with the delta unit, which
        // scales without an offset. A temperature difference of 2 °C, for example, is 3.6 °F and
        // not 35.6 °F. Commit must use the same delta unit for the way back.
        spin.SetPosition(
            StorageToDisplay(parameters->ReadSwitchCapacity(unit), DeltaUnit(static_cast<e_MeasurementUnit>(unit))));
        CString unitText = GeneralCapacityUnitText(unit);
        // The capacity is a value difference multiplied by time, so the label joins the unit and
        // the seconds with a multiplication dot.
        unitText += MultDot() + seconds;
        SetDlgItemText(static_cast<int>(kGeneralCapacityRows[row].unit), unitText);
    }

    const HealthSettings settings = LoadHealthSettings(m_section);
    FillOutputs(device, settings.outputName);
    // With no device, or one without a watchdog, the box is shown unchecked whatever the settings
    // say.
    const bool watchdog = device && device->HasWatchdog();
    CheckDlgButton(kEnableWatchdog, watchdog && settings.watchdogEnabled ? BST_CHECKED : BST_UNCHECKED);
    // The loop relies on consecutive ids: 771 is the check box, 772 the unit text and 773 the
    // hint. The timeout edit (774) and its spin (775) lie outside it; UpdateWatchdogControls
    // disables them because the box is unchecked.
    if (!watchdog)
        for (UINT id = kEnableWatchdog; id <= kWatchdogHint; ++id)
            EnableGeneralControl(this, id, false);

    m_timeoutSpin->SetRange(kMinWatchdogTimeoutS, kMaxWatchdogTimeoutS);
    m_timeoutSpin->SetDecimals(1, 1);
    m_timeoutSpin->SetPosition(settings.watchdogTimeout);
    UpdateWatchdogControls();
    m_loading = false;
}

// Rebuilds the list as "---", then the device's digital outputs, and selects the current name. The
// use counts are gathered afresh on each call: the map starts empty and pages add to it when they
// handle the broadcast.
void ProcessControlGeneralSetupDialog::FillOutputs(DAQDevicePool* device, const CString& current)
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kHealthOutput));
    if (!list)
        return;
    OutputUseMap uses;
    if (ProcessControlSetupDialog* owner = GetOwnerDialog())
        owner->BroadcastToPages(this, notifyDigitalOutputs, &uses);
    const auto marked = [&](const CString& name)
    {
        const auto found = uses.find(name);
        return found != uses.end() && found->second > 0 ? name + GeneralInUseMark() : name;
    };

    list->ResetContent();
    list->AddString(kNoOutput);
    int selected = -1;
    std::vector<CString> names;
    if (device)
        device->GetOutputPorts(e_DAQPortDigital, names);
    for (const CString& name : names)
    {
        const int index = list->AddString(marked(name));
        // The bare name is compared, not the list text, since the text may carry the in-use mark.
        if (name == current && !current.IsEmpty())
            selected = index;
    }
    // A chosen output that the device does not offer is still added, so it is not silently lost on
    // the next commit. With no device and "DO3" chosen, the list becomes "---", "DO3" and index 1
    // is selected.
    if (selected < 0 && !current.IsEmpty())
        selected = list->AddString(marked(current));
    list->SetCurSel(selected < 0 ? 0 : selected);
}

// Returns the bare name of the chosen output, or an empty string for none.
CString ProcessControlGeneralSetupDialog::SelectedOutput()
{
    auto* list = static_cast<CComboBox*>(GetDlgItem(kHealthOutput));
    const int index = list ? list->GetCurSel() : -1;
    // Covers both a missing selection (-1) and the "---" entry (0).
    if (index <= 0)
        return CString();
    CString text;
    list->GetLBText(index, text);
    const CString mark = GeneralInUseMark();
    // With the English mark " (in use)", which has 9 characters, "DO1 (in use)" has 12, so the
    // left 3 remain: "DO1". Text no longer than the mark is left as it is, so the result cannot
    // become empty.
    if (text.GetLength() > mark.GetLength() && text.Right(mark.GetLength()) == mark)
        text = text.Left(text.GetLength() - mark.GetLength());
    return text;
}

// Reads the check box itself, so it has to run after the box has been set, both on loading and on
// a click.
void ProcessControlGeneralSetupDialog::UpdateWatchdogControls()
{
    const bool enabled = IsDlgButtonChecked(kEnableWatchdog) == BST_CHECKED;
    EnableGeneralControl(this, kTimeout, enabled);
    EnableGeneralControl(this, kTimeoutSpin, enabled);
}

// Before the first fill the controls hold nothing meaningful, so the stored settings stand in for
// them.
HealthSettings ProcessControlGeneralSetupDialog::ReadControls()
{
    if (!m_initialised)
        return LoadHealthSettings(m_section);
    HealthSettings settings;
    settings.outputName = SelectedOutput();
    settings.watchdogEnabled = IsDlgButtonChecked(kEnableWatchdog) == BST_CHECKED;
    settings.watchdogTimeout = m_timeoutSpin->GetPosition();
    return settings;
}

// The session's parameters object is not the one Commit writes through, so it is told to reload
// its capacities. The health monitors are started with the settings ReadControls returns, whether
// or not they have been committed.
void ProcessControlGeneralSetupDialog::Apply(ProcessControlSession& session)
{
    if (CRefcountPtr<ThermoProbeGlobalParameters> parameters = session.GetSurrounding().GetGlobalParameters())
        parameters->ReloadSwitchCapacities();
    const HealthSettings settings = ReadControls();
    ProcessControlMode::Instance().GetHealthMonitors().Start(settings.outputName, settings.EffectiveTimeout());
}

bool ProcessControlGeneralSetupDialog::Commit()
{
    // A page that was never filled has no edits to store, and writing its empty controls would
    // overwrite the real settings.
    if (!m_initialised)
        return true;
    CRefcountPtr<ThermoProbeGlobalParameters> parameters(new ThermoProbeGlobalParameters());
    for (size_t row = 0; row < std::size(kGeneralCapacityRows); ++row)
    {
        // This is the reverse of LoadControls: the same row, the same unit and the same delta
        // conversion, from display back to storage.
        const int unit = CapacityUnits()[row];
        parameters->WriteSwitchCapacity(unit, DisplayToStorage(m_capacitySpins[row]->GetPosition(),
                                                               DeltaUnit(static_cast<e_MeasurementUnit>(unit))));
    }
    const HealthSettings settings = ReadControls();
    if (m_section)
    {
        m_section->WriteProfileString("SysHealthDO", settings.outputName);
        m_section->WriteProfileInt("EnableDAQWatchdog", settings.watchdogEnabled ? 1 : 0);
        m_section->WriteProfileDouble("DAQWatchdogTimeoutS", settings.watchdogTimeout);
    }
    m_modified = false;
    return true;
}

// Counts this page's health output for whichever page is asking. The data pointer is read as an
// OutputUseMap only after the code has been checked, because its type depends on the code.
void ProcessControlGeneralSetupDialog::OnPageNotification(int code, void* data)
{
    if (code != notifyDigitalOutputs || !data)
        return;
    const CString name = ReadControls().outputName;
    // operator[] creates a missing entry with 0 first, so the first user of an output brings it to
    // 1. An empty name means no output and must not be counted.
    if (!name.IsEmpty())
        ++(*static_cast<OutputUseMap*>(data))[name];
}

// Only watches for edits; the message goes on to the base class in every case.
BOOL ProcessControlGeneralSetupDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_loading)
    {
        if (code == EN_CHANGE &&
            (id == kTemperatureCapacity || id == kAreaCapacity || id == kRelAreaCapacity || id == kTimeout))
            m_modified = true;
        else if (code == CBN_SELCHANGE && id == kHealthOutput)
            m_modified = true;
        else if (code == BN_CLICKED && id == kEnableWatchdog)
        {
            m_modified = true;
            UpdateWatchdogControls();
        }
    }
    return ProcessControlSetupPage::OnCommand(wParam, lParam);
}

// Routes a spin click to the spin object that belongs to the control. Clicks from spins this page
// does not know, and all other notifications, go to the base class.
BOOL ProcessControlGeneralSetupDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS)
    {
        CDoubleSpinButtonCtrl* spin = header->idFrom == kTimeoutSpin ? m_timeoutSpin.get() : nullptr;
        for (size_t row = 0; row < std::size(kGeneralCapacityRows); ++row)
            if (header->idFrom == kGeneralCapacityRows[row].spin)
                spin = m_capacitySpins[row].get();
        if (spin)
        {
            // The spin object works on a copy of the delta, so the notification structure itself
            // stays unchanged. Its return value goes back to the Windows control, where a nonzero
            // result stops the control from moving its own position.
            int delta = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
            *pResult = spin->OnDeltaPos(&delta);
            m_modified = true;
            return TRUE;
        }
    }
    return ProcessControlSetupPage::OnNotify(wParam, lParam, pResult);
}

HBRUSH ProcessControlGeneralSetupDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    // An id of 0 matches neither hint, so a call without a control changes no colours.
    const int id = control ? control->GetDlgCtrlID() : 0;
    if (id == static_cast<int>(kHealthHint) || id == static_cast<int>(kWatchdogHint))
    {
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->SetBkMode(TRANSPARENT);
    }
    return nullptr;
}
} // namespace quarnet
