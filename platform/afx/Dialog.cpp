/*
 * Builds dialogs from templates, runs them modally or modeless, and moves data between their
 * controls and C++ members. DoModal creates the window, then dispatches messages until EndDialog
 * changes m_nModalResult from -1, the value that means the dialog is still open. Buttons, Enter,
 * Escape and scripted answers reach OnOK or OnCancel as WM_COMMAND. OnOK first calls UpdateData,
 * which runs DoDataExchange over the DDX and DDV functions; these share a CDataExchange that
 * remembers the last control, so a failed check can put the focus there and throw.
 */
#include "afx/Dialog.h"

#include "afx/Controls.h"
#include "afx/MessageBox.h"
#include "afx/ModalHook.h"
#include "afx/OutermostLoop.h"
#include "afx/Resource.h"
#include "afx/WinApp.h"
#include "afx/WndImpl.h"

#include "win/Exception.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QWidget>

#include <charconv>
#include <cmath>
#include <string>

using namespace quarnet::afx::detail;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_lpszTemplateName(nIDTemplate), m_pParentWnd(pParentWnd) {}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    return OnInitDialog();
}

// Fills the controls from the members, so values meant to appear at the start must be set before
// this runs. The result of the exchange is ignored here.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return; // validation failed: the dialog stays, the focus on the offending control
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// Only records the result and wakes the loop; DoModal destroys the window after its loop has seen
// the value. Passing -1 would not end a modal dialog, since the loop takes it as still running.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (m_modalRunning && m_hWnd)
    {
        // A push button is the toolkit's own and reports its click while the modal loop waits for the
        // toolkit's events, not from a message of the queue: without a message the loop would go on
        // waiting, and the dialog would close only with the next input.
        PostMessage(WM_NULL);
    }
    else if (m_hWnd)
        ShowWindow(SW_HIDE); // modeless: hidden; the owner destroys it
}

// Turns dialog units into pixels in place. With m_baseX 7 and m_baseY 15, x = 40 becomes 40 * 7 /
// 4 = 70 and y = 16 becomes 16 * 15 / 8 = 30. The base values are set by CreateFromTemplate, so
// the mapping follows the dialog's own font.
void CDialog::MapDialogRect(LPRECT r) const
{
    if (!r)
        return;
    r->left = MulDiv(r->left, m_baseX, 4);
    r->right = MulDiv(r->right, m_baseX, 4);
    r->top = MulDiv(r->top, m_baseY, 8);
    r->bottom = MulDiv(r->bottom, m_baseY, 8);
}

void CDialog::NextDlgCtrl() const
{
    if (CWnd* next = GetNextDlgTabItem(GetFocus()))
        next->SetFocus();
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl)
        pWndCtrl->SetFocus();
}

namespace
{
bool IsPushButton(HWND h)
{
    const WindowRecord* rec = Lookup(h);
    if (!rec || rec->className.CompareNoCase("Button") != 0)
        return false;
    // Check boxes, radio buttons and group boxes share the "Button" class, so only the type bits
    // tell a push button apart.
    const DWORD type = rec->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The button Enter presses: the focused push button, else the first default push button, else IDOK.
HWND DialogEnterButton(HWND dialog, HWND focus)
{
    if (focus != dialog && IsPushButton(focus))
        return focus;
    if (const WindowRecord* rec = Lookup(dialog))
        for (HWND child : rec->children)
            if (IsPushButton(child) && (Lookup(child)->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return child;
    return ::GetDlgItem(dialog, IDOK);
}
} // namespace

namespace quarnet::afx
{
// Turns Enter and Escape into the dialog's button commands. True means the key is used up and must
// not be dispatched as well; keys for windows outside the dialog are left alone.
bool TranslateDialogKey(HWND dialog, MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) || !dialog ||
        (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd)))
        return false;
    // A control that wants all keys, such as an edit field where Enter starts a new line, keeps
    // them.
    if (msg->hwnd != dialog &&
        (::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) & DLGC_WANTALLKEYS))
        return false;
    // Sent even when the dialog has no Cancel button; lParam is then null and OnCancel still gets
    // its chance.
    if (msg->wParam == VK_ESCAPE)
    {
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
        return true;
    }
    const HWND button = DialogEnterButton(dialog, msg->hwnd);
    const int id = button ? ::GetDlgCtrlID(button) : IDOK;
    // A disabled button swallows Enter: nothing is sent, yet the key counts as handled. Without
    // any button, IDOK is sent all the same.
    if (!button || ::IsWindowEnabled(button))
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button));
    return true;
}

