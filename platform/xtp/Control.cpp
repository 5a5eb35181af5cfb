/*
 * Keeps the controls of a command bar: their state, the popup bars they open, and the ordered list
 * that owns them. A change to a control travels through its list to the parent bar, while adding,
 * moving or removing a control is reported to the bar by the list itself. LoadMenu turns a menu
 * into controls by way of XTPCreateControlFor, which lets the site window step in before and after
 * each one is made. Sub-menus go back through LoadMenu on a new popup bar, so a nested menu is
 * built by recursion.
 */
#include "xtp/Control.h"

#include "afx/Menu.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"

#include <algorithm>

// ---- CXTPControl
CXTPControl::CXTPControl() = default;
CXTPControl::~CXTPControl() = default;

CXTPCommandBar* CXTPControl::GetParent() const
{
    return m_controls ? m_controls->GetParent() : nullptr;
}

int CXTPControl::GetIndex() const
{
    return m_controls ? m_controls->IndexOf(this) : -1;
}

void CXTPControl::Changed()
{
    // A control outside a list has no parent, so a control can be set up before it is added
    // without telling a bar.
    if (CXTPCommandBar* bar = GetParent())
        bar->ControlChanged(this);
}

void CXTPControl::SetCaption(const CString& caption)
{
    // A setter that changes nothing repaints nothing (a bar set to what it shows stays as it is).
    if (m_caption == caption)
        return;
    m_caption = caption;
    Changed();
}

void CXTPControl::SetStyle(XTPButtonStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    Changed();
}

void CXTPControl::SetBeginGroup(BOOL beginGroup)
{
    if (m_beginGroup == beginGroup)
        return;
    m_beginGroup = beginGroup;
    Changed();
}

void CXTPControl::SetVisible(BOOL visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Changed();
}

void CXTPControl::SetEnabled(BOOL enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Changed();
}

void CXTPControl::SetChecked(BOOL checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    Changed();
}

void CXTPControl::SetWidth(int width)
{
    // Negative widths count as 0, the natural width; the comparison uses the clamped value, so -5
    // on a control of width 0 changes nothing.
    if (m_width == (width < 0 ? 0 : width))
        return;
    m_width = width < 0 ? 0 : width;
    Changed();
}

// ---- popups
CXTPControlPopup::CXTPControlPopup(XTPControlType type)
{
    // A type that is none of the three popup kinds falls back to the plain popup, so GetType and
    // the class agree.
    m_type = (type == xtpControlButtonPopup || type == xtpControlSplitButtonPopup) ? type : xtpControlPopup;
}

CXTPControlPopup::~CXTPControlPopup()
{
    // Gives back the reference that SetCommandBar took; the bar lives on if someone else still
    // holds one.
    if (m_bar)
        m_bar->InternalRelease();
}

CXTPControlPopup* CXTPControlPopup::CreateControlPopup(XTPControlType type)
{
    return new CXTPControlPopup(type);
}

void CXTPControlPopup::SetCommandBar(CXTPCommandBar* bar)
{
    if (bar == m_bar)
        return;
    // The new bar gets its reference before the old one loses its own, in case the old bar was
    // what kept the new one alive.
    if (bar)
        bar->InternalAddRef();
    if (m_bar)
        m_bar->InternalRelease();
    m_bar = bar;
}

BOOL CXTPControlPopup::OnSetPopup(BOOL)
{
    return TRUE;
}

void CXTPControlPopup::SetCommandBar(CMenu* menu)
{
    CXTPCommandBar* parent = GetParent();
    // The new bar gets its command bars through the parent, so a control that is in no list yet
    // passes null here.
    CXTPPopupBar* bar = CXTPPopupBar::CreatePopupBar(parent ? parent->GetCommandBars() : nullptr);
    if (menu)
        bar->LoadMenu(menu);
    SetCommandBar(bar);
    // SetCommandBar took a reference of its own; dropping the one from creation leaves the
    // control's as the one that keeps the bar.
    bar->InternalRelease();
}

