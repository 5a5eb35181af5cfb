#include "basalt/RegionBuilder.h"

#include "basalt/ImageTransform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnet
{

CRegionBuilder::CRegionBuilder(const RECT& bounds) : m_bounds(bounds)
{
    m_bounds.NormalizeRect();
    const int64_t width = int64_t(m_bounds.right) - m_bounds.left;
    int64_t height = int64_t(m_bounds.bottom) - m_bounds.top;
    if (width <= 0 || height <= 0)
    {
        m_bounds = CRect(m_bounds.left, m_bounds.top, m_bounds.left, m_bounds.top);
        return;
    }
    if (width * height > kMaxPixels)
    {
        height = std::max<int64_t>(kMaxPixels / width, 0);
        m_bounds.bottom = static_cast<LONG>(m_bounds.top + height);
        if (height == 0)
        {
            m_bounds.right = m_bounds.left;
            return;
        }
    }
    m_wordsPerRow = (width + 63) / 64;
    const size_t words = static_cast<size_t>(m_wordsPerRow * height);
    m_bits.reset(new std::atomic<uint64_t>[words]);
    for (size_t i = 0; i < words; ++i)
        m_bits[i].store(0, std::memory_order_relaxed);
}

CRegionBuilder::CRegionBuilder(const RECT& bounds, std::vector<RECT> runs) : m_bounds(bounds), m_runs(std::move(runs))
{
    m_bounds.NormalizeRect();
    for (const RECT& run : m_runs)
        m_pixelCount += static_cast<uint64_t>(int64_t(run.right) - run.left);
}

void CRegionBuilder::AddPixel(int x, int y)
{
    AddSpan(x, x, y);
}

void CRegionBuilder::AddSpan(int x0, int x1, int y)
{
    if (!m_bits || y < m_bounds.top || y >= m_bounds.bottom)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    const int64_t from = std::max<int64_t>(x0, m_bounds.left) - m_bounds.left;
    const int64_t to = std::min<int64_t>(x1, int64_t(m_bounds.right) - 1) - m_bounds.left; // included
    if (from > to)
        return;
    std::atomic<uint64_t>* row = m_bits.get() + (int64_t(y) - m_bounds.top) * m_wordsPerRow;
    const int64_t firstWord = from / 64, lastWord = to / 64;
    for (int64_t w = firstWord; w <= lastWord; ++w)
    {
        const int lo = w == firstWord ? int(from % 64) : 0;
        const int hi = w == lastWord ? int(to % 64) : 63;
        const uint64_t upper = hi == 63 ? ~uint64_t(0) : ((uint64_t(1) << (hi + 1)) - 1);
        const uint64_t mask = upper & ~((uint64_t(1) << lo) - 1);
        // A word whose bits are already set needs no atomic write, which keeps threads adding
        // neighbouring pixels of one row from contending for the word.
        if ((row[w].load(std::memory_order_relaxed) & mask) != mask)
            row[w].fetch_or(mask, std::memory_order_relaxed);
    }
}

// Bit i of the result is set when bytes[i] is not zero, for the first n (at most 64) bytes.
uint64_t PackNonZeroBytes(const uint8_t* bytes, int n)
{
    uint64_t word = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const unsigned clear = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        word |= uint64_t(~clear & 0xFFFFu) << i;
    }
#endif
    for (; i < n; ++i)
        word |= uint64_t(bytes[i] != 0) << i;
    return word;
}

void CRegionBuilder::AddRunBytes(int x0, int y, const uint8_t* selected, int count)
{
    if (!m_bits || !selected || count <= 0 || y < m_bounds.top || y >= m_bounds.bottom)
        return;
    // Cut the run to the bounds; from and to are bit positions in the row, to excluded.
    int64_t skip = std::max<int64_t>(0, int64_t(m_bounds.left) - x0);
    const int64_t from = int64_t(x0) + skip - m_bounds.left;
    const int64_t to = std::min<int64_t>(int64_t(x0) + count, m_bounds.right) - m_bounds.left;
    if (from >= to)
        return;
    std::atomic<uint64_t>* row = m_bits.get() + (int64_t(y) - m_bounds.top) * m_wordsPerRow;
    const uint8_t* bytes = selected + skip;
    for (int64_t bit = from; bit < to;)
    {
        // The bytes that fall into the word of this bit, placed at the bit's offset in it.
        const int64_t w = bit / 64;
        const int offset = static_cast<int>(bit % 64);
        const int n = static_cast<int>(std::min<int64_t>(64 - offset, to - bit));
        const uint64_t mask = PackNonZeroBytes(bytes, n) << offset;
        if (mask && (row[w].load(std::memory_order_relaxed) & mask) != mask)
            row[w].fetch_or(mask, std::memory_order_relaxed);
        bytes += n;
        bit += n;
    }
}

