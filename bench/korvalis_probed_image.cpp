// Every value of 10 areas and 10 spots on a 640 x 480 frame through a probed image (made anew per
// frame with flags 0 over a reused temperature buffer, as automation and trends do), beside
// OpenCV's cv::minMaxLoc and cv::meanStdDev over the same rectangles and the spots' pixels.
//
//     out/bench/korvalis_probed_image --benchmark_counters_tabular=true
#include "WarmBlobScene.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/probes/tests/FakeProbedData.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <vector>

using namespace quarnet;

namespace
{
// Times two ways of measuring the same ten rectangles and ten points of one synthetic temperature
// frame. Both benchmarks take their geometry from the same two helpers, so a change there moves
// both workloads together. Each sums its results into a running total handed to the benchmark
// library, which keeps the compiler from dropping the work.
constexpr int kWidth = bench::kSceneWidth;
constexpr int kHeight = bench::kSceneHeight;

std::vector<double> Temperatures()
{
    return bench::WarmBlobTemperatures();
}

// Ten 100 x 80 areas on a grid, ten spots between them.
CRect AreaRect(int i)
{
    // Five areas per row: i = 7 gives x = 20 + 2 * 120 = 260 and y = 40 + 1 * 200 = 240. The last
    // column ends at x = 600 and the second row at y = 320, inside the frame.
    const int x = 20 + (i % 5) * 120, y = 40 + (i / 5) * 200;
    return CRect(x, y, x + 100, y + 80);
}

CPoint SpotPoint(int i)
{
    // x runs from 50 to 590, so all ten spots stay within the 640 columns.
    return CPoint(50 + i * 60, 300);
}

void BM_ProbedImageAllValues(benchmark::State& state)
{
    std::vector<double> temperatures = Temperatures();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    // The thermogram borrows the vector's storage, so the vector must neither be resized nor
    // destroyed while this pointer is set.
    thermo->m_temperatures = temperatures.data();
    std::vector<std::unique_ptr<AnaObject>> owned;
    std::vector<AnaObject*> objects;
    for (int i = 0; i < 10; ++i)
    {
        owned.push_back(std::make_unique<AnaHistObj>(nullptr, i, e_HistRect, AreaRect(i)));
        objects.push_back(owned.back().get());
    }
    for (int i = 0; i < 10; ++i)
    {
        owned.push_back(std::make_unique<AnaPointObj>(nullptr, i, SpotPoint(i)));
        objects.push_back(owned.back().get());
    }
    CRefcountPtr<ThermoDocProbedData> data(new test::FakeProbedData(thermo, objects));
    CRefcountPtr<ThermoDocProbeTempBuffer> buffer(new ThermoDocProbeTempBuffer);
    double sum = 0;
    for (auto _ : state)
    {
        CRefcountPtr<ProbedThermoDoc> image = ProbedThermoDoc::Create(data, thermo, buffer, 0);
        for (AnaObject* object : objects)
        {
            ThermoProbe* probe = image->GetObjectProbe(object);
            double value = 0;
            // Not every measurement need apply to an object, so a value is added only when it is
            // valid and its read succeeds.
            for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
                if (probe->IsMeasurementValid(m) && probe->GetValue(m, value))
                    sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Detaches the borrowed values before the thermogram is released; the vector frees them.
    thermo->m_temperatures = nullptr;
}

void BM_OpenCvMinMaxLocMeanStdDev(benchmark::State& state)
{
    std::vector<double> temperatures = Temperatures();
    // The matrix wraps the vector's data without copying it.
    const cv::Mat image(kHeight, kWidth, CV_64FC1, temperatures.data());
    double sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 10; ++i)
        {
            const CRect r = AreaRect(i);
            // A view into the frame, not a copy, so no pixel copying is timed.
            const cv::Mat roi = image(cv::Rect(r.left, r.top, r.Width(), r.Height()));
            double minimum = 0, maximum = 0;
            cv::Point at;
            // Both positions go to one point because only the values are used.
            cv::minMaxLoc(roi, &minimum, &maximum, &at, &at);
            cv::Scalar mean, deviation;
            cv::meanStdDev(roi, mean, deviation);
            sum += minimum + maximum + mean[0] + deviation[0];
        }
        for (int i = 0; i < 10; ++i)
        {
            const CPoint p = SpotPoint(i);
            // OpenCV indexes by row, then column, hence y first.
            sum += image.at<double>(p.y, p.x);
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_ProbedImageAllValues)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenCvMinMaxLocMeanStdDev)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
