/*
 * Combines a group of frames into one image by thinning out, minimum, maximum, average or median.
 * The base Aggregate loads the frames, drops those that cannot be used, sizes the result through
 * ResultWidth and ResultHeight and hands the loaded thermograms to the virtual Combine, then
 * recomputes the raw extremes from what Combine wrote. The pixel methods share one row walker and
 * differ in the function they give it, while thin out overrides Aggregate and loads nothing. The
 * class infos are registered during static construction, and GetAggregateClassInfos gathers the
 * available ones so that a caller can create an aggregate from its info.
 */
#include "korvalis/document/SqAggregate.h"

#include "afx/CommonControls.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "korvalis/document/ImageSequence.h"

#include <algorithm>
#include <limits>

namespace quarnet
{
CString CSqAggregate::ClassInfo::GetName() const
{
    return TranslateText(m_nameKey, m_defaultName);
}

void AdvanceProgress(CWnd* progress, int steps)
{
    if (auto* bar = dynamic_cast<CProgressCtrl*>(progress); bar && steps > 0)
        bar->OffsetPos(steps);
}

namespace
{
// Largest side of a result image: keeps width x height x image count far inside the buffers'
// size type.
constexpr int kMaxResultSide = 1 << 15;

// One progress step every interval pixels of a combination, and one more for the pixels counted
// since the last. A group larger than the frame's pixel count steps once per pixel.
class PixelProgress
{
public:
    // The interval is the pixel count divided by steps, rounded down but at least 1. For 100
    // pixels and 3 steps it is 33: three steps come at pixels 33, 66 and 99, and Finish adds a
    // fourth for the one left over. With steps at zero or below the interval is 0, which turns
    // Pixel off.
    PixelProgress(CWnd* progress, int width, int height, int steps)
        : m_progress(progress),
          m_interval(steps > 0 ? std::max<long long>(1, static_cast<long long>(width) * height / steps) : 0)
    {
    }
    void Pixel()
    {
        if (!m_progress || m_interval <= 0)
            return;
        if (++m_counted >= m_interval)
        {
            AdvanceProgress(m_progress, 1);
            m_counted = 0;
        }
    }
    void Finish()
    {
        if (m_progress && m_counted > 0)
            AdvanceProgress(m_progress, 1);
        m_counted = 0;
    }

private:
    CWnd* m_progress;
    long long m_interval;
    long long m_counted = 0;
};

// Walks the result's raw buffer row by row with one read position per source, each moving one
// pixel per column; pixel(row, column, sources) writes the result value.
template <class PixelFn>
void CombineRows(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps, PixelFn pixel)
{
    // The result's size drives the walk, so each source must be at least as wide and high as the
    // result. Aggregate ensures this for methods that keep the source size, but a method that
    // enlarges the result cannot use this walker.
    const int width = result->m_width;
    const int rows = result->m_height;
    const size_t n = sources.size();
    PixelProgress bar(progress, width, rows, steps);
    std::vector<const WORD*> read(n);
    WORD* out = result->m_raw;
    const size_t outStride = static_cast<size_t>(result->RawDataWidth());
    for (int row = 0; row < rows; ++row)
    {
        // Positions are set afresh for each row because RawDataWidth, the distance between rows,
        // may exceed the image width and may differ between the sources and the result. Letting
        // the pointers run on from the previous row would then read padding as pixels.
        for (size_t s = 0; s < n; ++s)
            read[s] = sources[s]->m_raw + static_cast<size_t>(row) * static_cast<size_t>(sources[s]->RawDataWidth());
        WORD* target = out + static_cast<size_t>(row) * outStride;
        for (int column = 0; column < width; ++column)
        {
            target[column] = pixel(read, row, column);
            for (size_t s = 0; s < n; ++s)
                ++read[s];
            bar.Pixel();
        }
    }
    bar.Finish();
}

// The smallest and largest raw value inside the image rectangle (0xFFFF and 0 when it is empty).
void RecomputeRawMinMax(CThermo* thermo)
{
    WORD low = 0xFFFF;
    WORD high = 0;
    if (thermo->m_raw)
    {
        // Rows are stepped by the raw stride but read only up to m_width, so padding behind a row
        // cannot influence the extremes.
        const size_t stride = static_cast<size_t>(thermo->RawDataWidth());
        for (int y = 0; y < thermo->m_height; ++y)
        {
            const WORD* row = thermo->m_raw + static_cast<size_t>(y) * stride;
            for (int x = 0; x < thermo->m_width; ++x)
            {
                low = std::min(low, row[x]);
                high = std::max(high, row[x]);
            }
        }
    }
    thermo->m_rawMin = low;
    thermo->m_rawMax = high;
}

// Orders a and b, then limits c to the range between them. For 9, 4, 6 the swap gives a = 4 and b
// = 9, and c = 6 lies between them and is returned; with c = 12 the result would be 9.
WORD Med3(WORD a, WORD b, WORD c)
{
    if (a > b)
        std::swap(a, b);
    // a <= b: the median is b clipped to [a, c] from above and below.
    return c <= a ? a : (c >= b ? b : c);
}

WORD ExactMedian5(const WORD* x)
{
    // nth_element reorders its range, so it works on a copy and leaves the caller's values in
    // place.
    WORD v[5] = {x[0], x[1], x[2], x[3], x[4]};
    std::nth_element(v, v + 2, v + 5);
    return v[2];
}

// Tracks the positions of the smallest (m) and largest (M) value and returns the first value at
// neither position. The result is therefore one of the two middle values, chosen by position and
// not averaged: 10, 40, 20, 30 gives 20, while 10, 40, 30, 20 gives 30. When all four are equal, m
// and M both stay 0 and x[1] is returned.
WORD Median4(const WORD* x)
{
    int m = x[1] < x[0] ? 1 : 0;
    int M = x[0] < x[1] ? 1 : 0;
    if (x[2] >= x[m])
    {
        if (x[M] < x[2])
            M = 2;
    }
    else
        m = 2;
    if (x[3] < x[m])
        m = 3;
    else if (x[M] < x[3])
        M = 3;
    for (int i = 0; i < 4; ++i)
        if (i != m && i != M)
            return x[i];
    return x[0];
}

// The three triples overlap at x[2] and x[4], so seven values need only four medians of three. The
// result is close to the median but not always equal to it: 1, 5, 2, 3, 6, 4, 7 gives the medians
// 2, 3 and 6 and so returns 3, where sorting would give 4.
WORD Median7(const WORD* x)
{
    return Med3(Med3(x[0], x[1], x[2]), Med3(x[2], x[3], x[4]), Med3(x[4], x[5], x[6]));
}
} // namespace

// The result is always one of the input values, never a mean of two, and depends on their order
// for the sizes that are only approximated. An empty input gives 0.
WORD MedianSelect(WORD* x, int n)
{
    if (n <= 0)
        return 0;
    switch (n)
    {
    case 1:
    case 2:
        // Two values have no middle one, so the first is taken. A median group can shrink to this
        // size when some of its frames are unusable.
        return x[0];
    case 3:
        return Med3(x[0], x[1], x[2]);
    case 4:
        return Median4(x);
    case 5:
        return ExactMedian5(x);
    case 6:
        return Med3(Med3(x[0], x[1], x[2]), Med3(x[2], x[3], x[4]), Med3(x[3], x[4], x[5]));
    case 7:
        return Median7(x);
    case 8:
        return Med3(Med3(x[0], x[1], x[2]), Med3(x[3], x[4], x[5]), Med3(x[5], x[6], x[7]));
    case 9:
        return Med3(Med3(x[0], x[1], x[2]), Med3(x[3], x[4], x[5]), Med3(x[6], x[7], x[8]));
    case 25:
    {
        // The median of the medians of five runs of five. Both levels use the exact selection, yet
        // the whole remains an approximation for 25 values.
        WORD runs[5];
        for (int r = 0; r < 5; ++r)
            runs[r] = ExactMedian5(x + 5 * r);
        return ExactMedian5(runs);
    }
    case 49:
    {
        WORD runs[7];
        for (int r = 0; r < 7; ++r)
            runs[r] = Median7(x + 7 * r);
        return Median7(runs);
    }
    default:
    {
        // Medians of the consecutive triples (and of the last three when n is not a multiple of
        // three) overwrite the front of x, which is read ahead of where it is written.
        const int triples = n / 3;
        // Each pass leaves about a third of the values, rounded up, so the recursion ends in one
        // of the fixed cases. For n = 10, three triples fill x[0] to x[2], the tail median of x[7]
        // to x[9] goes to x[3], and Median4 decides among those four. Writing stays behind reading
        // because entry t is stored only after the triple starting at 3 * t was read.
        int m = 0;
        for (int t = 0; t < triples; ++t)
            x[m++] = Med3(x[3 * t], x[3 * t + 1], x[3 * t + 2]);
        if (n % 3 != 0)
        {
            const WORD tail = Med3(x[n - 3], x[n - 2], x[n - 1]);
            x[m++] = tail;
        }
        return MedianSelect(x, m);
    }
    }
}

BOOL CSqAggregate::CanAggregate(const ImageSequence& set, CString* error) const
{
    // Looks at the frame info alone and loads no pixels. Null frames are passed over, so an empty
    // set or one of null frames is accepted here; Aggregate counts such frames as unreadable.
    for (int i = 0; i < set.GetFrameCount(); ++i)
    {
        CPreloadImage* frame = set.GetFrame(i);
        if (frame && (frame->GetInfo().flags & PreloadImageInfo::kCompound))
        {
            if (error)
                *error = TranslateText("QV001789", "Compound images cannot be aggregated.");
            return FALSE;
        }
    }
    return TRUE;
}

CRefcountPtr<CPreloadImage> CSqAggregate::Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames,
                                                    CWnd* progress, int count)
{
    // The count is limited to the frames given, so a short last group may pass a larger number. A
    // negative count becomes 0 and ends in a null result.
    count = std::clamp(count, 0, static_cast<int>(frames.size()));
    std::vector<CRefcountPtr<CThermo>> loaded;
    for (int i = 0; i < count; ++i)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        CPreloadImage* frame = frames[static_cast<size_t>(i)];
        // The load has to succeed before the buffer and size are looked at, and the short-circuit
        // keeps that order. The first usable frame, not necessarily the first of the group, sets
        // the size the others must match.
        bool usable = frame && frame->LoadThermo(thermo, CKalo::lfPixels) && thermo->m_raw && thermo->m_width > 0 &&
                      thermo->m_height > 0;
        // Frames of another size than the first cannot be combined pixel by pixel.
        if (usable && !loaded.empty())
            usable = thermo->m_width == loaded.front()->m_width && thermo->m_height == loaded.front()->m_height;
        if (usable)
            loaded.push_back(thermo);
        else
            ++m_unreadable;
        // Steps for unusable frames too, so that the loading part always advances the bar by
        // count, whatever could be read.
        AdvanceProgress(progress, 1);
    }
    if (loaded.empty())
        return nullptr;

    const CThermo* first = loaded.front();
    const int width = ResultWidth(first->m_width);
    const int height = ResultHeight(first->m_height);
    if (width <= 0 || height <= 0 || width > kMaxResultSide || height > kMaxResultSide)
        return nullptr;
    CRefcountPtr<CThermo> result = CThermo::Create();
    // The first usable frame serves as the template for the result. Size and buffer are set after
    // Assign, since the size may differ from the source's and the pixels need a buffer that
    // matches it.
    result->Assign(first);
    result->m_width = width;
    result->m_height = height;
    if (!result->AllocRawData())
        return nullptr;
    // Plain pointers for Combine; the references in loaded keep the thermograms alive until it has
    // finished.
    std::vector<CThermo*> sources;
    sources.reserve(loaded.size());
    for (const auto& thermo : loaded)
        sources.push_back(thermo);
    Combine(sources, result, progress, count);
    // The extremes always describe the combined pixels, never the first frame's.
    RecomputeRawMinMax(result);
    result->ResetHistograms();
    return CRefcountPtr<CPreloadImage>(CPreMemoryImage::Create(result));
}

