/*
 * Shows a row of text panes at the bottom of a parent window and keeps their state in m_panes.
 * SetIndicators builds the panes from string resources, and the setters change them by index and
 * ask for a repaint. UpdateIndicators offers each command pane to a target, whose answers come
 * back through PaneCmdUI into those same setters. OnPaint and GetItemRect both take their
 * rectangles from Layout, so the painted and reported places agree. Once created, the bar is
 * registered with its parent, whose layout then places it.
 */
#include "xtp/StatusBar.h"

#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "xtp/CommandBarsSiteBase.h"
#include "xtp/PaintManager.h"
#include "xtp/SiteLayout.h"

#include <algorithm>

namespace
{
constexpr int kGap = 2;
constexpr int kHeight = 22;

// Carries a command handler's answers to one pane. It is made on the stack for a single update,
// and its index holds as long as the panes are not rebuilt meanwhile.
class PaneCmdUI : public CCmdUI
{
public:
    PaneCmdUI(CXTPStatusBar* bar, int index, const CString& text) : m_bar(bar), m_index(index), m_text(text) {}
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        const UINT style = m_bar->GetPaneStyle(m_index);
        // OnPaint leaves out the text of a disabled pane, so switching this bit makes an indicator
        // appear or vanish while its text is kept.
        m_bar->SetPaneStyle(m_index, on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    void SetCheck(int check) override
    {
        const UINT style = m_bar->GetPaneStyle(m_index);
        m_bar->SetPaneStyle(m_index, check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
    }
    void SetText(LPCTSTR text) override { m_bar->SetPaneText(m_index, text); }

private:
    CXTPStatusBar* m_bar;
    int m_index;
    CString m_text;
};
} // namespace

BEGIN_MESSAGE_MAP(CXTPStatusBar, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CXTPStatusBar::CXTPStatusBar() = default;

CXTPStatusBar::~CXTPStatusBar()
{
    // Otherwise the site's table would keep a pointer to a destroyed bar and use it at the next
    // layout.
    quarnet::xtp::detail::ForgetSitePart(this);
}

BOOL CXTPStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, id);
}

BOOL CXTPStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id)
{
    if (!parent || !parent->GetSafeHwnd())
        return FALSE;
    CRect client;
    parent->GetClientRect(&client);
    // The bar styles share bits with window styles; only the window's own bits are kept.
    const DWORD windowStyle = WS_CHILD | (style & (WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // Starts as the bottom strip of the parent: a client 300 high puts it at 278-300. In a parent
    // lower than the bar it starts at 0.
    if (!CWnd::CreateEx(0, "XTPStatusBar", "", windowStyle,
                        CRect(0, std::max<int>(0, client.bottom - kHeight), client.right, client.bottom), parent, id))
        return FALSE;
    // Registered only after the window exists, so a failed creation leaves nothing in the table.
    quarnet::xtp::detail::SetSiteStatusBar(parent->GetSafeHwnd(), this);
    return TRUE;
}

int CXTPStatusBar::TextWidth(const CString& text) const
{
    if (text.IsEmpty())
        return 0;
    if (GetSafeHwnd())
    {
        CClientDC dc(const_cast<CXTPStatusBar*>(this));
        return dc.GetTextExtent(text).cx;
    }
    // Without a window there is no device context to measure with, so 7 pixels a character are
    // assumed: four characters give 28.
    return text.GetLength() * 7;
}

BOOL CXTPStatusBar::SetIndicators(const UINT* ids, int count)
{
    // A null list is accepted with a count of 0, which removes all panes. A refused call leaves
    // the old panes in place.
    if (count < 0 || (count > 0 && !ids))
        return FALSE;
    m_panes.clear();
    BOOL allFound = TRUE;
    for (int i = 0; i < count; ++i)
    {
        Pane p;
        p.id = ids[i];
        if (p.id != ID_SEPARATOR)
        {
            CString text;
            if (AfxLoadString(p.id, text))
            {
                p.width = TextWidth(text);
                p.text = text;
            }
            else
                allFound = FALSE;
        }
        // A pane is added even when its string is missing, so pane i still belongs to ids[i]; the
        // FALSE result reports the gap.
        m_panes.push_back(p);
    }
    if (GetSafeHwnd())
        Invalidate();
    return allFound;
}

int CXTPStatusBar::CommandToIndex(UINT id) const
{
    // The first match wins, which matters for ids that occur more than once, such as separators.
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id)
            return static_cast<int>(i);
    return -1;
}

UINT CXTPStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].id : 0;
}

void CXTPStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[index].id = id;
    m_panes[index].style = style;
    // The width is that of the text alone; Layout adds 8 pixels to it, and ignores it for a
    // stretched pane.
    m_panes[index].width = std::max(0, width);
    if (GetSafeHwnd())
        Invalidate();
}

void CXTPStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount())
    {
        // The outputs are set even for a bad index, so the caller never reads them uninitialised.
        id = style = 0;
        width = 0;
        return;
    }
    id = m_panes[index].id;
    style = m_panes[index].style;
    width = m_panes[index].width;
}

UINT CXTPStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].style : 0;
}

