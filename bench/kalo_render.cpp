// Rendering a 1280 x 1024 16-bit thermogram through Iron: into the 8-bit bitmap with its colour
// table, that bitmap expanded to 24 bits through the table, and drawn 1:1 into a 24-bit and a
// top-down 32-bit device bitmap by the drawing layer; beside OpenCV's applyColorMap
// (inferno) on an 8-bit image of the same size, which starts from values already scaled to 8 bits.
//
//     out/bench/kalo_render --benchmark_counters_tabular=true
#include "basalt/DIBWrapper.h"
#include "gdi/DC.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/tests/support/TestTypes.h"
#include "win/Parallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// A linear test thermogram (Kelvin = raw / 10) between about 270 K and 350 K with noise.
CRefcountPtr<CThermo> Frame()
{
    quarnet::test::RegisterTestTypes();
    auto thermo = CThermo::Create();
    thermo->m_typeId = quarnet::test::kLinearTypeId;
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    thermo->AllocRawData();
    uint32_t state = 987654321u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            thermo->m_raw[static_cast<size_t>(y) * kWidth + x] =
                static_cast<WORD>(2700 + x * 400 / kWidth + y * 350 / kHeight + (state >> 27));
        }
    const auto [lo, hi] = std::minmax_element(thermo->m_raw, thermo->m_raw + kPixels);
    thermo->m_rawMin = *lo;
    thermo->m_rawMax = *hi;
    return thermo;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Each pass re-renders the pixels: a range event invalidates them.
void Rerender(CKaloImage& image)
{
    image.GetPalScale().SetRangeType(range_custom);
}

void BM_KaloRenderIron8(benchmark::State& state)
{
    CKaloImage image;
    image.SetThermo(Frame());
    const double low = 280;
    const double high = 340;
    image.GetPalScale().SetCustomMinMax(CurrentTemperatureUnit().FromKelvin(&low),
                                        CurrentTemperatureUnit().FromKelvin(&high));
    for (auto _ : state)
    {
        Rerender(image);
        CDIBWrapper* dib = image.UpdateDisplayBitmap();
        benchmark::DoNotOptimize(dib->GetBits());
    }
    SetRate(state);
}
BENCHMARK(BM_KaloRenderIron8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Re-rendered and drawn 1:1 by the drawing layer into a device bitmap of the given depth; the
// window layer's screen buffer is a top-down 32-bit one.
void RenderIronInto(benchmark::State& state, int bitCount, bool topDown)
{
    CKaloImage image;
    image.SetThermo(Frame());
    const double low = 280;
    const double high = 340;
    image.GetPalScale().SetCustomMinMax(CurrentTemperatureUnit().FromKelvin(&low),
                                        CurrentTemperatureUnit().FromKelvin(&high));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // A surface of its own depth (a bitmap compatible with a fresh memory context would be monochrome).
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = topDown ? -kHeight : kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    void* surfaceBits = nullptr;
    CBitmap bitmap;
    if (!bitmap.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &surfaceBits, nullptr, 0)))
    {
        state.SkipWithError("no surface");
        return;
    }
    CBitmap* old = dc.SelectObject(&bitmap);
    const RECT whole{0, 0, kWidth, kHeight};
    for (auto _ : state)
    {
        Rerender(image);
        image.Draw(&dc, whole, SRCCOPY, 0, 0);
        benchmark::ClobberMemory();
    }
    dc.SelectObject(old);
    SetRate(state);
}
void BM_KaloRenderIron24(benchmark::State& state)
{
    RenderIronInto(state, 24, false);
}
BENCHMARK(BM_KaloRenderIron24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KaloRenderIron32(benchmark::State& state)
{
    RenderIronInto(state, 32, true);
}
BENCHMARK(BM_KaloRenderIron32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 8-bit bitmap expanded through its colour table into packed 24-bit rows (blue, green, red),
// what OpenCV's colour map produces.
void BM_KaloRenderIron24Expanded(benchmark::State& state)
{
    CKaloImage image;
    image.SetThermo(Frame());
    const double low = 280;
    const double high = 340;
    image.GetPalScale().SetCustomMinMax(CurrentTemperatureUnit().FromKelvin(&low),
                                        CurrentTemperatureUnit().FromKelvin(&high));
    std::vector<BYTE> out(static_cast<size_t>(kPixels) * 3);
    for (auto _ : state)
    {
        Rerender(image);
        CDIBWrapper* dib = image.UpdateDisplayBitmap();
        const RGBQUAD* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib->GetInfo()) + sizeof(BITMAPINFOHEADER));
        const BYTE* bits = dib->GetBits();
        concurrency::parallel_for(0, kHeight,
                                  [&](int y)
                                  {
                                      const BYTE* src = bits + static_cast<size_t>(y) * kWidth;
                                      BYTE* dst = out.data() + static_cast<size_t>(y) * kWidth * 3;
                                      for (int x = 0; x < kWidth; ++x, dst += 3)
                                      {
                                          const RGBQUAD& q = table[src[x]];
                                          dst[0] = q.rgbBlue;
                                          dst[1] = q.rgbGreen;
                                          dst[2] = q.rgbRed;
                                      }
                                  });
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
BENCHMARK(BM_KaloRenderIron24Expanded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvApplyColorMapInferno(benchmark::State& state)
{
    cv::Mat gray(kHeight, kWidth, CV_8UC1);
    uint32_t seed = 987654321u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            gray.at<uchar>(y, x) = static_cast<uchar>((x * 128 / kWidth + y * 112 / kHeight + (seed >> 28)) & 0xff);
        }
    cv::Mat colour;
    for (auto _ : state)
    {
        cv::applyColorMap(gray, colour, cv::COLORMAP_INFERNO);
        benchmark::DoNotOptimize(colour.data);
    }
    SetRate(state);
}
BENCHMARK(BM_OpenCvApplyColorMapInferno)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
