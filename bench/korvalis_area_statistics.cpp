// Statistics of an ellipse area of 400 x 300 pixels on a 640 x 480 thermogram whose own mask keeps
// the pixels between two temperatures, as the program makes them for a shown frame: the masked
// pixels (shape rows walked on the parallel-for workers, each row asked of the mask), the
// histogram with minimum, maximum, average and standard deviation over them, and the drawing
// region the hatching of the masked pixels asks for; beside OpenCV's cv::inRange, the ellipse
// mask and cv::meanStdDev over the same pixels (the ellipse's bounding box as region of
// interest). The medians of the repetitions and their ratio are printed at the end; the counters
// prepare_us, calculate_us and drawing_us split our time into its three steps.
//
//     out/bench/korvalis_area_statistics --benchmark_repetitions=3
#include "WarmBlobScene.h"
#include "basalt/ImageTransform.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AreaRegionBuilder.h"
#include "korvalis/analysis/PixelMask.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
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
    // The view shows the image at 100 %.
    ImageTransform view;
    view.SetImageSize(kWidth, kHeight);
    double minimum = 0, maximum = 0, average = 0;
    int64_t drawnPixels = 0;
    // The time of each step, summed over the iterations, for the split printed beside the total.
    using Clock = std::chrono::steady_clock;
    Clock::duration prepare{}, calculate{}, drawn{};
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        scene.area->UpdateGeometry(image);
        scene.area->PrepareCalculation(scene.thermo);
        const Clock::time_point prepared = Clock::now();
        scene.area->Calculate(scene.thermo);
        scene.area->GetMinMaxAvg(minimum, maximum, average);
        const Clock::time_point calculated = Clock::now();
        AreaRegionBuilder* builder = scene.area->GetRegionBuilder();
        HRGN drawing = builder ? builder->GetDrawingRegion(view) : nullptr;
        benchmark::DoNotOptimize(average);
        benchmark::DoNotOptimize(drawing);
        const Clock::time_point end = Clock::now();
        prepare += prepared - start;
        calculate += calculated - prepared;
        drawn += end - calculated;
    }
    const auto perIteration = [&](Clock::duration d)
    { return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations()); };
    state.counters["prepare_us"] = perIteration(prepare);
    state.counters["calculate_us"] = perIteration(calculate);
    state.counters["drawing_us"] = perIteration(drawn);
    if (AreaRegionBuilder* builder = scene.area->GetRegionBuilder())
        drawnPixels = GetRegionPixelCount(builder->GetDrawingRegion(view));
    if (!scene.area->HasMaskedRegion() || !(minimum >= kLow && maximum <= kHigh) ||
        drawnPixels != scene.area->GetHistogram().m_regionPixels)
        state.SkipWithError("the mask was not applied, or the drawing region differs from the measured pixels");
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

// Keeps the real time per iteration of every repetition, by benchmark, for the closing ratio.
class AreaRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
    std::map<std::string, std::vector<double>> times;
};

double AreaMedian(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

BENCHMARK(BM_AreaStatisticsMaskedEllipse)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpenCvInRangeMeanStdDev)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AreaRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::vector<double>& ours = reporter.times["BM_AreaStatisticsMaskedEllipse"];
    const std::vector<double>& peer = reporter.times["BM_OpenCvInRangeMeanStdDev"];
    if (ours.empty() || peer.empty())
        return 1;
    const auto spread = [](const std::vector<double>& v)
    { return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()); };
    const double a = AreaMedian(ours), b = AreaMedian(peer);
    std::printf("area statistics %.1f us (spread %.1f), OpenCV %.1f us (spread %.1f): ratio %.3f\n", a, spread(ours), b,
                spread(peer), b > 0 ? a / b : 0.0);
    benchmark::Shutdown();
    return 0;
}