// ---- edit and combo
void CXTPControlEdit::SetEditText(const CString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    Changed();
}

int CXTPControlComboBox::AddString(const CString& text)
{
    m_items.push_back(text);
    return GetCount() - 1;
}

int CXTPControlComboBox::InsertString(int index, const CString& text)
{
    if (index < 0 || index > GetCount())
        index = GetCount();
    m_items.insert(m_items.begin() + index, text);
    // The selection follows its item: with item 2 selected, inserting at 1 makes it 3, inserting
    // at 3 leaves it at 2. With no selection (-1) the test fails, as index is at least 0 here.
    if (m_cur >= index)
        ++m_cur;
    return index;
}

int CXTPControlComboBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    m_items.erase(m_items.begin() + index);
    // Deleting the selected item clears the selection; deleting an earlier one shifts it, so 3
    // becomes 2 after item 1 goes. This keeps m_cur a valid index for GetEditText, which does not
    // check it against the count.
    if (m_cur == index)
        m_cur = -1;
    else if (m_cur > index)
        --m_cur;
    return GetCount();
}

void CXTPControlComboBox::ResetContent()
{
    m_items.clear();
    m_cur = -1;
    Changed();
}

int CXTPControlComboBox::SetCurSel(int index)
{
    // -1 is accepted and clears the selection, so the answer -1 comes both from clearing and from
    // a refused index.
    if (index < -1 || index >= GetCount())
        return -1;
    m_cur = index;
    // The copy keeps the text in the field when the selection later goes away through
    // DeleteString, ResetContent or index -1.
    if (index >= 0)
        m_text = m_items[index];
    Changed();
    return index;
}

CString CXTPControlComboBox::GetLBText(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[index] : CString();
}

CString CXTPControlComboBox::GetEditText() const
{
    if (m_cur >= 0)
        return m_items[m_cur];
    // A drop-down list takes no typing, but the program may still write a text that is none of
    // its items (a zoom box shows the zoom that fitting gave): the box shows what was written.
    return m_text;
}

void CXTPControlComboBox::SetEditText(const CString& text)
{
    // A text equal to an item apart from case selects that item, and the field then shows the
    // item's spelling: writing "auto" with an item "Auto" shows "Auto".
    const int cur = FindStringExact(-1, text);
    // The text alone is not enough: the same text may match an item now that was not in the list
    // when it was first written.
    if (m_text == text && m_cur == cur)
        return;
    m_text = text;
    m_cur = cur;
    Changed();
}

int CXTPControlComboBox::FindStringExact(int start, const CString& text) const
{
    const int n = GetCount();
    for (int k = 1; k <= n; ++k)
    {
        // The search starts after `start` and wraps round: with 4 items and start 2 it tries 3, 0,
        // 1, 2, and with start -1 it tries 0 to 3. An empty list skips the loop, so there is no
        // division by zero.
        const int i = (start + k) % n;
        if (m_items[i].CompareNoCase(text) == 0)
            return i;
    }
    return -1;
}

CXTPControlCustom* CXTPControlCustom::CreateControlCustom(CWnd* control)
{
    auto* c = new CXTPControlCustom;
    c->SetControl(control);
    return c;
}

void CXTPControlCustom::SetControl(CWnd* control)
{
    m_wnd = control;
    // Without a window handle there is nothing to measure, and the size set earlier stays.
    if (control && control->GetSafeHwnd())
    {
        CRect r;
        control->GetWindowRect(&r);
        m_size = CSize(r.Width(), r.Height());
    }
    Changed();
}

// ---- CXTPControls
CXTPControls::CXTPControls(CXTPCommandBar* parent) : m_parent(parent) {}
// The items delete their controls here without a word to the parent bar, unlike RemoveAll.
CXTPControls::~CXTPControls() = default;

CXTPControl* CXTPControls::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[index].get() : nullptr;
}

int CXTPControls::IndexOf(const CXTPControl* control) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[i].get() == control)
            return i;
    return -1;
}

