// Histogram of a 1280 x 1024 16-bit frame into 4096 bins: the raw build (summary pass and bin
// pass, per-thread accumulators, every pixel) beside OpenCV's cv::calcHist on the same data with
// the same 4096 bins over the same value range.
//
//     out/bench/kalo_histogram --benchmark_counters_tabular=true
#include "kalo/core/Histogram.h"
#include "kalo/core/Thermo.h"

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
constexpr int kBins = 4096;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

std::vector<WORD> Frame()
{
    std::vector<WORD> raw(static_cast<size_t>(kPixels));
    uint32_t state = 987654321u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            raw[static_cast<size_t>(y) * kWidth + x] = static_cast<WORD>(1000 + x * 15 + y * 8 + (state >> 24));
        }
    return raw;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_KaloRawHistogram4096(benchmark::State& state)
{
    std::vector<WORD> raw = Frame();
    // No registered type: every raw value above the smallest one (0) counts.
    auto thermo = CThermo::Create();
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    const std::vector<RECT> whole{RECT{0, 0, kWidth, kHeight}};
    CHistogram histogram(kBins);
    for (auto _ : state)
    {
        CalculateRawHistogramRects(histogram, whole, thermo, raw.data(), kWidth, kHeight, 1, false);
        benchmark::DoNotOptimize(histogram.m_densities.data());
    }
    if (histogram.m_count != kPixels)
        state.SkipWithError("not every pixel was counted");
    SetRate(state);
}
BENCHMARK(BM_KaloRawHistogram4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvCalcHist4096(benchmark::State& state)
{
    std::vector<WORD> raw = Frame();
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    const cv::Mat image(kHeight, kWidth, CV_16UC1, raw.data());
    const int channels[] = {0};
    const int sizes[] = {kBins};
    const float range[] = {static_cast<float>(*lo), static_cast<float>(*hi) + 1e-3f};
    const float* ranges[] = {range};
    cv::Mat histogram;
    for (auto _ : state)
    {
        cv::calcHist(&image, 1, channels, cv::Mat(), histogram, 1, sizes, ranges);
        benchmark::DoNotOptimize(histogram.data);
    }
    SetRate(state);
}
BENCHMARK(BM_OpenCvCalcHist4096)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
