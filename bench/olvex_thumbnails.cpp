// Thumbnails of a folder of 200 synthesized 640 x 480 universal thermograms: the organiser's first
// file pane (its folder view in thumbnail mode) reading the folder and making every thumbnail,
// beside the thumbnail extension alone making the same thumbnails the way the desktop's
// thumbnailer asks for them (IPersistFile::Load, GetLocation, Extract); the time the window's
// thread spends before the rows show, and a folder in which one file changed. Both use the extension
// module built beside the programs; both times and their ratio are printed at the end of the run.
//
//     out/bench/olvex_thumbnails
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/Persist.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/WindowLayer.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "ovlogic_desk/OvShell.h"
#include "ovlogic_desk/OvShellFolderView.h"
#include "shell/ExtractImage.h"
#include "win/Module.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kFiles = 200;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kThumbnailSize = 96; // the file pane's thumbnail side
// {06D94B45-C4A5-46E2-AFFC-10F9279B5F84}
const CLSID kExtractImageClass = {0x06D94B45, 0xC4A5, 0x46E2, {0xAF, 0xFC, 0x10, 0xF9, 0x27, 0x9B, 0x5F, 0x84}};

std::string g_folder;
std::vector<std::u16string> g_paths;
CWnd* g_host = nullptr;

// A 640 x 480 universal thermogram with a warm spot that moves with the file's number.
bool WriteThermogram(const std::string& path, int number)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = kTypeUniversal;
    t->m_cameraId = kCameraAny;
    t->m_width = kWidth;
    t->m_height = kHeight;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    t->m_emissivity = 0.95;
    t->m_distance = 2.0;
    const double ambient = 293.15;
    t->m_ambient = CurrentTemperatureUnit().FromKelvin(&ambient);
    t->m_atmosphere = t->m_ambient;
    std::vector<double> values(static_cast<size_t>(kWidth) * kHeight);
    const double spotX = 40 + (number * 37) % (kWidth - 80), spotY = 40 + (number * 23) % (kHeight - 80);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double d2 = (x - spotX) * (x - spotX) + (y - spotY) * (y - spotY);
            const double kelvin = 293.15 + 5.0 * x / kWidth + 60.0 * std::exp(-d2 / 800.0);
            values[static_cast<size_t>(y) * kWidth + x] = CurrentTemperatureUnit().FromKelvin(&kelvin);
        }
    return GetKaloTypeDrastic().Save(t, CString(path.c_str()), values.data()) != FALSE;
}

void BM_ExtractorThumbnails(benchmark::State& state)
{
    int64_t made = 0;
    for (auto _ : state)
        for (const std::u16string& path : g_paths)
        {
            CComPtr<IPersistFile> file;
            CComPtr<IExtractImage> extractor;
            if (FAILED(CoCreateInstance(kExtractImageClass, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                        reinterpret_cast<void**>(&file))) ||
                FAILED(file->QueryInterface(IID_IExtractImage, reinterpret_cast<void**>(&extractor))) ||
                FAILED(file->Load(path.c_str(), 0)))
                continue;
            WCHAR location[261] = {};
            DWORD priority = IEI_PRIORITY_NORMAL;
            DWORD flags = IEIFLAG_ASPECT | IEIFLAG_OFFLINE;
            const SIZE requested{kThumbnailSize, kThumbnailSize};
            HBITMAP bitmap = nullptr;
            if (SUCCEEDED(extractor->GetLocation(location, 261, &priority, &requested, 32, &flags)) &&
                SUCCEEDED(extractor->Extract(&bitmap)) && bitmap)
            {
                ++made;
                DeleteObject(bitmap);
            }
        }
    // Every file must give its thumbnail, else the timing measures failures.
    state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExtractorThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The organiser's first file pane (its folder view in thumbnail mode) with the shell it shows.
struct BenchPane
{
    COvShell shell;
    OvShellFolderView view;
    // False, with the benchmark skipped, when the window cannot be made.
    bool Open(benchmark::State& state)
    {
        view.SetThumbnailSize(kThumbnailSize);
        if (view.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 1200, 800}, g_host, 1))
            return true;
        state.SkipWithError("no folder view");
        return false;
    }
    void Show() { view.SetFolder(shell.GetItem(g_folder.c_str())); }
    ~BenchPane()
    {
        if (view.GetSafeHwnd())
            view.DestroyWindow();
    }
};

