/*
 * Turns rectangles, ellipses, polygons and rectangle lists into bands of spans, then combines,
 * queries, moves and lists them. The ellipse and polygon code walks pixel rows, while the
 * rectangle sweep and Combine walk the slices between distinct top and bottom edges. They build
 * one ascending span list per row or slice and hand it to AppendBand, which drops empty lists and
 * joins equal neighbours. That step keeps the form of a pixel set unique, and equality and
 * Complexity depend on it. Bands must be appended top to bottom, because AppendBand looks at the
 * last band alone.
 */
#include "gdi/Region.h"

#include "gdi/Gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace quarnet::gdi
{
namespace
{

// Takes 64 bits so that any int or LONG can be passed. Two clamped values differ by at most 2^28,
// and the width of the products further down is chosen from that bound.
int ClampCoordinate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -Region::kMaxCoordinate, Region::kMaxCoordinate));
}

// Division rounding toward minus and plus infinity (den > 0).
int64_t FloorDiv(int64_t num, int64_t den)
{
    int64_t q = num / den;
    // C++ division truncates toward zero, so a negative quotient with a remainder is one too high:
    // -3 / 2 gives -1, and the floor is -2.
    if ((num % den) != 0 && num < 0)
        --q;
    return q;
}
int64_t CeilDiv(int64_t num, int64_t den)
{
    int64_t q = num / den;
    // Here the positive quotient is the one truncation leaves too low: 3 / 2 gives 1, and the
    // ceiling is 2. For -3 / 2 the truncated -1 is already the ceiling.
    if ((num % den) != 0 && num > 0)
        ++q;
    return q;
}

// Largest r with r * r <= v. The floating-point root is only a first guess, and the two loops
// correct it by exact integer comparison. The squares would wrap for v near 2^64; EllipseIn passes
// at most its squared width, 2^56.
uint64_t ISqrt(uint64_t v)
{
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(v)));
    while (r > 0 && r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// Outside both inputs the answer is false for every operation, so a combined span list is closed
// again once both inputs have ended.
bool Evaluate(Region::Op op, bool a, bool b)
{
    switch (op)
    {
    case Region::Op::And:
        return a && b;
    case Region::Op::Or:
        return a || b;
    case Region::Op::Xor:
        return a != b;
    case Region::Op::Diff:
        return a && !b;
    }
    return false;
}

// Combines two span lists of one row range.
void CombineSpans(const std::vector<int>& a, const std::vector<int>& b, Region::Op op, std::vector<int>& out)
{
    // out is emptied before a and b are read, so it must be a different vector from both.
    out.clear();
    size_t i = 0;
    size_t j = 0;
    bool inA = false;
    bool inB = false;
    bool inside = false;
    // Walks the boundaries of both lists in ascending order, flipping a flag at each, and writes x
    // only where the result changes. With a = {0, 10} and b = {5, 15}, Or gives {0, 15}, And {5,
    // 10}, Xor {0, 5, 10, 15} and Diff {0, 5}.
    while (i < a.size() || j < b.size())
    {
        // INT_MAX stands for a finished list. Region coordinates stay below it, so as long as one
        // list has a boundary left, the minimum is a real one.
        const int xa = i < a.size() ? a[i] : INT_MAX;
        const int xb = j < b.size() ? b[j] : INT_MAX;
        const int x = std::min(xa, xb);
        // A boundary found in both lists flips both flags before the result is evaluated. Or of
        // {0, 5} and {5, 9} therefore gives {0, 9}, with no break at 5.
        if (xa == x)
        {
            inA = !inA;
            ++i;
        }
        if (xb == x)
        {
            inB = !inB;
            ++j;
        }
        const bool now = Evaluate(op, inA, inB);
        if (now != inside)
        {
            out.push_back(x);
            inside = now;
        }
    }
}

// A band below the last one; one that continues the last band with the same spans lengthens it
// instead, so adjacent bands never hold the same spans. The spans are copied or moved in as given.
template <class Spans> void AppendRegionBand(std::vector<Region::Band>& bands, int top, int bottom, Spans&& spans)
{
    // Rows without pixels are not stored; they show as a gap between bands. Stored bands therefore
    // have at least one span, which Bounds relies on.
    if (spans.empty() || bottom <= top)
        return;
    if (!bands.empty())
    {
        Region::Band& last = bands.back();
        // Equal spans are not enough: bands separated by a gap must stay apart, or the gap would
        // be filled.
        if (last.bottom == top && last.spans == spans)
        {
            last.bottom = bottom;
            return;
        }
    }
    bands.push_back(Region::Band{top, bottom, std::forward<Spans>(spans)});
}
} // namespace

