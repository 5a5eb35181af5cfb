/*
 * Lays out, paints and runs the clicks of menu bars, tool bars and popup bars. CalcSize is the
 * centre: it stores a rectangle in each control, and painting, hit testing and popup placement
 * read those rectangles later. When controls change, the bar first forgets pointers to controls
 * that are gone, then lays out again and repaints as little as it can. Commands travel to the site
 * window, which is also asked for the enabled and checked states. Most paths also work before the
 * bar has a window, with text widths estimated.
 */
#include "xtp/CommandBar.h"

#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "xtp/CommandBars.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/ImageManager.h"
#include "xtp/MdiButtons.h"
#include "xtp/PaintManager.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace
{
// Space before a control that begins a group; Draw puts the separator line in its middle.
constexpr int kGroupGap = 7;
// Strip at the right end of a control for its drop-down arrow. CalcSize reserves it, Draw paints
// in it, and OnLButtonUp takes it as the part of a split button that opens the popup.
constexpr int kArrowWidth = 11;

// Tool-bar resources by id (the module does not matter: ids are unique in a program).
std::map<UINT, std::vector<UINT>>& ToolBarResources()
{
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed table.
    static std::map<UINT, std::vector<UINT>> table;
    return table;
}
std::mutex& ToolBarMutex()
{
    static std::mutex m;
    return m;
}

bool IsPopupKind(XTPControlType t)
{
    return t == xtpControlPopup || t == xtpControlButtonPopup || t == xtpControlSplitButtonPopup;
}

// The command-UI of one control.
class ControlCmdUI : public CCmdUI
{
public:
    explicit ControlCmdUI(CXTPControl* control) : m_control(control) {}
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        m_control->SetEnabled(on);
    }
    // A control knows just on and off, so the indeterminate state 2 shows as checked.
    void SetCheck(int check) override { m_control->SetChecked(check != 0); }
    void SetRadio(BOOL on) override { m_control->SetChecked(on); }
    // For an edit control the handler's text is the field's content, and its caption stays as it
    // was.
    void SetText(LPCTSTR text) override
    {
        if (auto* edit = dynamic_cast<CXTPControlEdit*>(m_control))
            edit->SetEditText(text);
        else
            m_control->SetCaption(text);
    }

private:
    CXTPControl* m_control;
};
} // namespace

namespace quarnet::xtp
{
void RegisterToolBar(HINSTANCE, UINT id, std::initializer_list<UINT> ids)
{
    std::lock_guard<std::mutex> lock(ToolBarMutex());
    // Registering an id again replaces its earlier list.
    ToolBarResources()[id] = std::vector<UINT>(ids);
}

bool FindToolBar(UINT id, std::vector<UINT>& ids)
{
    std::lock_guard<std::mutex> lock(ToolBarMutex());
    auto it = ToolBarResources().find(id);
    if (it == ToolBarResources().end())
        return false;
    // Copied while the lock is held, so the caller can walk the list without it.
    ids = it->second;
    return true;
}
} // namespace quarnet::xtp

