/*
 * Lets the user edit a project's start and exit scripts on a page of the automation setup dialog.
 * CreatePage registers the page's template, and OnInitDialog fills the edits from the project
 * section fetched in the constructor. From then on the edits themselves hold the current text.
 * Apply hands that text to the Python controller and Commit writes it to the section; neither
 * calls the other. The modified flag is set by the edits' change notifications and cleared by
 * filling and by Commit.
 */
#include "korvalis/automation/PythonAutomationSetupDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/PythonActionDialog.h"
#include "korvalis/automation/PythonAutomationConfig.h"
#include "korvalis/automation/PythonAutomationController.h"

namespace quarnet
{
namespace
{
// Not every edit style has a name in the window layer.
constexpr DWORD kScriptPageWantReturn = 0x1000L;
constexpr DWORD kScriptPageAutoVScroll = 0x0040L;

// Has no once guard, as it is called at each CreatePage, right before the base class creates the
// window from the same id.
void RegisterPythonScriptPageTemplate()
{
    using D = PythonAutomationSetupDialog;
    // Shared by both script edits: Enter breaks the line instead of pressing a default button, and
    // long lines scroll instead of wrapping.
    constexpr DWORD edit = WS_BORDER | ES_MULTILINE | kScriptPageWantReturn | kScriptPageAutoVScroll |
                           ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP;
    // The hint is a read-only edit and not a static, so a text longer than its box can be scrolled
    // and copied. The start script gets 70 units of height, the exit script 44.
    afx::RegisterDialog(nullptr, afx::DialogTemplate{D::IDD,
                                                     "",
                                                     0,
                                                     0,
                                                     300,
                                                     196,
                                                     WS_CHILD,
                                                     "MS Shell Dlg",
                                                     8,
                                                     {
                                                         {"Static", D::kStartLabel, "00000_Startup script:", 4, 4,
                                                          200, 8, SS_LEFT},
                                                         {"Edit", D::kStartScript, "", 4, 14, 292, 70, edit},
                                                         {"Static", D::kExitLabel, "00000_Exit script:", 4, 88, 200,
                                                          8, SS_LEFT},
                                                         {"Edit", D::kExitScript, "", 4, 98, 292, 44, edit},
                                                         {"Edit", D::kHint, "", 4, 146, 292, 48,
                                                          ES_MULTILINE | ES_READONLY | kScriptPageAutoVScroll},
                                                     }});
}
} // namespace

BEGIN_MESSAGE_MAP(PythonAutomationSetupDialog, ProcessControlSetupPage)
ON_EN_CHANGE(PythonAutomationSetupDialog::kStartScript, OnScriptChanged)
ON_EN_CHANGE(PythonAutomationSetupDialog::kExitScript, OnScriptChanged)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

PythonAutomationSetupDialog::PythonAutomationSetupDialog(ProcessControlSetupDialog* owner)
    : ProcessControlSetupPage(owner, IDD),
      m_section(ProjectManager::Instance().GetProjectSection(PythonAutomationConfig::kSectionName))
{
}

PythonAutomationSetupDialog::~PythonAutomationSetupDialog() = default;

BOOL PythonAutomationSetupDialog::CreatePage(CWnd* parent)
{
    // The setup dialog registers plain pages for every kind; this page brings its own controls.
    RegisterPythonScriptPageTemplate();
    return ProcessControlSetupPage::CreatePage(parent);
}

CString PythonAutomationSetupDialog::GetTitle()
{
    return TranslateText("00000", "Python Script");
}

CString PythonAutomationSetupDialog::GetHintText()
{
    // Two separately translated texts joined by a blank, so each can be looked up and translated
    // on its own.
    CString text = TranslateText("00000", "Startup script is executed when automation mode starts, exit script - just "
                                          "before automation mode stops.") +
                   " " +
                   TranslateText("00000", "Use scripts to:\n   - initialize python environment (set path to your "
                                          "scripts directory, import modules, ...);\n   - start and stop tasks that "
                                          "will run parallel to the main application (threading or multiprocessing "
                                          "python modules must be used to run parallel code).");
    // A multi-line edit breaks lines at a carriage return with a line feed, and a bare line feed
    // would not do. The texts must not contain that pair already, as "\r\n" would turn into
    // "\r\r\n".
    text.Replace("\n", "\r\n");
    return text;
}

BOOL PythonAutomationSetupDialog::OnInitDialog()
{
    ProcessControlSetupPage::OnInitDialog();
    // Done before the hint and the scripts are set, so the translator meets the template's texts
    // and not the user's scripts.
    CTranslatorCSV::Instance().TranslateWindow(this);
    CSystemFontManager& fonts = CSystemFontManager::Instance();
    if (CWnd* hint = GetDlgItem(kHint))
    {
        if (CFont* font = fonts.GetGUIFont())
            hint->SetFont(font);
        hint->SetWindowText(GetHintText());
    }
    using R = CClientResize;
    // Extra height goes to the start script alone, and the controls below it move down. If the
    // page grows by 40, the start edit becomes 40 taller, while the exit label, exit edit and hint
    // shift by 40. The start label is not listed and stays in place.
    const CClientResize::ResizeData anchors[] = {
        {kStartScript, R::stretchX | R::stretchY},
        {kExitLabel, R::moveY | R::stretchX},
        {kExitScript, R::moveY | R::stretchX},
        {kHint, R::moveY | R::stretchX},
    };
    SetResizeData(anchors);
    const PythonAutomationConfig config = PythonAutomationConfig::Read(*m_section);
    CFont* fixed = fonts.GetFixedPitchFont();
    // Pairs each edit with its stored script, so both get the same font and filling. Without a
    // fixed-pitch font they keep the font of the template.
    for (const auto& [id, script] : {std::pair<UINT, CString>{kStartScript, config.startScript},
                                     std::pair<UINT, CString>{kExitScript, config.exitScript}})
        if (CWnd* edit = GetDlgItem(static_cast<int>(id)))
        {
            if (fixed)
                edit->SetFont(fixed);
            edit->SetWindowText(script);
        }
    // Cleared after the filling, so a change notification raised by setting the texts does not
    // count as an edit by the user.
    m_modified = false;
    return TRUE;
}

BOOL PythonAutomationSetupDialog::PreTranslateMessage(MSG* msg)
{
    // Both script edits are named here, so Tab indents in either of them; in the hint it still
    // moves the focus.
    if (InsertScriptIndent(this, msg, {kStartScript, kExitScript}))
        return TRUE;
    return ProcessControlSetupPage::PreTranslateMessage(msg);
}

// Serves both edits. The text is not compared with the stored one, so typing a character and
// deleting it again leaves the page modified.
void PythonAutomationSetupDialog::OnScriptChanged()
{
    m_modified = true;
}

// A missing control gives an empty text, the same as an empty script.
CString PythonAutomationSetupDialog::GetEditText(UINT id)
{
    CString text;
    if (CWnd* edit = GetDlgItem(static_cast<int>(id)))
        edit->GetWindowText(text);
    return text;
}

// Takes the text from the edits and not from the section, so the run gets what is on screen even
// if it is not stored yet. Start throws when the controller already runs, and that goes on to the
// caller. The start script does not run here; it waits for RunStartScript.
void PythonAutomationSetupDialog::Apply(ProcessControlSession& session)
{
    PythonAutomationConfig config;
    config.startScript = GetEditText(kStartScript);
    config.exitScript = GetEditText(kExitScript);
    ProcessControlMode::Instance().GetPythonController().Start(session, config);
}

bool PythonAutomationSetupDialog::Commit()
{
    PythonAutomationConfig config;
    config.startScript = GetEditText(kStartScript);
    config.exitScript = GetEditText(kExitScript);
    // Write throws when the section cannot be written. The flag is then still set, and the page
    // goes on counting as modified.
    config.Write(*m_section);
    m_modified = false;
    return true;
}

HBRUSH PythonAutomationSetupDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    // Grays the hint alone, which marks it as not editable beside the two script edits.
    if (control && control->GetDlgCtrlID() == static_cast<int>(kHint))
    {
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->SetBkMode(TRANSPARENT);
    }
    return nullptr;
}
} // namespace quarnet