// Copies the spans only when a new band is stored, so row loops can refill one scratch list.
void Region::AppendBand(int top, int bottom, const std::vector<int>& spans)
{
    AppendRegionBand(m_bands, top, bottom, spans);
}

void Region::AppendBand(int top, int bottom, std::vector<int>&& spans)
{
    AppendRegionBand(m_bands, top, bottom, std::move(spans));
}

Region Region::FromRect(int left, int top, int right, int bottom)
{
    // Clamping comes before the emptiness test, so a rectangle wholly past the limit collapses to
    // zero width or height and gives an empty region.
    left = ClampCoordinate(left);
    right = ClampCoordinate(right);
    top = ClampCoordinate(top);
    bottom = ClampCoordinate(bottom);
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    Region r;
    if (left < right && top < bottom)
        r.m_bands.push_back(Band{top, bottom, {left, right}});
    return r;
}

namespace
{
// A clip rectangle normalised and clamped like every coordinate; the whole plane when none is given.
struct Clip
{
    int64_t left = -Region::kMaxCoordinate;
    int64_t top = -Region::kMaxCoordinate;
    int64_t right = Region::kMaxCoordinate;
    int64_t bottom = Region::kMaxCoordinate;
    Clip() = default;
    explicit Clip(const RECT& r)
        : left(ClampCoordinate(r.left)), top(ClampCoordinate(r.top)), right(ClampCoordinate(r.right)),
          bottom(ClampCoordinate(r.bottom))
    {
        // Swapped edges are put in order, but a clip of zero width or height stays empty;
        // EllipseIn and PolygonIn test for that before walking rows.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // Cuts the spans (left0, right0, left1, right1, ...) of one row to left <= x < right.
    void Cut(std::vector<int>& spans) const
    {
        // Compacts in place: a pair yields at most one pair, so the write position never passes
        // the read position. A clip of 3 to 8 turns {0, 4, 6, 10} into {3, 4, 6, 8}.
        size_t out = 0;
        for (size_t k = 0; k + 1 < spans.size(); k += 2)
        {
            const int64_t a = std::max<int64_t>(spans[k], left);
            const int64_t b = std::min<int64_t>(spans[k + 1], right);
            if (a < b)
            {
                spans[out++] = static_cast<int>(a);
                spans[out++] = static_cast<int>(b);
            }
        }
        spans.resize(out);
    }
};
} // namespace

Region Region::FromEllipse(int left, int top, int right, int bottom, bool* ok)
{
    return EllipseIn(left, top, right, bottom, nullptr, ok);
}

Region Region::FromEllipseClipped(int left, int top, int right, int bottom, const RECT& clip, bool* ok)
{
    return EllipseIn(left, top, right, bottom, &clip, ok);
}

Region Region::FromPolygon(const POINT* points, int count, int fillMode, bool* ok)
{
    return PolygonIn(points, count, fillMode, nullptr, ok);
}

Region Region::FromPolygonClipped(const POINT* points, int count, int fillMode, const RECT& clip, bool* ok)
{
    return PolygonIn(points, count, fillMode, &clip, ok);
}

Region Region::EllipseIn(int left, int top, int right, int bottom, const RECT* clipRect, bool* ok)
{
    const Clip clip = clipRect ? Clip(*clipRect) : Clip();
    // Success is the default, so an empty shape still reports true; only the size refusal below
    // sets false.
    if (ok)
        *ok = true;
    int64_t l = ClampCoordinate(left), r = ClampCoordinate(right);
    int64_t t = ClampCoordinate(top), b = ClampCoordinate(bottom);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    Region region;
    const int64_t w = r - l;
    const int64_t h = b - t;
    if (w == 0 || h == 0)
        return region;
    const int64_t firstRow = std::max(t, clip.top);
    const int64_t endRow = std::min(b, clip.bottom);
    if (firstRow >= endRow || clip.left >= clip.right)
        return region;
    // Tested after clipping, so a very tall ellipse is accepted when the clip keeps few enough of
    // its rows.
    if (endRow - firstRow > kMaxShapeRows)
    {
        if (ok)
            *ok = false;
        return region;
    }
    // s and tb are twice the centre coordinates. Working in doubled units keeps pixel centres and
    // the ellipse centre whole numbers.
    const int64_t s = l + r;
    const int64_t tb = t + b;
    // Width and height can reach 2^28, so w2 * h2 can reach 2^112 and needs 128 bits.
    const __int128 w2 = static_cast<__int128>(w) * w;
    const __int128 h2 = static_cast<__int128>(h) * h;
    std::vector<int> spans(2);
    for (int64_t y = firstRow; y < endRow; ++y)
    {
        const int64_t dy = 2 * y + 1 - tb;
        const __int128 rest = w2 * h2 - static_cast<__int128>(dy) * dy * w2;
        if (rest < 0)
            continue;
        // dx = 2x + 1 - s must satisfy dx^2 <= rest / h^2.
        const auto m = static_cast<int64_t>(ISqrt(static_cast<uint64_t>(rest / h2)));
        // Solves |2x + 1 - s| <= m for x, rounding inward. For the rectangle (0, 0, 4, 4), s is 4.
        // In row 0 dy is -3, rest is 256 - 144 = 112, the quotient 7 and m 2, so x runs from 1 to
        // 2. In row 1 m is 3 and x runs from 0 to 3.
        const int64_t xmin = std::max(CeilDiv(s - 1 - m, 2), clip.left);
        const int64_t xmax = std::min(FloorDiv(s - 1 + m, 2), clip.right - 1);
        // Happens when the clip removes the row's pixels, or when a thin ellipse passes between
        // pixel centres: in (0, 0, 2, 10) row 0 has m = 0, giving xmin 1 and xmax 0.
        if (xmin > xmax)
            continue;
        spans.assign({static_cast<int>(xmin), static_cast<int>(xmax + 1)});
        region.AppendBand(static_cast<int>(y), static_cast<int>(y + 1), spans);
    }
    return region;
}

Region Region::PolygonIn(const POINT* points, int count, int fillMode, const RECT* clipRect, bool* ok)
{
    const Clip clip = clipRect ? Clip(*clipRect) : Clip();
    if (ok)
        *ok = true;
    Region region;
    if (!points || count < 3)
        return region;

    struct Edge
    {
        // The end points keep their drawn order for the slope, while ylo and yhi give the rows as
        // a half-open range. Two edges meeting at a vertex thus never both claim the row below it
        // unless both lead down from there.
        int64_t x1, y1, x2, y2;
        int64_t ylo, yhi;
        int dir;
    };
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(count));
    int64_t ymin = INT64_MAX;
    int64_t ymax = INT64_MIN;
    for (int i = 0; i < count; ++i)
    {
        const POINT& p = points[i];
        const POINT& q = points[(i + 1) % count];
        // Vertices are clamped one coordinate at a time, so an edge reaching past the limit can
        // change its slope.
        const int64_t x1 = ClampCoordinate(p.x), y1 = ClampCoordinate(p.y);
        const int64_t x2 = ClampCoordinate(q.x), y2 = ClampCoordinate(q.y);
        ymin = std::min(ymin, y1);
        ymax = std::max(ymax, y1);
        // A horizontal edge crosses no row centre. Skipping it also keeps y2 - y1, the divisor
        // below, from being zero.
        if (y1 == y2)
            continue;
        edges.push_back(Edge{x1, y1, x2, y2, std::min(y1, y2), std::max(y1, y2), y2 > y1 ? 1 : -1});
    }
    if (edges.empty())
        return region;
    const int64_t firstRow = std::max(ymin, clip.top);
    const int64_t endRow = std::min(ymax, clip.bottom);
    if (firstRow >= endRow || clip.left >= clip.right)
        return region;
    // Adds up the rows each edge shares with the walked range before any walking is done: an edge
    // over rows 0 to 100 adds 30 when rows 20 to 50 are walked.
    int64_t crossingCount = 0;
    for (const Edge& e : edges)
        crossingCount += std::max<int64_t>(0, std::min(e.yhi, endRow) - std::max(e.ylo, firstRow));
    if (endRow - firstRow > kMaxShapeRows || crossingCount > kMaxPolygonCrossings)
    {
        if (ok)
            *ok = false;
        return region;
    }
    // Ordering by first row lets next move forward only, so an edge is looked at once for
    // activation.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ylo < b.ylo; });