CXTPControl* CXTPControls::Add(XTPControlType type, int id, const CString& parameter, int before, BOOL temporary)
{
    CXTPControl* control = nullptr;
    switch (type)
    {
    case xtpControlPopup:
    case xtpControlButtonPopup:
    case xtpControlSplitButtonPopup:
        control = new CXTPControlPopup(type);
        break;
    case xtpControlComboBox:
        control = new CXTPControlComboBox;
        break;
    case xtpControlEdit:
        control = new CXTPControlEdit;
        break;
    case xtpControlCustom:
        control = new CXTPControlCustom;
        break;
    case xtpControlLabel:
        control = new CXTPControlLabel;
        break;
    // Plain buttons come here, and so does any type without a case of its own, such as
    // xtpControlError.
    default:
        control = new CXTPControlButton;
        break;
    }
    return Add(control, id, parameter, before, temporary);
}

CXTPControl* CXTPControls::Add(CXTPControl* control, int id, const CString& parameter, int before, BOOL temporary)
{
    if (!control || (control->m_controls && control->m_controls != this))
        return nullptr;
    // A control already in this list is returned as it stands, with id and position ignored;
    // inserting it again would give it two owners and delete it twice.
    if (control->m_controls == this)
        return control;
    control->m_controls = this;
    control->m_id = id;
    // An empty parameter leaves the one the caller may have set on the control beforehand.
    if (!parameter.IsEmpty())
        control->m_parameter = parameter;
    control->m_temporary = temporary;
    const int at = (before < 0 || before > GetCount()) ? GetCount() : before;
    m_items.insert(m_items.begin() + at, std::unique_ptr<CXTPControl>(control));
    if (m_parent)
        m_parent->ControlsChanged();
    return control;
}

void CXTPControls::MoveControl(CXTPControl* control, int before)
{
    const int from = IndexOf(control);
    if (from < 0)
        return;
    // Moving the owning pointer keeps the control itself in place in memory, so pointers to it
    // stay valid.
    std::unique_ptr<CXTPControl> item = std::move(m_items[from]);
    m_items.erase(m_items.begin() + from);
    int at = (before < 0 || before > GetCount() + 1) ? GetCount() : before;
    // Taking the control out moved the later ones down by one, so a target behind its old place
    // drops by one too. In A B C D, moving A before D (from 0, before 3) inserts at 2 and gives B
    // C A D.
    if (at > from)
        --at;
    at = std::clamp(at, 0, GetCount());
    m_items.insert(m_items.begin() + at, std::move(item));
    if (m_parent)
        m_parent->ControlsChanged();
}

void CXTPControls::Remove(CXTPControl* control)
{
    // For a null control or one of another list IndexOf gives -1, which the other overload
    // ignores.
    Remove(IndexOf(control));
}

void CXTPControls::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    std::unique_ptr<CXTPControl> item = std::move(m_items[index]);
    m_items.erase(m_items.begin() + index);
    // The control leaves the list and loses its link before it is destroyed, so a destructor that
    // calls Changed cannot reach the bar. The bar is told afterwards, when the list is in its
    // final state.
    item->m_controls = nullptr;
    item.reset();
    if (m_parent)
        m_parent->ControlsChanged();
}

void CXTPControls::RemoveAll()
{
    while (!m_items.empty())
        Remove(GetCount() - 1);
}

CXTPControl* CXTPControls::FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const
{
    for (const auto& item : m_items)
    {
        CXTPControl* c = item.get();
        if (visible && !c->IsVisible())
            continue;
        if (c->GetID() == id && (type == xtpControlError || c->GetType() == type))
            return c;
        // What a popup opens is searched before its next sibling, so a match inside the first menu
        // wins over a later control on this level.
        if (recursive)
            if (CXTPCommandBar* bar = c->GetCommandBar())
                if (CXTPControl* found = bar->GetControls()->FindControl(type, id, visible, recursive))
                    return found;
    }
    return nullptr;
}

