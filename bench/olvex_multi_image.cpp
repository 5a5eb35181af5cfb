// Multi-Image Analysis on a folder of 2,000 camera files of 640 x 480 (the samples tool's R-JPEG,
// raw counts in a PNG; and the same with a 2592 x 1944 photo): the analysis view of the folder in one
// image, then switched to all images. Timed: from the switch to the first drawn multi view, and
// until the cells on screen show their images. The resident size is printed before the switch,
// while the view shows the folder's first 400 images screen by screen, and after going back to
// one image; with the images read at each point. One column (the view's own default) and four.
//
//     out/bench/olvex_multi_image
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementOrder.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "testsupport/ResidentSize.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kFiles = 2000;
constexpr int kScrolledImages = 400;
const CSize kWindow{1600, 1000};

std::string g_raw, g_photo; // folders of kFiles links to one camera file each
CWnd* g_host = nullptr;

double Megabytes(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

int LoadedCount(const MeasurementList& list)
{
    int loaded = 0;
    for (const CMeasurementPtr& m : list.GetItems())
        loaded += m->IsLoaded() ? 1 : 0;
    return loaded;
}

// The view's filling of its cells, where it has one (the same program measures a view that reads
// every image when it lays out the grid).
template <class View> bool Filling(View& view)
{
    if constexpr (requires { view.IsFillingCells(); })
        return view.IsFillingCells();
    else
        return false;
}
template <class View> void FillNow(View& view)
{
    if constexpr (requires { view.FillCellsNow(); })
        view.FillCellsNow();
}

// Paints the view's window now.
void Paint(COvAnalysisView& view)
{
    if (QWidget* widget = afx::detail::WidgetOf(view.GetSafeHwnd()))
        widget->grab();
}

// The folder in the view, one image; then all images, as Multi-Image Analysis switches them.
void RunMultiImage(benchmark::State& state, const std::string& folder, int columns)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MeasurementList list;
        for (int i = 0; i < kFiles; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "/IR_%04d.jpg", i + 1);
            list.Add((folder + name).c_str());
        }
        auto view = std::make_unique<COvAnalysisView>();
        if (!view->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, kWindow.cx, kWindow.cy}, g_host, 0xE900))
        {
            state.SkipWithError("no analysis view");
            return;
        }
        view->SetMeasurements(std::make_shared<MeasurementOrder>(&list, 1), 1);
        view->SetAutoZoom(TRUE, columns);
        Paint(*view);
        afx::PumpPending();
        const size_t before = test::ResidentBytes();

        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        view->SetMultiView(TRUE);
        Paint(*view);
        state.PauseTiming();
        const auto drawn = std::chrono::steady_clock::now();
        // The view fills the cells on screen by itself, between other messages.
        while (Filling(*view))
        {
            afx::PumpPending(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Paint(*view);
        const auto filled = std::chrono::steady_clock::now();
        const size_t firstScreen = test::ResidentBytes();
        CRect client;
        view->GetClientRect(&client);
        int visible = 0;
        for (const CMeasurementPtr& m : list.GetItems())
        {
            const CRect cell = view->GetCellRect(m.get());
            CRect on;
            visible += on.IntersectRect(&client, &cell) ? 1 : 0;
        }

        // Screen by screen through the first images.
        size_t during = firstScreen;
        int mostLoaded = LoadedCount(list);
        PersistMeasurement* last = list.GetItems()[kScrolledImages - 1].get();
        for (int y = 0;; y += client.Height())
        {
            view->SetScrollPosition(CPoint(0, y));
            FillNow(*view);
            Paint(*view);
            during = std::max(during, test::ResidentBytes());
            mostLoaded = std::max(mostLoaded, LoadedCount(list));
            if (view->GetCellRect(last).top < client.bottom || view->GetScrollPosition().y < y)
                break;
        }

        view->SetMultiView(FALSE);
        Paint(*view);
        afx::PumpPending();
        const size_t after = test::ResidentBytes();
        const int loadedAfter = LoadedCount(list);
        view->DestroyWindow();
        view.reset();
        const size_t closed = test::ResidentBytes();

        using ms = std::chrono::duration<double, std::milli>;
        state.counters["first_drawn_ms"] = ms(drawn - start).count();
        state.counters["screen_filled_ms"] = ms(filled - start).count();
        state.counters["cells_on_screen"] = visible;
        state.counters["rss_before_MB"] = Megabytes(before);
        state.counters["rss_first_screen_MB"] = Megabytes(firstScreen);
        state.counters["rss_during_MB"] = Megabytes(during);
        state.counters["rss_after_MB"] = Megabytes(after);
        state.counters["rss_view_closed_MB"] = Megabytes(closed);
        state.counters["read_at_most"] = mostLoaded;
        state.counters["read_after"] = loadedAfter;
        state.ResumeTiming();
    }
}

void BM_MultiImageRaw1Column(benchmark::State& state)
{
    RunMultiImage(state, g_raw, 1);
}
void BM_MultiImageRaw4Columns(benchmark::State& state)
{
    RunMultiImage(state, g_raw, 4);
}
void BM_MultiImagePhoto4Columns(benchmark::State& state)
{
    RunMultiImage(state, g_photo, 4);
}
BENCHMARK(BM_MultiImageRaw1Column)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiImageRaw4Columns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MultiImagePhoto4Columns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// kFiles names in a folder for one file (links: the disk holds it once; copies where links fail).
bool Populate(const std::string& folder, const std::string& file)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/IR_%04d.jpg", i + 1);
        std::error_code error;
        std::filesystem::create_hard_link(file, folder + name, error);
        if (error && !std::filesystem::copy_file(file, folder + name, error))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/olvex_multi_image_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    const std::string root = made;
    setenv("QUARNET_ROOT", root.c_str(), 1);
    const std::string samples = root + "/samples";
    const std::string tool = std::string(QUARNET_SAMPLES_TOOL) + " '" + samples + "' >/dev/null";
    if (std::system(tool.c_str()) != 0)
    {
        std::fprintf(stderr, "the samples tool failed: %s\n", tool.c_str());
        return 1;
    }
    InstallKaloIntoWindowLayer();
    LoadTemperatureSettings();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    RegisterVendorVisualTypes();
    g_raw = root + "/Raw";
    g_photo = root + "/Photo";
    if (!Populate(g_raw, samples + "/flir_camera.jpg") || !Populate(g_photo, samples + "/flir_camera_photo.jpg"))
    {
        std::fprintf(stderr, "cannot fill the folders under %s\n", root.c_str());
        return 1;
    }
    {
        CWinApp app("olvex_multi_image");
        CWnd host;
        host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, kWindow.cx, kWindow.cy}, nullptr, 0);
        g_host = &host;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_host = nullptr;
        host.DestroyWindow();
    }
    std::filesystem::remove_all(root);
    return 0;
}
