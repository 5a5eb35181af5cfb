// What the mouse and the keyboard do on a command bar: the hot and pressed looks, the tooltip and
// the status-bar prompt of the control under the mouse, and typing into edit and combo boxes.
#include "xtp/CommandBar.h"

#include "afx/FrameWnd.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "xtp/CommandBars.h"
#include "xtp/MdiButtons.h"
#include "xtp/PaintManager.h"
#include "xtp/SiteLayout.h"
#include "xtp/StatusBar.h"

namespace
{
// The tooltip shows after the mouse rested this long on a control.
constexpr UINT_PTR kToolTipTimer = 0x7A01;
constexpr UINT kToolTipDelay = 400;

// A small window below the mouse showing one line of text.
class ToolTipWnd : public CWnd
{
public:
    CString text;
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(255, 255, 225));
        dc.FrameRect(&r, CBrush::FromHandle((HBRUSH)GetStockObject(BLACK_BRUSH)));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        CRect t(r.left + 4, r.top, r.right - 4, r.bottom);
        dc.DrawText(text, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ToolTipWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The text of a command's string resource before (part 0) or after (part 1) its line break.
CString ResourceHalf(const CXTPControl& control, int part)
{
    CString text;
    if (control.GetID() <= 0 || !AfxLoadString(static_cast<UINT>(control.GetID()), text))
        return CString();
    const int nl = text.Find('\n');
    if (part == 0)
        return nl >= 0 ? text.Left(nl) : text;
    return nl >= 0 ? text.Mid(nl + 1) : CString();
}

bool IsTypable(const CXTPControl* c)
{
    if (!c || !c->GetEnabled() || !c->IsVisible())
        return false;
    if (c->GetType() == xtpControlEdit)
        return !static_cast<const CXTPControlEdit*>(c)->GetReadOnly();
    return c->GetType() == xtpControlComboBox;
}
} // namespace

CString CXTPCommandBar::ToolTipOf(const CXTPControl& control)
{
    if (!control.GetTooltip().IsEmpty())
        return control.GetTooltip();
    return ResourceHalf(control, 1);
}

CString CXTPCommandBar::PromptOf(const CXTPControl& control)
{
    if (!control.GetDescription().IsEmpty())
        return control.GetDescription();
    return ResourceHalf(control, 0);
}

CString CXTPCommandBar::GetShownToolTip() const
{
    auto* tip = static_cast<ToolTipWnd*>(m_tip.get());
    return tip && tip->GetSafeHwnd() && tip->IsWindowVisible() ? tip->text : CString();
}

void CXTPCommandBar::ForgetGoneControls()
{
    if (m_keyboard && m_hot && m_controls->IndexOf(m_hot) < 0)
        LeaveKeyboardMode(true);
    auto gone = [this](CXTPControl* c) { return c && m_controls->IndexOf(c) < 0; };
    if (gone(m_hot))
    {
        m_hot = nullptr;
        ShowToolTip(false);
        ShowPrompt(nullptr);
    }
    if (gone(m_pressed))
    {
        m_pressed = nullptr;
        if (GetSafeHwnd() && GetCapture() == this)
            ReleaseCapture();
    }
    if (gone(m_editing))
    {
        // Typed text of a control that is gone goes nowhere.
        m_editing = nullptr;
        m_editText.Empty();
    }
}

void CXTPCommandBar::ShowPrompt(CXTPControl* control)
{
    CWnd* site = m_commandBars ? m_commandBars->GetSite() : nullptr;
    if (!site || !site->GetSafeHwnd())
        return;
    if (!control && !m_prompting)
        return;
    // A frame shows prompts through its own message (programs may override GetMessageString); other
    // sites get the text in the message pane of their status bar, restored when the mouse leaves, and
    // a site without one (a view's own bars) prompts in the status line of the frame it stands in.
    CXTPStatusBar* ownStatus = quarnet::xtp::detail::SiteStatusBar(site->GetSafeHwnd());
    auto* frame = dynamic_cast<CFrameWnd*>(site);
    if (!frame && !ownStatus)
        frame = site->GetParentFrame();
    if (frame)
    {
        // A control without description of its own is prompted by its command's id, so the
        // frame's GetMessageString gives the text.
        if (control && control->GetDescription().IsEmpty() && control->GetID() > 0)
            frame->SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(control->GetID()), 0);
        else if (control)
            frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(PromptOf(*control).GetString()));
        else
            frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    }
    else if (CXTPStatusBar* status = ownStatus)
    {
        if (control && !m_prompting)
            m_promptSaved = status->GetPaneText(0);
        status->SetPaneText(0, control ? PromptOf(*control) : m_promptSaved);
    }
    m_prompting = control != nullptr;
}

