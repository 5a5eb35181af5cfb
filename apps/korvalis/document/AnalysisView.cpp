/*
 * Hosts three tables of analysis objects under one tab control and keeps the visible table in step
 * with the selected tab. A family number ties the parts together: m_familyTabs turns it into a tab
 * position and GetTable into a window. A click on a tab and a newly added object both end in
 * ShowCurrentTable. Messages about reading or resetting a collection raise and lower m_loading,
 * and while it is up added objects leave the tabs alone. A static pointer to the view created last
 * lets other code reach the spots table without knowing the pane.
 */
#include "korvalis/document/AnalysisView.h"

#include "afx/Messages.h"
#include "afx/PaintDC.h"
#include "afx/SysParams.h"
#include "basalt/SharedControlStylers.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/shell/AppMessage.h"

#include <algorithm>

namespace quarnet
{
IMPLEMENT_DYNCREATE(CAnalysisView, CWnd)

namespace
{
// Returns a reference so that callers can assign the pointer too. It is cleared only by the view
// it points at, so an older view that goes away later does not unregister a newer one.
CAnalysisView*& PaneView()
{
    static CAnalysisView* view = nullptr;
    return view;
}

// The family whose table lists the object: spots, lines, areas; -1 for the others.
int FamilyOf(const AnaObject* object)
{
    if (!object)
        return -1;
    // The switch is on the base type, so an object type that maps to one of these three needs no
    // case of its own.
    switch (GetAnaObjectBaseType(object->GetType()))
    {
    case e_Point:
        return CAnalysisView::kSpots;
    case e_ProfLine:
        return CAnalysisView::kLines;
    case e_HistRect:
        return CAnalysisView::kAreas;
    default:
        return -1;
    }
}
} // namespace

CAnalysisView::CAnalysisView() : AppMessageSubscriber(1) {}

CAnalysisView::~CAnalysisView()
{
    if (PaneView() == this)
        PaneView() = nullptr;
    // The window must go while this object is still whole: after this body the member tables are
    // destroyed and virtual calls no longer reach this class's OnWndMsg.
    if (GetSafeHwnd())
        DestroyWindow();
}

CAnaSpotsView* CAnalysisView::GetPaneSpotsTable()
{
    CAnalysisView* view = PaneView();
    return view && view->m_spots.GetSafeHwnd() ? &view->m_spots : nullptr;
}

BOOL CAnalysisView::PreCreateWindow(CREATESTRUCT& cs)
{
    // WM_PAINT fills the whole client area; without this style the fill would paint over the tab
    // control.
    cs.style |= WS_CLIPCHILDREN;
    return CWnd::PreCreateWindow(cs);
}

CAnaSpotsView* CAnalysisView::GetTable(int family)
{
    switch (family)
    {
    case kSpots:
        return &m_spots;
    case kLines:
        return &m_lines;
    case kAreas:
        return &m_areas;
    default:
        return nullptr;
    }
}

int CAnalysisView::GetCurrentFamily() const
{
    const int tab = m_tab.GetSafeHwnd() ? m_tab.GetCurSel() : -1;
    // Without a tab window or a selection, tab is -1. OnCreate stores no negative position, so
    // nothing matches and the result is -1, for which GetTable gives null.
    for (const auto& [family, position] : m_familyTabs)
        if (position == tab)
            return family;
    return -1;
}

CAnaSpotsView* CAnalysisView::GetCurrentTable()
{
    return GetTable(GetCurrentFamily());
}

int CAnalysisView::OnCreate()
{
    const RECT none{0, 0, 0, 0};
    if (!m_tab.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, this, kTabId))
        return -1;
    // The tables are the tab control's children, so they move with it.
    if (!m_spots.CreateTable(WS_CHILD | WS_VISIBLE, none, &m_tab, kSpotsId) ||
        !m_lines.CreateTable(WS_CHILD, none, &m_tab, kLinesId) ||
        !m_areas.CreateTable(WS_CHILD, none, &m_tab, kAreasId))
        return -1;
    const struct
    {
        int family;
        const char* key;
        const char* text;
    } tabs[] = {{kSpots, "OV0171", "Spots"}, {kLines, "S0111", "Lines"}, {kAreas, "S0112", "Areas"}};
    for (const auto& tab : tabs)
    {
        // m_tabCount grows only on success, so a failed insertion leaves no gap: if Lines failed,
        // Areas would take position 1 and Lines would be missing from the map.
        const int position = static_cast<int>(m_tab.InsertItem(m_tabCount, TranslateText(tab.key, tab.text)));
        if (position >= 0)
        {
            m_familyTabs[tab.family] = position;
            ++m_tabCount;
        }
    }
    m_tab.SetCurSel(0);
    PaneView() = this;
    return 0;
}