void CRegionBuilder::Finalize()
{
    // A builder without bits keeps what it was given (or nothing, for empty bounds).
    if (!m_bits)
        return;
    m_runs.clear();
    m_pixelCount = 0;
    const int64_t width = int64_t(m_bounds.right) - m_bounds.left;
    const int64_t rows = int64_t(m_bounds.bottom) - m_bounds.top;
    // The runs are counted first (a run starts at each set bit whose left neighbour is clear), so
    // that a noisy mask's thousands of runs go into the list without it growing step by step.
    {
        size_t starts = 0;
        for (int64_t row = 0; row < rows; ++row)
        {
            const std::atomic<uint64_t>* bits = m_bits.get() + row * m_wordsPerRow;
            uint64_t carry = 0;
            for (int64_t w = 0; w < m_wordsPerRow; ++w)
            {
                const uint64_t word = bits[w].load(std::memory_order_relaxed);
                starts += static_cast<size_t>(std::popcount(word & ~((word << 1) | carry)));
                carry = word >> 63;
            }
        }
        m_runs.reserve(starts);
    }
    for (int64_t row = 0; row < rows; ++row)
    {
        const std::atomic<uint64_t>* bits = m_bits.get() + row * m_wordsPerRow;
        const LONG y = static_cast<LONG>(m_bounds.top + row);
        // Bits beyond the row's width are never set, so a word of clear bits there ends a run.
        auto next = [&](int64_t x, bool set)
        {
            while (x < width)
            {
                const int64_t w = x / 64;
                const uint64_t word = bits[w].load(std::memory_order_relaxed);
                const uint64_t wanted = (set ? word : ~word) >> (x % 64);
                if (wanted)
                    return std::min<int64_t>(x + std::countr_zero(wanted), width);
                x = (w + 1) * 64;
            }
            return width;
        };
        for (int64_t x = next(0, true); x < width;)
        {
            const int64_t end = next(x, false);
            m_runs.push_back(
                RECT{static_cast<LONG>(m_bounds.left + x), y, static_cast<LONG>(m_bounds.left + end), y + 1});
            m_pixelCount += static_cast<uint64_t>(end - x);
            x = next(end, true);
        }
    }
}

HRGN CRegionBuilder::CreateRegion() const
{
    return m_runs.empty() ? nullptr : CreateRegionFromRects(m_runs);
}

namespace
{
// One axis of ImageTransform::ImageToView (rectangle form) for a transform that keeps the axes
// apart, from a table of the axis's view coordinates of image coordinates `first` onwards: the
// view interval of [from, to) is that of the first and the last pixel and the end, put in order.
void RegionBuilderMapAxis(const LONG* table, LONG first, LONG from, LONG to, LONG& viewFrom, LONG& viewTo)
{
    const LONG a = table[static_cast<size_t>(from - first)];
    const LONG inner = table[static_cast<size_t>(to - 1 - first)];
    const LONG end = table[static_cast<size_t>(to - first)];
    viewFrom = std::min(a, inner);
    viewTo = static_cast<LONG>(viewFrom + (int64_t(std::max(a, end)) - std::min(a, end)));
}

// Rectangles written straight behind the header of region data, so that the region is made from
// them without a second copy; nothing is filled ahead of being written.
class RegionBuilderRectData
{
public:
    static_assert(sizeof(RGNDATAHEADER) == 2 * sizeof(RECT), "the header takes the place of two rectangles");
    explicit RegionBuilderRectData(size_t capacity) : m_slots(new RECT[capacity + 2]), m_capacity(capacity) {}
    void push_back(const RECT& r)
    {
        if (m_count < m_capacity)
            m_slots[2 + m_count++] = r;
    }
    // Places for up to count rectangles, counted as written: as many as there is room for.
    RECT* Take(size_t& count)
    {
        RECT* first = m_slots.get() + 2 + m_count;
        count = std::min(count, m_capacity - m_count);
        m_count += count;
        return first;
    }
    void Append(const RECT* rects, size_t count)
    {
        count = std::min(count, m_capacity - m_count);
        if (count)
            std::memcpy(m_slots.get() + 2 + m_count, rects, count * sizeof(RECT));
        m_count += count;
    }
    // A new region of the rectangles; null when there are none.
    HRGN Create()
    {
        if (m_count == 0)
            return nullptr;
        RGNDATAHEADER header;
        header.dwSize = sizeof(RGNDATAHEADER);
        header.iType = RDH_RECTANGLES;
        header.nCount = static_cast<DWORD>(m_count);
        header.nRgnSize = static_cast<DWORD>(m_count * sizeof(RECT));
        header.rcBound = RECT{0, 0, 0, 0};
        std::memcpy(m_slots.get(), &header, sizeof(header));
        return ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + m_count * sizeof(RECT)),
                               reinterpret_cast<const RGNDATA*>(m_slots.get()));
    }