void CXTPCommandBar::ShowToolTip(bool show)
{
    if (!GetSafeHwnd())
        return;
    KillTimer(kToolTipTimer);
    auto* tip = static_cast<ToolTipWnd*>(m_tip.get());
    if (!show || !m_hot || m_pressed || m_editing)
    {
        if (tip && tip->GetSafeHwnd())
            tip->ShowWindow(SW_HIDE);
        return;
    }
    const CString text = ToolTipOf(*m_hot);
    if (text.IsEmpty())
        return;
    if (!tip)
    {
        m_tip = std::make_unique<ToolTipWnd>();
        tip = static_cast<ToolTipWnd*>(m_tip.get());
    }
    if (!tip->GetSafeHwnd() &&
        !tip->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "AfxWnd", "", WS_POPUP, RECT{0, 0, 1, 1}, this, 0))
        return;
    tip->text = text;
    CSize extent(text.GetLength() * 7, 14);
    {
        CClientDC dc(tip);
        extent = dc.GetTextExtent(text);
    }
    // Below the control, at the mouse's column.
    CRect r = m_hot->GetRect();
    ClientToScreen(&r);
    POINT cursor{};
    GetCursorPos(&cursor);
    const int x = cursor.x >= r.left && cursor.x < r.right ? cursor.x : r.left;
    tip->SetWindowPos(nullptr, x, r.bottom + 2, extent.cx + 10, extent.cy + 6, SWP_NOZORDER | SWP_NOACTIVATE);
    tip->ShowWindow(SW_SHOWNA);
    tip->Invalidate();
}

void CXTPCommandBar::SetHot(CXTPControl* control)
{
    if (control == m_hot)
        return;
    m_hot = control;
    Invalidate();
    ShowToolTip(false);
    ShowPrompt(control);
    if (control && GetSafeHwnd())
        SetTimer(kToolTipTimer, kToolTipDelay, nullptr);
}

void CXTPCommandBar::OnMouseMove(UINT, POINT point)
{
    if (!m_trackingLeave)
    {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_trackingLeave = TrackMouseEvent(&tme) != FALSE;
    }
    CXTPControl* c = HitTest(point);
    if (c && (c->GetType() == xtpControlLabel || c->GetType() == xtpControlCustom))
        c = nullptr;
    // While a control is held down only it can be hot (it shows pressed again when the mouse comes back).
    if (m_pressed && c != m_pressed)
        c = nullptr;
    SetHot(c);
}

void CXTPCommandBar::OnMouseLeave()
{
    m_trackingLeave = false;
    if (!m_pressed)
        SetHot(nullptr);
}

void CXTPCommandBar::OnLButtonDown(UINT, POINT point)
{
    // The gripper of a docked tool bar: dragged off the bar and released, the bar floats there.
    if (m_commandBars && m_barType == xtpBarTypeNormal && m_gripper && m_position != xtpBarFloating && point.x < 8)
    {
        if (m_editing)
            EndEdit(true);
        m_gripperDrag = true;
        SetCapture();
        return;
    }
    // The active maximised child's buttons at the menu bar's right end.
    if (quarnet::xtp::detail::PressMdiButton(*this, point))
    {
        if (m_editing)
            EndEdit(true);
        return;
    }
    CXTPControl* c = HitTest(point);
    if (m_editing && c != m_editing)
        EndEdit(true);
    if (!c || !c->GetEnabled())
        return;
    if (IsTypable(c))
    {
        if (c != m_editing)
            BeginEdit(c);
        return;
    }
    if (c->GetType() == xtpControlLabel || c->GetType() == xtpControlCustom)
        return;
    m_pressed = c;
    SetHot(c);
    ShowToolTip(false);
    SetCapture();
    Invalidate();
}

