/*
 * Lets the user pick a P&T driver, enter its presets and try them before they are stored. The
 * dialog fills its controls from the section; Test builds a temporary device from the entered
 * values laid over that section, and only OK writes to the section. Provisioning prepared for a
 * test stays in place for further tests and is given back once, by whichever of OK, Cancel or the
 * destructor comes first.
 */
#include "feedcore/PTZSetupDialog.h"

#include "afx/Controls.h"
#include "afx/Resource.h"
#include "basalt/CSV.h"
#include "win/Exception.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
// Builds the dialog's template in code. The once flag makes repeated and concurrent construction
// of dialogs register it a single time.
void RegisterPTZSetupTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = PTZSetupDialog;
                       const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
                       // The driver box is a CBS_DROPDOWNLIST, so a name can be picked but not
                       // typed. It has no CBS_SORT, so names keep the order in which they are
                       // added.
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{D::kTemplateId,
                                               "P&&T Configuration",
                                               0,
                                               0,
                                               260,
                                               118,
                                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", D::kMessageId, "", 7, 7, 246, 8, 0},
                                                   {"Static", 0xFFFF, "Driver:", 7, 24, 60, 8, 0},
                                                   {"ComboBox", D::kDriverId, "", 70, 22, 183, 80,
                                                    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
                                                   {"Static", 0xFFFF, "Presets (;):", 7, 42, 60, 8, 0},
                                                   {"Edit", D::kPresetsId, "", 70, 40, 183, 13, edit},
                                                   {"Button", D::kTestId, "Test", 7, 60, 50, 14, WS_TABSTOP},
                                                   {"Static", D::kStatusId, "", 62, 63, 191, 24, 0},
                                                   {"Button", IDOK, "D0000_OK", 149, 97, 50, 14,
                                                    WS_TABSTOP | BS_DEFPUSHBUTTON},
                                                   {"Button", IDCANCEL, "Cancel", 203, 97, 50, 14, WS_TABSTOP},
                                               }});
                   });
}

// The settings as entered, over the stored section for the keys the dialog does not edit.
class PTZEnteredSettings : public SettingsProfile
{
public:
    PTZEnteredSettings(SettingsProfile* stored, std::map<CString, CString> entered)
        : m_stored(stored), m_entered(std::move(entered))
    {
    }
    // An entered value wins even when empty: a cleared preset field reads as "" and does not bring
    // the stored presets back. Keys that were not entered, such as "Ready", come from the stored
    // section, or from the default without one.
    CString GetProfileString(const CString& key, const CString& defaultValue) override
    {
        const auto found = m_entered.find(key);
        if (found != m_entered.end())
            return found->second;
        return m_stored ? m_stored->GetProfileString(key, defaultValue) : defaultValue;
    }
    // Writes stay in the map, so a test cannot change the stored section.
    void WriteProfileString(const CString& key, const CString& value) override { m_entered[key] = value; }

private:
    CRefcountPtr<SettingsProfile> m_stored;
    std::map<CString, CString> m_entered;
};
} // namespace

// Only the Test button needs an entry; OK and Cancel reach the overrides through CDialog.
BEGIN_MESSAGE_MAP(PTZSetupDialog, CDialog)
ON_BN_CLICKED(PTZSetupDialog::kTestId, OnTest)
END_MESSAGE_MAP()

PTZSetupDialog::PTZSetupDialog(SettingsProfile* section, const CString& title, bool lacksMaster,
                               PTZSetupProvisioning* provisioning, CWnd* parent)
    : CDialog(kTemplateId, parent), m_section(section), m_title(title), m_lacksMaster(lacksMaster),
      m_provisioning(provisioning)
{
    RegisterPTZSetupTemplate();
}

// Covers a dialog that is destroyed without OK or Cancel.
PTZSetupDialog::~PTZSetupDialog()
{
    RestoreProvisioning();
}

// May be called before the window exists: the text is then kept, and OnInitDialog shows it.
void PTZSetupDialog::ShowMessage(const CString& message)
{
    m_message = message;
    if (GetSafeHwnd())
        SetDlgItemText(kMessageId, message);
}