    struct Crossing
    {
        int64_t x;
        int dir;
    };
    // Points into edges, which must not grow or be reordered from here on.
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::vector<int> spans;
    size_t next = 0;
    for (int64_t y = firstRow; y < endRow; ++y)
    {
        // The row's centre line y + 1/2 meets the edges with ylo <= y < yhi.
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->yhi <= y; }),
                     active.end());
        while (next < edges.size() && edges[next].ylo <= y)
        {
            // When the clip starts below the polygon's top, some edges have already ended before
            // the first walked row; they are passed over.
            if (edges[next].yhi > y)
                active.push_back(&edges[next]);
            ++next;
        }
        crossings.clear();
        for (const Edge* e : active)
        {
            // The crossing xc satisfies 2xc = 2x1 + (x2 - x1)(2y + 1 - 2y1) / (y2 - y1); the first
            // pixel whose centre lies at or right of it is ceil(xc - 1/2).
            int64_t den = 2 * (e->y2 - e->y1);
            // With clamped coordinates the products stay below about 2^58, so 64 bits suffice.
            // Edge (0, 0) to (4, 4) in row 1 has den = 8 and num = -4 + 12 = 8, so x is 1: the
            // crossing is at 1.5, exactly on the centre of pixel 1.
            int64_t num = (2 * e->x1 - 1) * (e->y2 - e->y1) + (e->x2 - e->x1) * (2 * y + 1 - 2 * e->y1);
            // An edge drawn upward has a negative den, while CeilDiv needs a positive one.
            // Negating both leaves the quotient unchanged.
            if (den < 0)
            {
                den = -den;
                num = -num;
            }
            crossings.push_back(Crossing{CeilDiv(num, den), e->dir});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        spans.clear();
        int winding = 0;
        bool inside = false;
        // Crossings at the same x are summed before the fill test, so their sort order does not
        // matter and no zero-width span arises. The outline is closed, so the directions in a row
        // cancel and the list ends outside, with an even number of boundaries.
        for (size_t k = 0; k < crossings.size();)
        {
            const int64_t x = crossings[k].x;
            while (k < crossings.size() && crossings[k].x == x)
            {
                winding += crossings[k].dir;
                ++k;
            }
            // Each direction is +1 or -1, so the parity of the sum equals the parity of the number
            // of crossings. Any mode other than WINDING is filled this way.
            const bool now = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
            if (now != inside)
            {
                spans.push_back(static_cast<int>(x));
                inside = now;
            }
        }
        // Cutting comes after the winding sum, because edges left of the clip still decide what is
        // inside it.
        clip.Cut(spans);
        region.AppendBand(static_cast<int>(y), static_cast<int>(y + 1), spans);
    }
    return region;
}

