// Opening the FLIR samples (640 x 480, written by the samples tool: flir.fff, and flir_camera.jpg,
// an R-JPEG as cameras write it) the way the program opens a file the user chose: through the
// application's OpenImageList, which offers the shown document for saving and then starts it
// afresh for the new file in the window it already has (frame, bars and view stay); then the view
// is painted through the offscreen window layer. Each file is opened once before the timing, so
// that what is measured is the next file of a folder, not the program's first-time loads. Beside
// it, the shown document closed and the same file opened into a new window (the document, its
// frame, bars and view made anew, as every file once was); and the imaging library alone:
// CKalo::Load of the same file into a thermogram and its rendering through CKaloImage into a
// 640 x 480 32-bit surface. The argument names the file (0 flir.fff, 1 flir_camera.jpg). The times
// and the ratios to the library's time are printed at the end of the run for each file (the
// medians when repetitions are asked for).
//
//     out/bench/korvalis_open_paint
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "gdi/DC.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The files by argument.
std::string g_files[2];
const char* const kFileNames[2] = {"flir.fff", "flir_camera.jpg"};
KorvalisApp* g_app = nullptr;

// Opens the sample through the application and paints the view as the program's message loop
// would; true when the whole sample shows. A failure ends the benchmark with its reason.
bool OpenAndPaint(benchmark::State& state)
{
    const std::string& file = g_files[state.range(0)];
    KorvalisApp::ImageList images{CPreloadImage::CreateSingleImage(file.c_str())};
    if (!g_app->OpenImageList(images))
    {
        state.SkipWithError("the sample did not open");
        return false;
    }
    ThermoDoc* doc = g_app->GetThermoDoc();
    CView* view = doc ? doc->GetView() : nullptr;
    if (!view)
    {
        state.SkipWithError("no view");
        return false;
    }
    view->Invalidate(FALSE);
    view->UpdateWindow();
    // What the open and the paint left queued (the closed frame's last messages, deferred
    // updates) runs as the program's message loop would run it.
    afx::PumpPending();
    const CThermo* thermo = doc->GetThermo();
    return thermo && thermo->m_width == kWidth && thermo->m_height == kHeight;
}

void BM_OpenImageListAndPaintView(benchmark::State& state)
{
    int64_t shown = 0;
    for (auto _ : state)
    {
        if (state.error_occurred())
            return;
        shown += OpenAndPaint(state) ? 1 : 0;
    }
    // Every pass must show the whole sample, else the timing measures failures.
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OpenImageListAndPaintView)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file after the shown document is closed, the close timed with it: the program makes the
// document with its frame, bars and view anew, as it did for every file before it kept them.
void BM_OpenImageListIntoNewWindowAndPaintView(benchmark::State& state)
{
    int64_t shown = 0;
    for (auto _ : state)
    {
        if (state.error_occurred())
            return;
        if (ThermoDoc* doc = g_app->GetThermoDoc())
            doc->OnCloseDocument();
        shown += OpenAndPaint(state) ? 1 : 0;
    }
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OpenImageListIntoNewWindowAndPaintView)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_KaloLoadAndRender(benchmark::State& state)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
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
    const RECT whole{0, 0, kWidth, kHeight};
    int64_t shown = 0;
    for (auto _ : state)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        CString error;
        if (!CKalo::Load(thermo, g_files[state.range(0)].c_str(), CKalo::lfPixels, &error, nullptr))
        {
            state.SkipWithError(error.GetString());
            break;
        }
        CKaloImage image;
        image.SetThermo(thermo);
        image.Draw(&dc, whole, SRCCOPY, 0, 0);
        benchmark::ClobberMemory();
        shown += thermo->m_width == kWidth && thermo->m_height == kHeight ? 1 : 0;
    }
    dc.SelectObject(old);
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_KaloLoadAndRender)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console output, and each benchmark's real time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            // With repetitions the median stands for the benchmark: not a single repetition, nor the
            // other aggregates (mean, standard deviation, coefficient of variation).
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name != "median" : run.repetitions > 1)
                continue;
            times[{run.run_name.function_name, run.run_name.args}] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // By benchmark and argument ("file:0").
    std::map<std::pair<std::string, std::string>, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/korv_open_paint_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    const std::string root = made;
    // The program's settings and the samples stay in the folder of the run.
    setenv("QUARNET_ROOT", root.c_str(), 1);
    const std::string samples = root + "/samples";
    if (std::system(("'" QUARNET_SAMPLES_TOOL "' '" + samples + "' >/dev/null").c_str()) != 0)
    {
        std::fprintf(stderr, "the samples tool failed\n");
        return 1;
    }
    for (int i = 0; i < 2; ++i)
        g_files[i] = samples + "/" + kFileNames[i];

    int result = 0;
    {
        // The program sends its output to its log file; the figures belong on the console.
        std::fflush(stdout);
        std::fflush(stderr);
        const int console = dup(STDOUT_FILENO);
        const int errors = dup(STDERR_FILENO);
        KorvalisApp app;
        const char* args[] = {"Korvalis"};
        app.SetCommandLine(1, args);
        const BOOL started = app.InitInstance();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(console, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        close(console);
        close(errors);
        if (!started)
        {
            std::fprintf(stderr, "the program did not start\n");
            return 1;
        }
        app.m_pMainWnd->MoveWindow(0, 0, 1280, 960);
        g_app = &app;
        // Each file once, untimed.
        for (const std::string& file : g_files)
        {
            KorvalisApp::ImageList first{CPreloadImage::CreateSingleImage(file.c_str())};
            app.OpenImageList(first);
            afx::PumpPending();
        }

        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        for (int i = 0; i < 2; ++i)
        {
            const std::string arg = "file:" + std::to_string(i);
            const auto program = reporter.times.find({"BM_OpenImageListAndPaintView", arg});
            const auto newWindow = reporter.times.find({"BM_OpenImageListIntoNewWindowAndPaintView", arg});
            const auto library = reporter.times.find({"BM_KaloLoadAndRender", arg});
            if (library == reporter.times.end() || library->second <= 0)
                continue;
            std::printf("%s: load and render by the library %.3f ms", kFileNames[i], library->second);
            if (program != reporter.times.end())
                std::printf("; open and paint through the program %.3f ms, ratio %.2f", program->second,
                            program->second / library->second);
            if (newWindow != reporter.times.end())
                std::printf("; into a new window %.3f ms, ratio %.2f", newWindow->second,
                            newWindow->second / library->second);
            std::printf("\n");
        }
        g_app = nullptr;
        if (app.m_pMainWnd)
        {
            app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
            app.Run();
        }
    }
    std::filesystem::remove_all(root);
    return result;
}
