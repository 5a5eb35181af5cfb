// A 640 x 480 image chain of 5x5 averaging then 5x5 median, through the filters as the image chain
// runs them (each from the temperatures into the work array, then back), beside OpenCV's cv::blur then
// cv::medianBlur of the same data as CV_32F (medianBlur takes CV_32F for kernel sizes 3 and 5 only).
//
//     out/bench/korvalis_filters_bench --benchmark_counters_tabular=true
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterMedian.h"
#include "korvalis/filters/FilterRun.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

// Temperatures in Kelvin: a smooth scene with noise.
std::vector<double> Frame()
{
    std::vector<double> values(static_cast<size_t>(kPixels));
    uint32_t state = 123456789u;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            values[static_cast<size_t>(y) * kWidth + x] = 290.0 + 0.05 * x + 0.03 * y + (state >> 24) / 64.0;
        }
    return values;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_KorvalisAverage5ThenMedian5(benchmark::State& state)
{
    const std::vector<double> frame = Frame();
    std::vector<double> values(frame.size()), work(frame.size());
    CRefcountPtr<AnaFilter> average(new AnaFilterAverage(5));
    CRefcountPtr<AnaFilter> median(new AnaFilterMedian(5));
    FilterRun run(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    for (auto _ : state)
    {
        values = frame;
        average->Apply(nullptr, values.data(), work.data(), kWidth, kHeight, run);
        median->Apply(nullptr, values.data(), work.data(), kWidth, kHeight, run);
        benchmark::DoNotOptimize(values.data());
    }
    SetRate(state);
}
BENCHMARK(BM_KorvalisAverage5ThenMedian5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvBlur5ThenMedianBlur5(benchmark::State& state)
{
    const std::vector<double> frame = Frame();
    cv::Mat source(kHeight, kWidth, CV_64F, const_cast<double*>(frame.data()));
    cv::Mat input;
    source.convertTo(input, CV_32F);
    cv::Mat values, blurred;
    for (auto _ : state)
    {
        input.copyTo(values);
        cv::blur(values, blurred, cv::Size(5, 5));
        cv::medianBlur(blurred, values, 5);
        benchmark::DoNotOptimize(values.data);
    }
    SetRate(state);
}
BENCHMARK(BM_OpenCvBlur5ThenMedianBlur5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
