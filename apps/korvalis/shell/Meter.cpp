/*
 * Prepare sizes two off-screen surfaces and draws the fixed face into one; Render then composes
 * face, needles and bezel in the other, and CopyToWindow or OnPaint blits the result to the
 * window. SetNeedleValue repeats the last two steps for just the area a needle crossed. Size,
 * colours, caption and scale split go into the face, so they must be set before Prepare. CVUMeter
 * adds a timer whose Tick eases two stored levels towards their targets and passes them on as
 * needle values.
 */
#include "korvalis/shell/Meter.h"

#include "afx/PaintDC.h"

#include <algorithm>

namespace quarnet
{
namespace
{
constexpr COLORREF kBezel = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);

void Line(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int width = 1)
{
    // The pen is local, so the old one has to be selected back before it is destroyed; GDI does
    // not delete a pen that is still selected.
    CPen pen(PS_SOLID, width, colour);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    dc->SelectObject(old);
}
} // namespace

BEGIN_MESSAGE_MAP(CMeter, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CMeter::CMeter()
{
    // Needle 0 is usable at once; the others start with the empty range 0..0, which Render skips
    // until SetNeedle widens it.
    m_needles[0].maximum = 100;
}

CMeter::~CMeter()
{
    if (m_hWnd)
        DestroyWindow();
}

void CMeter::SetSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

void CMeter::SetNeedle(int needle, int minimum, int maximum, COLORREF colour)
{
    if (needle < 0 || needle >= kNeedles)
        return;
    Needle& n = m_needles[needle];
    n.minimum = minimum;
    n.maximum = maximum;
    n.colour = colour;
    // A range may run backwards, so the bounds are sorted first: std::clamp needs the lower one
    // first. The needle's end point is not recomputed here; Prepare or a changed value does that.
    n.value = std::clamp(n.value, std::min(minimum, maximum), std::max(minimum, maximum));
}

void CMeter::SetScaleSplit(int value, COLORREF lower, COLORREF upper)
{
    m_split = value;
    m_lowerScale = lower;
    m_upperScale = upper;
}

int CMeter::ScaleX(int value) const
{
    const Needle& n = m_needles[0];
    if (n.maximum == n.minimum)
        return 0;
    // The product is taken in 64 bits so that a large value times the width cannot overflow an
    // int. With a range of 0..100 and a width of 200, value 60 lands at x = 120.
    return static_cast<int>(static_cast<long long>(value - n.minimum) * m_width / (n.maximum - n.minimum));
}

CPoint CMeter::EndPoint(const Needle& needle) const
{
    // An empty range would divide by zero, so the needle keeps the end point it has.
    if (needle.maximum == needle.minimum)
        return needle.end;
    const long long x =
        static_cast<long long>(needle.value - needle.minimum) * m_width / (needle.maximum - needle.minimum);
    // The tip slides along a horizontal line an eighth down the face, not along a circle, so the
    // needle's length varies with its value.
    return CPoint(static_cast<int>(x), m_height / 8);
}

void CMeter::Prepare()
{
    // Without a palette of its own the meter takes the system's default colours, which hold every
    // colour it draws with.
    CPalette* palette =
        m_palette ? m_palette : CPalette::FromHandle(static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)));
    m_face.Create(m_width, m_height, palette);
    m_display.Create(m_width, m_height, palette);
    m_pivot = CPoint(m_width / 2, m_height * 7 / 8);
    // The ends depend on the size, so they are recomputed before Render draws from them.
    for (Needle& n : m_needles)
        n.end = EndPoint(n);
    DrawFace();
    Render();
}

