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
        bits.resize(static_cast<size_t>(kSrcWidth) * 3 * kSrcHeight);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
};

struct Target
{
    HDC dc;
    HBITMAP bitmap;
    Target()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kDstWidth;
        info.bmiHeader.biHeight = kDstHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        SetStretchBltMode(dc, COLORONCOLOR);
    }
    ~Target()
    {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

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

void GdiplusDrawImageNearest(benchmark::State& state)
{
    Source src;
    Target dst;
    Gdiplus::Bitmap picture(&src.info, src.bits.data());
    Gdiplus::Graphics graphics(dst.dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    for (auto _ : state)
        benchmark::DoNotOptimize(graphics.DrawImage(&picture, 0, 0, kDstWidth, kDstHeight));
    Rate(state);
}
BENCHMARK(GdiplusDrawImageNearest)->Unit(benchmark::kMillisecond);

void OpenCvResizeNearest(benchmark::State& state)
{
    Source src;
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