void CAnalysisView::OnSize(int cx, int cy)
{
    if (!m_tab.GetSafeHwnd())
        return;
    m_tab.MoveWindow(-2, 2, cx + 5, cy + 1);
    // The tables start at the view's left edge (the first tab's, two pixels into the control),
    // one pixel below the row of tabs.
    CRect display(0, 0, cx + 5, cy + 1);
    m_tab.AdjustRect(FALSE, &display);
    const int left = 2;
    const int top = display.top;
    // For cx 300, cy 200 and a display top of 24, the table is 300 wide and 200 - 24 - 2 = 174
    // high. It ends at 198 in the control, which is 200 in the view because the control sits two
    // pixels down.
    const CRect table(left, top, left + std::max(0, cx), top + std::max(0, cy - top - 2));
    for (CAnaSpotsView* view : {static_cast<CAnaSpotsView*>(&m_spots), static_cast<CAnaSpotsView*>(&m_lines),
                                static_cast<CAnaSpotsView*>(&m_areas)})
        if (view->GetSafeHwnd())
            view->MoveWindow(table.left, table.top, table.Width(), table.Height());
}

void CAnalysisView::ShowCurrentTable()
{
    const int current = GetCurrentFamily();
    for (int family : {kSpots, kLines, kAreas})
        if (CAnaSpotsView* view = GetTable(family); view && view->GetSafeHwnd())
            view->ShowWindow(family == current ? SW_SHOW : SW_HIDE);
}

void CAnalysisView::ShowFamily(int family)
{
    const auto it = m_familyTabs.find(family);
    if (it == m_familyTabs.end() || !m_tab.GetSafeHwnd())
        return;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the tables have to be switched here explicitly.
    if (m_tab.GetCurSel() != it->second)
        m_tab.SetCurSel(it->second);
    ShowCurrentTable();
}

void CAnalysisView::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    // Without this flag each object read from a collection would pull its own tab forward. It is a
    // plain flag, not a counter: one end message lowers it however many begin messages came
    // before.
    case AppMsg::CollectionReadBegin:
    case AppMsg::CollectionResetting:
        m_loading = true;
        break;
    case AppMsg::CollectionRead:
    case AppMsg::CollectionReset:
        m_loading = false;
        break;
    case AppMsg::ObjectAdded:
        if (!m_loading)
            if (const int family = FamilyOf(static_cast<const AnaObject*>(message.data)); family >= 0)
                ShowFamily(family);
        break;
    default:
        break;
    }
}

BOOL CAnalysisView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT ignored = 0;
    if (!pResult)
        pResult = &ignored;
    switch (message)
    {
    case WM_CREATE:
        *pResult = OnCreate();
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        *pResult = 0;
        return TRUE;
    case WM_PAINT:
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
        *pResult = 0;
        return TRUE;
    }
    case WM_NCPAINT:
    {
        const BOOL handled = CWnd::OnWndMsg(message, wParam, lParam, pResult);
        if (IControlStyler* styler = CSharedControlStylers::Instance().GetControlStyler())
            styler->DrawControlBorder(this);
        return handled;
    }
    case WM_GETMINMAXINFO:
        // A docking column keeps room for the tabs and five rows of a table.
        if (auto* info = reinterpret_cast<MINMAXINFO*>(lParam); info && m_tab.GetSafeHwnd() && m_spots.GetSafeHwnd())
        {
            CRect display(0, 0, 200, 200);
            m_tab.AdjustRect(FALSE, &display);
            // The borders of the table and of this window come on top of the rows.
            int border = 0;
            for (CWnd* window : {static_cast<CWnd*>(&m_spots), static_cast<CWnd*>(this)})
            {
                CRect outer, inner;
                window->GetWindowRect(&outer);
                window->GetClientRect(&inner);
                border += std::max(0, static_cast<int>(outer.Height() - inner.Height()));
            }
            // Mirrors the layout in OnSize, including its two pixels. With a display top of 24,
            // 110 for the rows and 6 of borders the minimum is 142; a larger minimum already in
            // the structure stays.
            info->ptMinTrackSize.y =
                std::max<LONG>(info->ptMinTrackSize.y, display.top + m_spots.ApproximateViewRect(5).cy + border + 2);
        }
        *pResult = 0;
        return TRUE;
    case WM_NOTIFY:
    {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == m_tab.m_hWnd && hdr->code == TCN_SELCHANGE)
        {
            ShowCurrentTable();
            *pResult = 0;
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
    case WM_DESTROY:
        if (PaneView() == this)
            PaneView() = nullptr;
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    default:
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
}
} // namespace quarnet