void CXTPStatusBar::SetPaneStyle(int index, UINT style)
{
    // An unchanged style asks for no repaint. UpdateIndicators sets styles again on every pass,
    // which would otherwise repaint the bar each time.
    if (index < 0 || index >= GetCount() || m_panes[index].style == style)
        return;
    m_panes[index].style = style;
    if (GetSafeHwnd())
        Invalidate();
}

int CXTPStatusBar::GetPaneWidth(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].width : 0;
}

void CXTPStatusBar::SetPaneWidth(int index, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[index].width = std::max(0, width);
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CXTPStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    const CString t = text ? text : "";
    // The same text counts as success without a repaint. With update FALSE a new text is stored
    // and shows at the next paint.
    if (m_panes[index].text == t)
        return TRUE;
    m_panes[index].text = t;
    // A pane's text moves no pane: only that pane is painted again.
    if (update && GetSafeHwnd())
    {
        const CRect pane = GetItemRect(index);
        InvalidateRect(&pane);
    }
    return TRUE;
}

CString CXTPStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].text : CString();
}

LRESULT CXTPStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT)
    {
        // The window text is the text of pane 0, so setting or reading it from outside goes to
        // that pane.
        SetPaneText(0, reinterpret_cast<LPCTSTR>(lParam));
        return TRUE;
    }
    if (message == WM_GETTEXT && wParam > 0 && lParam)
    {
        const CString text = GetPaneText(0);
        // wParam counts the terminating zero as well: a buffer of 5 gets "Read" of "Ready", and 4
        // is returned.
        const int n = std::min<int>(text.GetLength(), static_cast<int>(wParam) - 1);
        std::copy_n(text.GetString(), n, reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[n] = 0;
        return n;
    }
    if (message == WM_GETTEXTLENGTH)
        return GetPaneText(0).GetLength();
    return CWnd::WindowProc(message, wParam, lParam);
}

int CXTPStatusBar::GetHeight() const
{
    return kHeight;
}

// Works in two passes: the first adds up the fixed panes and the gaps, the second shares what is
// left among the stretched panes. In a client 400 wide, a stretched pane followed by one of width
// 40 gives fixed = 2 + 48 + 2 = 52 and spare = 346, so they span 2-348 and 350-398.
void CXTPStatusBar::Layout(std::vector<CRect>& rects) const
{
    CRect client(0, 0, 0, kHeight);
    if (GetSafeHwnd())
        GetClientRect(&client);
    rects.assign(m_panes.size(), CRect());
    int fixed = 0, stretched = 0;
    for (const Pane& p : m_panes)
    {
        if (p.style & SBPS_STRETCH)
            ++stretched;
        else
            fixed += p.width + 8;
        fixed += kGap;
    }
    // Zero when the fixed panes fill the bar: stretched panes then shrink to nothing and later
    // ones may run past the right edge.
    const int spare = std::max(0, client.Width() - fixed - kGap);
    int x = client.left + kGap;
    for (size_t i = 0; i < m_panes.size(); ++i)
    {
        const Pane& p = m_panes[i];
        // Whole pixels only, so a remainder of the division stays empty at the right end.
        const int w = (p.style & SBPS_STRETCH) ? spare / std::max(1, stretched) : p.width + 8;
        rects[i] = CRect(x, client.top + 2, x + w, client.bottom - 2);
        x += w + kGap;
    }
}

CRect CXTPStatusBar::GetItemRect(int index) const
{
    std::vector<CRect> rects;
    Layout(rects);
    return index >= 0 && index < GetCount() ? rects[index] : CRect();
}

void CXTPStatusBar::UpdateIndicators(CCmdTarget* target)
{
    // Without a target the parent window answers for the commands.
    if (!target)
        target = GetParent();
    if (!target)
        return;
    for (int i = 0; i < GetCount(); ++i)
    {
        if (m_panes[i].id == ID_SEPARATOR)
            continue;
        CString text;
        AfxLoadString(m_panes[i].id, text);
        PaneCmdUI ui(this, i, text);
        ui.m_nID = m_panes[i].id;
        ui.m_nIndex = static_cast<UINT>(i);
        // FALSE means a pane whose command has no handler is left as it is and not disabled.
        ui.DoUpdate(target, FALSE);
    }
}

void CXTPStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CXTPPaintManager* paint = XTPPaintManager();
    // The background is filled first, since the top line and the panes are drawn over it.
    dc.FillSolidRect(&client, paint->GetBackgroundColor());
    dc.FillSolidRect(client.left, client.top, client.Width(), 1, paint->GetBorderColor());
    std::vector<CRect> rects;
    Layout(rects);
    dc.SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < m_panes.size(); ++i)
    {
        const Pane& p = m_panes[i];
        CRect r = rects[i];
        if (!(p.style & SBPS_NOBORDERS))
            dc.FrameRect(&r, CBrush::FromHandle((HBRUSH)GetStockObject(LTGRAY_BRUSH)));
        if (p.style & SBPS_DISABLED)
            continue; // a disabled indicator shows nothing
        dc.SetTextColor(paint->GetTextColor());
        // The 4 pixels on each side are the 8 that Layout added, so a fixed pane gives its text
        // exactly its width; longer text ends in an ellipsis.
        CRect t(r.left + 4, r.top, r.right - 4, r.bottom);
        dc.DrawText(p.text, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    }
}
