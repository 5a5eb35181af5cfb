// The Trend pane and the Connection Tool over a folder of 2,000 generated 640 x 480 thermograms,
// each with a spot and an area beside it. Trend: from the list given to the pane until its first
// value shows and until every image's values are there, the resident size before, at most while
// the values come, once they are all there and after the pane showed another folder. Connection
// Tool: one click on the first image of the multi view (4 columns): the time of the click itself
// and until every image holds its spot, the resident size before, at most while the spots are
// placed and after; with the images read at each point. The figures go to the counters.
//
//     out/bench/olvex_folder_trend
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace quarnet;

namespace
{
// Bounds both Populate and FillList, so each path in the list has a file on disk. FileName pads to
// four digits, which keeps names equally long up to 9999 files.
constexpr int kFiles = 2000;
// Distinct pictures the folder's names share (links: the disk holds each once).
constexpr int kPictures = 16;
// The saved shapes lie at fixed places (the area reaches x 300, y 250), so a smaller picture would
// leave them outside the image.
constexpr int kWidth = 640, kHeight = 480;
const CSize kWindow{1600, 1000};

std::string g_folder;
// Set by main only while the host window exists; both benchmarks create their windows as its
// children.
CWnd* g_host = nullptr;

double Megabytes(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The result starts with a slash, so it is appended directly to a folder: index 0 gives
// "/IR_0001.irsu". Writing and listing both go through here, which keeps the names in step.
std::string FileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "/IR_%04d.irsu", index + 1);
    return name;
}

// A snapshot of the images loaded at this moment. The benchmarks poll it between pump rounds, so
// their maximum is the highest count sampled, and a short peak inside a round can be missed.
int LoadedCount(const MeasurementList& list)
{
    int loaded = 0;
    for (const CMeasurementPtr& m : list.GetItems())
        loaded += m->IsLoaded() ? 1 : 0;
    return loaded;
}

void FillList(MeasurementList& list)
{
    for (int i = 0; i < kFiles; ++i)
        list.Add((g_folder + FileName(i)).c_str());
}

// Whether the pane or the view still works in steps (where they do).
template <class Trend> bool TrendFilling(Trend& trend)
{
    // The check has to depend on the template parameter: a missing member then selects the other
    // branch instead of failing to compile. Without IsFilling the answer is false, the waiting
    // loop is skipped, and the work counts as done when the call returns.
    if constexpr (requires { trend.IsFilling(); })
        return trend.IsFilling();
    else
        return false;
}
template <class View> bool ViewWorking(View& view)
{
    if constexpr (requires { view.HasPendingWork(); })
        return view.HasPendingWork() || view.IsFillingCells();
    else
        return view.IsFillingCells();
}