CRefcountPtr<CPreloadImage> CSqAggregateThinOut::Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames,
                                                           CWnd* progress, int count)
{
    // No frame is loaded here, so the whole group's progress is made at once. The image returned
    // is the group's own first frame, not a copy, and may be null if that entry is.
    AdvanceProgress(progress, count);
    if (frames.empty() || count <= 0)
        return nullptr;
    return frames.front();
}

void CSqAggregateMin::Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps)
{
    CombineRows(sources, result, progress, steps,
                [](const std::vector<const WORD*>& read, int, int)
                {
                    // Starts at the largest raw value so that the first source replaces it. The
                    // comparison uses the raw buffers alone.
                    WORD v = 0xFFFF;
                    for (const WORD* p : read)
                        v = std::min(v, *p);
                    return v;
                });
}

void CSqAggregateMax::Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps)
{
    CombineRows(sources, result, progress, steps,
                [](const std::vector<const WORD*>& read, int, int)
                {
                    WORD v = 0;
                    for (const WORD* p : read)
                        v = std::max(v, *p);
                    return v;
                });
}

void CSqAggregateAverage::Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps)
{
    const size_t width = static_cast<size_t>(result->m_width);
    const size_t pixels = width * static_cast<size_t>(result->m_height);
    // The double plane is allocated only when the result has none yet. Without an allocator there
    // may be no plane, and then only the raw values are written.
    if (!result->m_signal && result->m_allocator)
        result->m_signal = result->m_allocator->AllocDoubles(pixels);
    double* plane = result->m_signal;
    const double n = static_cast<double>(sources.size());
    CombineRows(sources, result, progress, steps,
                [&](const std::vector<const WORD*>& read, int row, int column)
                {
                    double s = 0;
                    // The double planes are packed at the image width, without the raw buffer's
                    // row padding, so they need an index of their own.
                    const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(column);
                    for (size_t k = 0; k < read.size(); ++k)
                        s += sources[k]->m_signal ? sources[k]->m_signal[at] : static_cast<double>(*read[k]);
                    const double mean = s / n;
                    if (plane)
                        plane[at] = mean;
                    // Means from double planes can lie outside the raw range, hence the clipping
                    // before the cast. The cast cuts off the fraction: raw values 10 and 11 store
                    // 10 in the raw buffer and 10.5 in the plane.
                    const double clipped = std::clamp(mean, 0.0, 65535.0);
                    return static_cast<WORD>(clipped);
                });
}

