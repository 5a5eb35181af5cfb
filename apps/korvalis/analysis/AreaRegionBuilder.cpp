#include "korvalis/analysis/AreaRegionBuilder.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/PixelMask.h"
#include "win/Parallel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace quarnet
{
namespace
{
// The area's rectangle cut to the image, as far as its shape reaches: the box of its shape region
// (which the shape's runs fill), so an absurd rectangle from a record costs nothing.
CRect BuilderBounds(CThermo* thermo, const AnaHistObj& area)
{
    RECT box{0, 0, 0, 0};
    HRGN shape = area.GetRegion(true);
    if (!thermo || !shape || GetRgnBox(shape, &box) == ERROR)
        return CRect();
    CRect cut;
    if (!cut.IntersectRect(CRect(box), CRect(0, 0, thermo->m_width, thermo->m_height)))
        return CRect();
    return cut;
}
} // namespace

void RegionDeleter::operator()(HRGN region) const
{
    if (region)
        DeleteObject(region);
}

int AppendRegionRuns(HRGN region, std::vector<POINT>& runs)
{
    int count = 0;
    for (const RECT& r : GetRegionRects(region))
    {
        if (r.right <= r.left)
            continue;
        for (LONG y = r.top; y < r.bottom; ++y)
        {
            runs.push_back(POINT{r.left, y});
            runs.push_back(POINT{r.right - 1, y});
            ++count;
        }
    }
    return count;
}

struct AreaRegionBuilder::Selection
{
    CRect bounds;
    std::vector<RECT> runs;
    CRect box;
};

namespace
{
// One row of the shape inside the builder's bounds: pixels x0 to x1, both included.
struct AreaShapeSpan
{
    int y;
    int x0;
    int x1;
};

// What one part of the walk found: the runs of the selected pixels, in row order, and their box.
struct AreaSelectedPart
{
    std::vector<RECT> runs;
    LONG left = std::numeric_limits<LONG>::max(), top = std::numeric_limits<LONG>::max();
    LONG right = std::numeric_limits<LONG>::min(), bottom = std::numeric_limits<LONG>::min();

    // The box of the runs, once they are all in: rows come in order, columns are looked at once.
    void FindBox()
    {
        if (runs.empty())
            return;
        top = runs.front().top;
        bottom = runs.back().bottom;
        for (const RECT& r : runs)
        {
            left = std::min(left, r.left);
            right = std::max(right, r.right);
        }
    }
};

// The shape's rows cut to the bounds, from the top and, within a row, from the left: a region's
// rectangles come in bands of shared rows, and a band's rows are taken one after the other.
std::vector<AreaShapeSpan> AreaShapeSpans(HRGN shape, const CRect& bounds, int64_t& pixels)
{
    std::vector<AreaShapeSpan> spans;
    pixels = 0;
    const std::vector<RECT> rects = GetRegionRects(shape);
    for (size_t band = 0; band < rects.size();)
    {
        size_t end = band + 1;
        while (end < rects.size() && rects[end].top == rects[band].top && rects[end].bottom == rects[band].bottom)
            ++end;
        const LONG top = std::max(rects[band].top, bounds.top), bottom = std::min(rects[band].bottom, bounds.bottom);
        for (LONG y = top; y < bottom; ++y)
            for (size_t i = band; i < end; ++i)
            {
                const LONG x0 = std::max(rects[i].left, bounds.left), x1 = std::min(rects[i].right, bounds.right) - 1;
                if (x0 > x1)
                    continue;
                spans.push_back(AreaShapeSpan{static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1)});
                pixels += int64_t(x1) - x0 + 1;
            }
        band = end;
    }
    // Region data always comes banded; anything else is put in order rather than trusted.
    const auto before = [](const AreaShapeSpan& a, const AreaShapeSpan& b)
    { return a.y < b.y || (a.y == b.y && a.x0 < b.x0); };
    if (!std::is_sorted(spans.begin(), spans.end(), before))
        std::sort(spans.begin(), spans.end(), before);
    return spans;
}

// Adds the runs of the selected pixels of row y (bit i % 64 of words[i / 64] stands for pixel
// x0 + i); a first run that touches the last run on the same row continues it (runs within the
// row never touch, as a clear bit ends each).
void AreaAddSelectedRuns(const uint64_t* words, int count, int x0, int y, std::vector<RECT>& runs)
{
    bool first = true;
    auto add = [&](int from, int to) // pixels x0 + from to x0 + to, to excluded
    {
        const LONG left = x0 + from, right = x0 + to;
        if (first && !runs.empty() && runs.back().top == y && runs.back().right == left)
            runs.back().right = right;
        else
            runs.push_back(RECT{left, y, right, y + 1});
        first = false;
    };
    int start = -1; // the open run's first byte
    for (int i = 0; i < count; i += 64)
    {
        const int n = std::min(64, count - i);
        const uint64_t bits = words[i / 64];
        int b = 0;
        while (b < n)
        {
            if (start < 0)
            {
                const uint64_t rest = bits >> b;
                if (!rest)
                    break;
                b += std::countr_zero(rest);
                start = i + b;
            }
            else
            {
                // Bits past n are clear, so the open run ends at n at the latest in a short word.
                const uint64_t rest = ~bits >> b;
                if (!rest)
                    break;
                b += std::countr_zero(rest);
                if (b >= n)
                    break;
                add(start, i + b);
                start = -1;
            }
        }
    }
    if (start >= 0)
        add(start, count);
}

// Below this many shape pixels the walk stays on the calling thread; above, it is cut into parts
// of about equal pixel counts, a few for each thread so that a thread held up elsewhere does not
// keep the others waiting, none smaller than half of it.
constexpr int64_t kAreaSerialPixels = 16384;
} // namespace

