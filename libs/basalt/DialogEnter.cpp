/*
 * Asks for one line of text in a modal dialog and hands it back through m_text, which changes only
 * when OK is accepted. The constructor registers the dialog templates, OnInitDialog fills and
 * optionally enlarges the window, and edits to the text then switch the OK button through the
 * custom check. Pressing OK runs the checks in turn: custom check first, then either the range
 * check or the plain number check. A failed check leaves the dialog open.
 */
#include "basalt/DialogEnter.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "win/Locale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

namespace quarnet
{
namespace
{
// Both templates must be registered before a dialog is created from their ids, so the constructor
// calls this. The once flag makes further dialogs skip it, also when several threads construct
// one.
void RegisterDialogEnterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        CDialogEnter::kTemplateId,
                                        "",
                                        0,
                                        0,
                                        186,
                                        46,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Edit", CDialogEnter::kEditId, "", 7, 7, 172, 13,
                                             WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                                            {"Button", IDOK, "D0000_OK", 75, 26, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                            {"Button", IDCANCEL, "Cancel", 129, 26, 50, 14, WS_TABSTOP},
                                        }});
                       // Differs from the first template only in the edit's styles: a vertical
                       // scroll bar and several lines instead of horizontal scrolling.
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        CDialogEnter::kMultiLineTemplateId,
                                        "",
                                        0,
                                        0,
                                        186,
                                        46,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Edit", CDialogEnter::kEditId, "", 7, 7, 172, 13,
                                             WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE},
                                            {"Button", IDOK, "D0000_OK", 75, 26, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
                                            {"Button", IDCANCEL, "Cancel", 129, 26, 50, 14, WS_TABSTOP},
                                        }});
                   });
}
} // namespace

CDialogEnter::CDialogEnter(const CString& caption, const CString& text, CWnd* parent)
    : CDialog(kTemplateId, parent), m_caption(caption), m_text(text)
{
    RegisterDialogEnterTemplate();
}

BOOL CDialogEnter::OnInitDialog()
{
    CDialog::OnInitDialog();
    CTranslatorCSV::Instance().TranslateWindow(this);
    // Caption and text go in after the translation pass, so the caller's strings are shown as
    // given.
    SetWindowText(m_caption);
    SetDlgItemText(kEditId, m_text);
    if (m_widthFactor != 1.0 || m_heightFactor != 1.0)
        ScaleLayout();
    if (CWnd* edit = GetDlgItem(kEditId))
        GotoDlgCtrl(edit);
    // Needed even though the text was just set: a multi-line edit sends no EN_CHANGE for that.
    UpdateOkButton();
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

BOOL CDialogEnter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE)
        UpdateOkButton();
    return CDialog::OnCommand(wParam, lParam);
}

// Only the custom check drives the button. Without one it stays as it is, and number and range
// errors show up only on OK.
void CDialogEnter::UpdateOkButton()
{
    if (!m_customCheck)
        return;
    CString text;
    GetDlgItemText(kEditId, text);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(m_customCheck->AcceptInput(text));
}

void CDialogEnter::OnOK()
{
    CString text;
    GetDlgItemText(kEditId, text);
    if (m_customCheck)
    {
        CString error;
        // The same test that disables the button, so a refusal here needs no message.
        if (!m_customCheck->AcceptInput(text))
            return;
        if (!m_customCheck->Validate(text, error))
        {
            AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
            if (CWnd* edit = GetDlgItem(kEditId))
                GotoDlgCtrl(edit);
            return;
        }
    }
    double value = 0;
    if (m_check == 1)
    {
        CString trimmed = text;
        trimmed.Trim();
        // Empty input passes and is stored as empty text. The limits themselves are allowed, and
        // the comparisons run only once ParseNumber has set value.
        if (!trimmed.IsEmpty() && (!ParseNumber(trimmed, value) || value < m_minimum || value > m_maximum))
        {
            CString low, high;
            low.Format("%.*f", m_decimals, m_minimum);
            high.Format("%.*f", m_decimals, m_maximum);
            CString message;
            message.Format(
                CTranslatorCSV::Instance().Translate(CString("Please enter a number between %s and %s.")).GetString(),
                low.GetString(), high.GetString());
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
            if (CWnd* edit = GetDlgItem(kEditId))
                GotoDlgCtrl(edit);
            return;
        }
        m_text = trimmed;
        CDialog::OnOK();
        return;
    }
    // Unlike the range check, this refuses empty input, and the text is stored untrimmed.
    if (m_numeric && !ParseNumber(text, value))
    {
        AfxMessageBox(CTranslatorCSV::Instance().Translate(CString("Please enter a number.")),
                      MB_OK | MB_ICONEXCLAMATION);
        if (CWnd* edit = GetDlgItem(kEditId))
            GotoDlgCtrl(edit);
        return;
    }
    m_text = text;
    CDialog::OnOK();
}

// Scales the outer window, whose frame keeps its thickness, so the client area's growth is
// measured rather than computed. With factor 1.5, a window 286 wide with a client width of 280
// becomes 429 and 423: the edit widens by 143 and the buttons move right by 143. A factor of zero
// or less counts as 1.
void CDialogEnter::ScaleLayout()
{
    const double fx = m_widthFactor > 0 ? m_widthFactor : 1.0;
    const double fy = m_heightFactor > 0 ? m_heightFactor : 1.0;
    CRect before;
    GetClientRect(&before);
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, static_cast<int>(window.Width() * fx), static_cast<int>(window.Height() * fy));
    CRect after;
    GetClientRect(&after);
    const int grow = after.Width() - before.Width();
    const int growY = after.Height() - before.Height();
    // The edit keeps its margins and spans the new width; the buttons keep their distance from the
    // right and bottom edges.
    for (const UINT id : {kEditId, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
    {
        CWnd* control = GetDlgItem(id);
        if (!control)
            continue;
        CRect r;
        control->GetWindowRect(&r);
        ScreenToClient(&r);
        // A factor below 1 makes grow negative; the edit then shrinks, but to no less than one
        // pixel. Its height never changes.
        if (id == kEditId)
            control->MoveWindow(r.left, r.top, std::max(1, r.Width() + grow), r.Height());
        else
            control->MoveWindow(r.left + grow, r.top + growY, r.Width(), r.Height());
    }
}

// Accepts the user's decimal separator as well as a point, and leaves value untouched on failure.
// With a comma as separator, "1,5" gives 1.5, while "1,234.5" turns into "1.234.5" and fails.
bool CDialogEnter::ParseNumber(const CString& text, double& value)
{
    std::string s(text.GetString());
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    const std::string separator = win::GetUserLocale().decimal;
    if (!separator.empty() && separator != ".")
        for (size_t at = s.find(separator); at != std::string::npos; at = s.find(separator, at + 1))
            s.replace(at, separator.size(), ".");
    // from_chars takes a minus sign but no leading plus.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // The whole text must be consumed, so "12abc" fails. The isfinite test refuses "inf" and
    // "nan", which from_chars parses without error.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace quarnet
