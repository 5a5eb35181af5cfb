/*
 * Paints rows of a name and a coloured value, pulling the contents from a data source and the
 * colours from a styler. The control registers itself as a sink of the source; a change only marks
 * the list or one row for repainting, and OnPaint then reads the items afresh. Painting,
 * invalidating and fitting the height all rest on the same row height, so they agree on where a
 * row lies.
 */
#include "basalt/AlarmListControl.h"

#include "afx/PaintDC.h"
#include "afx/SysParams.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr int kAlarmListMargin = 2;
constexpr int kAlarmListMinRowHeight = 16;
} // namespace

// Stylers ----------------------------------------------------------------------------------------

AlarmListItemStyle AlarmListControlDefaultStyler::GetItemStateStyle(int state) const
{
    switch (state)
    {
    case e_AlarmListItemValue:
        return {RGB(0, 0, 0), RGB(255, 255, 255)};
    case e_AlarmListItemTrue:
        return {RGB(255, 255, 255), RGB(0, 150, 60)};
    case e_AlarmListItemFalse:
        return {RGB(0, 0, 0), RGB(220, 230, 240)};
    case e_AlarmListItemSignal:
        return {RGB(0, 0, 0), RGB(255, 200, 0)};
    case e_AlarmListItemAlarm:
        return {RGB(255, 255, 255), RGB(0xC1, 0x40, 0x40)};
    default:
        // States without a case of their own are shown in grey on white.
        return {RGB(128, 128, 128), RGB(255, 255, 255)};
    }
}

COLORREF AlarmListControlDefaultStyler::GetBackgroundColor() const
{
    return RGB(255, 255, 255);
}

COLORREF AlarmListControlDefaultStyler::GetNameColor() const
{
    return RGB(0, 0, 0);
}

AlarmListControlFadeStyler::AlarmListControlFadeStyler(AlarmListControlStyler* base) : m_base(base) {}

COLORREF AlarmListControlFadeStyler::Fade(COLORREF color)
{
    // Maps 0..255 to 96..223, so the result always fits a byte: black becomes 96, white 127 + 96 =
    // 223. Dark and light move towards each other, which makes the list look inactive.
    const auto channel = [](int value) { return static_cast<BYTE>(value / 2 + 96); };
    return RGB(channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)));
}

AlarmListItemStyle AlarmListControlFadeStyler::GetItemStateStyle(int state) const
{
    AlarmListItemStyle style = m_base ? m_base->GetItemStateStyle(state) : AlarmListItemStyle{};
    return {Fade(style.text), Fade(style.background)};
}

COLORREF AlarmListControlFadeStyler::GetBackgroundColor() const
{
    return Fade(m_base ? m_base->GetBackgroundColor() : RGB(255, 255, 255));
}

COLORREF AlarmListControlFadeStyler::GetNameColor() const
{
    return Fade(m_base ? m_base->GetNameColor() : RGB(0, 0, 0));
}

// The list ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(AlarmListControl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

AlarmListControl::AlarmListControl() : m_styler(new AlarmListControlDefaultStyler) {}

AlarmListControl::~AlarmListControl()
{
    // Takes this sink off the source, which would otherwise go on notifying a destroyed control.
    SetDataSource(nullptr);
}

BOOL AlarmListControl::Create(CWnd* parent, UINT id, DWORD style, const RECT& rect)
{
    return CWnd::CreateEx(0, "BasaltAlarmList", "", style | WS_CHILD, rect, parent, id);
}

void AlarmListControl::SetDataSource(AlarmListControlDataSource* source)
{
    // Setting the same source again must not register the sink twice.
    if (source == m_source)
        return;
    if (m_source)
        m_source->RemoveSink(*this);
    m_source = source;
    if (m_source)
        m_source->AddSink(*this);
    if (m_hWnd)
        Invalidate(FALSE);
}

void AlarmListControl::SetStyler(AlarmListControlStyler* styler)
{
    // Null brings the default styler back, so m_styler is always set and OnPaint can use it
    // unchecked.
    m_styler = styler ? styler : new AlarmListControlDefaultStyler;
    if (m_hWnd)
        Invalidate(FALSE);
}