Region Region::FromRects(const RECT* rects, size_t count)
{
    Region region;
    if (!rects || count == 0)
        return region;
    // Rectangles already in band order (as region data and the region builders list them: bands
    // top to bottom, all rectangles of a band sharing its rows, spans left to right and apart)
    // become bands directly, without the sorting sweep; the first rectangle out of that order
    // sends the whole list through the sweep. A band's rectangles are checked first and its
    // spans then written into a list of their exact size.
    {
        // The direct path stores coordinates unchanged, so a value outside the limit must go to
        // the sweep, which clamps it.
        const auto inside = [](LONG v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
        bool ordered = true;
        int lastBottom = -kMaxCoordinate;
        for (size_t i = 0; i < count && ordered;)
        {
            const LONG top = rects[i].top, bottom = rects[i].bottom;
            ordered = top < bottom && top >= lastBottom && inside(top) && inside(bottom);
            size_t end = i;
            LONG previousRight = 0;
            for (; ordered && end < count && rects[end].top == top && rects[end].bottom == bottom; ++end)
            {
                const RECT& r = rects[end];
                // A left edge equal to the previous right edge fails as well: spans 0 to 5 and 5
                // to 9 must become one span, and only the sweep joins them.
                ordered = r.left < r.right && inside(r.left) && inside(r.right) && (end == i || r.left > previousRight);
                previousRight = r.right;
            }
            if (!ordered)
                break;
            std::vector<int> spans(2 * (end - i));
            for (size_t k = i; k < end; ++k)
            {
                spans[2 * (k - i)] = rects[k].left;
                spans[2 * (k - i) + 1] = rects[k].right;
            }
            region.AppendBand(top, bottom, std::move(spans));
            lastBottom = bottom;
            i = end;
        }
        if (ordered)
            return region;
        // Bands built before the first misplaced rectangle are thrown away, since the sweep starts
        // again from the whole list.
        region = Region();
    }
    std::vector<RECT> list;
    list.reserve(count);
    std::vector<int> ys;
    for (size_t i = 0; i < count; ++i)
    {
        RECT r{ClampCoordinate(rects[i].left), ClampCoordinate(rects[i].top), ClampCoordinate(rects[i].right),
               ClampCoordinate(rects[i].bottom)};
        if (r.left > r.right)
            std::swap(r.left, r.right);
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        if (r.left == r.right || r.top == r.bottom)
            continue;
        list.push_back(r);
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    // Between two consecutive distinct edges the set of covering rectangles cannot change, so one
    // span list serves the whole slice.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::sort(list.begin(), list.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });

    // Points into list, which is complete and sorted by now and must stay unchanged during the
    // sweep.
    std::vector<const RECT*> active;
    std::vector<std::pair<int, int>> intervals;
    std::vector<int> spans;
    size_t next = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k)
    {
        const int y0 = ys[k];
        const int y1 = ys[k + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECT* r) { return r->bottom <= y0; }),
                     active.end());
        while (next < list.size() && list[next].top <= y0)
            active.push_back(&list[next++]);
        intervals.clear();
        for (const RECT* r : active)
            intervals.emplace_back(r->left, r->right);
        std::sort(intervals.begin(), intervals.end());
        spans.clear();
        for (const auto& [l, r] : intervals)
        {
            // Intervals arrive sorted by left edge, so only the last span can meet the next one.
            // The <= joins touching intervals too, and max keeps the outer edge of a nested one:
            // {0, 10} followed by {2, 5} stays {0, 10}.
            if (!spans.empty() && l <= spans.back())
                spans.back() = std::max(spans.back(), r);
            else
            {
                spans.push_back(l);
                spans.push_back(r);
            }
        }
        region.AppendBand(y0, y1, spans);
    }
    return region;
}