BOOL PTZSetupDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // The title is appended with no separator, so it must bring its own.
    SetWindowText(TranslateText("FC240", "P&T Configuration") + m_title);
    // A message set earlier takes precedence over this default.
    if (m_message.IsEmpty() && !m_lacksMaster)
        m_message = TranslateText("QV002977", "Configured in the master project.");
    SetDlgItemText(kMessageId, m_message);
    const CString driver = m_section ? m_section->GetProfileString("Driver", "") : CString();
    if (auto* drivers = static_cast<CComboBox*>(GetDlgItem(kDriverId)))
    {
        int selection = -1;
        for (PTZDeviceFactory* factory : RealtimeFactory::Instance().GetPTZDeviceFactories())
        {
            const int index = drivers->AddString(factory->GetName());
            // Case is ignored, so a stored "simulated" selects "Simulated", and OK then stores the
            // list's spelling.
            if (factory->GetName().CompareNoCase(driver) == 0)
                selection = index;
        }
        // A stored driver that is not available now stays as it is unless the user picks another.
        if (selection < 0 && !driver.IsEmpty())
            selection = drivers->AddString(driver);
        // With no stored driver the first one is selected. An empty list leaves -1, which selects
        // nothing.
        drivers->SetCurSel(selection < 0 && drivers->GetCount() > 0 ? 0 : selection);
    }
    SetDlgItemText(kPresetsId, m_section ? m_section->GetProfileString("Presets", "") : CString());
    return TRUE;
}

// Tests the values as entered, without storing them. Prepare is called only until it returns
// nonzero, so repeated tests do not prepare twice and one Restore is enough.
void PTZSetupDialog::OnTest()
{
    std::map<CString, CString> entered;
    CString text;
    // Without a selection the text stays empty, and CreateDevice then reports that no driver is
    // configured.
    if (auto* drivers = static_cast<CComboBox*>(GetDlgItem(kDriverId)); drivers && drivers->GetCurSel() >= 0)
        drivers->GetLBText(drivers->GetCurSel(), text);
    entered["Driver"] = text;
    GetDlgItemText(kPresetsId, text);
    entered["Presets"] = text;
    // The device may need what the camera connection holds; it is given back when the dialog
    // closes.
    if (!m_prepared && m_provisioning)
        m_prepared = m_provisioning->Prepare() != 0;
    CRefcountPtr<SettingsProfile> settings(new PTZEnteredSettings(m_section, std::move(entered)));
    try
    {
        // The device lives only within this block, so each test builds a new one and releases it
        // before the result is shown.
        CRefcountPtr<PTZDevice> device = RealtimeFactoryPTZ(settings).CreateDevice();
        CString result;
        // Status is asked before readiness because a failed device may also report not ready, as
        // the simulated one does; the other order would hide the failure.
        if (device->GetStatus() != 0)
            result = TranslateText("FC241", "The P&T device reports a failure.");
        else if (!device->IsReady())
            result = TranslateText("FC242", "The P&T device is not ready.");
        else
            result.Format(TranslateText("FC243", "The P&T device is ready (%d presets).").GetString(),
                          static_cast<int>(device->Presets().size()));
        m_testResult = result;
    }
    catch (CException* e)
    {
        // The fault's own text becomes the result, so a preset list like "A;A" shows which name is
        // defined twice. It is read before Delete frees the exception.
        m_testResult = GetErrorString(e);
        e->Delete();
    }
    SetDlgItemText(kStatusId, m_testResult);
}

// Without a section nothing is stored and the dialog just closes. With no driver selected the
// stored driver is left as it is, while the presets are written in any case.
void PTZSetupDialog::OnOK()
{
    if (m_section)
    {
        CString text;
        if (auto* drivers = static_cast<CComboBox*>(GetDlgItem(kDriverId)); drivers && drivers->GetCurSel() >= 0)
        {
            drivers->GetLBText(drivers->GetCurSel(), text);
            m_section->WriteProfileString("Driver", text);
        }
        GetDlgItemText(kPresetsId, text);
        m_section->WriteProfileString("Presets", text);
    }
    // Given back before the base class ends the dialog.
    RestoreProvisioning();
    CDialog::OnOK();
}

void PTZSetupDialog::OnCancel()
{
    RestoreProvisioning();
    CDialog::OnCancel();
}

// Safe to repeat: the flag is cleared, so the destructor's call after OK or Cancel does nothing.
// Without a successful Prepare, Restore is not called.
void PTZSetupDialog::RestoreProvisioning()
{
    if (m_prepared && m_provisioning)
        m_provisioning->Restore();
    m_prepared = false;
}
} // namespace quarnet
