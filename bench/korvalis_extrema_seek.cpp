// Seeking 3 hot and 3 cold spots at least 32 pixels apart on a 640 x 480 frame of 16-bit raw
// values (six passes over the frame, rows on the parallel-for workers), beside six OpenCV
// cv::minMaxLoc passes over the same values. The same search on one thread is shown too.
//
//     out/bench/korvalis_extrema_seek --benchmark_counters_tabular=true
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/ExtremaSeek.h"
#include "win/Parallel.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A gradient with two warm and one cool blob and sensor noise, as a camera's raw counts.
std::vector<uint16_t> RawFrame()
{
    std::vector<uint16_t> values(static_cast<size_t>(kWidth) * kHeight);
    uint32_t state = 12345u;
    const auto blob = [](int x, int y, int cx, int cy, double r)
    {
        const double dx = (x - cx) / r, dy = (y - cy) / r;
        return std::exp(-(dx * dx + dy * dy));
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const double v = 12000.0 + 4.0 * x + 3000.0 * blob(x, y, 200, 150, 40) + 2500.0 * blob(x, y, 480, 330, 60) -
                             2000.0 * blob(x, y, 100, 400, 50) + static_cast<double>(state >> 26);
            values[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(v);
        }
    return values;
}

struct Frame
{
    Frame() : raw(RawFrame())
    {
        thermo = CThermo::Create();
        thermo->m_width = kWidth;
        thermo->m_height = kHeight;
        thermo->m_raw = raw.data();
    }
    ~Frame() { thermo->m_raw = nullptr; }

    std::vector<uint16_t> raw;
    CRefcountPtr<CThermo> thermo;
};

void SeekSixSpots(benchmark::State& state, int threads)
{
    win::SetMaxParallelism(threads);
    Frame frame;
    const ExtremaSeekJob job{ExtremaSeekParameters{1, 1, 3, 32, -1}, 0, 0, nullptr};
    std::vector<CPoint> hot, cold;
    for (auto _ : state)
    {
        hot.clear();
        cold.clear();
        SeekInImage(job, frame.thermo, hot, cold);
        benchmark::DoNotOptimize(hot.data());
        benchmark::DoNotOptimize(cold.data());
    }
    win::SetMaxParallelism(0);
    if (hot.size() != 3 || cold.size() != 3)
        state.SkipWithError("not three spots of each kind");
    state.counters["hot0_x"] = hot.empty() ? -1 : hot[0].x;
    state.counters["cold0_x"] = cold.empty() ? -1 : cold[0].x;
}

void BM_ExtremaSeekThreeHotThreeCold(benchmark::State& state)
{
    SeekSixSpots(state, 0);
}

void BM_ExtremaSeekThreeHotThreeColdOneThread(benchmark::State& state)
{
    SeekSixSpots(state, 1);
}

void BM_OpenCvSixMinMaxLoc(benchmark::State& state)
{
    std::vector<uint16_t> raw = RawFrame();
    const cv::Mat image(kHeight, kWidth, CV_16UC1, raw.data());
    double minimum = 0, maximum = 0;
    cv::Point low, high;
    for (auto _ : state)
    {
        for (int pass = 0; pass < 6; ++pass)
        {
            cv::minMaxLoc(image, &minimum, &maximum, &low, &high);
            benchmark::DoNotOptimize(maximum);
        }
    }
    state.counters["hot0_x"] = high.x;
    state.counters["cold0_x"] = low.x;
}
} // namespace

BENCHMARK(BM_ExtremaSeekThreeHotThreeCold)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtremaSeekThreeHotThreeColdOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenCvSixMinMaxLoc)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