void CMeter::DrawFace()
{
    if (!m_face.GetSection() || m_width <= 0 || m_height <= 0)
        return;
    CDC* dc = m_face.GetDC();
    const int w = m_width;
    const int h = m_height;
    dc->FillSolidRect(0, 0, w, h, m_background);

    // The scale: an arc over the top of a circle four heights wide, upper colour from the right
    // end to the split, lower colour from there to the left end (counter-clockwise).
    const int b = h - 1;
    const int c = w / 2;
    // Only the top of this circle falls on the face. For w = 200 and h = 81 it spans x -60..260
    // and y 20..340. The three points below need not lie on it, as Arc uses just their direction
    // from the centre.
    const CRect circle(c - 2 * b, b / 4, c + 2 * b, 4 * b + b / 4);
    const CPoint right(w, h / 8), split(ScaleX(m_split), h / 8), left(0, h / 8);
    {
        CPen upper(PS_SOLID, 3, m_upperScale);
        CPen* old = dc->SelectObject(&upper);
        dc->Arc(&circle, right, split);
        CPen lower(PS_SOLID, 3, m_lowerScale);
        dc->SelectObject(&lower);
        dc->Arc(&circle, split, left);
        // Both pens must be out of the device context before the block ends and destroys them.
        dc->SelectObject(old);
    }

    if (!m_caption.IsEmpty())
    {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_text);
        CRect lowerHalf(0, h / 2, w, h);
        dc->DrawText(m_caption, &lowerHalf, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }

    // The bezel: bands along the top and the sides and over the lower quarter, an outline, a
    // sunken window edge and three lines across the lower band.
    const int window = h * 3 / 4;
    dc->FillSolidRect(0, 0, w, 5, kBezel);
    dc->FillSolidRect(0, 0, 5, h, kBezel);
    dc->FillSolidRect(w - 5, 0, 5, h, kBezel);
    dc->FillSolidRect(0, window, w, h - window, kBezel);
    dc->FillSolidRect(0, 0, w, 1, RGB(0, 0, 0));
    dc->FillSolidRect(0, h - 1, w, 1, RGB(0, 0, 0));
    dc->FillSolidRect(0, 0, 1, h, RGB(0, 0, 0));
    dc->FillSolidRect(w - 1, 0, 1, h, RGB(0, 0, 0));
    Line(dc, 4, 4, w - 5, 4, kShadow);
    Line(dc, 4, 4, 4, window, kShadow);
    Line(dc, 4, window, w - 4, window, RGB(255, 255, 255));
    Line(dc, w - 5, 4, w - 5, window, RGB(255, 255, 255));
    // With h = 80 the lower band starts at y = 60 and the lines fall at 65, 70 and 75.
    for (int sixteenths : {13, 14, 15})
    {
        const int y = h * sixteenths / 16;
        Line(dc, 5, y, w - 5, y, kShadow);
    }
}

CRect CMeter::NeedleBox(CPoint end) const
{
    // The added 1 takes in the last column and row, since a rectangle's right and bottom edges are
    // exclusive.
    CRect box(std::min(m_pivot.x, end.x), std::min(m_pivot.y, end.y), std::max(m_pivot.x, end.x) + 1,
              std::max(m_pivot.y, end.y) + 1);
    return box;
}

void CMeter::SetNeedleValue(int value, int needle)
{
    if (needle < 0 || needle >= kNeedles)
        return;
    Needle& n = m_needles[needle];
    if (value == n.value)
        return;
    n.value = std::clamp(value, std::min(n.minimum, n.maximum), std::max(n.minimum, n.maximum));
    // The old end is kept because the redraw must erase the needle there as well as draw it at the
    // new place.
    const CPoint oldEnd = n.end;
    n.end = EndPoint(n);
    CRect swept;
    const CRect before = NeedleBox(oldEnd), after = NeedleBox(n.end);
    swept.UnionRect(&before, &after);
    // Two pixels of margin cover the needle's pen width. Below three quarters of the height the
    // bezel hides the needles, so that part is cut off.
    swept.InflateRect(2, 2);
    swept.bottom = std::min<LONG>(swept.bottom, m_height * 3 / 4);
    Render(&swept);
    CopyToWindow(&swept);
}

int CMeter::GetNeedleValue(int needle) const
{
    // Reading with an index out of range answers the nearest needle (7 gives needle 3), whereas
    // the setters ignore such an index.
    return m_needles[Clamp(needle)].value;
}

