#pragma once
// The pixels of an area that a pixel mask selects: the area's shape is walked row by row on the
// parallel-for workers in parts of equal pixel counts, each part keeping the runs of the pixels
// the mask takes, and the runs of all parts, in row order, make the region builder's result. The
// region of image pixels and, for drawing, of view pixels are made from those runs when first
// asked for.

#include "basalt/ImageTransform.h"
#include "basalt/RegionBuilder.h"
#include "gdi/Gdi.h"
#include "win/Geometry.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaHistObj;
class CThermo;
class PixelMask;

// Deletes a region handle (GDI's DeleteObject).
struct RegionDeleter
{
    void operator()(HRGN region) const;
};
using RegionHandle = std::unique_ptr<HRGN__, RegionDeleter>;

class AreaRegionBuilder
{
public:
    // Walks the area's shape runs (its shape region must be built) inside the thermogram's image
    // and keeps the pixels the mask selects. The view's column and row tables (optional, kept by
    // the area from one builder to the next) must outlive the builder.
    AreaRegionBuilder(CThermo* thermo, const AnaHistObj& area, const PixelMask& mask,
                      CViewAxisTables* viewTables = nullptr);
    AreaRegionBuilder(const AreaRegionBuilder&) = delete;
    AreaRegionBuilder& operator=(const AreaRegionBuilder&) = delete;

    // The selected pixels as a region for the caller to keep (null when the mask selected none);
    // made from the runs, which the builder keeps for drawing.
    RegionHandle TakeRegion() const { return RegionHandle(m_builder.CreateRegion()); }
    const CRegionBuilder& GetBuilder() const { return m_builder; }
    // The runs of the selected pixels (one rectangle per run and row, rows from the top, runs
    // from the left) and their bounding box (empty when none was selected).
    const std::vector<RECT>& GetRuns() const { return m_builder.GetRuns(); }
    const CRect& GetBox() const { return m_box; }
    // The selected pixels in view coordinates for the transform, built again when the transform
    // changes; null when there are none.
    HRGN GetDrawingRegion(const ImageTransform& transform);
    // The border pixels of the drawing region (a new region for the caller); false when there is
    // no drawing region or it has no border.
    bool GetBorderRegion(const ImageTransform& transform, RegionHandle& border);

private:
    struct Selection;
    static Selection Select(CThermo* thermo, const AnaHistObj& area, const PixelMask& mask);
    AreaRegionBuilder(Selection&& selection, CViewAxisTables* viewTables);

    CRegionBuilder m_builder;
    CRect m_box;
    RegionHandle m_drawingRegion;
    ImageTransform m_drawingTransform{1000, 1000};
    CViewAxisTables* m_viewTables = nullptr;
};

// Runs of a region: two points (x0, y) and (x1, y), x0 <= x1 both inside, for every row of every
// rectangle of the region; appended to runs as point pairs. The number of runs added.
int AppendRegionRuns(HRGN region, std::vector<POINT>& runs);
} // namespace quarnet
