#include "korvalis/analysis/AreaRegionBuilder.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/PixelMask.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{
namespace
{
bool SameTransform(const ImageTransform& a, const ImageTransform& b)
{
    return a.m_offset == b.m_offset && a.m_scaleNumerator == b.m_scaleNumerator &&
           a.m_scaleDenominator == b.m_scaleDenominator && a.m_transform == b.m_transform && a.m_scale == b.m_scale &&
           a.m_m11 == b.m_m11 && a.m_m12 == b.m_m12 && a.m_m21 == b.m_m21 && a.m_m22 == b.m_m22 &&
           a.m_imageSize == b.m_imageSize;
}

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

AreaRegionBuilder::AreaRegionBuilder(CThermo* thermo, const AnaHistObj& area, const PixelMask& mask)
    : m_builder(BuilderBounds(thermo, area))
{
    std::vector<POINT> runs;
    const int count = area.GetRuns(runs, true);
    if (count > 0 && thermo)
    {
        const CRect bounds = m_builder.GetBounds();
        CRefcountPtr<PixelMaskData> data;
        mask.CreatePixelData(thermo, data);
        const PixelMaskData* pixelData = data;
        // Runs are rows of a few hundred pixels at most: they are handed to the workers in
        // groups of enough pixels to outweigh the hand-over. The mask answers a whole run at
        // once, and the builder takes its answer a word of bits at a time.
        constexpr int64_t kGroupPixels = 16384;
        std::vector<int> groups{0};
        int64_t pixels = 0;
        for (int i = 0; i < count; ++i)
        {
            pixels += int64_t(runs[static_cast<size_t>(2 * i + 1)].x) - runs[static_cast<size_t>(2 * i)].x + 1;
            if (pixels >= kGroupPixels && i + 1 < count)
            {
                groups.push_back(i + 1);
                pixels = 0;
            }
        }
        groups.push_back(count);
        concurrency::parallel_for(size_t(0), groups.size() - 1, size_t(1),
                                  [&](size_t group)
                                  {
                                      thread_local std::vector<uint8_t> selected;
                                      for (int i = groups[group]; i < groups[group + 1]; ++i)
                                      {
                                          const POINT& a = runs[static_cast<size_t>(2 * i)];
                                          const POINT& b = runs[static_cast<size_t>(2 * i + 1)];
                                          const int y = a.y;
                                          if (y < bounds.top || y >= bounds.bottom)
                                              continue;
                                          const int x0 = std::max<int>(a.x, bounds.left);
                                          const int x1 = std::min<int>(b.x, bounds.right - 1);
                                          if (x0 > x1)
                                              continue;
                                          selected.resize(static_cast<size_t>(x1 - x0) + 1);
                                          mask.SelectRun(pixelData, x0, x1, y, selected.data());
                                          m_builder.AddRunBytes(x0, y, selected.data(), x1 - x0 + 1);
                                      }
                                  });
        m_builder.Finalize();
    }
}

HRGN AreaRegionBuilder::GetDrawingRegion(const ImageTransform& transform)
{
    if (!SameTransform(transform, m_drawingTransform))
    {
        m_drawingTransform = transform;
        m_drawingRegion.reset();
    }
    if (!m_drawingRegion)
        m_drawingRegion.reset(m_builder.CreateDrawingRegion(m_drawingTransform));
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
