/*
 * Drives window filters over an image, an area, a spot or a line. Each path cuts its target to the
 * image, has the kernel write outputs to an array apart from the inputs, and only then copies them
 * back into values, because a kernel reads neighbours that must still hold their old values. The
 * scratch array from the run is image-sized and shares the index of values, but only the pixels
 * just computed in it are meaningful. The final array is filled last, from the updated values.
 */
#include "korvalis/filters/NeighbourhoodFilter.h"

#include "korvalis/analysis/AnaBaseLineObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/filters/FilterRun.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
namespace
{
size_t Index(int x, int y, int width)
{
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

size_t PixelCount(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The square of the margin around the pixel, or the rectangle grown by it, cut to the image;
// computed wide so that no margin or coordinate can overflow. Empty when nothing is left.
RECT GrowAndClip(long long left, long long top, long long right, long long bottom, int margin, int width, int height)
{
    const long long m = std::max(margin, 0);
    RECT r;
    // Pixel x = 1 with margin 3 and width 10 comes in as left 1, right 2 and gives columns 0 to 4:
    // left -2 is clamped to 0, right becomes 5.
    r.left = static_cast<LONG>(std::clamp(left - m, 0LL, static_cast<long long>(width)));
    r.top = static_cast<LONG>(std::clamp(top - m, 0LL, static_cast<long long>(height)));
    r.right = static_cast<LONG>(std::clamp(right + m, 0LL, static_cast<long long>(width)));
    r.bottom = static_cast<LONG>(std::clamp(bottom + m, 0LL, static_cast<long long>(height)));
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{0, 0, 0, 0};
    return r;
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool Usable(const double* values, int width, int height)
{
    return values != nullptr && width > 0 && height > 0;
}

// Copies the rows of the rectangle from one image array to another.
void CopyRows(const RECT& r, const double* from, double* to, int width)
{
    // The copy is made with memcpy, so the two arrays must not overlap.
    const size_t count = static_cast<size_t>(r.right - r.left);
    NeighbourhoodFilter::ForEachRowRange(r.top, r.bottom,
                                         [&](int first, int last)
                                         {
                                             for (int y = first; y < last; ++y)
                                                 std::memcpy(to + Index(r.left, y, width),
                                                             from + Index(r.left, y, width), count * sizeof(double));
                                         });
}
} // namespace

void NeighbourhoodFilter::ForEachRowRangeImpl(int first, int last, RowRangeFn fn, const void* body)
{
    if (last <= first)
        return;
    // Short ranges run directly on the calling thread.
    if (last - first < win::kParallelMinItems)
    {
        fn(body, first, last);
        return;
    }
    // Lives on this stack frame together with the caller's body, which is enough because the call
    // below returns only after the chunks have run.
    struct Context
    {
        RowRangeFn fn;
        const void* body;
        int first;
    } context{fn, body, first};
    win::detail::ParallelForChunks(last - first, &context,
                                   [](void* c, std::ptrdiff_t begin, std::ptrdiff_t end)
                                   {
                                       // Chunks count from 0, so the first row is added back: with
                                       // first 40, the chunk 8 to 16 covers rows 48 to 55.
                                       const Context& ctx = *static_cast<const Context*>(c);
                                       ctx.fn(ctx.body, ctx.first + static_cast<int>(begin),
                                              ctx.first + static_cast<int>(end));
                                   });
}

bool NeighbourhoodFilter::GetLinePixels(const AnaObject& object, const RECT& clip, std::vector<POINT>& pixels)
{
    // Cleared before the type check, so a false result leaves an empty list and not the pixels of
    // an earlier call.
    pixels.clear();
    const auto* line = dynamic_cast<const AnaBaseLineObj*>(&object);
    if (!line)
        return false;
    line->GetPixels(CRect(clip), pixels);
    return true;
}

void NeighbourhoodFilter::ComputeRect(const RECT& rect, const double* input, double* output, int width, int height)
{
    ForEachRowRange(rect.top, rect.bottom,
                    [&](int first, int last)
                    {
                        for (int y = first; y < last; ++y)
                            for (int x = rect.left; x < rect.right; ++x)
                                ComputePixel(x, y, input, output, width, height);
                    });
}

void NeighbourhoodFilter::ApplyImage(double* values, double* work, int width, int height, FilterRun& run)
{
    if (!Usable(values, width, height))
        return;
    const RECT all{0, 0, width, height};
    // The outputs need an array apart from the inputs: work when it is one, else the scratch.
    double* output = work != nullptr && work != values ? work : run.GetScratch(PixelCount(width, height));
    // The whole image is computed before anything is copied back; merging the two steps would feed
    // filtered values into later windows.
    ComputeRect(all, values, output, width, height);
    CopyRows(all, output, values, width);
}

void NeighbourhoodFilter::ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    if (!Usable(values, width, height))
        return;
    CRect bounds = object.GetRect();
    // A rectangle with swapped sides would otherwise come out of GrowAndClip as empty and be
    // skipped.
    bounds.NormalizeRect();
    const RECT r = GrowAndClip(bounds.left, bounds.top, bounds.right, bounds.bottom, run.margin, width, height);
    if (!IsEmpty(r))
    {
        double* scratch = run.GetScratch(PixelCount(width, height));
        ComputeRect(r, values, scratch, width, height);
        CopyRows(r, scratch, values, width);
    }
    // Runs even when the grown rectangle misses the image; the object then copies from values as
    // they stand.
    if (final)
        object.CopyPixels(final, values, width, width, CRect(0, 0, width, height));
}

void NeighbourhoodFilter::ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    if (!Usable(values, width, height))
        return;
    const auto* spot = dynamic_cast<const AnaPointObj*>(&object);
    // An object that is not a spot is treated as the pixel at the top left corner of its
    // rectangle.
    const CPoint p = spot ? spot->GetPosition() : object.GetRect().TopLeft();
    const RECT r = GrowAndClip(p.x, p.y, static_cast<long long>(p.x) + 1, static_cast<long long>(p.y) + 1,
                               run.margin, width, height);
    if (IsEmpty(r))
        return;
    double* scratch = run.GetScratch(PixelCount(width, height));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ComputePixel(x, y, values, scratch, width, height);
    CopyRows(r, scratch, values, width);
    // The position is tested by itself, since a spot outside the image can still have a square
    // that reaches into it: at x = -1 with margin 2, columns 0 and 1 are computed but there is no
    // final pixel to write.
    if (final && p.x >= 0 && p.x < width && p.y >= 0 && p.y < height)
        final[Index(p.x, p.y, width)] = values[Index(p.x, p.y, width)];
}

void NeighbourhoodFilter::ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    if (!Usable(values, width, height))
        return;
    // Only pixels whose square reaches into the image matter.
    const long long m = std::max(run.margin, 0);
    // Bounds are worked out in 64 bits and held within 2^30 either way, so a huge margin cannot
    // overflow LONG.
    const auto limit = [](long long v) { return static_cast<LONG>(std::clamp(v, -(1LL << 30), 1LL << 30)); };
    const RECT clip{limit(-m), limit(-m), limit(width + m), limit(height + m)};
    // Kept per thread so that repeated calls reuse the allocation; GetLinePixels clears it each
    // time.
    thread_local std::vector<POINT> pixels;
    if (!GetLinePixels(object, clip, pixels) || pixels.empty())
        return;