void CXTPCommandBar::OnCaptureChanged(CWnd* wnd)
{
    // Capture taken away half-way (another window, a popup, the bar hidden): the press is dropped.
    if (wnd != this)
    {
        m_gripperDrag = false;
        quarnet::xtp::detail::DropMdiButtonPress(*this);
    }
    if (wnd != this && m_pressed)
    {
        m_pressed = nullptr;
        Invalidate();
    }
}

void CXTPCommandBar::OnTimer(UINT_PTR id)
{
    if (id == kToolTipTimer)
    {
        KillTimer(kToolTipTimer);
        ShowToolTip(true);
        return;
    }
    Default();
}

void CXTPCommandBar::BeginEdit(CXTPControl* control)
{
    m_editing = control;
    m_editText = control->GetType() == xtpControlEdit ? static_cast<CXTPControlEdit*>(control)->GetEditText()
                                                      : static_cast<CXTPControlComboBox*>(control)->GetEditText();
    m_editReplace = true;
    ShowToolTip(false);
    SetFocus();
    Invalidate();
}

void CXTPCommandBar::EndEdit(bool commit)
{
    CXTPControl* c = m_editing;
    if (!c)
        return;
    m_editing = nullptr;
    const CString text = m_editText;
    m_editText.Empty();
    Invalidate();
    if (!commit)
        return;
    if (c->GetType() == xtpControlEdit)
        static_cast<CXTPControlEdit*>(c)->SetEditText(text);
    else
        static_cast<CXTPControlComboBox*>(c)->SetEditText(text);
    // The change reaches the program as the control's command; its handler reads the text.
    if (CWnd* site = GetSite(); site && site->GetSafeHwnd() && c->GetID() > 0)
        site->SendMessage(WM_COMMAND, MAKEWPARAM(c->GetID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

namespace
{
bool IsSelectable(const CXTPControl* c)
{
    return c && c->IsVisible() && c->GetEnabled() && c->GetType() != xtpControlLabel &&
           c->GetType() != xtpControlCustom && !c->GetRect().IsRectEmpty();
}

UINT Lower(UINT ch)
{
    return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
}
} // namespace

CXTPControl* CXTPCommandBar::FindMnemonic(UINT ch) const
{
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        if (!IsSelectable(c))
            continue;
        const CString caption = c->GetCaption();
        for (int k = 0; k + 1 < caption.GetLength(); ++k)
            if (caption[k] == '&')
            {
                if (caption[k + 1] == '&')
                {
                    ++k;
                    continue;
                }
                if (Lower(static_cast<unsigned char>(caption[k + 1])) == Lower(ch))
                    return c;
                break;
            }
    }
    return nullptr;
}

void CXTPCommandBar::LeaveKeyboardMode(bool restoreFocus)
{
    if (!m_keyboard)
        return;
    m_keyboard = false;
    const HWND before = m_focusBefore;
    m_focusBefore = nullptr;
    SetHot(nullptr);
    if (restoreFocus && before && ::IsWindow(before) && ::GetFocus() == m_hWnd)
        ::SetFocus(before);
}

void CXTPCommandBar::Activate(CXTPControl* c)
{
    LeaveKeyboardMode(true);
    if (!IsSelectable(c))
        return;
    const XTPControlType type = c->GetType();
    if (type == xtpControlPopup || type == xtpControlButtonPopup || type == xtpControlSplitButtonPopup)
        OpenPopup(c);
    else if (IsTypable(c))
        BeginEdit(c);
    else if (CWnd* site = GetSite(); site && site->GetSafeHwnd() && c->GetID() > 0)
        site->SendMessage(WM_COMMAND, MAKEWPARAM(c->GetID(), 0), 0);
}

void CXTPCommandBar::KeyboardAccess(UINT ch)
{
    if (!GetSafeHwnd() || !IsWindowVisible())
        return;
    if (ch != 0)
    {
        if (CXTPControl* c = FindMnemonic(ch))
            Activate(c);
        else if (m_keyboard)
            MessageBeep(0);
        return;
    }
    if (m_keyboard)
    {
        LeaveKeyboardMode(true);
        return;
    }
    CXTPControl* first = nullptr;
    for (int i = 0; i < m_controls->GetCount() && !first; ++i)
        if (IsSelectable(m_controls->GetAt(i)))
            first = m_controls->GetAt(i);
    if (!first)
        return;
    m_focusBefore = ::GetFocus();
    m_keyboard = true;
    SetFocus();
    SetHot(first);
}

void CXTPCommandBar::OnKeyDown(UINT key, UINT, UINT)
{
    if (m_keyboard && !m_editing)
    {
        switch (key)
        {
        case VK_LEFT:
        case VK_RIGHT:
        {
            // The next selectable control that way, round the end.
            const int n = m_controls->GetCount();
            int i = m_hot ? m_controls->IndexOf(m_hot) : -1;
            for (int step = 0; step < n; ++step)
            {
                i = key == VK_RIGHT ? (i + 1) % n : (i - 1 + n) % n;
                if (IsSelectable(m_controls->GetAt(i)))
                {
                    SetHot(m_controls->GetAt(i));
                    break;
                }
            }
            break;
        }
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN:
            Activate(m_hot);
            break;
        case VK_ESCAPE:
            LeaveKeyboardMode(true);
            break;
        default:
            break;
        }
        return;
    }
    if (!m_editing)
    {
        Default();
        return;
    }
    switch (key)
    {
    case VK_RETURN:
        EndEdit(true);
        break;
    case VK_ESCAPE:
        EndEdit(false);
        break;
    case VK_BACK:
        if (m_editReplace)
            m_editText.Empty();
        else if (!m_editText.IsEmpty())
            m_editText = m_editText.Left(m_editText.GetLength() - 1);
        m_editReplace = false;
        Invalidate();
        break;
    case VK_UP:
    case VK_DOWN:
        // A combo box steps through its list; the choice goes to the program at once.
        if (m_editing->GetType() == xtpControlComboBox)
        {
            auto* combo = static_cast<CXTPControlComboBox*>(m_editing);
            if (combo->GetCount() > 0)
            {
                const int was = combo->GetCurSel();
                const int sel = key == VK_DOWN ? std::min(was + 1, combo->GetCount() - 1) : std::max(was - 1, 0);
                if (sel == was)
                    break; // at the end of the list: nothing changes
                combo->SetCurSel(sel);
                m_editText = combo->GetLBText(sel);
                m_editReplace = true;
                EndEdit(true);
                if (m_controls && m_controls->IndexOf(combo) >= 0)
                    BeginEdit(combo);
            }
        }
        break;
    default:
        break;
    }
}

void CXTPCommandBar::OnChar(UINT ch, UINT, UINT)
{
    if (m_keyboard && !m_editing)
    {
        // In keyboard mode a letter alone is a mnemonic.
        if (ch > 0x20 && ch < 0x80)
            KeyboardAccess(ch);
        return;
    }
    if (!m_editing || ch < 0x20 || ch == 0x7F)
        return;
    // A drop-down list takes no typing.
    if (m_editing->GetType() == xtpControlComboBox &&
        static_cast<CXTPControlComboBox*>(m_editing)->GetDropDownListStyle())
        return;
    if (m_editReplace)
        m_editText.Empty();
    m_editReplace = false;
    // WM_CHAR carries one UTF-16 unit; the text is UTF-8.
    char utf8[4];
    int n = 0;
    if (ch < 0x80)
        utf8[n++] = static_cast<char>(ch);
    else if (ch < 0x800)
    {
        utf8[n++] = static_cast<char>(0xC0 | (ch >> 6));
        utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
    }
    else if (ch < 0xD800 || ch > 0xDFFF)
    {
        utf8[n++] = static_cast<char>(0xE0 | (ch >> 12));
        utf8[n++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (ch & 0x3F));
    }
    m_editText += CString(std::string(utf8, static_cast<size_t>(n)));
    Invalidate();
}

void CXTPCommandBar::OnKillFocus(CWnd*)
{
    LeaveKeyboardMode(false);
    // Leaving the box keeps what was typed, as a desktop edit field does.
    if (m_editing)
        EndEdit(true);
}
