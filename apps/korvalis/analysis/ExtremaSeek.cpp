#include "korvalis/analysis/ExtremaSeek.h"

#include "basalt/RegionBuilder.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "win/Parallel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace quarnet
{
HRGN DocumentExtremaSeekArea::GetSeekRegion(int seekArea)
{
    if (seekArea < 0 || !m_objects)
        return nullptr;
    const auto* area = dynamic_cast<const AnaHistObj*>(m_objects->FindObject(seekArea, IsAreaObject));
    return area ? area->GetRegion(true) : nullptr;
}

HRGN OffsetExtremaSeekArea::GetSeekRegion(int seekArea)
{
    m_copy.reset();
    HRGN inner = m_inner ? m_inner->GetSeekRegion(seekArea) : nullptr;
    if (!inner)
        return nullptr;
    m_copy.reset(CreateRectRgn(0, 0, 0, 0));
    if (!m_copy || CombineRgn(m_copy.get(), inner, nullptr, RGN_COPY) == ERROR)
    {
        // A region that cannot be copied searches nothing rather than the whole image.
        m_copy.reset(CreateRectRgn(0, 0, 0, 0));
        return m_copy.get();
    }
    OffsetRgn(m_copy.get(), m_dx, m_dy);
    return m_copy.get();
}

namespace
{
enum class Mode
{
    Hot,
    Cold
};

// Whether a is the better pixel: the larger (hot) or smaller (cold) raw value, then the smaller y,
// then the smaller x. Any pixel beats none. A total order, so the best pixel of a pass is the same
// however the rows are split among the workers.
bool Better(Mode mode, const PointAndValue& a, const PointAndValue& b)
{
    if (a.x < 0)
        return false;
    if (b.x < 0)
        return true;
    if (a.value != b.value)
        return mode == Mode::Hot ? a.value > b.value : a.value < b.value;
    if (a.y != b.y)
        return a.y < b.y;
    return a.x < b.x;
}

struct RawRange
{
    bool on = false;
    double low = 0;
    double high = 0;
};

struct SeekImage
{
    const uint16_t* raw = nullptr;
    size_t stride = 0;
};

// The value range as raw values: the pixels v with lo <= v <= hi. Empty (lo > hi) when the range
// lies outside the 16-bit values.
void RawBounds(const RawRange& range, int& lo, int& hi)
{
    lo = 0;
    hi = 0xFFFF;
    if (!range.on)
        return;
    if (std::isnan(range.low) || std::isnan(range.high))
    {
        lo = 1;
        hi = 0;
        return;
    }
    // A conversion that falls with the temperature gives the bounds the other way round.
    const double a = std::ceil(std::min(range.low, range.high));
    const double b = std::floor(std::max(range.low, range.high));
    lo = a <= 0 ? 0 : a > 0xFFFF ? 0x10000 : static_cast<int>(a);
    hi = b >= 0xFFFF ? 0xFFFF : b < 0 ? -1 : static_cast<int>(b);
}

// A rectangle to scan with the best in-range values of each of its rows (hot: the largest, -1
// for none; cold: the smallest, 0x10000 for none). The pixels do not change between passes, so a
// row whose best value cannot beat a worker's candidate is passed over without reading it again.
struct ScanRect
{
    CRect rect;
    std::vector<int> rowMax;
    std::vector<int> rowMin;
};

void MeasureRow(const SeekImage& image, int y, int left, int right, int lo, int hi, int& rowMax, int& rowMin)
{
    const uint16_t* row = image.raw + static_cast<size_t>(y) * image.stride;
    if (lo <= 0 && hi >= 0xFFFF)
    {
        // 16-bit lanes the compiler vectorises.
        uint16_t mx = 0;
        uint16_t mn = 0xFFFF;
        for (int x = left; x < right; ++x)
        {
            mx = std::max(mx, row[x]);
            mn = std::min(mn, row[x]);
        }
        rowMax = mx;
        rowMin = mn;
        return;
    }
    int mx = -1;
    int mn = 0x10000;
    for (int x = left; x < right; ++x)
    {
        const int v = row[x];
        const bool in = v >= lo && v <= hi;
        mx = std::max(mx, in ? v : -1);
        mn = std::min(mn, in ? v : 0x10000);
    }
    rowMax = mx;
    rowMin = mn;
}

std::vector<ScanRect> MeasureRows(const SeekImage& image, const std::vector<CRect>& rects, int lo, int hi)
{
    std::vector<ScanRect> scan;
    scan.reserve(rects.size());
    for (const CRect& r : rects)
    {
        ScanRect& s = scan.emplace_back();
        s.rect = r;
        s.rowMax.resize(static_cast<size_t>(r.Height()));
        s.rowMin.resize(static_cast<size_t>(r.Height()));
        concurrency::parallel_for(static_cast<int>(r.top), static_cast<int>(r.bottom),
                                  [&](int y)
                                  {
                                      const size_t i = static_cast<size_t>(y - r.top);
                                      MeasureRow(image, y, r.left, r.right, lo, hi, s.rowMax[i], s.rowMin[i]);
                                  });
    }
    return scan;
}

// The best in-range value of the pixels left <= x < right and the first x holding it; false when
// none is in range. Two loops the compiler vectorises: the best value, then where it is.
bool BestInSpan(Mode mode, const uint16_t* row, int left, int right, int lo, int hi, int& value, int& at)
{
    if (left >= right)
        return false;
    int best = 0;
    if (lo <= 0 && hi >= 0xFFFF)
    {
        uint16_t b = row[left];
        if (mode == Mode::Hot)
            for (int x = left + 1; x < right; ++x)
                b = std::max(b, row[x]);
        else
            for (int x = left + 1; x < right; ++x)
                b = std::min(b, row[x]);
        best = b;
    }
    else if (mode == Mode::Hot)
    {
        best = -1;
        for (int x = left; x < right; ++x)
        {
            const int v = row[x];
            best = std::max(best, v >= lo && v <= hi ? v : -1);
        }
        if (best < 0)
            return false;
    }
    else
    {
        best = 0x10000;
        for (int x = left; x < right; ++x)
        {
            const int v = row[x];
            best = std::min(best, v >= lo && v <= hi ? v : 0x10000);
        }
        if (best > 0xFFFF)
            return false;
    }
    const uint16_t wanted = static_cast<uint16_t>(best);
    at = static_cast<int>(std::find(row + left, row + right, wanted) - row);
    value = best;
    return true;
}

// The pixels of row y that a found spot rejects: those with |fx - x| < d, |fy - y| < d and
// (fx - x)^2 + (fy - y)^2 < d^2, i.e. |fx - x| <= w for the largest w with w^2 < d^2 - (fy - y)^2.
// Appended as closed intervals [first, last].
void RejectedSpans(const std::vector<PointAndValue>& found, int y, int distance, std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    const int64_t d2 = static_cast<int64_t>(distance) * distance;
    for (const PointAndValue& f : found)
    {
        const int64_t dy = static_cast<int64_t>(f.y) - y;
        if (std::llabs(dy) >= distance)
            continue;
        const int64_t room = d2 - dy * dy; // > 0 here
        int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
        while (w * w >= room)
            --w;
        while ((w + 1) * (w + 1) < room)
            ++w;
        spans.emplace_back(static_cast<int>(std::max<int64_t>(f.x - w, INT_MIN)),
                           static_cast<int>(std::min<int64_t>(f.x + w, INT_MAX)));
    }
    std::sort(spans.begin(), spans.end());
}

// One row of a pass: the worker's candidate becomes the best pixel of the row that is in range and
// not too close to a found spot, when that pixel is better. The row is searched span by span
// between the pixels the found spots reject.
void SeekRow(Mode mode, const SeekImage& image, int y, int left, int right, int lo, int hi, int rowBest,
             const std::vector<PointAndValue>& found, int distance, PointAndValue& candidate)
{
    if (mode == Mode::Hot ? rowBest < 0 : rowBest > 0xFFFF)
        return; // no pixel in range
    if (candidate.x >= 0 && (mode == Mode::Hot ? rowBest < candidate.value : rowBest > candidate.value))
        return;
    const uint16_t* row = image.raw + static_cast<size_t>(y) * image.stride;
    thread_local std::vector<std::pair<int, int>> rejected;
    RejectedSpans(found, y, distance, rejected);
    int from = left;
    const auto search = [&](int to)
    {
        int value = 0;
        int at = 0;
        if (BestInSpan(mode, row, from, std::min(to, right), lo, hi, value, at))
        {
            const PointAndValue p{at, y, static_cast<uint16_t>(value)};
            if (Better(mode, p, candidate))
                candidate = p;
        }
    };
    for (const auto& [first, last] : rejected)
    {
        if (first > from)
            search(first);
        if (last >= right - 1)
            return;
        from = std::max(from, last + 1);
    }
    search(right);
}

void SeekSpots(Mode mode, const SeekImage& image, const std::vector<ScanRect>& rects, int spots, int distance,
               int lo, int hi, std::vector<CPoint>& out)
{
    std::vector<PointAndValue> found;
    if (lo > hi)
        return;
    concurrency::combinable<PointAndValue> slots([] { return PointAndValue(); });
    for (int pass = 0; pass < spots; ++pass)
    {
        slots.clear();
        for (const ScanRect& s : rects)
        {
            const std::vector<int>& best = mode == Mode::Hot ? s.rowMax : s.rowMin;
            const CRect& r = s.rect;
            concurrency::parallel_for(static_cast<int>(r.top), static_cast<int>(r.bottom),
                                      [&](int y)
                                      {
                                          SeekRow(mode, image, y, r.left, r.right, lo, hi,
                                                  best[static_cast<size_t>(y - r.top)], found, distance,
                                                  slots.local());
                                      });
        }
        PointAndValue result;
        slots.combine_each(
            [&](const PointAndValue& p)
            {
                if (Better(mode, p, result))
                    result = p;
            });
        if (result.x < 0)
            break; // later passes would find nothing either
        found.push_back(result);
    }
    for (const PointAndValue& p : found)
        out.emplace_back(p.x, p.y);
}

// The rectangles to scan: the region's rectangles cut to the image, or the image.
std::vector<CRect> ScanRects(HRGN region, int width, int height)
{
    const CRect image(0, 0, width, height);
    std::vector<CRect> rects;
    if (!region)
    {
        rects.push_back(image);
        return rects;
    }
    for (const RECT& r : GetRegionRects(region))
    {
        CRect cut;
        if (cut.IntersectRect(CRect(r), image))
            rects.push_back(cut);
    }
    return rects;
}
} // namespace

void SeekInImage(const ExtremaSeekJob& job, const CThermo* image, std::vector<CPoint>& hot,
                 std::vector<CPoint>& cold)
{
    if (!image || !image->m_raw || image->m_width <= 0 || image->m_height <= 0)
        return;
    const ExtremaSeekParameters& p = job.parameters;
    if (!(p.seekHot || p.seekCold) || p.spotsNumber <= 0)
        return;
    RawRange range;
    if (job.low < job.high)
    {
        range.on = true;
        range.low = image->T2D(job.low);
        range.high = image->T2D(job.high);
    }
    int lo = 0;
    int hi = 0;
    RawBounds(range, lo, hi);
    HRGN region = job.area ? job.area->GetSeekRegion(p.seekArea) : nullptr;
    const SeekImage raw{image->m_raw, static_cast<size_t>(image->RawDataWidth())};
    if (lo > hi)
        return; // the range holds no raw value
    const std::vector<ScanRect> rects = MeasureRows(raw, ScanRects(region, image->m_width, image->m_height), lo, hi);
    const int distance = std::max(0, p.minDistance);
    if (p.seekHot)
        SeekSpots(Mode::Hot, raw, rects, p.spotsNumber, distance, lo, hi, hot);
    if (p.seekCold)
        SeekSpots(Mode::Cold, raw, rects, p.spotsNumber, distance, lo, hi, cold);
}

std::vector<ExtremaSeekImage> GetExtremaSeekImages(const CompositeThermo& thermo)
{
    std::vector<ExtremaSeekImage> images;
    for (int i = 0; i < thermo.GetImageCount(); ++i)
        images.push_back(ExtremaSeekImage{thermo.GetImage(i), thermo.Images()[static_cast<size_t>(i)].rect.TopLeft()});
    return images;
}

namespace
{
struct MergedSpot
{
    CPoint point;
    double temperature = 0;
};

// Merges the spots of several images searched with the same settings: the best first, then
// spots closer than the distance to a better one are dropped from the end while more than the
// spots number remain, then the list is cut to the spots number.
void MergeSpots(Mode mode, std::vector<MergedSpot>& spots, int spotsNumber, int distance)
{
    std::stable_sort(spots.begin(), spots.end(),
                     [mode](const MergedSpot& a, const MergedSpot& b)
                     {
                         if ((a.point.x < 0) != (b.point.x < 0))
                             return b.point.x < 0;
                         if (a.temperature != b.temperature)
                             return mode == Mode::Hot ? a.temperature > b.temperature
                                                      : a.temperature < b.temperature;
                         if (a.point.y != b.point.y)
                             return a.point.y < b.point.y;
                         return a.point.x < b.point.x;
                     });
    const size_t keep = std::min(spots.size(), static_cast<size_t>(std::max(0, spotsNumber)));
    const int64_t d2 = static_cast<int64_t>(distance) * distance;
    for (size_t n = spots.size(); n-- > 0 && spots.size() > keep;)
    {
        for (size_t k = 0; k < n; ++k)
        {
            const int64_t dx = static_cast<int64_t>(spots[n].point.x) - spots[k].point.x;
            const int64_t dy = static_cast<int64_t>(spots[n].point.y) - spots[k].point.y;
            if (dx * dx + dy * dy < d2)
            {
                spots.erase(spots.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            }
        }
    }
    spots.resize(keep);
}
} // namespace

void SeekExtrema(const ExtremaParameters& settings, double low, double high, ExtremaSeekArea* area,
                 const std::vector<ExtremaSeekImage>& images, std::vector<CPoint>& hot, std::vector<CPoint>& cold)
{
    hot.clear();
    cold.clear();
    const size_t n = images.size();
    if (n <= 1)
    {
        if (n == 1)
            SeekInImage(ExtremaSeekJob{settings.common, low, high, area}, images[0].image, hot, cold);
        return;
    }
    const bool individual = settings.individualImages != 0;
    std::vector<MergedSpot> hotSpots;
    std::vector<MergedSpot> coldSpots;
    const size_t count = individual ? std::min(n, settings.images.size()) : n;
    for (size_t i = 0; i < count; ++i)
    {
        const ExtremaSeekImage& image = images[i];
        if (!image.image)
            continue;
        OffsetExtremaSeekArea offset(area, -image.place.x, -image.place.y);
        const ExtremaSeekJob job{individual ? settings.images[i] : settings.common, low, high, &offset};
        std::vector<CPoint> imageHot;
        std::vector<CPoint> imageCold;
        SeekInImage(job, image.image, imageHot, imageCold);
        const auto store = [&](const std::vector<CPoint>& found, std::vector<MergedSpot>& to)
        {
            const size_t stride = static_cast<size_t>(image.image->RawDataWidth());
            for (const CPoint& p : found)
            {
                const uint16_t raw = image.image->m_raw[static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x)];
                to.push_back(MergedSpot{CPoint(p.x + image.place.x, p.y + image.place.y), image.image->D2T(raw)});
            }
        };
        store(imageHot, hotSpots);
        store(imageCold, coldSpots);
    }
    if (!individual)
    {
        MergeSpots(Mode::Hot, hotSpots, settings.common.spotsNumber, std::max(0, settings.common.minDistance));
        MergeSpots(Mode::Cold, coldSpots, settings.common.spotsNumber, std::max(0, settings.common.minDistance));
    }
    for (const MergedSpot& s : hotSpots)
        hot.push_back(s.point);
    for (const MergedSpot& s : coldSpots)
        cold.push_back(s.point);
}

void SeekExtrema(const ExtremaParameters& settings, double low, double high, ExtremaSeekArea* area,
                 const CompositeThermo& thermo, std::vector<CPoint>& hot, std::vector<CPoint>& cold)
{
    SeekExtrema(settings, low, high, area, GetExtremaSeekImages(thermo), hot, cold);
}
} // namespace quarnet