BEGIN_MESSAGE_MAP(CXTPCommandBar, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_CAPTURECHANGED()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_KILLFOCUS()
ON_WM_TIMER()
END_MESSAGE_MAP()

CXTPCommandBar::CXTPCommandBar() : m_controls(std::make_unique<CXTPControls>(this)) {}

CXTPCommandBar::~CXTPCommandBar()
{
    // The controls go first: popups release their bars, custom controls forget their windows.
    m_hot = m_pressed = m_editing = nullptr;
    // reset() nulls the pointer before it destroys the controls, so a change reported during their
    // destruction meets the null checks in ControlsChanged and ControlChanged.
    m_controls.reset();
    m_tip.reset();
    quarnet::xtp::detail::ForgetMdiButtons(*this);
    if (GetSafeHwnd())
        DestroyWindow();
}

void CXTPCommandBar::InternalAddRef()
{
    ++m_refs;
}

// The count starts at 1 for the creator, so the creator must release too. The last release deletes
// the bar, and nothing may touch it afterwards. The counter is not synchronised between threads.
void CXTPCommandBar::InternalRelease()
{
    if (--m_refs == 0)
        delete this;
}

void CXTPCommandBar::SetPosition(XTPBarPosition position)
{
    // True just when a normal bar crosses between docked and floating: top to floating compares
    // true with false and is handed on, while top to left compares false with false and is stored
    // below.
    if (m_commandBars && m_barType == xtpBarTypeNormal &&
        (position == xtpBarFloating) != (m_position == xtpBarFloating))
    {
        if (position == xtpBarFloating)
            m_commandBars->FloatCommandBar(this);
        else
            m_commandBars->DockCommandBar(this, position);
        return;
    }
    m_position = position;
    if (m_commandBars)
        m_commandBars->RecalcFrameLayout();
}

void CXTPCommandBar::SetVisible(BOOL visible)
{
    // Brought to TRUE or FALSE first, so that a value such as 2 compares equal to a stored TRUE.
    visible = visible ? TRUE : FALSE;
    if (m_visible == visible)
        return;
    m_visible = visible;
    // SW_SHOWNA shows the bar without activating it, so the focus stays where the user works.
    if (GetSafeHwnd())
        ShowWindow(visible ? SW_SHOWNA : SW_HIDE);
    if (m_commandBars)
        m_commandBars->RecalcFrameLayout();
}

CSize CXTPCommandBar::GetIconSize() const
{
    // The bar's own size counts when both sides are positive; a size such as 24 x 0 falls through
    // to the shared options.
    if (m_iconSize.cx > 0 && m_iconSize.cy > 0)
        return m_iconSize;
    if (!m_commandBars)
        return CSize(16, 16);
    const CXTPCommandBarsOptions* o = m_commandBars->GetCommandBarsOptions();
    if (m_barType == xtpBarTypePopup)
        return o->szPopupIcons;
    return o->bLargeIcons ? o->szLargeIcons : o->szIcons;
}

CXTPImageManager* CXTPCommandBar::GetImageManager() const
{
    return m_commandBars ? m_commandBars->GetImageManager() : XTPImageManager();
}

CWnd* CXTPCommandBar::GetSite() const
{
    // The cast relies on the popup type being set on CXTPPopupBar objects alone. A popup without
    // an owner falls back to the command bars' site.
    if (m_barType == xtpBarTypePopup)
        if (CWnd* owner = static_cast<const CXTPPopupBar*>(this)->GetOwnerWnd())
            return owner;
    return m_commandBars ? m_commandBars->GetSite() : nullptr;
}

BOOL CXTPCommandBar::LoadMenu(CMenu* menu, BOOL bRemoveControls)
{
    // Tested before anything is removed, so a missing menu leaves the present controls in place.
    if (!menu || !menu->GetSafeHmenu())
        return FALSE;
    if (bRemoveControls)
        m_controls->RemoveAll();
    return m_controls->LoadMenu(menu);
}

BOOL CXTPCommandBar::LoadToolBar(UINT resourceId)
{
    std::vector<UINT> ids;
    if (!quarnet::xtp::FindToolBar(resourceId, ids))
        return FALSE;
    // An id given earlier is kept; the resource id fills in just when there is none.
    if (m_barId == 0)
        m_barId = resourceId;
    return SetButtons(ids.data(), static_cast<int>(ids.size()));
}

BOOL CXTPCommandBar::SetButtons(const UINT* ids, int count)
{
    if (count < 0 || (count > 0 && !ids))
        return FALSE;
    m_controls->RemoveAll();
    // A zero marks the next button as the start of a group: {10, 0, 20} makes two buttons, the
    // second with a gap before it. Zeros at the front have no effect because there is no control
    // yet, and several in a row count as one.
    BOOL group = FALSE;
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] == 0)
        {
            group = m_controls->GetCount() > 0;
            continue;
        }
        CXTPControl* c = XTPCreateControlFor(m_controls.get(), ids[i], CString(), nullptr, TRUE);
        if (c && group)
            c->SetBeginGroup(TRUE);
        group = FALSE;
    }
    return TRUE;
}