// Lets the window thread run what it has queued.
void Pump()
{
    // One round of waiting. The pause keeps the loops from spinning, and it also limits how finely
    // they can time an event, since they look only after each round.
    afx::PumpPending(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool HasAValue(CAnaTrendWnd& trend)
{
    // Only a finite number counts as a value, so NaN entries do not end the wait. The scan stops
    // at the first hit but walks all the values while there is none.
    const COvTrendShapes* data = trend.GetTrend().GetTrendData();
    if (!data)
        return false;
    for (const COvTrendShapes::Object& object : data->GetObjects())
        for (double value : object.values)
            if (std::isfinite(value))
                return true;
    return false;
}

void BM_TrendOfAFolder(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // Declared before the pane, which is given their addresses, so they are destroyed after
        // it, on the early return too.
        MeasurementList list, other;
        FillList(list);
        CAnaTrendWnd trend;
        if (!trend.Create(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 800, 300}, g_host, 5))
        {
            // SkipWithError does not leave the loop by itself, so the return is needed.
            state.SkipWithError("no trend pane");
            return;
        }
        // Handles the messages left from creating the window, so that they fall neither into the
        // baseline size nor into the timed call.
        afx::PumpPending();
        const size_t before = test::ResidentBytes();

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        state.ResumeTiming();
        trend.ShowMeasurementList(&list);
        state.PauseTiming();
        const auto returned = clock::now();
        // A default time_point means "no value seen yet". If the call itself already produced a
        // value, the time of its return is taken.
        auto first = HasAValue(trend) ? returned : clock::time_point();
        size_t during = test::ResidentBytes();
        int mostLoaded = LoadedCount(list);
        while (TrendFilling(trend))
        {
            Pump();
            if (first == clock::time_point() && HasAValue(trend))
                first = clock::now();
            during = std::max(during, test::ResidentBytes());
            mostLoaded = std::max(mostLoaded, LoadedCount(list));
        }
        // Taken before the last pump, so messages that remain after the filling do not lengthen
        // the figure.
        const auto whole = clock::now();
        afx::PumpPending();
        const size_t after = test::ResidentBytes();
        const int loadedAfter = LoadedCount(list);
        // Has to be read before the pane gets the other list. Without trend data it is 0.
        size_t objects = trend.GetTrend().GetTrendData() ? trend.GetTrend().GetTrendData()->GetObjects().size() : 0;

        // Another folder in the pane: what the first one read stays only where its list keeps it.
        other.Add((g_folder + "/none.irsu").c_str());
        trend.ShowMeasurementList(&other);
        afx::PumpPending();
        const size_t left = test::ResidentBytes();
        const int loadedLeft = LoadedCount(list);
        trend.DestroyWindow();

        using ms = std::chrono::duration<double, std::milli>;
        state.counters["call_returned_ms"] = ms(returned - start).count();
        // -1 tells a run in which no finite value was ever seen from a very fast one.
        state.counters["first_value_ms"] = first == clock::time_point() ? -1.0 : ms(first - start).count();
        state.counters["whole_trend_ms"] = ms(whole - start).count();
        state.counters["objects"] = static_cast<double>(objects);
        state.counters["rss_before_MB"] = Megabytes(before);
        state.counters["rss_during_MB"] = Megabytes(during);
        state.counters["rss_after_MB"] = Megabytes(after);
        state.counters["rss_left_MB"] = Megabytes(left);
        state.counters["read_at_most"] = mostLoaded;
        state.counters["read_after"] = loadedAfter;
        state.counters["read_left"] = loadedLeft;
        // The library stops the timer itself when the loop ends, so it must be running again here.
        state.ResumeTiming();
    }
}