private:
    std::unique_ptr<RECT[]> m_slots;
    size_t m_capacity = 0;
    size_t m_count = 0;
};
} // namespace

bool SameImageTransform(const ImageTransform& a, const ImageTransform& b)
{
    return a.m_offset == b.m_offset && a.m_scaleNumerator == b.m_scaleNumerator &&
           a.m_scaleDenominator == b.m_scaleDenominator && a.m_transform == b.m_transform && a.m_scale == b.m_scale &&
           a.m_m11 == b.m_m11 && a.m_m12 == b.m_m12 && a.m_m21 == b.m_m21 && a.m_m22 == b.m_m22 &&
           a.m_imageSize == b.m_imageSize;
}

void CViewAxisTables::Cover(const ImageTransform& transform, const CRect& bounds)
{
    if (m_valid && SameImageTransform(transform, m_transform) && bounds.left >= m_covered.left &&
        bounds.right <= m_covered.right && bounds.top >= m_covered.top && bounds.bottom <= m_covered.bottom)
        return;
    m_valid = false;
    m_transform = transform;
    m_covered = bounds;
    const int64_t columns = int64_t(bounds.right) - bounds.left + 1;
    const int64_t rows = int64_t(bounds.bottom) - bounds.top + 1;
    m_xs.resize(static_cast<size_t>(columns));
    m_ys.resize(static_cast<size_t>(rows));
    for (int64_t i = 0; i < columns; ++i)
        m_xs[static_cast<size_t>(i)] =
            transform.ImageToView(POINT{static_cast<LONG>(bounds.left + i), bounds.top}, ImageTransform::kMapAll).x;
    for (int64_t i = 0; i < rows; ++i)
        m_ys[static_cast<size_t>(i)] =
            transform.ImageToView(POINT{bounds.left, static_cast<LONG>(bounds.top + i)}, ImageTransform::kMapAll).y;
    // A view at 100 % without flips (wherever it is scrolled) moves every pixel by the same
    // amount: each run is moved, no column or row looked up.
    const auto steps = [](const std::vector<LONG>& table)
    {
        for (size_t i = 1; i < table.size(); ++i)
            if (int64_t(table[i]) - table[i - 1] != 1)
                return false;
        return true;
    };
    m_moved = steps(m_xs) && steps(m_ys);
    m_valid = true;
}