BOOL CXTPControls::LoadMenu(CMenu* menu)
{
    if (!menu || !menu->GetSafeHmenu())
        return FALSE;
    const int n = static_cast<int>(menu->GetMenuItemCount());
    BOOL group = FALSE;
    for (int i = 0; i < n; ++i)
    {
        const UINT state = menu->GetMenuState(i, MF_BYPOSITION);
        // A popup's state holds its item count in the high byte, which can look like MF_SEPARATOR.
        if (!menu->GetSubMenu(i) && (state & MF_SEPARATOR))
        {
            // A separator is remembered for the next item instead of becoming a control. One
            // before the first control of an empty list starts no group, several in a row count
            // once, and a trailing one has no effect.
            group = GetCount() > 0;
            continue;
        }
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        CMenu* sub = menu->GetSubMenu(i);
        const UINT id = sub ? 0 : menu->GetMenuItemID(i);
        CXTPControl* c = XTPCreateControlFor(this, id, text, sub,
                                             m_parent && m_parent->GetType() != xtpBarTypePopup &&
                                                 m_parent->GetType() != xtpBarTypeMenuBar);
        if (c)
        {
            if (group)
                c->SetBeginGroup(TRUE);
            // These flags and MF_CHECKED lie in the low byte of the state, so the item count in a
            // popup's high byte does not disturb them.
            if (state & (MF_GRAYED | MF_DISABLED))
                c->SetEnabled(FALSE);
            if (state & MF_CHECKED)
                c->SetChecked(TRUE);
        }
        group = FALSE;
    }
    return TRUE;
}

CXTPControl* XTPCreateControlFor(CXTPControls* controls, UINT id, const CString& caption, CMenu* subMenu, BOOL toolBar,
                                 int before)
{
    if (!controls)
        return nullptr;
    XTP_CREATECONTROL cc;
    cc.nID = id;
    cc.pCommandBar = controls->GetParent();
    cc.nIndex = before < 0 ? controls->GetCount() : before;
    cc.bToolBar = toolBar;
    cc.pMenu = subMenu;
    cc.strCaption = caption;
    cc.controlType = subMenu ? xtpControlPopup : xtpControlButton;
    CWnd* site = cc.pCommandBar ? cc.pCommandBar->GetSite() : nullptr;
    BOOL handled = FALSE;
    // SendMessage returns after the handler is done, so the handler can write its choices into the
    // local structure.
    if (site && site->GetSafeHwnd())
        handled = static_cast<BOOL>(site->SendMessage(WM_XTP_CREATECONTROL, 0, reinterpret_cast<LPARAM>(&cc)));
    CXTPControl* control = nullptr;
    // A site that answers TRUE supplies the control or chooses its type; without that answer both
    // fields are ignored and the sub-menu decides the type.
    if (handled && cc.pControl)
        control = controls->Add(cc.pControl, static_cast<int>(id), CString(), before);
    else
        control = controls->Add(handled ? cc.controlType : (subMenu ? xtpControlPopup : xtpControlButton),
                                static_cast<int>(id), CString(), before);
    if (!control)
        return nullptr;
    // A caption that the site gave its own control wins over the menu's.
    if (control->GetCaption().IsEmpty())
        control->SetCaption(caption);
    if (cc.buttonStyle != xtpButtonAutomatic)
        control->SetStyle(cc.buttonStyle);
    // The control is already in the list, so its new popup bar can find the parent. A popup that
    // the site gave a bar keeps it, and a control of another class does not get the sub-menu.
    if (subMenu)
        if (auto* popup = dynamic_cast<CXTPControlPopup*>(control); popup && !popup->GetCommandBar())
            popup->SetCommandBar(subMenu);
    if (site && site->GetSafeHwnd())
    {
        cc.pControl = control;
        site->SendMessage(WM_XTP_AFTERCREATECONTROL, 0, reinterpret_cast<LPARAM>(&cc));
    }
    return control;
}