namespace
{
int TextWidth(CDC* dc, const CString& text)
{
    if (text.IsEmpty())
        return 0;
    // A doubled ampersand is parked as \x01 while the single mnemonic marks are removed, then
    // comes back as one: "&Save && Exit" is measured as "Save & Exit".
    CString shown = text;
    shown.Replace("&&", "\x01");
    shown.Remove('&');
    shown.Replace("\x01", "&");
    if (dc)
        return dc->GetTextExtent(shown).cx;
    // Without a device context each character counts as 7 pixels, so "Open" gives 28. The layout
    // is then approximate until a window exists to measure with.
    return shown.GetLength() * 7;
}

CString ShownCaption(const CString& text)
{
    CString shown = text;
    shown.Replace("&&", "\x01");
    shown.Remove('&');
    shown.Replace("\x01", "&");
    // Text from the tab onwards is left out, so "Open\tCtrl+O" shows as "Open".
    const int tab = shown.Find('\t');
    return tab >= 0 ? shown.Left(tab) : shown;
}

// The parts a button-like control shows. CalcSize and Draw both take them from MetricsOf, so the
// reserved width and the painted parts follow the same choice.
struct Metrics
{
    bool showIcon = false;
    bool showCaption = false;
    bool arrow = false;
};

Metrics MetricsOf(const CXTPCommandBar& bar, const CXTPControl& c)
{
    Metrics m;
    const bool menuBar = bar.GetType() == xtpBarTypeMenuBar;
    XTPButtonStyle style = c.GetStyle();
    const CXTPImageManager* images = bar.GetImageManager();
    const bool hasIcon = images && images->Lookup(static_cast<UINT>(c.GetIconId()));
    // Automatic style prefers the icon on tool bars and popups, but falls back to the caption when
    // no image is found, so the button is not blank. A menu bar shows captions either way.
    if (style == xtpButtonAutomatic)
        style = (menuBar || !hasIcon) ? xtpButtonCaption : xtpButtonIcon;
    m.showIcon = style == xtpButtonIcon || style == xtpButtonIconAndCaption;
    m.showCaption = style == xtpButtonCaption || style == xtpButtonIconAndCaption;
    // Together with the next test this gives an arrow to all three popup kinds outside a menu bar,
    // and to none inside one.
    m.arrow = !menuBar && IsPopupKind(c.GetType()) && c.GetType() != xtpControlPopup;
    if (!menuBar && c.GetType() == xtpControlPopup)
        m.arrow = true;
    return m;
}
} // namespace

// Works in two passes: the first walks along the row and fixes each control's left and right, the
// second fills in the heights or, for a side-docked bar, stacks the controls anew. It writes the
// controls' rectangles as well as returning the size, so calling it just to measure still changes
// the layout. With a gripper and two 24-pixel icon buttons x runs 8, 32, 56, and the result is 60
// x 24.
CSize CXTPCommandBar::CalcSize(CDC* dc)
{
    const CSize icon = GetIconSize();
    // 16-pixel icons give 24; 12-pixel icons would give 20 and are raised to 22.
    int height = (m_barType == xtpBarTypeMenuBar ? 16 : icon.cy) + 8;
    if (height < 22)
        height = 22;
    int x = m_gripper && m_barType != xtpBarTypeMenuBar ? 8 : 2;
    bool first = true;
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        if (!c->IsVisible())
        {
            // A hidden control gets an empty rectangle at the origin, which keeps it apart from
            // laid-out ones, whose left edge is at least 2.
            c->SetRect(CRect());
            continue;
        }
        // The first visible control gets no gap, even when it begins a group.
        if (c->GetBeginGroup() && !first)
            x += kGroupGap;
        first = false;
        int w = 0;
        switch (c->GetType())
        {
        case xtpControlEdit:
            w = c->GetWidth() > 0 ? c->GetWidth() : 100;
            break;
        case xtpControlComboBox:
            w = c->GetWidth() > 0 ? c->GetWidth() : 120;
            break;
        case xtpControlLabel:
            w = TextWidth(dc, c->GetCaption()) + 8;
            break;
        case xtpControlCustom:
        {
            auto* custom = static_cast<CXTPControlCustom*>(c);
            w = c->GetWidth() > 0 ? c->GetWidth() : custom->GetSize().cx;
            // The bar grows to fit a tall hosted window with a margin of 2 above and below: a
            // height of 30 makes the bar 34, and the control spans 2 to 32.
            if (custom->GetSize().cy + 4 > height)
                height = custom->GetSize().cy + 4;
            break;
        }
        default:
        {
            const Metrics m = MetricsOf(*this, *c);
            // With a 16-pixel icon this is 6 + 18 = 24, and 35 with an arrow.
            w = 6;
            if (m.showIcon)
                w += icon.cx + 2;
            if (m.showCaption)
                w += TextWidth(dc, ShownCaption(c->GetCaption())) + 6;
            if (m.arrow)
                w += kArrowWidth;
            // Here a set width is a minimum, so it cannot cut off the icon or caption; for edit,
            // combo and custom controls it replaces the default.
            if (c->GetWidth() > w)
                w = c->GetWidth();
            break;
        }
        }
        // Top and bottom are equal for now because a later custom control may still raise the
        // bar's height.
        c->SetRect(CRect(x, 2, x + w, 2));
        x += w;
    }
    if (m_barType == xtpBarTypeNormal && (m_position == xtpBarLeft || m_position == xtpBarRight))
    {
        // Docked at a side the controls stand one below the other in a column as wide as the
        // widest of them.
        int width = height;
        // The widths come from the row pass above, so that pass is needed for a column too.
        for (int i = 0; i < m_controls->GetCount(); ++i)
            if (CXTPControl* c = m_controls->GetAt(i); c->IsVisible())
                width = std::max<int>(width, c->GetRect().Width() + 4);
        int y = m_gripper ? 8 : 2;
        bool firstInColumn = true;
        for (int i = 0; i < m_controls->GetCount(); ++i)
        {
            CXTPControl* c = m_controls->GetAt(i);
            if (!c->IsVisible())
                continue;
            if (c->GetBeginGroup() && !firstInColumn)
                y += kGroupGap;
            firstInColumn = false;
            int h = height - 4;
            if (auto* custom = dynamic_cast<CXTPControlCustom*>(c))
                h = std::max<int>(h, custom->GetSize().cy);
            c->SetRect(CRect(2, y, width - 2, y + h));
            y += h;
        }
        return CSize(width, y + 4);
    }
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        CRect r = c->GetRect();
        // Rectangles from the first pass still have no height and count as empty, so it is the
        // left edge that lets visible controls through and leaves hidden ones alone.
        if (!r.IsRectEmpty() || r.left != 0)
            c->SetRect(CRect(r.left, 2, r.right, height - 2));
    }
    return CSize(x + 4, height);
}

