#pragma once
// Pixel regions built pixel by pixel, and small helpers over regions: pixel counts, the border of
// a region and its rows as runs.
//
// CRegionBuilder collects the pixels of one bounding rectangle in a bit field. AddPixel and
// AddSpan may be called from several threads at once (the bits are set atomically); Finalize,
// which turns the bits into runs, runs after every adding thread has finished, and the region
// makers read only what Finalize left.

#include "basalt/ImageTransform.h"
#include "gdi/Gdi.h"
#include "win/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
// Bit i of the result is set when bytes[i] is not zero, for the first n (at most 64) bytes.
uint64_t PackNonZeroBytes(const uint8_t* bytes, int n);

// Whether two transforms map every image point alike: same steps, offset, scale and image size.
bool SameImageTransform(const ImageTransform& a, const ImageTransform& b);

// The view coordinates of a range of image columns and rows under one transform. A view that
// draws a region again for every frame keeps one, so that the columns and rows are mapped once
// for as long as the transform (zoom, offset, turn, flips, image size) stays as it is and the
// regions stay within the range; anything else maps them again.
class CViewAxisTables
{
public:
    CViewAxisTables() = default;

private:
    friend class CRegionBuilder;
    // Makes the tables cover the columns bounds.left..bounds.right and the rows
    // bounds.top..bounds.bottom (the ends included) for the transform, which must keep the axes
    // apart; mapped again only when the transform differs or the range does not hold them.
    void Cover(const ImageTransform& transform, const CRect& bounds);

    bool m_valid = false;
    ImageTransform m_transform;
    CRect m_covered;
    std::vector<LONG> m_xs, m_ys;
    // Every next column and row is one view pixel further: the tables are a plain shift.
    bool m_moved = false;
};

class CRegionBuilder
{
public:
    // The largest bounding rectangle a builder takes, in pixels; a larger one is cut to its top
    // rows, so a hostile rectangle cannot exhaust memory.
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    // For pixels inside the (normalised) rectangle; pixels outside it are ignored.
    explicit CRegionBuilder(const RECT& bounds);
    // A builder of pixels a caller collected itself as runs (one rectangle per run and row, rows
    // from the top, runs from the left and apart, inside the bounds): as Finalize would leave
    // them, without the bits. Pixels added to it later are ignored.
    CRegionBuilder(const RECT& bounds, std::vector<RECT> runs);
    CRegionBuilder(const CRegionBuilder&) = delete;
    CRegionBuilder& operator=(const CRegionBuilder&) = delete;

    const CRect& GetBounds() const { return m_bounds; }

    // Safe from several threads at once.
    void AddPixel(int x, int y);
    // The pixels x0..x1 (both included) of row y; safe from several threads at once.
    void AddSpan(int x0, int x1, int y);
    // The pixels x0 + i of row y whose selected[i] is not zero, for i below count: a run a mask
    // answered at once, added a word of bits at a time. Safe from several threads at once.
    void AddRunBytes(int x0, int y, const uint8_t* selected, int count);

    // Turns the collected pixels into runs; call after every AddPixel has returned. Pixels added
    // later are taken by the next Finalize.
    void Finalize();
    // After Finalize: the number of pixels added (each counted once) and whether there are any.
    uint64_t GetPixelCount() const { return m_pixelCount; }
    bool IsEmpty() const { return m_pixelCount == 0; }
    // The runs of the pixels, one rectangle per run and row (right and bottom exclusive), rows
    // from the top, runs from the left.
    const std::vector<RECT>& GetRuns() const { return m_runs; }

    // A new region of the pixels, which the caller deletes; null when no pixel was added.
    HRGN CreateRegion() const;
    // The same pixels in view coordinates: each pixel becomes the view rectangle the transform
    // gives it (all steps of the transform, as objects are drawn). Null when no pixel was added.
    // Tables kept by the caller for its view (optional) save mapping the columns and rows again.
    HRGN CreateDrawingRegion(const ImageTransform& transform, CViewAxisTables* tables = nullptr) const;

private:
    CRect m_bounds;
    int64_t m_wordsPerRow = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> m_bits;
    std::vector<RECT> m_runs;
    uint64_t m_pixelCount = 0;
};

// A region of the rectangles (one per run and row as CRegionBuilder::GetRuns gives them, or any
// other list); null for an empty list.
HRGN CreateRegionFromRects(const std::vector<RECT>& rects);
// The rectangles of a region as GetRegionData lists them (bands top to bottom, spans left to
// right); empty for no region or an empty one.
std::vector<RECT> GetRegionRects(HRGN region);
// The number of pixels of a region (0 for none).
int64_t GetRegionPixelCount(HRGN region);
// The pixels of the region that have a horizontal or vertical neighbour outside it, as a new
// region the caller deletes; null when the region is empty or absent.
HRGN CreateRegionBorder(HRGN region);

} // namespace quarnet