void BM_ConnectionToolClick(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MeasurementList list;
        FillList(list);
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
        // The cells on screen are filled before the baseline is taken; otherwise their reading
        // would be charged to the click.
        while (view->IsFillingCells())
            Pump();
        afx::PumpPending();
        PersistMeasurement* first = list.GetItems().front().get();
        // Taken once the multi view is laid out, because the click must land on the place the
        // image has in the grid.
        const CPoint at = view->GetImageRect(first).CenterPoint();
        const size_t before = test::ResidentBytes();
        const int loadedBefore = LoadedCount(list);

        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        state.ResumeTiming();
        // Press and release at the same point make a click without a drag. SendMessage returns
        // only after the handler has run, so the time up to "returned" covers the handling itself,
        // and the loop below covers what was put off.
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        state.PauseTiming();
        const auto returned = clock::now();
        size_t during = test::ResidentBytes();
        int mostLoaded = LoadedCount(list);
        while (ViewWorking(*view))
        {
            Pump();
            during = std::max(during, test::ResidentBytes());
            mostLoaded = std::max(mostLoaded, LoadedCount(list));
        }
        const auto placed = clock::now();
        afx::PumpPending();
        const size_t after = test::ResidentBytes();
        const int loadedAfter = LoadedCount(list);
        // Populate saved one spot with every image, so only a second one shows that the click
        // reached it: a count of 2 adds 1, a count of 1 adds nothing. Full success is kFiles. It
        // runs after loadedAfter is taken, so it cannot alter that figure.
        int spotted = 0;
        for (const CMeasurementPtr& m : list.GetItems())
            spotted += m->ShapeCollection().CountOfKind(COvShape::kindSpot) > 1 ? 1 : 0;
        // Nothing is saved.
        for (const CMeasurementPtr& m : list.GetItems())
            if (m->IsModified())
                m->CancelChanges();
        // Detached while the view still exists, so the tool manager, which lives until the end of
        // the iteration, keeps no pointer to a destroyed view.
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
// The counters are assigned, not summed, so with more iterations only the last one's figures would
// remain.
BENCHMARK(BM_TrendOfAFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConnectionToolClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A thermogram with a warm spot whose place follows the number, in degrees of the current unit.
bool WritePicture(const std::string& path, int number)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = kWidth;
    t->m_height = kHeight;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    const double ambient = 293.15;
    // FromKelvin takes a pointer, hence the named variable. The temperatures are stored in the
    // current unit, so the settings must be loaded before any picture is written.
    t->m_ambient = CurrentTemperatureUnit().FromKelvin(&ambient);
    t->m_atmosphere = t->m_ambient;
    std::vector<double> values(static_cast<size_t>(kWidth) * kHeight);
    // Each coordinate falls between 10 and 89 percent of the side, away from the edges. Number 3
    // gives 111 % 80 + 10 = 41 percent, x 262.4, and 69 + 10 = 79 percent, y 379.2. 37 and 23
    // share no factor with 80, so numbers below 80 all get different places.
    const double spotX = kWidth * ((number * 37) % 80 + 10) / 100.0,
                 spotY = kHeight * ((number * 23) % 80 + 10) / 100.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double d2 = (x - spotX) * (x - spotX) + (y - spotY) * (y - spotY);
            // The background rises by almost 5 K from left to right. The spot adds 40 K at its
            // centre and falls to 1/e of that where d2 is 5120, about 72 pixels away.
            const double kelvin = 293.15 + 5.0 * x / kWidth + 40.0 * std::exp(-d2 / (kWidth * 8.0));
            values[static_cast<size_t>(y) * kWidth + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, CString(path.c_str()), values.data()) != FALSE;
}

// The folder: kFiles names over kPictures pictures, each name with its own spot and area.
bool Populate(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/pictures");
    for (int i = 0; i < kPictures; ++i)
        if (!WritePicture(folder + "/pictures" + FileName(i), i))
            return false;
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = folder + FileName(i);
        // With an error code a failed link does not throw, and the copy is tried instead. Index 16
        // wraps to picture 0 and index 1999 uses picture 15.
        std::error_code error;
        std::filesystem::create_hard_link(folder + "/pictures" + FileName(i % kPictures), name, error);
        if (error && !std::filesystem::copy_file(folder + "/pictures" + FileName(i % kPictures), name, error))
            return false;
        auto spot = std::make_shared<COvShapeSpot>(CPoint(kWidth / 2, kHeight / 2));
        spot->SetId(COvShapeId(1));
        spot->SetName("Sp1");
        auto area = std::make_shared<COvShapeArea>();
        area->SetPoints({CPoint(100, 100), CPoint(300, 250)});
        area->SetId(COvShapeId(2));
        area->SetName("Ar1");
        // The shape file is named after the link, not the shared picture, so names with the same
        // picture still have separate shapes.
        if (!WriteShapeFile((name + kShapeFileSuffix).c_str(), {spot, area}))
            return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a platform the caller has already chosen; QUARNET_ROOT below is replaced
    // regardless.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/olvex_folder_trend_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    const std::string root = made;
    setenv("QUARNET_ROOT", root.c_str(), 1);
    // These calls come before Populate, which already converts temperatures and saves through a
    // Kalo type.
    InstallKaloIntoWindowLayer();
    LoadTemperatureSettings();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    g_folder = root + "/Folder";
    if (!Populate(g_folder))
    {
        std::fprintf(stderr, "cannot fill the folder under %s\n", root.c_str());
        std::filesystem::remove_all(root);
        return 1;
    }
    {
        // The block ends the application and host window before the folder is removed.
        CWinApp app("olvex_folder_trend");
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