void CXTPCommandBar::Reposition()
{
    if (GetSafeHwnd())
    {
        PlaceControls();
        Invalidate();
    }
    else
        CalcSize(nullptr);
}

void CXTPCommandBar::RepositionForLayout()
{
    if (!GetSafeHwnd())
    {
        CalcSize(nullptr);
        return;
    }
    if (PlaceControlsMoved())
        Invalidate();
}

// Compares every rectangle before and after a new layout, so callers can skip repainting a bar
// whose controls stayed put.
bool CXTPCommandBar::PlaceControlsMoved()
{
    std::vector<CRect> before;
    before.reserve(static_cast<size_t>(m_controls->GetCount()));
    for (int i = 0; i < m_controls->GetCount(); ++i)
        before.push_back(m_controls->GetAt(i)->GetRect());
    PlaceControls();
    // A changed count is a move in itself, and testing it first keeps the loop from reading past
    // the saved rectangles.
    bool moved = static_cast<int>(before.size()) != m_controls->GetCount();
    for (int i = 0; !moved && i < m_controls->GetCount(); ++i)
        moved = before[static_cast<size_t>(i)] != m_controls->GetAt(i)->GetRect();
    return moved;
}

void CXTPCommandBar::PlaceControls()
{
    CClientDC dc(this);
    CalcSize(&dc);
    // Hosted windows follow their controls.
    for (int i = 0; i < m_controls->GetCount(); ++i)
        if (auto* custom = dynamic_cast<CXTPControlCustom*>(m_controls->GetAt(i)))
            if (CWnd* w = custom->GetControl(); w && w->GetSafeHwnd())
            {
                // The hosted window lives inside the bar, in the bar's coordinates.
                if (w->GetParent() != this)
                    w->SetParent(this);
                // MoveWindow takes the parent's client coordinates, so the window must already be
                // a child of the bar here.
                const CRect r = custom->GetRect();
                w->ShowWindow(custom->IsVisible() ? SW_SHOWNA : SW_HIDE);
                w->MoveWindow(r.left, r.top, r.Width(), r.Height());
            }
}

void CXTPCommandBar::ControlsChanged()
{
    if (!m_controls)
        return; // the bar is going
    // Done before the layout and repaint, because the hot, pressed and editing pointers may refer
    // to controls that no longer exist.
    ForgetGoneControls();
    if (GetSafeHwnd())
        Reposition();
}

