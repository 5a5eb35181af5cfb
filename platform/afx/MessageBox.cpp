/*
 * Asks the user a question and returns the ID of the chosen button. The AfxMessageBox forms and
 * CWnd::MessageBox all end in the global MessageBox, which offers the request to the modal hook
 * first and builds a Qt box only when the hook does not take it. Where no box can be shown, the
 * answer is the one CancelAnswer derives from the button set.
 */
#include "afx/MessageBox.h"

#include "afx/ModalHook.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace
{
// The answer when nobody can be asked: the button that cancels, as Escape would.
int CancelAnswer(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

int ShowQtMessageBox(HWND owner, const CString& text, const CString& caption, UINT type)
{
    QMessageBox box(quarnet::afx::detail::WidgetOf(owner));
    box.setText(QString::fromUtf8(text.GetString()));
    box.setWindowTitle(QString::fromUtf8(caption.GetString()));
    switch (type & MB_ICONMASK)
    {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct B
    {
        QMessageBox::StandardButton qt;
        int id;
    };
    // The order matters: the default-button bits of the type are used as an index into this list.
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    for (const B& b : buttons)
        box.addButton(b.qt);
    // MB_DEFBUTTON2 is 0x100, so the shift gives 1, which is No for MB_YESNO. An index past the
    // end, such as MB_DEFBUTTON3 with two buttons, leaves the choice of default to Qt.
    const size_t def = ((type & MB_DEFMASK) >> 8);
    if (def < buttons.size())
        box.setDefaultButton(buttons[def].qt);
    quarnet::afx::detail::HoldInputMadeDuringWait();
    const int r = box.exec();
    // exec returns the Qt button value, which is mapped back to the Windows ID; a result matching
    // no listed button counts as cancelling.
    for (const B& b : buttons)
        if (r == b.qt)
            return b.id;
    return CancelAnswer(type);
}
} // namespace

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::MessageBox;
    req.text = lpText ? lpText : "";
    req.caption = lpCaption ? lpCaption : (AfxGetAppName() ? AfxGetAppName() : "");
    req.type = uType;
    quarnet::afx::ModalAnswer ans;
    // Set before the hook runs, so a hook that takes the request but leaves the result alone still
    // gives the cancelling answer.
    ans.result = CancelAnswer(uType);
    if (quarnet::afx::AskModalHook(req, ans))
        return static_cast<int>(ans.result);
    // Qt widgets may be used only on the GUI thread, so a call from another thread returns at once
    // without showing anything.
    if (quarnet::afx::IsHeadless() || !quarnet::afx::detail::IsGuiThread())
        return CancelAnswer(uType);
    return ShowQtMessageBox(hWnd, req.text, req.caption, uType);
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(lpszText, nType, nIDHelp);
    return MessageBox(nullptr, lpszText, nullptr, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    AfxLoadString(nIDPrompt, text);
    // An nIDHelp of -1, the default, means the prompt's own ID doubles as the help ID.
    return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    CWnd* main = AfxGetMainWnd();
    // A null m_pszAppName is allowed, as the global function then falls back to AfxGetAppName and
    // finally to an empty caption.
    return ::MessageBox(main ? main->m_hWnd : nullptr, lpszPrompt, m_pszAppName, nType);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // The :: is required: without it the name would resolve to this member.
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}