void CMeter::Render(const RECT* rect)
{
    // Before Prepare there are no surfaces, so a value set earlier is merely stored and shows up
    // once Prepare renders.
    if (!m_display.GetSection() || !m_face.GetSection())
        return;
    CRect part(0, 0, m_width, m_height);
    if (rect)
    {
        const CRect full = part;
        if (!part.IntersectRect(&full, rect))
            return;
    }
    CDC* dc = m_display.GetDC();
    CDC* face = m_face.GetDC();
    // The display's context is reused by later renders, so the clip set here must be undone or it
    // would confine them too.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&part);
    const int window = m_height * 3 / 4;
    // Copying the face erases the old needles; they are then drawn in index order, a higher one
    // over a lower one.
    dc->BitBlt(0, 0, m_width, window, face, 0, 0, SRCCOPY);
    for (const Needle& n : m_needles)
        if (n.minimum != n.maximum)
            Line(dc, m_pivot.x, m_pivot.y, n.end.x, n.end.y, n.colour, 2);
    // The bezel lies over the needles' ends and their pivot.
    dc->BitBlt(0, 0, 8, m_height, face, 0, 0, SRCCOPY);
    dc->BitBlt(m_width - 8, 0, 8, m_height, face, m_width - 8, 0, SRCCOPY);
    dc->BitBlt(0, window - 2, m_width, m_height - (window - 2), face, 0, window - 2, SRCCOPY);
    dc->RestoreDC(saved);
}

void CMeter::CopyToWindow(const RECT* rect)
{
    if (!m_hWnd || !m_display.GetSection())
        return;
    CClientDC dc(this);
    CRect part;
    if (rect)
        part = *rect;
    else
        GetClientRect(&part);
    CRect clip;
    dc.GetClipBox(&clip);
    const CRect wanted = part;
    if (!part.IntersectRect(&wanted, &clip))
        return;
    dc.BitBlt(part.left, part.top, part.Width(), part.Height(), m_display.GetDC(), part.left, part.top, SRCCOPY);
}

BOOL CMeter::CreateMeter(CWnd* parent, const RECT& rect, UINT id)
{
    return CreateEx(0, "KorvalisMeter", "VU", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

void CMeter::OnPaint()
{
    // The paint context is made even when there is nothing to copy, because it validates the
    // window; otherwise WM_PAINT would keep coming.
    CPaintDC dc(this);
    Render();
    if (m_display.GetSection())
        dc.BitBlt(0, 0, m_width, m_height, m_display.GetDC(), 0, 0, SRCCOPY);
}

// ---- CVUMeter

BEGIN_MESSAGE_MAP(CVUMeter, CMeter)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

int CVUMeter::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CMeter::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetTimer(kTimerId, kPeriod);
    return 0;
}

void CVUMeter::OnDestroy()
{
    KillTimer(kTimerId);
    CMeter::OnDestroy();
}

void CVUMeter::OnTimer(UINT_PTR id)
{
    if (id == kTimerId)
        Tick();
}

void CVUMeter::Tick()
{
    // From 0 towards 100 the level goes to 33, then 55. Distances of 1 and 2 divide to 0, so a
    // step of one makes sure the target is reached.
    const int towardsLevel = m_targetLevel - m_level;
    int step = towardsLevel / 3;
    if (step == 0 && towardsLevel != 0)
        step = towardsLevel > 0 ? 1 : -1;
    m_level = std::max(0, m_level + step);

    if (m_targetPeak > m_peak)
        m_peak = m_targetPeak;
    else
    {
        // The peak falls more slowly than the level: from 80 towards 30 the distance is 50, so it
        // drops by 5 to 75.
        const int distance = m_peak - m_targetPeak;
        int fall = distance / 10;
        if (fall == 0 && distance > 0)
            fall = 1;
        m_peak = std::max(0, m_peak - fall);
    }
    // The needles clamp to their own ranges while m_level and m_peak keep the unclamped values.
    // Needle 1 needs a range from SetNeedle before the peak can show.
    SetNeedleValue(m_level, 0);
    SetNeedleValue(m_peak, 1);
}
} // namespace quarnet