void CXTPCommandBar::ControlChanged(CXTPControl* control)
{
    if (!m_controls)
        return; // the bar is going
    ForgetGoneControls();
    if (!GetSafeHwnd())
    {
        CalcSize(nullptr);
        return;
    }
    // The layout runs first whatever the control is, as a new caption can shift its neighbours.
    // The whole bar is repainted when something moved, or when the control is null or not in this
    // bar and so has no rectangle to limit the repaint to.
    if (PlaceControlsMoved() || !control || m_controls->IndexOf(control) < 0)
        Invalidate();
    else
    {
        const CRect r = control->GetRect();
        InvalidateRect(&r);
    }
}

CXTPControl* CXTPCommandBar::HitTest(POINT point) const
{
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        // PtInRect leaves out the right and bottom edges, so controls that touch do not both
        // match. Disabled controls are found as well; the click code tests for them itself.
        if (c->IsVisible() && c->GetRect().PtInRect(point))
            return c;
    }
    return nullptr;
}

void CXTPCommandBar::UpdateCommandUI()
{
    CWnd* site = GetSite();
    if (!site)
        return;
    quarnet::xtp::detail::CheckMdiButtons(*this);
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        // Left out are controls without a command, labels and hosted windows, those whose state
        // the program sets itself, and hidden ones.
        if (c->GetID() <= 0 || c->GetType() == xtpControlLabel || c->GetType() == xtpControlCustom ||
            (c->GetFlags() & xtpFlagManualUpdate) || !c->IsVisible())
            continue;
        ControlCmdUI ui(c);
        ui.m_nID = static_cast<UINT>(c->GetID());
        ui.m_nIndex = static_cast<UINT>(i);
        // TRUE asks for a command without a handler to be disabled.
        ui.DoUpdate(site, TRUE);
    }
}

void CXTPCommandBar::OpenPopup(CXTPControl* control)
{
    // The control can refuse to open here. Its bar is fetched only afterwards, so one attached
    // during this call is the one that opens.
    if (auto* popupControl = dynamic_cast<CXTPControlPopup*>(control); popupControl && !popupControl->OnSetPopup(TRUE))
        return;
    CXTPCommandBar* bar = control ? control->GetCommandBar() : nullptr;
    auto* popup = dynamic_cast<CXTPPopupBar*>(bar);
    if (!popup)
        return;
    // Taken to screen coordinates, as popups are placed on the screen: the left edges line up and
    // the popup starts at the control's bottom.
    CRect r = control->GetRect();
    ClientToScreen(&r);
    CXTPCommandBars::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, GetSite(), &r);
}

// Tries three meanings in turn: the end of a gripper drag, a release on an MDI button, and last a
// click on a control. The first that applies ends the handling, so a drag never runs a command.
void CXTPCommandBar::OnLButtonUp(UINT, POINT point)
{
    if (m_gripperDrag)
    {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so
        // OnCaptureChanged already finds the drag over.
        m_gripperDrag = false;
        if (GetCapture() == this)
            ReleaseCapture();
        CRect client;
        GetClientRect(&client);
        if (m_commandBars && !client.PtInRect(point))
        {
            // Released off the bar: it floats with its caption under the mouse.
            CPoint at = point;
            ClientToScreen(&at);
            // A one-pixel rectangle that carries the place: a release at (200, 100) gives the
            // corner (188, 92).
            const RECT where{at.x - 12, at.y - 8, at.x - 11, at.y - 7};
            m_commandBars->FloatCommandBar(this, &where);
        }
        return;
    }
    if (quarnet::xtp::detail::ReleaseMdiButton(*this, point))
        return;
    // A click is a press and a release over the same control; a press released elsewhere runs nothing.
    CXTPControl* pressed = m_pressed;
    // Cleared before the capture is released, for the same reason as the drag flag above.
    m_pressed = nullptr;
    if (GetCapture() == this)
        ReleaseCapture();
    CXTPControl* c = HitTest(point);
    // Repaints even when nothing will run, since the pressed look has to go.
    if (pressed)
        Invalidate();
    if (!c || c != pressed || !c->GetEnabled())
        return;
    const XTPControlType type = c->GetType();
    // A split button spanning 8 to 43 opens its popup from x = 32 on; further left it runs its
    // command.
    if (type == xtpControlPopup || type == xtpControlButtonPopup ||
        (type == xtpControlSplitButtonPopup && point.x >= c->GetRect().right - kArrowWidth))
    {
        OpenPopup(c);
        return;
    }
    // Sent as a menu command would be, with a zero high word and no control handle. SendMessage
    // waits, so the site has handled the command when this returns.
    if (type == xtpControlButton || type == xtpControlSplitButtonPopup)
        if (CWnd* site = GetSite(); site && site->GetSafeHwnd())
            site->SendMessage(WM_COMMAND, MAKEWPARAM(c->GetID(), 0), 0);
}