int AlarmListControl::GetRowHeight() const
{
    int text = 0;
    if (m_hWnd)
    {
        CClientDC dc(const_cast<AlarmListControl*>(this));
        CFont* old = dc.SelectObject(GetFont());
        text = dc.GetTextExtent(CString("Ag")).cy;
        dc.SelectObject(old);
    }
    // Leaves 4 pixels beside the text height but never goes below 16: a text of 13 gives 17, one
    // of 11 gives 16. Without a window there is no font to measure and the minimum applies.
    return std::max(kAlarmListMinRowHeight, text + 4);
}

void AlarmListControl::FitHeightToRows()
{
    if (!m_hWnd)
        return;
    // h: four vertical dialog units in the window's font (a dialog unit is an eighth of its height).
    int fontHeight = 0;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(GetFont());
        fontHeight = dc.GetTextExtent(CString("Ag")).cy;
        dc.SelectObject(old);
    }
    const int h = std::max(1, fontHeight * 4 / 8);
    CRect rect;
    GetWindowRect(&rect);
    // Eight units are the least, so an empty list stays visible. With a font height of 16, h is 8
    // and a row 20: three rows need 64 + 8 = 72, while no rows would need 12 and get 64.
    const int height = std::max(8 * h, GetDrawingHeight() + h);
    SetWindowPos(nullptr, 0, 0, rect.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

int AlarmListControl::GetDrawingHeight() const
{
    // A negative count from the source is treated as no rows.
    const int rows = m_source ? std::max(0, m_source->GetCount()) : 0;
    return rows * GetRowHeight() + 2 * kAlarmListMargin;
}

CRect AlarmListControl::GetRowRect(int index) const
{
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    const int height = GetRowHeight();
    // With rows of 20, index 2 reaches from 2 + 40 = 42 to 62. The index is not checked against
    // the count.
    const int top = kAlarmListMargin + index * height;
    return CRect(client.left + kAlarmListMargin, top, client.right - kAlarmListMargin, top + height);
}

void AlarmListControl::OnAlarmListChange(AlarmListControlDataSource&)
{
    if (m_hWnd)
        Invalidate(FALSE);
}

void AlarmListControl::OnAlarmListItemChange(AlarmListControlDataSource&, int index)
{
    if (!m_hWnd)
        return;
    CRect row = GetRowRect(index);
    InvalidateRect(&row, FALSE);
}

BOOL AlarmListControl::OnEraseBkgnd(CDC*)
{
    // The whole client area is painted in OnPaint.
    return TRUE;
}

void AlarmListControl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_styler->GetBackgroundColor());
    if (!m_source)
        return;
    CFont* old = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    const int count = m_source->GetCount();
    for (int index = 0; index < count; ++index)
    {
        CString name, value;
        // Reset for each row, so a source that leaves the state alone does not inherit the colours
        // of the row before.
        int state = e_AlarmListItemUndefined;
        m_source->GetItem(index, name, value, state);
        const CRect row = GetRowRect(index);
        // The name on the list's background, the value in a box of its state's colours.
        CRect nameRect = row;
        // Three fifths for the name: of 200 pixels it gets 120 and the value 80.
        nameRect.right = row.left + row.Width() * 3 / 5;
        CRect valueRect = row;
        valueRect.left = nameRect.right;
        // Leaves a line of background above and below, so neighbouring boxes stay apart.
        valueRect.DeflateRect(0, 1);
        const AlarmListItemStyle style = m_styler->GetItemStateStyle(state);
        dc.FillSolidRect(&valueRect, style.background);
        dc.SetTextColor(m_styler->GetNameColor());
        CRect nameText = nameRect;
        nameText.DeflateRect(2, 0);
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
        dc.DrawText(name, &nameText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        dc.SetTextColor(style.text);
        dc.DrawText(value, &valueRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // The control's font must not stay selected when the device context is released.
    dc.SelectObject(old);
}
} // namespace quarnet