AreaRegionBuilder::Selection AreaRegionBuilder::Select(CThermo* thermo, const AnaHistObj& area, const PixelMask& mask)
{
    AreaRegionBuilder::Selection selection;
    selection.bounds = BuilderBounds(thermo, area);
    if (selection.bounds.IsRectEmpty())
        return selection;
    int64_t total = 0;
    const std::vector<AreaShapeSpan> spans = AreaShapeSpans(area.GetRegion(true), selection.bounds, total);
    if (spans.empty())
        return selection;
    CRefcountPtr<PixelMaskData> data;
    mask.CreatePixelData(thermo, data);
    const PixelMaskData* pixelData = data;

    size_t partCount = 1;
    if (total >= kAreaSerialPixels)
        partCount = static_cast<size_t>(std::clamp<int64_t>(total / (kAreaSerialPixels / 2), 1,
                                                            int64_t(4) * std::max(1, win::ParallelSlotCount())));
    // Part k takes the spans from starts[k]: the first span whose pixels before it reach k/parts
    // of the total.
    std::vector<size_t> starts{0};
    {
        int64_t before = 0;
        size_t k = 1;
        for (size_t i = 0; i < spans.size() && k < partCount; ++i)
        {
            if (before * int64_t(partCount) >= total * int64_t(k) && starts.back() < i)
            {
                starts.push_back(i);
                ++k;
            }
            before += int64_t(spans[i].x1) - spans[i].x0 + 1;
        }
        starts.push_back(spans.size());
    }
    std::vector<AreaSelectedPart> parts(starts.size() - 1);
    auto walk = [&](size_t k)
    {
        thread_local std::vector<uint64_t> selected;
        AreaSelectedPart& part = parts[k];
        part.runs.reserve(2 * (starts[k + 1] - starts[k]));
        for (size_t i = starts[k]; i < starts[k + 1]; ++i)
        {
            const AreaShapeSpan& s = spans[i];
            const int count = s.x1 - s.x0 + 1;
            const size_t words = (static_cast<size_t>(count) + 63) / 64;
            if (selected.size() < words)
                selected.resize(words);
            mask.SelectRunBits(pixelData, s.x0, s.x1, s.y, selected.data());
            AreaAddSelectedRuns(selected.data(), count, s.x0, s.y, part.runs);
        }
        part.FindBox();
    };
    if (parts.size() == 1)
        walk(0);
    else
        concurrency::parallel_for(size_t(0), parts.size(), size_t(1), walk);

    // The parts in order make the whole in row order; a run cut at a part's seam is joined again.
    size_t runs = 0;
    for (const AreaSelectedPart& part : parts)
        runs += part.runs.size();
    selection.runs.reserve(runs);
    AreaSelectedPart box;
    for (const AreaSelectedPart& part : parts)
    {
        if (part.runs.empty())
            continue;
        auto first = part.runs.begin();
        if (!selection.runs.empty() && selection.runs.back().top == first->top &&
            selection.runs.back().right == first->left)
            selection.runs.back().right = (first++)->right;
        selection.runs.insert(selection.runs.end(), first, part.runs.end());
        box.left = std::min(box.left, part.left);
        box.top = std::min(box.top, part.top);
        box.right = std::max(box.right, part.right);
        box.bottom = std::max(box.bottom, part.bottom);
    }
    if (!selection.runs.empty())
        selection.box = CRect(box.left, box.top, box.right, box.bottom);
    return selection;
}

AreaRegionBuilder::AreaRegionBuilder(CThermo* thermo, const AnaHistObj& area, const PixelMask& mask,
                                     CViewAxisTables* viewTables)
    : AreaRegionBuilder(Select(thermo, area, mask), viewTables)
{
}

AreaRegionBuilder::AreaRegionBuilder(Selection&& selection, CViewAxisTables* viewTables)
    : m_builder(selection.bounds, std::move(selection.runs)), m_box(selection.box), m_viewTables(viewTables)
{
}

HRGN AreaRegionBuilder::GetDrawingRegion(const ImageTransform& transform)
{
    if (!SameImageTransform(transform, m_drawingTransform))
    {
        m_drawingTransform = transform;
        m_drawingRegion.reset();
    }
    if (!m_drawingRegion)
        m_drawingRegion.reset(m_builder.CreateDrawingRegion(m_drawingTransform, m_viewTables));
    return m_drawingRegion.get();
}

bool AreaRegionBuilder::GetBorderRegion(const ImageTransform& transform, RegionHandle& border)
{
    HRGN drawing = GetDrawingRegion(transform);
    if (!drawing)
        return false;
    border.reset(CreateRegionBorder(drawing));
    return border != nullptr;
}
} // namespace quarnet