// Delivers the messages already queued, without waiting for more. The result is taken by reference
// so that the loop stops as soon as a handler ends the dialog. The limit of 1000 messages keeps
// handlers that go on posting from holding the caller here forever.
void PumpModalStep(const int& modalResult)
{
    MSG msg;
    for (int n = 0; n < 1000 && modalResult == -1 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n)
    {
        if (msg.message == WM_QUIT)
        {
            // Put back for the outer loops, which must see the quit too; leaving at once avoids
            // fetching the same message again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        CWinThread* thread = AfxGetThread();
        if (!(thread && thread->PreTranslateMessage(&msg)))
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}
} // namespace quarnet::afx

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // A child dialog leaves Enter and Escape to the dialog around it.
    if (m_modalRunning && m_hWnd && !(GetStyle() & WS_CHILD) && quarnet::afx::TranslateDialogKey(m_hWnd, pMsg))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

// Creates the hidden window, its controls, and then runs WM_INITDIALOG. FALSE means that the
// template is unknown, a child has no parent, a window could not be created, or the window was
// gone after its initialisation.
BOOL CDialog::CreateFromTemplate(UINT nIDTemplate, CWnd* pParentWnd, bool modal, bool child)
{
    quarnet::afx::RegisterControlClasses();
    const quarnet::afx::DialogTemplate* t = quarnet::afx::FindDialogTemplate(nIDTemplate);
    if (!t)
        return FALSE;
    EnsureApplication();
    // Dialog units come from the dialog font: a quarter of its average character width, an eighth of its height.
    QFont font(QString::fromUtf8(t->fontName ? t->fontName : "Sans Serif"),
               t->fontPointSize > 0 ? t->fontPointSize : 8);
    QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The sample has 52 letters, so a width of 364 pixels gives 364 / 52 = 7. The lower bound of 1
    // keeps a degenerate font from collapsing every rectangle to nothing.
    m_baseX = std::max(1, static_cast<int>(std::lround(fm.horizontalAdvance(sample) / 52.0)));
    m_baseY = std::max(1, fm.height());
    RECT r{child ? 0 : t->x, child ? 0 : t->y, (child ? 0 : t->x) + t->cx, (child ? 0 : t->y) + t->cy};
    MapDialogRect(&r);
    CWnd* owner = pParentWnd ? pParentWnd : AfxGetMainWnd();
    if (child && !pParentWnd)
        return FALSE;
    // WS_VISIBLE is removed in both cases so that nothing appears before the controls exist and
    // are filled. A child also loses its frame and popup bits, while a top-level dialog gets a
    // caption whatever the template says.
    const DWORD style = child ? (t->style & ~(WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD
                              : (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP | WS_CAPTION;
    // A child dialog gets its template id as control id, which lets the parent find it with
    // GetDlgItem.
    if (!CreateEx(child ? WS_EX_CONTROLPARENT : WS_EX_DLGMODALFRAME, "#32770", t->caption, style, r.left, r.top,
                  r.right - r.left, r.bottom - r.top, owner ? owner->m_hWnd : nullptr,
                  child ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nIDTemplate)) : nullptr))
        return FALSE;
    if (!child)
    {
        // The template gives the client area's size; the frame comes around it.
        RECT client, window;
        GetClientRect(&client);
        GetWindowRect(&window);
        // The window was made with the client size as its outer size. If 300 x 200 was asked for
        // and the client area came out as 294 x 172, the frame takes 6 and 28, and the window
        // grows to 306 x 228.
        const int frameX = (window.right - window.left) - client.right;
        const int frameY = (window.bottom - window.top) - client.bottom;
        if (frameX > 0 || frameY > 0)
            SetWindowPos(nullptr, 0, 0, (r.right - r.left) + frameX, (r.bottom - r.top) + frameY,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (QWidget* w = WidgetOf(m_hWnd))
    {
        w->setFont(font);
        if (!child)
            w->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    }
    for (const auto& item : t->items)
    {
        RECT ir{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&ir);
        CWnd* control = new CWnd;
        // The control's own C++ object is made by DDX_Control or SubclassDlgItem; this one is only the creator.
        if (!control->CreateEx(item.exStyle, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, ir, this,
                               item.id))
        {
            // One failed control gives up the whole dialog, so a caller never gets a partly built
            // one.
            delete control;
            DestroyWindow();
            return FALSE;
        }
        // Parts the window from this temporary object, so that deleting the object leaves the
        // control alive.
        control->Detach();
        delete control;
    }
    SendMessage(WM_SETFONT, 0, 0);
    RECT before{};
    GetWindowRect(&before);
    // Sent after the controls have been created, because OnInitDialog exchanges data with them.
    // The position is read just before, so that a move made by the handler can be recognised
    // below.
    SendMessage(WM_INITDIALOG, 0, 0);
    // A modal dialog comes up centred over its owner, unless its own start placed it (a remembered
    // position) or showed it; template positions alone would put it in the screen's corner.
    if (modal && !child && m_hWnd && !(GetStyle() & (WS_VISIBLE | WS_CHILD)))
    {
        RECT after{};
        GetWindowRect(&after);
        if (after.left == before.left && after.top == before.top)
            CenterWindow();
    }
    // The initialisation may have destroyed the window.
    return m_hWnd != nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_lpszTemplateName = nIDTemplate;
    if (!CreateFromTemplate(nIDTemplate, pParentWnd ? pParentWnd : m_pParentWnd, false))
        return FALSE;
    // Creation took WS_VISIBLE away, so the style is set here only if something during creation
    // showed the window; otherwise the caller shows it.
    if (GetStyle() & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when creation fails or a quit message ends the loop.
INT_PTR CDialog::DoModal()
{
    quarnet::afx::detail::HoldInputMadeDuringWait();
    m_nModalResult = -1;
    // Set before creation, so that EndDialog called from OnInitDialog is already treated as modal.
    m_modalRunning = true;
    if (!CreateFromTemplate(m_lpszTemplateName, m_pParentWnd, true))
    {
        m_modalRunning = false;
        return -1;
    }
    CWnd* owner = GetOwner();
    // Remembered so that an owner already disabled, for instance by another modal dialog, is not
    // enabled by this one on the way out.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    // A dialog ended during its initialisation is never shown.
    if (m_nModalResult == -1)
        ShowWindow(SW_SHOW);
    // Work meant for the outermost loop (closing the main window) waits until this has returned.
    quarnet::afx::ModalLoopScope modalLoop;
    // When the program ends at the desktop's request, Cancel is pressed; a dialog that refuses even
    // that goes all the same, nobody can answer it any more.
    const auto endIfSessionEnds = [this]
    {
        if (quarnet::afx::IsSessionEnding() && m_nModalResult == -1 && m_hWnd)
            EndDialog(IDCANCEL);
    };
    // Each request to the hook is one step of the user: it may act on the live dialog and press a button.
    while (m_nModalResult == -1 && m_hWnd)
    {
        quarnet::afx::ModalRequest req;
        req.kind = quarnet::afx::ModalKind::Dialog;
        req.templateId = m_lpszTemplateName;
        req.window = this;
        GetWindowText(req.text);
        quarnet::afx::ModalAnswer ans;
        // Cancel is the answer when the hook gives none and the program runs headless.
        ans.result = IDCANCEL;
        // The hook is asked first in either mode; running headless only matters when it declines.
        if (quarnet::afx::AskModalHook(req, ans) || quarnet::afx::IsHeadless())
        {
            if (ans.act)
                ans.act(*this);
            // What the act did (keys pressed, buttons clicked) is delivered as the dialog's own loop does.
            quarnet::afx::PumpModalStep(m_nModalResult);
            if (m_nModalResult != -1)
                break;
            // Ending meanwhile turns whatever was meant into Cancel.
            if (quarnet::afx::IsSessionEnding())
                ans.result = IDCANCEL;
            // OK and Cancel take the same path as a click, so validation still applies. If OnOK
            // refuses, the result stays -1 and the hook is asked again. Other results have no such
            // command and end the dialog directly.
            if (ans.result == IDOK || ans.result == IDCANCEL)
                SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(ans.result), BN_CLICKED), 0);
            else
                EndDialog(static_cast<int>(ans.result));
            endIfSessionEnds();
            continue;
        }
        MSG msg;
        // Handlers may end the dialog or destroy its window, so both are tested before waiting for
        // another message.
        while (m_nModalResult == -1 && m_hWnd && GetMessage(&msg, nullptr, 0, 0))
        {
            CWinThread* thread = AfxGetThread();
            if (!(thread && thread->PreTranslateMessage(&msg)))
            {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            // Checked after each message: the dialog first gets an ordinary Cancel, which may
            // clean up or refuse, and only then is it ended by force.
            if (quarnet::afx::IsSessionEnding() && m_nModalResult == -1 && m_hWnd)
            {
                SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                endIfSessionEnds();
            }
        }
        // GetMessage returned zero. The quit is posted again so that the loops around this one end
        // as well.
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
    }
    // The owner is enabled before the dialog goes, so that it can take the activation back. Its
    // window may have been destroyed meanwhile, but the owner object itself must still exist.
    if (ownerWasEnabled && owner->m_hWnd)
        owner->EnableWindow(TRUE);
    m_modalRunning = false;
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult;
}

// ---------------------------------------------------------------------------------------------------------------
// Data exchange

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!h)
        AfxThrowNotSupportedException(); // a control id the dialog does not have is a programming error
    // Kept for Fail, which puts the focus on the control prepared last.
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

// Does not return: the exception unwinds DoDataExchange up to UpdateData. The caller has to show
// its message first. When saving, the focus goes to the last control, and an edit control has its
// whole text selected for retyping.
void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_hWndLastControl)
    {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

// TRUE copies from the controls to the members, FALSE the other way. There is no rollback: members
// exchanged before a failure keep their new values.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try
    {
        DoDataExchange(&dx);
        return TRUE;
    }
    catch (CException* e)
    {
        // A failed validation has told the user already; other framework errors just fail the exchange.
        e->Delete();
        return FALSE;
    }
}

namespace
{
CString WindowText(HWND h)
{
    CWnd* w = CWnd::FromHandle(h);
    CString s;
    if (w)
        w->GetWindowText(s);
    return s;
}

// Accepts one number with spaces or tabs around it and nothing else. " +42 " is cut to "42" and
// gives 42, while "12a" fails because parsing stops before the end. Values out of range for T fail
// too, as does "-5" for an unsigned T.
template <class T> bool ParseNumber(const CString& text, T& out)
{
    std::string s = text.str();
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    if (a == std::string::npos)
        return false;
    s = s.substr(a, b - a + 1);
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Shared by the numeric DDX_Text overloads. The member changes only after a successful parse,
// since Fail throws before the assignment.
template <class T> void TextNumber(CDataExchange* pDX, int nIDC, T& value, const char* parseMessage, const char* fmt)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        T v{};
        if (!ParseNumber(WindowText(h), v))
        {
            AfxMessageBox(parseMessage, MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        value = v;
    }
    else
    {
        CString s;
        if constexpr (std::is_floating_point_v<T>)
        {
            char buf[64];
            // Limited to the digits the type holds reliably, so 0.1 shows as "0.1" and a third as
            // 0.333333333333333, without rounding noise. fmt serves the integer types only.
            auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general,
                                         std::is_same_v<T, float> ? 7 : 15);
            s = CString(std::string(buf, ec == std::errc() ? p : buf));
            (void)fmt;
        }
        else
            s.Format(fmt, value);
        ::SetWindowText(h, s);
    }
}
} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WindowText(h);
    else
        ::SetWindowText(h, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    TextNumber(pDX, nIDC, value, "Please enter an integer.", "%d");
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    TextNumber(pDX, nIDC, value, "Please enter a positive integer.", "%u");
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    TextNumber(pDX, nIDC, value, "Please enter an integer.", "%ld");
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    TextNumber(pDX, nIDC, value, "Please enter a number.", "");
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    TextNumber(pDX, nIDC, value, "Please enter a number.", "");
}

// Carries the button's check state as a number: 0 unchecked, 1 checked, 2 for the undetermined
// state of a three-state box.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The value is the position in the group, not an id: with the third of three buttons checked it
// becomes 2. It is -1 when none is checked, and loading -1 clears them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    // The group starts at nIDC and runs over the radio buttons up to the next control with WS_GROUP.
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT), ++index)
    {
        // The first button usually carries WS_GROUP itself, so it is exempt; the next control with
        // the style starts another group.
        if (b != h && (::GetWindowLong(b, GWL_STYLE) & WS_GROUP))
            break;
        if (pDX->m_bSaveAndValidate)
        {
            if (::SendMessage(b, BM_GETCHECK, 0, 0) == BST_CHECKED)
            {
                value = index;
                break;
            }
        }
        else
            ::SendMessage(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WindowText(h);
    else if (::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) ==
             CB_ERR)
        ::SetWindowText(h, value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Attaching happens once; later exchanges in either direction find the window set and do
    // nothing.
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h))
        AfxThrowNotSupportedException();
}

