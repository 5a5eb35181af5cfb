// Multi-Image Analysis on a folder of 2,000 camera files of 640 x 480 (the samples tool's R-JPEG,
// raw counts in a PNG; and the same with a 2592 x 1944 photo): the analysis view of the folder in one
// image, then switched to all images. Timed: from the switch to the first drawn multi view, and
// until the cells on screen show their images. The resident size is printed before the switch,
// while the view shows the folder's first 400 images screen by screen, and after going back to
// one image; with the images read at each point. One column (the view's own default) and four.
//
// The same 2,000 images with a spot and an area saved beside each, in the Trend pane and under the
// Connection Tool. Trend: from the list given to the pane until its first value shows and until
// every image's values are there; the resident size before, at most while the values come, once
// they are all there and after the pane showed another folder. Connection Tool: one click on an
// image of the multi view (4 columns): the time of the click itself and until every image holds its
// spot; the resident size before, at most while the spots are placed and after. With the images
// read at each point.
//
//     out/bench/olvex_multi_image
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "olvex/AnaToolManager.h"
#include "olvex/AnaTrendWnd.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/MeasurementOrder.h"
#include "ovlogic/OvShape.h"
#include "ovlogic/OvShapeFile.h"
#include "ovlogic/OvTrendShapes.h"
#include "ovlogic_desk/OvAnalysisView.h"
#include "ovlogic_desk/OvTrend.h"
#include "testsupport/ResidentSize.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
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
std::string g_spotted;      // the raw one's links again, each with its shapes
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
// Whether the Trend pane or the view's work still goes on in steps (where they work so).
template <class Trend> bool TrendFilling(Trend& trend)
{
    if constexpr (requires { trend.IsFilling(); })
        return trend.IsFilling();
    else
        return false;
}
template <class View> bool Working(View& view)
{
    if constexpr (requires { view.HasPendingWork(); })
        return view.HasPendingWork() || Filling(view);
    else
        return Filling(view);
}

// Lets the window thread run what it has queued.
void Pump()
{
    afx::PumpPending(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string FileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "/IR_%04d.jpg", index + 1);
    return name;
}

