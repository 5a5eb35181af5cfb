// A 5x5 convolution of a 640 x 480 thermogram's temperatures through the convolution filter as the
// image chain runs it (from the temperatures into the work array, then back), beside OpenCV's
// cv::filter2D of the same data (CV_64F, BORDER_REPLICATE, the same kernel and divisor). The
// filter spreads rows over worker threads; the single-thread run shows the kernel alone.
//
//     out/bench/korvalis_convolution --benchmark_counters_tabular=true
#include "korvalis/filters/AnaFilterConvolution.h"
#include "korvalis/filters/FilterRun.h"
#include "win/Parallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

void RunKorvalis(benchmark::State& state, int threads)
{
    win::SetMaxParallelism(threads);
    const std::vector<double> frame = Frame();
    std::vector<double> values(frame.size()), work(frame.size());
    CRefcountPtr<AnaFilter> filter(
        new AnaFilterConvolution(&AnaFilterConvolution::ClassInfo::Instance(), ckFocusEnhance));
    FilterRun run(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    for (auto _ : state)
    {
        values = frame;
        filter->Apply(nullptr, values.data(), work.data(), kWidth, kHeight, run);
        benchmark::DoNotOptimize(values.data());
    }
    SetRate(state);
    win::SetMaxParallelism(0);
}

void BM_KorvalisConvolution5x5(benchmark::State& state)
{
    RunKorvalis(state, 0);
}
BENCHMARK(BM_KorvalisConvolution5x5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KorvalisConvolution5x5OneThread(benchmark::State& state)
{
    RunKorvalis(state, 1);
}
BENCHMARK(BM_KorvalisConvolution5x5OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvFilter2D5x5(benchmark::State& state)
{
    const std::vector<double> frame = Frame();
    cv::Mat source(kHeight, kWidth, CV_64F, const_cast<double*>(frame.data()));
    cv::Mat kernel(5, 5, CV_64F);
    for (int i = 0; i < 25; ++i)
        kernel.at<double>(i / 5, i % 5) = ckFocusEnhance.matrix[i] / ckFocusEnhance.divisor;
    cv::Mat values, filtered;
    for (auto _ : state)
    {
        source.copyTo(values);
        cv::filter2D(values, filtered, CV_64F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        filtered.copyTo(values);
        benchmark::DoNotOptimize(values.data);
    }
    SetRate(state);
}
BENCHMARK(BM_OpenCvFilter2D5x5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