// Both bounds are allowed. Call it right after the DDX call for the same control, since Fail
// focuses the last one prepared. With bounds 1 and 10, an entry of 11 shows the message and makes
// UpdateData return FALSE, but the member already holds 11.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString msg;
    msg.Format("Please enter an integer between %d and %d.", minVal, maxVal);
    AfxMessageBox(msg, MB_ICONEXCLAMATION);
    pDX->Fail();
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString msg;
    msg.Format("Please enter a positive integer between %u and %u.", minVal, maxVal);
    AfxMessageBox(msg, MB_ICONEXCLAMATION);
    pDX->Fail();
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    // NaN, which the parser accepts as "nan", fails both comparisons and is therefore rejected.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString msg;
    msg.Format("Please enter a number between %g and %g.", minVal, maxVal);
    AfxMessageBox(msg, MB_ICONEXCLAMATION);
    pDX->Fail();
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate || value.GetLength() <= nChars)
        return;
    CString msg;
    msg.Format("Please enter no more than %d characters.", nChars);
    AfxMessageBox(msg, MB_ICONEXCLAMATION);
    pDX->Fail();
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    ::SendMessage(::GetDlgItem(m_hWnd, nIDButton), BM_SETCHECK, nCheck, 0);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    return static_cast<UINT>(::SendMessage(::GetDlgItem(m_hWnd, nIDButton), BM_GETCHECK, 0, 0));
}

// Works on consecutive ids, so the group must be numbered without foreign controls in between. An
// nIDCheckButton outside the range clears the whole group.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

// Gives the lowest checked id in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            return id;
    return 0;
}
