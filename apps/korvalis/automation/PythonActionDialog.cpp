/*
 * Builds the settings panel of a Python routine from one of two in-memory templates, picked by the
 * kind given to the constructor, and keeps the routine's script in step with the edit. The
 * constructor registers the templates, OnInitDialog fills the edit from the routine, and from then
 * on a change notification writes the whole text back, so there is no separate apply step. Both
 * templates use the same ids for edit and hint, which lets the handlers serve either kind without
 * a case. The Tab handling is a free function because the automation setup page calls it too.
 */
#include "korvalis/automation/PythonActionDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/PythonProbeBindings.h"
#include "korvalis/automation/ActionRoutinePython.h"

#include <mutex>

namespace quarnet
{
namespace
{
// Not every edit style has a name in the window layer.
constexpr DWORD kPythonEditWantReturn = 0x1000L;
constexpr DWORD kPythonEditAutoVScroll = 0x0040L;
constexpr UINT kPythonEditReplaceSelection = 0x00C2;

// Runs its body once per process, so each panel constructor can call it without registering the
// two ids again.
void RegisterPythonActionTemplates()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using D = PythonActionDialog;
                       afx::RegisterDialog(nullptr, afx::DialogTemplate{D::kCallTemplate,
                                                                        "",
                                                                        0,
                                                                        0,
                                                                        204,
                                                                        60,
                                                                        WS_CHILD,
                                                                        "MS Shell Dlg",
                                                                        8,
                                                                        {
                                                                            {"Static", 0xFFFF,
                                                                             "00000_Call python function:", 0, 7, 204,
                                                                             8, SS_LEFT},
                                                                            {"Edit", D::kScriptEdit, "", 0, 19, 204, 12,
                                                                             WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
                                                                            {"Static", D::kHint, "", 0, 35, 204, 24,
                                                                             SS_LEFT},
                                                                        }});
                       // With the want-return style, Enter breaks the line in the script instead
                       // of pressing a default button. The horizontal scroll styles keep long
                       // lines unwrapped, so a Python line stays one line on screen.
                       afx::RegisterDialog(
                           nullptr,
                           afx::DialogTemplate{D::kScriptTemplate,
                                               "",
                                               0,
                                               0,
                                               385,
                                               240,
                                               WS_CHILD,
                                               "MS Shell Dlg",
                                               8,
                                               {
                                                   {"Static", 0xFFFF, "00000_Run python script:", 0, 7, 165, 8,
                                                    SS_LEFT},
                                                   {"Edit", D::kScriptEdit, "", 0, 19, 385, 201,
                                                    WS_BORDER | ES_MULTILINE | kPythonEditWantReturn | kPythonEditAutoVScroll |
                                                        ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP},
                                                   {"Static", D::kHint, "", 0, 222, 227, 16, SS_LEFT},
                                               }});
                   });
}
} // namespace

// Meant to be called from PreTranslateMessage, before the dialog handling takes Tab for a move of
// the focus. Whatever does not match returns false, and the caller must then pass the message on.
bool InsertScriptIndent(CWnd* dialog, const MSG* msg, std::initializer_list<UINT> editIds)
{
    if (!dialog || !msg || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB)
        return false;
    // The high bit of GetKeyState says that the key is down, the low bit is the toggle state,
    // hence the mask 0x8000. Shift+Tab therefore still leaves the edit backwards. Ctrl is not
    // tested, so Ctrl+Tab indents as well.
    if ((GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))
        return false;
    // The target is judged by the window the message is addressed to, so Tab in another control of
    // the dialog keeps its usual meaning. An id without a control is skipped.
    for (UINT id : editIds)
        if (CWnd* edit = dialog->GetDlgItem(static_cast<int>(id)); edit && edit->GetSafeHwnd() == msg->hwnd)
        {
            // TRUE makes the replacement undoable. The edit reports it as a change like typed
            // text, so the owner's change handler sees the blanks too.
            edit->SendMessage(kPythonEditReplaceSelection, TRUE, reinterpret_cast<LPARAM>("    "));
            return true;
        }
    return false;
}

BEGIN_MESSAGE_MAP(PythonActionDialog, ActionRoutinePanel)
ON_EN_CHANGE(PythonActionDialog::kScriptEdit, OnScriptChanged)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

PythonActionDialog::PythonActionDialog(ActionRoutinePython* routine, int kind)
    : ActionRoutinePanel(kind == 0 ? kCallTemplate : kScriptTemplate), m_routine(routine), m_kind(kind)
{
    // The templates must be registered before the window is created from the id passed to the base
    // class. A kind other than 0 takes the script template, while GetHintText knows 0 and 1: kind
    // 2 would show the script edit with "?no hint?".
    RegisterPythonActionTemplates();
}

PythonActionDialog::~PythonActionDialog() = default;

// The translated text serves as the format string. Kind 0 fills one %s with the quoted class name,
// kind 1 fills two, the class name and then the variable name. A translation has to keep their
// number and order, since Format matches its arguments by position.
CString PythonActionDialog::GetHintText(int kind)
{
    const CString className = "'" + GetProbedThermoImagePythonClassName() + "'";
    CString hint;
    if (kind == 0)
        hint.Format(TranslateText("00000", "Module with the function must be placed in the 'scripts' directory.\n%s "
                                           "instance is passed as function parameter.")
                        .GetString(),
                    className.GetString());
    else if (kind == 1)
        hint.Format(TranslateText("00000", "%s instance is passed as local variable named %s.").GetString(),
                    className.GetString(), (CString("'") + ActionRoutinePython::kImageName + "'").GetString());
    else
        hint = "?no hint?";
    return hint;
}

BOOL PythonActionDialog::OnInitDialog()
{
    ActionRoutinePanel::OnInitDialog();
    // Translation comes before the hint and the script are set, so it meets the template's own
    // texts and not the user's script.
    CTranslatorCSV::Instance().TranslateWindow(this);
    CSystemFontManager& fonts = CSystemFontManager::Instance();
    if (CWnd* hint = GetDlgItem(kHint))
    {
        if (CFont* font = fonts.GetGUIFont())
            hint->SetFont(font);
        hint->SetWindowText(GetHintText(m_kind));
    }
    if (CWnd* edit = GetDlgItem(kScriptEdit))
    {
        // A fixed-pitch font lets the indentation line up; without one the edit keeps the font of
        // the template.
        if (CFont* font = fonts.GetFixedPitchFont())
            edit->SetFont(font);
        if (m_routine)
            edit->SetWindowText(m_routine->GetScript());
    }
    return TRUE;
}

BOOL PythonActionDialog::PreTranslateMessage(MSG* msg)
{
    if (InsertScriptIndent(this, msg, {kScriptEdit}))
        return TRUE;
    return ActionRoutinePanel::PreTranslateMessage(msg);
}

// Copies the complete text at each change, so the routine is up to date whenever the panel closes.
// Without a routine the text is read and dropped.
void PythonActionDialog::OnScriptChanged()
{
    CString text;
    if (CWnd* edit = GetDlgItem(kScriptEdit))
        edit->GetWindowText(text);
    if (m_routine)
        m_routine->SetScript(text);
}

HBRUSH PythonActionDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    // Grays the hint alone; the script edit keeps its normal colors.
    if (control && control->GetDlgCtrlID() == static_cast<int>(kHint))
    {
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->SetBkMode(TRANSPARENT);
    }
    return nullptr;
}
} // namespace quarnet