void CSqAggregateMedian::Combine(const std::vector<CThermo*>& sources, CThermo* result, CWnd* progress, int steps)
{
    // One buffer serves all pixels. It is refilled before each selection because MedianSelect may
    // overwrite it.
    std::vector<WORD> scratch(sources.size());
    CombineRows(sources, result, progress, steps,
                [&](const std::vector<const WORD*>& read, int, int)
                {
                    for (size_t k = 0; k < read.size(); ++k)
                        scratch[k] = *read[k];
                    return MedianSelect(scratch.data(), static_cast<int>(scratch.size()));
                });
}

namespace
{
template <class T> class AggregateClassInfo : public CSqAggregate::ClassInfo
{
public:
    using CSqAggregate::ClassInfo::ClassInfo;
    CRefcountPtr<CSqAggregate> Create() const override { return CRefcountPtr<CSqAggregate>(new T); }
};
} // namespace

// Function-local and never destroyed: the registry points at them until the very end.
CSqAggregate::ClassInfo& SqAggregateThinOutClassInfo()
{
    // Built on the first call, so it is ready whenever the registration below asks for it,
    // independent of the order in which source files are initialized.
    static auto* info = new AggregateClassInfo<CSqAggregateThinOut>("SD045", "Thin out", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateAverageClassInfo()
{
    static auto* info = new AggregateClassInfo<CSqAggregateAverage>("SD048", "Average", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMinClassInfo()
{
    static auto* info = new AggregateClassInfo<CSqAggregateMin>("S0194", "Minimum", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMaxClassInfo()
{
    static auto* info = new AggregateClassInfo<CSqAggregateMax>("S0196", "Maximum", 2);
    return *info;
}
CSqAggregate::ClassInfo& SqAggregateMedianClassInfo()
{
    static auto* info = new AggregateClassInfo<CSqAggregateMedian>("SD049", "Median", 3);
    return *info;
}

namespace
{
// Registered in this order; with equal order keys the last registered stands first, so the list
// reads median, maximum, minimum, average, thin out, resolution enhancement.
const bool g_aggregatesRegistered = []
{
    RegisterObject(&SqAggregateResolutionEnhanceClassInfo());
    RegisterObject(&SqAggregateThinOutClassInfo());
    RegisterObject(&SqAggregateAverageClassInfo());
    RegisterObject(&SqAggregateMinClassInfo());
    RegisterObject(&SqAggregateMaxClassInfo());
    RegisterObject(&SqAggregateMedianClassInfo());
    return true;
}();
} // namespace

std::vector<CSqAggregate::ClassInfo*> GetAggregateClassInfos()
{
    (void)g_aggregatesRegistered;
    // The pointers are borrowed from the singletons and must not be deleted. Infos that report
    // themselves unavailable are left out, and the registry's order is kept.
    std::vector<CSqAggregate::ClassInfo*> infos;
    ForEachRegistered<CSqAggregate::ClassInfo>(
        [&](CSqAggregate::ClassInfo* info)
        {
            if (info->IsAvailable())
                infos.push_back(info);
        });
    return infos;
}
} // namespace quarnet