    // The union of the squares, and which of its pixels have their output already.
    RECT bounds{width, height, 0, 0};
    // The bounds start inverted, so the first non-empty square sets all four sides. Squares over
    // columns 2 to 4 and 4 to 6 give left 2 and right 7.
    for (const POINT& q : pixels)
    {
        const RECT w = GrowAndClip(q.x, q.y, static_cast<long long>(q.x) + 1, static_cast<long long>(q.y) + 1,
                                   run.margin, width, height);
        // An empty square comes back as all zeros and would drag the left and top bounds to 0.
        if (IsEmpty(w))
            continue;
        bounds.left = std::min(bounds.left, w.left);
        bounds.top = std::min(bounds.top, w.top);
        bounds.right = std::max(bounds.right, w.right);
        bounds.bottom = std::max(bounds.bottom, w.bottom);
    }
    if (IsEmpty(bounds))
        return;
    const int boundsWidth = bounds.right - bounds.left;
    thread_local std::vector<unsigned char> done;
    // Marks cover only the bounds, not the image, and must be zeroed on each call because the
    // vector outlives it.
    done.assign(PixelCount(boundsWidth, bounds.bottom - bounds.top), 0);

    // Every output from the unchanged values, each pixel once however many squares hold it.
    double* scratch = run.GetScratch(PixelCount(width, height));
    for (const POINT& q : pixels)
    {
        const RECT w = GrowAndClip(q.x, q.y, static_cast<long long>(q.x) + 1, static_cast<long long>(q.y) + 1,
                                   run.margin, width, height);
        for (int y = w.top; y < w.bottom; ++y)
            for (int x = w.left; x < w.right; ++x)
            {
                // The mark's index is relative to the bounds: with left 10 and a bounds width of
                // 5, x = 12 in the second row is mark 7.
                unsigned char& mark = done[Index(x - bounds.left, y - bounds.top, boundsWidth)];
                if (mark)
                    continue;
                mark = 1;
                ComputePixel(x, y, values, scratch, width, height);
            }
    }
    // Then the outputs back into values, and the line's own pixels into the final array.
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            if (done[Index(x - bounds.left, y - bounds.top, boundsWidth)])
                values[Index(x, y, width)] = scratch[Index(x, y, width)];
    if (!final)
        return;
    // The list was clipped to the image grown by the margin, so it can hold pixels outside the
    // image that must not be indexed.
    for (const POINT& q : pixels)
        if (q.x >= 0 && q.x < width && q.y >= 0 && q.y < height)
            final[Index(q.x, q.y, width)] = values[Index(q.x, q.y, width)];
}
} // namespace quarnet
