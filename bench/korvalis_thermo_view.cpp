// A full repaint of the thermogram view after a range change: a 640 x 480 thermogram at 200 %
// painted into a 1280 x 960 32-bit surface through the view, its picture re-rendered each time
// because the display range moves; beside OpenCV's applyColorMap on the 8-bit image of the same
// size followed by a nearest-neighbour resize to 1280 x 960, which starts from values already
// scaled to 8 bits.
//
//     out/bench/korvalis_thermo_view --benchmark_counters_tabular=true
#include "gdi/DC.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"
#include "korvalis/document/tests/ViewTestImages.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kViewWidth = 2 * kWidth;
constexpr int kViewHeight = 2 * kHeight;

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kViewWidth) * kViewHeight * double(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

// The view without a window over a document showing the gradient at 200 %.
struct Scene
{
    Scene()
    {
        doc.m_bAutoDelete = FALSE;
        doc.ShowLiveImage(testing::GradientImage::Make(kWidth, kHeight), 1);
        doc.AddView(view);
        doc.GetDisplay().SetZoomPercent(200);
    }
    ~Scene()
    {
        doc.RemoveView(view);
        delete view;
    }
    ThermoDoc doc;
    ThermoView* view = new ThermoView;
};

void BM_ThermoViewRepaintAfterRangeChange(benchmark::State& state)
{
    Scene scene;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kViewWidth;
    info.bmiHeader.biHeight = kViewHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    CBitmap surface;
    if (!surface.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)))
    {
        state.SkipWithError("no 32-bit surface");
        return;
    }
    CBitmap* old = dc.SelectObject(&surface);
    PalScale& scale = scene.doc.GetPicture()->GetPalScale();
    scale.SetRangeType(range_custom);
    const CRect whole(0, 0, kViewWidth, kViewHeight);
    int step = 0;
    for (auto _ : state)
    {
        // Each pass shows another range, so the picture's pixels are rendered anew.
        const double lowK = 280.0 + (step & 7);
        const double highK = lowK + 55.0;
        scale.SetCustomMinMax(CurrentTemperatureUnit().FromKelvin(&lowK), CurrentTemperatureUnit().FromKelvin(&highK));
        ++step;
        scene.view->PaintImage(&dc, whole, 7);
        benchmark::ClobberMemory();
    }
    // The surface holds the gradient: the first row's ends differ (1), else the repaint drew one
    // colour (0).
    const auto* pixels = static_cast<const uint32_t*>(bits);
    state.counters["painted"] = pixels[0] != pixels[kViewWidth - 1] ? 1 : 0;
    dc.SelectObject(old);
    SetRate(state);
}
BENCHMARK(BM_ThermoViewRepaintAfterRangeChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvColorMapAndNearestResize(benchmark::State& state)
{
    cv::Mat gray(kHeight, kWidth, CV_8UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            gray.at<uchar>(y, x) = static_cast<uchar>((x + y) * 255 / (kWidth + kHeight - 2));
    cv::Mat colour;
    cv::Mat shown;
    for (auto _ : state)
    {
        cv::applyColorMap(gray, colour, cv::COLORMAP_INFERNO);
        cv::resize(colour, shown, cv::Size(kViewWidth, kViewHeight), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(shown.data);
    }
    SetRate(state);
}
BENCHMARK(BM_OpenCvColorMapAndNearestResize)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