Region Region::Combine(const Region& a, const Region& b, Op op)
{
    // These shortcuts cover the cases where an empty operand settles the result without a sweep;
    // Diff with an empty a returns that empty region.
    if (op == Op::And && (a.IsEmpty() || b.IsEmpty()))
        return Region();
    if ((op == Op::Or || op == Op::Xor) && b.IsEmpty())
        return a;
    if ((op == Op::Or || op == Op::Xor) && a.IsEmpty())
        return b;
    if (op == Op::Diff && (a.IsEmpty() || b.IsEmpty()))
        return a;

    // Cuts the plane at the band edges of both regions. Rows 0 to 10 against rows 4 to 6 give the
    // slices 0 to 4, 4 to 6 and 6 to 10.
    std::vector<int> ys;
    ys.reserve(2 * (a.m_bands.size() + b.m_bands.size()));
    for (const Band& band : a.m_bands)
    {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.m_bands)
    {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region result;
    // Stands in for a region with no band in the slice. It is declared outside the loop because sa
    // and sb refer to it without copying.
    const std::vector<int> none;
    std::vector<int> spans;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k)
    {
        const int y0 = ys[k];
        const int y1 = ys[k + 1];
        while (ia < a.m_bands.size() && a.m_bands[ia].bottom <= y0)
            ++ia;
        while (ib < b.m_bands.size() && b.m_bands[ib].bottom <= y0)
            ++ib;
        // The skipped bands end at or above y0, and all band edges are cut points, so a band
        // starting at or above y0 covers the whole slice.
        const std::vector<int>& sa = (ia < a.m_bands.size() && a.m_bands[ia].top <= y0) ? a.m_bands[ia].spans : none;
        const std::vector<int>& sb = (ib < b.m_bands.size() && b.m_bands[ib].top <= y0) ? b.m_bands[ib].spans : none;
        CombineSpans(sa, sb, op, spans);
        // Slices that come out with equal spans are joined again here, so the extra cuts leave no
        // trace in the result.
        result.AppendBand(y0, y1, spans);
    }
    return result;
}

int Region::Complexity() const
{
    if (m_bands.empty())
        return NULLREGION;
    // A rectangle has just one form, one band with one span, so counting is enough to recognise
    // it.
    if (m_bands.size() == 1 && m_bands.front().spans.size() == 2)
        return SIMPLEREGION;
    return COMPLEXREGION;
}