void CXTPCommandBar::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc);
}

// Paints from the rectangles of the last layout and measures nothing for placement, so a layout
// must have run before. Background and border go first, the controls on top.
void CXTPCommandBar::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CXTPPaintManager* paint = XTPPaintManager();
    const COLORREF back = paint->GetBackgroundColor();
    const COLORREF text = paint->GetTextColor();
    const COLORREF border = paint->GetBorderColor();
    dc->FillSolidRect(&client, back);
    dc->FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, border);
    // The same test as in CalcSize; the two must agree, or gripper and separators would be drawn
    // for the wrong direction.
    const bool column = m_barType == xtpBarTypeNormal && (m_position == xtpBarLeft || m_position == xtpBarRight);
    if (m_gripper && m_barType != xtpBarTypeMenuBar)
    {
        // Dots of 2 x 2 pixels, 3 apart, within the 8 pixels CalcSize leaves free. A row 24 high
        // gets five, at y = 5, 8, 11, 14 and 17.
        if (column)
            for (int x = client.left + 5; x < client.right - 5; x += 3)
                dc->FillSolidRect(x, 3, 2, 2, border);
        else
            for (int y = client.top + 5; y < client.bottom - 5; y += 3)
                dc->FillSolidRect(3, y, 2, 2, border);
    }
    dc->SetBkMode(TRANSPARENT);
    const CSize icon = GetIconSize();
    CXTPImageManager* images = GetImageManager();
    bool first = true;
    for (int i = 0; i < m_controls->GetCount(); ++i)
    {
        CXTPControl* c = m_controls->GetAt(i);
        if (!c->IsVisible())
            continue;
        CRect r = c->GetRect();
        // The line lies 7 / 2 + 1 = 4 pixels before the control, the middle of the 7-pixel gap.
        // The test matches the one in CalcSize, so a line appears just where a gap was left.
        if (c->GetBeginGroup() && !first)
        {
            if (column)
                dc->FillSolidRect(r.left + 2, r.top - kGroupGap / 2 - 1, r.Width() - 4, 1, border);
            else
                dc->FillSolidRect(r.left - kGroupGap / 2 - 1, r.top + 2, 1, r.Height() - 4, border);
        }
        first = false;
        const COLORREF fore = c->GetEnabled() ? text : RGB(150, 150, 150);
        dc->SetTextColor(fore);
        switch (c->GetType())
        {
        case xtpControlEdit:
        case xtpControlComboBox:
        {
            CRect box(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
            dc->FillSolidRect(&box, c->GetEnabled() ? RGB(255, 255, 255) : back);
            dc->FrameRect(&box, CBrush::FromHandle((HBRUSH)GetStockObject(GRAY_BRUSH)));
            if (c == m_hot || c == m_editing)
                dc->FrameRect(&box, CBrush::FromHandle((HBRUSH)GetStockObject(BLACK_BRUSH)));
            // While a control is being edited the text typed so far is shown, not the control's
            // stored text.
            CString shown = c == m_editing                   ? m_editText
                            : c->GetType() == xtpControlEdit ? static_cast<CXTPControlEdit*>(c)->GetEditText()
                                                             : static_cast<CXTPControlComboBox*>(c)->GetEditText();
            CRect textRect(box.left + 3, box.top, box.right - (c->GetType() == xtpControlComboBox ? 14 : 3),
                           box.bottom);
            // A disabled edit field still shows what it holds (a name for information): its text
            // stays readable, only its box tells that nothing can be typed in.
            if (c->GetType() == xtpControlEdit)
                dc->SetTextColor(text);
            if (c == m_editing && m_editReplace && !shown.IsEmpty())
            {
                // The whole text is selected: the first key typed replaces it.
                const CSize extent = dc->GetTextExtent(shown);
                // The highlight ends with the text or at the field's edge, whichever comes first.
                CRect sel(textRect.left, box.top + 3, std::min<LONG>(textRect.left + extent.cx, textRect.right),
                          box.bottom - 3);
                dc->FillSolidRect(&sel, RGB(51, 153, 255));
                dc->SetTextColor(RGB(255, 255, 255));
            }
            dc->DrawText(shown, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
            dc->SetTextColor(fore);
            if (c == m_editing)
            {
                // The caret after the text.
                const int cx = std::min<int>(textRect.left + dc->GetTextExtent(shown).cx + 1, textRect.right - 1);
                dc->FillSolidRect(cx, box.top + 4, 1, box.Height() - 8, text);
            }
            if (c->GetType() == xtpControlComboBox)
            {
                const int ax = box.right - 10, ay = box.CenterPoint().y - 1;
                // Rows of 7, 5, 3 and 1 pixels, each one further right and down, make a triangle
                // pointing down.
                for (int k = 0; k < 4; ++k)
                    dc->FillSolidRect(ax + k, ay + k, 7 - 2 * k, 1, fore);
            }
            break;
        }
        case xtpControlLabel:
        {
            CRect textRect(r.left + 4, r.top, r.right, r.bottom);
            dc->DrawText(ShownCaption(c->GetCaption()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            break;
        }
        // Nothing to paint: PlaceControls has put the hosted window over this rectangle.
        case xtpControlCustom:
            break;
        default:
        {
            // Pressed (held down with the mouse over it), hot (under the mouse) or checked.
            const bool pressed = c == m_pressed && c == m_hot;
            // While one control is held down, the others do not light up under the mouse.
            const bool hot = c == m_hot && c->GetEnabled() && (!m_pressed || pressed);
            COLORREF face = back;
            if (pressed)
                face = RGB(152, 181, 226);
            else if (hot)
                face = c->GetChecked() ? RGB(176, 200, 235) : RGB(193, 210, 238);
            else if (c->GetChecked())
                face = RGB(200, 220, 245);
            if (face != back)
            {
                dc->FillSolidRect(&r, face);
                dc->FrameRect(&r,
                              CBrush::FromHandle((HBRUSH)GetStockObject(hot || pressed ? BLACK_BRUSH : GRAY_BRUSH)));
            }
            const Metrics m = MetricsOf(*this, *c);
            int x = r.left + 3;
            if (m.showIcon)
            {
                if (const auto* img = images ? images->GetImage(static_cast<UINT>(c->GetIconId()), icon.cx) : nullptr)
                    CXTPImageManager::DrawImage(dc, *img, x + 1, r.top + (r.Height() - icon.cy) / 2, icon.cx, icon.cy,
                                                face, !c->GetEnabled());
                // Advances even when no image was found, so the caption keeps the place CalcSize
                // reserved for it.
                x += icon.cx + 2;
            }
            if (m.showCaption)
            {
                // The caption stops short of the arrow strip, so the two do not overlap.
                CRect textRect(x + 2, r.top, r.right - (m.arrow ? kArrowWidth : 0), r.bottom);
                dc->DrawText(ShownCaption(c->GetCaption()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            }
            if (m.arrow)
            {
                const int ax = r.right - kArrowWidth + 2, ay = r.CenterPoint().y - 1;
                for (int k = 0; k < 3; ++k)
                    dc->FillSolidRect(ax + k, ay + k, 5 - 2 * k, 1, fore);
            }
            break;
        }
        }
    }
    // Drawn last, so the MDI buttons lie over anything painted before.
    if (m_barType == xtpBarTypeMenuBar)
        quarnet::xtp::detail::DrawMdiButtons(*this, *dc);
}

CXTPToolBar::CXTPToolBar()
{
    m_barType = xtpBarTypeNormal;
}

CXTPMenuBar::CXTPMenuBar()
{
    // The tool-bar constructor has already run and set the normal type, so it is replaced here.
    // The missing gripper also lets the controls start at 2 instead of 8.
    m_barType = xtpBarTypeMenuBar;
    m_gripper = FALSE;
    m_flags = xtpFlagStretched;
}

CXTPPopupBar::CXTPPopupBar()
{
    m_barType = xtpBarTypePopup;
    m_position = xtpBarPopup;
    // Starts hidden, unlike other bars, and carries no gripper.
    m_visible = FALSE;
    m_gripper = FALSE;
}

// The caller owns the first reference and must give it back with InternalRelease. With null
// command bars the popup falls back to the global image manager and 16 x 16 icons.
CXTPPopupBar* CXTPPopupBar::CreatePopupBar(CXTPCommandBars* commandBars)
{
    auto* bar = new CXTPPopupBar;
    bar->m_commandBars = commandBars;
    return bar;
}
