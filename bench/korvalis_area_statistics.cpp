// Statistics of an ellipse area of 400 x 300 pixels on a 640 x 480 thermogram whose own mask keeps
// the pixels between two temperatures: the masked region build (shape runs walked on the
// parallel-for workers, each pixel asked of the mask) and the histogram with minimum, maximum,
// average and standard deviation over it, beside OpenCV's cv::inRange, the ellipse mask and
// cv::meanStdDev over the same pixels (the ellipse's bounding box as region of interest).
//
//     out/bench/korvalis_area_statistics --benchmark_counters_tabular=true
#include "WarmBlobScene.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/PixelMask.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = bench::kSceneWidth;
constexpr int kHeight = bench::kSceneHeight;
const CRect kEllipse(120, 90, 520, 390);
constexpr double kLow = 28.0;
constexpr double kHigh = 36.0;

std::vector<double> Temperatures()
{
    return bench::WarmBlobTemperatures();
}

struct Scene
{
    Scene() : temperatures(Temperatures())
    {
        thermo = CThermo::Create();
        thermo->m_width = kWidth;
        thermo->m_height = kHeight;
        thermo->m_temperatures = temperatures.data();
        area = std::make_unique<AnaHistObj>(nullptr, 0, e_HistEllipse, kEllipse);
        CRefcountPtr<PixelMaskRangeOI> range(new PixelMaskRangeOI());
        range->SetLimits(thermo, 3, kLow, kHigh, 1);
        area->SetPixelMask(range);
    }
    ~Scene() { thermo->m_temperatures = nullptr; }

    std::vector<double> temperatures;
    CRefcountPtr<CThermo> thermo;
    std::unique_ptr<AnaHistObj> area;
};

void BM_AreaStatisticsMaskedEllipse(benchmark::State& state)
{
    Scene scene;
    const CRect image(0, 0, kWidth, kHeight);
    double minimum = 0, maximum = 0, average = 0;
    for (auto _ : state)
    {
        scene.area->UpdateGeometry(image);
        scene.area->PrepareCalculation(scene.thermo);
        scene.area->Calculate(scene.thermo);
        scene.area->GetMinMaxAvg(minimum, maximum, average);
        benchmark::DoNotOptimize(average);
    }
    if (!scene.area->HasMaskedRegion() || !(minimum >= kLow && maximum <= kHigh))
        state.SkipWithError("the mask was not applied");
    state.counters["pixels"] = static_cast<double>(scene.area->GetHistogram().m_uncheckedCount);
    state.counters["std_dev"] = scene.area->GetHistogram().m_stdDev;
}

void BM_OpenCvInRangeMeanStdDev(benchmark::State& state)
{
    std::vector<double> temperatures = Temperatures();
    const cv::Mat image(kHeight, kWidth, CV_64FC1, temperatures.data());
    const cv::Rect box(kEllipse.left, kEllipse.top, kEllipse.Width(), kEllipse.Height());
    // The ellipse's pixels inside its bounding box, made once: a mask a caller would keep.
    cv::Mat ellipse = cv::Mat::zeros(box.height, box.width, CV_8UC1);
    cv::ellipse(ellipse, cv::Point(box.width / 2, box.height / 2), cv::Size(box.width / 2, box.height / 2), 0, 0, 360,
                cv::Scalar(255), cv::FILLED);
    cv::Mat selected, mask;
    cv::Scalar mean, deviation;
    for (auto _ : state)
    {
        const cv::Mat roi = image(box);
        cv::inRange(roi, cv::Scalar(kLow), cv::Scalar(kHigh), selected);
        cv::bitwise_and(selected, ellipse, mask);
        cv::meanStdDev(roi, mean, deviation, mask);
        benchmark::DoNotOptimize(mean[0]);
    }
    state.counters["pixels"] = cv::countNonZero(mask);
    state.counters["std_dev"] = deviation[0];
}
} // namespace

BENCHMARK(BM_AreaStatisticsMaskedEllipse)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenCvInRangeMeanStdDev)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