HRGN CRegionBuilder::CreateDrawingRegion(const ImageTransform& transform, CViewAxisTables* tables) const
{
    if (m_runs.empty())
        return nullptr;
    RegionBuilderRectData view(m_runs.size());
    // A transform without an axis switch maps columns and rows apart: the view coordinates of the
    // bounds' columns and rows are taken once (or kept from the last region drawn in this view),
    // and each run reads its own from them.
    const int64_t columns = int64_t(m_bounds.right) - m_bounds.left + 1;
    const int64_t rows = int64_t(m_bounds.bottom) - m_bounds.top + 1;
    // Tables are kept for a view only while they stay small; a few runs in far apart bounds are
    // mapped one by one.
    constexpr int64_t kMaxKeptAxes = int64_t(1) << 20;
    if (transform.m_m12 == 0 && transform.m_m21 == 0 &&
        (columns + rows < int64_t(4) * int64_t(m_runs.size()) || (tables && columns + rows <= kMaxKeptAxes)))
    {
        CViewAxisTables once;
        CViewAxisTables& axes = tables ? *tables : once;
        axes.Cover(transform, m_bounds);
        const LONG* xs = axes.m_xs.data() + (m_bounds.left - axes.m_covered.left);
        const LONG* ys = axes.m_ys.data() + (m_bounds.top - axes.m_covered.top);
        const bool moved = axes.m_moved;
        // Each moved edge is a value of the tables, so it fits even where the amount would not.
        const int64_t dx = int64_t(xs[0]) - m_bounds.left, dy = int64_t(ys[0]) - m_bounds.top;
        if (moved)
        {
            // Runs inside the bounds (as the builder makes them) are moved in one plain loop. The
            // moved edges fit (above), so adding the amounts modulo 2^32 gives them exactly.
            int outside = 0;
            for (const RECT& run : m_runs)
                outside |= int(run.left < m_bounds.left) | int(run.right > m_bounds.right) |
                           int(run.top < m_bounds.top) | int(run.bottom > m_bounds.bottom) |
                           int(run.left >= run.right) | int(run.top >= run.bottom);
            if (!outside)
            {
                size_t n = m_runs.size();
                RECT* out = view.Take(n);
                const RECT* in = m_runs.data();
                const uint32_t mx = static_cast<uint32_t>(dx), my = static_cast<uint32_t>(dy);
                size_t i = 0;
#if defined(__SSE2__)
                static_assert(sizeof(RECT) == 16, "a rectangle is four 32-bit edges");
                const __m128i shift = _mm_set_epi32(static_cast<int>(my), static_cast<int>(mx), static_cast<int>(my),
                                                    static_cast<int>(mx));
                for (; i < n; ++i)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                                     _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), shift));
#endif
                for (; i < n; ++i)
                    out[i] = RECT{static_cast<LONG>(static_cast<uint32_t>(in[i].left) + mx),
                                  static_cast<LONG>(static_cast<uint32_t>(in[i].top) + my),
                                  static_cast<LONG>(static_cast<uint32_t>(in[i].right) + mx),
                                  static_cast<LONG>(static_cast<uint32_t>(in[i].bottom) + my)};
                return view.Create();
            }
        }
        for (const RECT& run : m_runs)
        {
            if (run.left < m_bounds.left || run.right > m_bounds.right || run.top < m_bounds.top ||
                run.bottom > m_bounds.bottom || run.left >= run.right || run.top >= run.bottom)
            {
                view.push_back(transform.ImageToView(run, ImageTransform::kMapAll));
                continue;
            }
            RECT r;
            if (moved)
                r = RECT{static_cast<LONG>(run.left + dx), static_cast<LONG>(run.top + dy),
                         static_cast<LONG>(run.right + dx), static_cast<LONG>(run.bottom + dy)};
            else
            {
                RegionBuilderMapAxis(xs, m_bounds.left, run.left, run.right, r.left, r.right);
                RegionBuilderMapAxis(ys, m_bounds.top, run.top, run.bottom, r.top, r.bottom);
            }
            view.push_back(r);
        }
    }
    else
        for (const RECT& run : m_runs)
            view.push_back(transform.ImageToView(run, ImageTransform::kMapAll));
    return view.Create();
}

HRGN CreateRegionFromRects(const std::vector<RECT>& rects)
{
    RegionBuilderRectData data(rects.size());
    data.Append(rects.data(), rects.size());
    return data.Create();
}

std::vector<RECT> GetRegionRects(HRGN region)
{
    std::vector<RECT> rects;
    if (!region)
        return rects;
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return rects;
    std::vector<uint8_t> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(region, size, data) == 0)
        return rects;
    const size_t count = std::min<size_t>(data->rdh.nCount, (size - sizeof(RGNDATAHEADER)) / sizeof(RECT));
    rects.resize(count);
    if (count)
        std::memcpy(rects.data(), buffer.data() + sizeof(RGNDATAHEADER), count * sizeof(RECT));
    return rects;
}

int64_t GetRegionPixelCount(HRGN region)
{
    int64_t count = 0;
    for (const RECT& r : GetRegionRects(region))
        count += (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
    return count;
}

HRGN CreateRegionBorder(HRGN region)
{
    RECT box;
    const int kind0 = region ? GetRgnBox(region, &box) : ERROR;
    if (kind0 == NULLREGION || kind0 == ERROR)
        return nullptr;
    // The inside: pixels whose four neighbours all belong to the region; the border is the rest.
    HRGN inside = CreateRectRgn(0, 0, 0, 0);
    HRGN shifted = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(inside, region, nullptr, RGN_COPY);
    const POINT shifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const POINT& s : shifts)
    {
        CombineRgn(shifted, region, nullptr, RGN_COPY);
        OffsetRgn(shifted, s.x, s.y);
        CombineRgn(inside, inside, shifted, RGN_AND);
    }
    HRGN border = CreateRectRgn(0, 0, 0, 0);
    const int kind = CombineRgn(border, region, inside, RGN_DIFF);
    DeleteObject(inside);
    DeleteObject(shifted);
    if (kind == NULLREGION || kind == ERROR)
    {
        DeleteObject(border);
        return nullptr;
    }
    return border;
}

} // namespace quarnet