void FillList(MeasurementList& list, const std::string& folder)
{
    for (int i = 0; i < kFiles; ++i)
        list.Add((folder + FileName(i)).c_str());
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
        FillList(list, folder);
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

bool HasATrendValue(CAnaTrendWnd& trend)
{
    const COvTrendShapes* data = trend.GetTrend().GetTrendData();
    if (!data)
        return false;
    for (const COvTrendShapes::Object& object : data->GetObjects())
        if (std::any_of(object.values.begin(), object.values.end(), [](double v) { return std::isfinite(v); }))
            return true;
    return false;
}

void BM_TrendOfTheFolder(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MeasurementList list, other;
        FillList(list, g_spotted);
        CAnaTrendWnd trend;
        if (!trend.Create(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 800, 300}, g_host, 5))
        {
            state.SkipWithError("no trend pane");
            return;
        }
        afx::PumpPending();
        const size_t before = test::ResidentBytes();

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        state.ResumeTiming();
        trend.ShowMeasurementList(&list);
        state.PauseTiming();
        const auto returned = clock::now();
        auto first = HasATrendValue(trend) ? returned : clock::time_point();
        size_t during = test::ResidentBytes();
        int mostLoaded = LoadedCount(list);
        while (TrendFilling(trend))
        {
            Pump();
            if (first == clock::time_point() && HasATrendValue(trend))
                first = clock::now();
            during = std::max(during, test::ResidentBytes());
            mostLoaded = std::max(mostLoaded, LoadedCount(list));
        }
        const auto whole = clock::now();
        afx::PumpPending();
        const size_t after = test::ResidentBytes();
        const int loadedAfter = LoadedCount(list);

        // Another folder in the pane: what the first one read stays only where its list keeps it.
        other.Add((g_spotted + "/none.jpg").c_str());
        trend.ShowMeasurementList(&other);
        afx::PumpPending();
        const size_t left = test::ResidentBytes();
        const int loadedLeft = LoadedCount(list);
        trend.DestroyWindow();

        using ms = std::chrono::duration<double, std::milli>;
        state.counters["call_returned_ms"] = ms(returned - start).count();
        state.counters["first_value_ms"] = first == clock::time_point() ? -1.0 : ms(first - start).count();
        state.counters["whole_trend_ms"] = ms(whole - start).count();
        state.counters["rss_before_MB"] = Megabytes(before);
        state.counters["rss_during_MB"] = Megabytes(during);
        state.counters["rss_after_MB"] = Megabytes(after);
        state.counters["rss_left_MB"] = Megabytes(left);
        state.counters["read_at_most"] = mostLoaded;
        state.counters["read_after"] = loadedAfter;
        state.counters["read_left"] = loadedLeft;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrendOfTheFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ConnectionToolClick(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MeasurementList list;
        FillList(list, g_spotted);
        auto view = std::make_unique<COvAnalysisView>();
        if (!view->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, kWindow.cx, kWindow.cy}, g_host, 0xE900))
        {
            state.SkipWithError("no analysis view");
            return;
        }
        CAnaToolManager tools(nullptr, 0);
        tools.AttachView(view.get());
        tools.SetActiveTool(ID_TOOL_CONNECT);
        view->SetMeasurements(std::make_shared<MeasurementOrder>(&list, 1), 1);
        view->SetAutoZoom(TRUE, 4);
        view->SetMultiView(TRUE);
        while (Filling(*view))
            Pump();
        afx::PumpPending();
        const CPoint at = view->GetImageRect(list.GetItems().front().get()).CenterPoint();
        const size_t before = test::ResidentBytes();
        const int loadedBefore = LoadedCount(list);

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        state.ResumeTiming();
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        state.PauseTiming();
        const auto returned = clock::now();
        size_t during = test::ResidentBytes();
        int mostLoaded = LoadedCount(list);
        while (Working(*view))
        {
            Pump();
            during = std::max(during, test::ResidentBytes());
            mostLoaded = std::max(mostLoaded, LoadedCount(list));
        }
        const auto placed = clock::now();
        afx::PumpPending();
        const size_t after = test::ResidentBytes();
        const int loadedAfter = LoadedCount(list);
        // Each image had a spot of its own before the click.
        int spotted = 0;
        for (const CMeasurementPtr& m : list.GetItems())
            spotted += m->ShapeCollection().CountOfKind(COvShape::kindSpot) > 1 ? 1 : 0;
        // Nothing is saved.
        for (const CMeasurementPtr& m : list.GetItems())
            if (m->IsModified())
                m->CancelChanges();
        tools.AttachView(nullptr);
        view->DestroyWindow();
        view.reset();

        using ms = std::chrono::duration<double, std::milli>;
        state.counters["click_returned_ms"] = ms(returned - start).count();
        state.counters["all_placed_ms"] = ms(placed - start).count();
        state.counters["images_with_the_spot"] = spotted;
        state.counters["rss_before_MB"] = Megabytes(before);
        state.counters["rss_during_MB"] = Megabytes(during);
        state.counters["rss_after_MB"] = Megabytes(after);
        state.counters["read_before"] = loadedBefore;
        state.counters["read_at_most"] = mostLoaded;
        state.counters["read_after"] = loadedAfter;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConnectionToolClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// kFiles names in a folder for one file (links: the disk holds it once; copies where links fail).
bool Populate(const std::string& folder, const std::string& file)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = folder + FileName(i);
        std::error_code error;
        std::filesystem::create_hard_link(file, name, error);
        if (error && !std::filesystem::copy_file(file, name, error))
            return false;
    }
    return true;
}

// A spot "Sp1" and an area "Ar1" saved beside each image of the folder.
bool SaveShapes(const std::string& folder)
{
    auto spot = std::make_shared<COvShapeSpot>(CPoint(320, 240));
    spot->SetId(COvShapeId(1));
    spot->SetName("Sp1");
    auto area = std::make_shared<COvShapeArea>();
    area->SetPoints({CPoint(100, 100), CPoint(300, 250)});
    area->SetId(COvShapeId(2));
    area->SetName("Ar1");
    for (int i = 0; i < kFiles; ++i)
        if (!WriteShapeFile((folder + FileName(i) + kShapeFileSuffix).c_str(), {spot, area}))
            return false;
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
    g_spotted = root + "/Spotted";
    if (!Populate(g_raw, samples + "/flir_camera.jpg") || !Populate(g_photo, samples + "/flir_camera_photo.jpg") ||
        !Populate(g_spotted, samples + "/flir_camera.jpg") || !SaveShapes(g_spotted))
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