RECT Region::Bounds() const
{
    if (m_bands.empty())
        return RECT{0, 0, 0, 0};
    // Band order gives top and bottom directly. Left and right need a pass over the bands, but
    // only over the outer boundaries of each.
    RECT r{INT_MAX, m_bands.front().top, INT_MIN, m_bands.back().bottom};
    for (const Band& band : m_bands)
    {
        r.left = std::min(r.left, band.spans.front());
        r.right = std::max(r.right, band.spans.back());
    }
    return r;
}

bool Region::Contains(int x, int y) const
{
    // Finds the first band whose exclusive bottom lies below row y. If y falls in a gap, that band
    // starts further down and the top test rejects it.
    auto it = std::upper_bound(m_bands.begin(), m_bands.end(), y,
                               [](int value, const Band& band) { return value < band.bottom; });
    if (it == m_bands.end() || it->top > y)
        return false;
    const std::vector<int>& s = it->spans;
    // Index of the first boundary greater than x: odd means inside a span.
    const auto pos = std::upper_bound(s.begin(), s.end(), x) - s.begin();
    // With spans {2, 5, 8, 9}, x = 4 gives position 1 and is inside; x = 5 gives position 2 and is
    // outside, as right edges are exclusive.
    return (pos & 1) != 0;
}

bool Region::Intersects(const RECT& rect) const
{
    const int l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
    const int t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
    if (l == r || t == b)
        return false;
    for (const Band& band : m_bands)
    {
        if (band.bottom <= t)
            continue;
        // Bands are ordered downward, so no later one can reach the rectangle either.
        if (band.top >= b)
            break;
        for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
            if (band.spans[i] < r && band.spans[i + 1] > l)
                return true;
    }
    return false;
}

void Region::Offset(int dx, int dy)
{
    // The sum is formed in 64 bits so it cannot overflow. The clamp is wider than kMaxCoordinate,
    // so a moved region may lie beyond the limit that applies when shapes are created.
    const auto shift = [](int v, int d)
    { return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(v) + d, INT_MIN / 2, INT_MAX / 2)); };
    for (Band& band : m_bands)
    {
        band.top = shift(band.top, dy);
        band.bottom = shift(band.bottom, dy);
        for (int& x : band.spans)
            x = shift(x, dx);
    }
}

std::vector<RECT> Region::Rects() const
{
    std::vector<RECT> rects;
    rects.reserve(RectCount());
    for (const Band& band : m_bands)
        for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
            rects.push_back(RECT{band.spans[i], band.top, band.spans[i + 1], band.bottom});
    return rects;
}

void Region::CopyRects(void* out) const
{
    auto* bytes = static_cast<uint8_t*>(out);
    for (const Band& band : m_bands)
        for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
        {
            const RECT r{band.spans[i], band.top, band.spans[i + 1], band.bottom};
            // Copies bytes instead of assigning through a RECT pointer, which would require out to
            // be aligned for RECT.
            std::memcpy(bytes, &r, sizeof(RECT));
            bytes += sizeof(RECT);
        }
}

// Must count the same pairs that Rects and CopyRects write, since callers size the output by it.
size_t Region::RectCount() const
{
    size_t n = 0;
    for (const Band& band : m_bands)
        n += band.spans.size() / 2;
    return n;
}

uint64_t Region::PixelCount() const
{
    uint64_t n = 0;
    for (const Band& band : m_bands)
    {
        // Widths and areas are summed in 64 bits: a region over the full coordinate range holds
        // 2^28 * 2^28 = 2^56 pixels.
        uint64_t width = 0;
        for (size_t i = 0; i + 1 < band.spans.size(); i += 2)
            width += static_cast<uint64_t>(band.spans[i + 1] - band.spans[i]);
        n += width * static_cast<uint64_t>(band.bottom - band.top);
    }
    return n;
}

bool Region::operator==(const Region& other) const
{
    // Different band counts already mean different pixel sets, and equal counts keep the index
    // valid for both lists.
    if (m_bands.size() != other.m_bands.size())
        return false;
    for (size_t i = 0; i < m_bands.size(); ++i)
    {
        const Band& a = m_bands[i];
        const Band& b = other.m_bands[i];
        if (a.top != b.top || a.bottom != b.bottom || a.spans != b.spans)
            return false;
    }
    return true;
}

} // namespace quarnet::gdi