void BM_FirstPaneThumbnails(benchmark::State& state)
{
    int64_t made = 0;
    for (auto _ : state)
    {
        BenchPane pane;
        if (!pane.Open(state))
            return;
        pane.Show();
        pane.view.WaitForThumbnails();
        for (int i = 0; i < pane.view.GetItemCount(); ++i)
            made += pane.view.HasThumbnail(i) ? 1 : 0;
    }
    state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstPaneThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What the window's thread spends before the pane lists the folder: the rows with their icons, the
// thumbnails following from the pane's own thread.
void BM_FirstPaneListed(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            BenchPane pane;
            if (!pane.Open(state))
                return;
            state.ResumeTiming();
            pane.Show();
            state.PauseTiming();
            pane.view.WaitForThumbnails();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPaneListed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One file of the shown folder changes: the pane lists the folder again and pictures that file only.
void BM_FirstPaneOneFileChanged(benchmark::State& state)
{
    BenchPane pane;
    if (!pane.Open(state))
        return;
    pane.Show();
    pane.view.WaitForThumbnails();
    int number = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        WriteThermogram(g_folder + "/IR_0001.irsu", ++number);
        state.ResumeTiming();
        pane.view.Refresh();
        pane.view.WaitForThumbnails();
    }
}
BENCHMARK(BM_FirstPaneOneFileChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// The folder the programs and their modules are built into (this program lies in its "bench").
std::string OutFolder()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    return std::filesystem::path(std::string(path, n)).parent_path().parent_path().string();
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/olvex_thumbnails_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    const std::string root = made;
    setenv("QUARNET_ROOT", root.c_str(), 1);
    InstallKaloIntoWindowLayer();
    LoadTemperatureSettings();
    RegisterBuiltinTypes();
    RegisterVendorTypes();
    RegisterVendorVisualTypes();
    g_folder = root + "/Survey";
    std::filesystem::create_directories(g_folder);
    for (int i = 0; i < kFiles; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/IR_%04d.irsu", i + 1);
        const std::string path = g_folder + name;
        if (!WriteThermogram(path, i))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        g_paths.emplace_back(path.begin(), path.end());
    }

    // The extension module answers for its class in this process, for both benchmarks alike.
    CoInitialize(nullptr);
    const std::string modulePath = OutFolder() + "/OlvexShellExt.so";
    HMODULE module = LoadLibrary(modulePath.c_str());
    auto getClassObject =
        module ? reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(module, "DllGetClassObject"))
               : nullptr;
    IClassFactory* factory = nullptr;
    DWORD cookie = 0;
    if (!getClassObject ||
        FAILED(getClassObject(kExtractImageClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(CoRegisterClassObject(kExtractImageClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
    {
        std::fprintf(stderr, "the thumbnail module %s cannot be used\n", modulePath.c_str());
        return 1;
    }

    int result = 0;
    {
        CWinApp app("olvex_thumbnails");
        CWnd host;
        host.CreateEx(0, "AfxWnd", "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1200, 800}, nullptr, 0);
        g_host = &host;
        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        const auto pane = reporter.times.find("BM_FirstPaneThumbnails");
        const auto extractor = reporter.times.find("BM_ExtractorThumbnails");
        if (pane != reporter.times.end() && extractor != reporter.times.end() && extractor->second > 0)
            std::printf("%d thumbnails in the first pane: %.1f ms; by the extension alone: %.1f ms; ratio %.2f\n",
                        kFiles, pane->second, extractor->second, pane->second / extractor->second);
        else
            result = 1;
        g_host = nullptr;
        host.DestroyWindow();
    }
    CoRevokeClassObject(cookie);
    factory->Release();
    CoUninitialize();
    std::filesystem::remove_all(root);
    return result;
}
