// Nearest-neighbour stretching of a 640×480 24-bit DIB to 1920×1440: the drawing layer's
// StretchDIBits (COLORONCOLOR) and GDI+ DrawImage (nearest neighbour, half pixel offset) beside
// OpenCV's resize with INTER_NEAREST on the same pixels. Reports output megapixels per second.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "gdi/GdiPlus.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

// Each benchmark prepares its picture and its destination once, then repeats a single threefold
// enlargement in the timed loop, so that allocation and setup stay out of the figures. The GDI and
// GDI+ runs draw into a bitmap selected into a memory device context, while the OpenCV run writes
// to a matrix of its own. All of them end in the same rate calculation, which counts destination
// pixels and so makes the runs comparable.
constexpr int kSrcWidth = 640;
constexpr int kSrcHeight = 480;
constexpr int kDstWidth = 1920;
constexpr int kDstHeight = 1440;

struct Source
{
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    Source()
    {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSrcWidth;
        info.bmiHeader.biHeight = kSrcHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        // DIB rows are padded to a multiple of 4 bytes. 640 * 3 = 1920 already is one, so no
        // padding is added; a width of 641 would need 1924 bytes a row, not 1923.
        bits.resize(static_cast<size_t>(kSrcWidth) * 3 * kSrcHeight);
        // Multiplying and keeping bits 24 to 31 scatters the values the same way on every run:
        // bytes 0, 1 and 2 become 0, 158 and 60.
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
};

// An 8-bit palette picture of the same size, as a thermogram's display bitmap.
struct IndexedSource
{
    // BITMAPINFO declares room for one colour only, so this struct lays out the header and a full
    // table of 256 in the same order, which lets Info() pass it off as a BITMAPINFO.
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    std::vector<uint8_t> bits;
    IndexedSource()
    {
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = kSrcWidth;
        info.header.biHeight = kSrcHeight;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        // The fields run blue, green, red, and the green wraps at 256: entry 100 is blue 100,
        // green 44, red 155.
        for (int i = 0; i < 256; ++i)
            info.colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), 0};
        bits.resize(static_cast<size_t>(kSrcWidth) * kSrcHeight);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

struct Target
{
    HDC dc;
    HBITMAP bitmap;
    explicit Target(int bitCount = 24)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kDstWidth;
        info.bmiHeader.biHeight = kDstHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        // A new memory context holds a bitmap of one pixel, so without this selection the drawing
        // would not reach the DIB.
        SelectObject(dc, bitmap);
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    ~Target()
    {
        // The context goes first, because a bitmap cannot be deleted while it is selected into
        // one.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// A call draws 2,764,800 pixels, so 100 iterations in 0.5 s show as about 553. A plain rate only
// divides by time, hence the multiplication by the iterations here.
void Rate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kDstWidth) * kDstHeight * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void StretchDIBitsNearest(benchmark::State& state)
{
    const Source src;
    Target dst;
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchDIBits(dst.dc, 0, 0, kDstWidth, kDstHeight, 0, 0, kSrcWidth, kSrcHeight,
                                               src.bits.data(), &src.info, DIB_RGB_COLORS, SRCCOPY));
    Rate(state);
}
BENCHMARK(StretchDIBitsNearest)->Unit(benchmark::kMillisecond);

// The thermogram view's repaint at 300 %: an 8-bit palette picture into the 32-bit screen buffer.
void StretchDIBitsIndexedNearest(benchmark::State& state)
{
    const IndexedSource src;
    Target dst(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchDIBits(dst.dc, 0, 0, kDstWidth, kDstHeight, 0, 0, kSrcWidth, kSrcHeight,
                                               src.bits.data(), src.Info(), DIB_RGB_COLORS, SRCCOPY));
    Rate(state);
}
BENCHMARK(StretchDIBitsIndexedNearest)->Unit(benchmark::kMillisecond);

void GdiplusDrawImageNearest(benchmark::State& state)
{
    Source src;
    Target dst;
    // The bitmap uses the pixels of src in place, so src must outlive it; the order of declaration
    // sees to that, and likewise destroys graphics before the context it draws on.
    Gdiplus::Bitmap picture(&src.info, src.bits.data());
    Gdiplus::Graphics graphics(dst.dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    // Samples at pixel centres: destination column 2 reads (2 + 0.5) / 3 = 0.83, still source
    // column 0, so each source pixel covers an even 3 by 3 block.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    for (auto _ : state)
        benchmark::DoNotOptimize(graphics.DrawImage(&picture, 0, 0, kDstWidth, kDstHeight));
    Rate(state);
}
BENCHMARK(GdiplusDrawImageNearest)->Unit(benchmark::kMillisecond);

void OpenCvResizeNearest(benchmark::State& state)
{
    Source src;
    // Wraps the pixels of src without copying them. The output below already has the final size
    // and type, so resize has no need to allocate inside the loop.
    const cv::Mat in(kSrcHeight, kSrcWidth, CV_8UC3, src.bits.data());
    cv::Mat out(kDstHeight, kDstWidth, CV_8UC3);
    for (auto _ : state)
    {
        cv::resize(in, out, out.size(), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(out.data);
    }
    Rate(state);
}
BENCHMARK(OpenCvResizeNearest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
