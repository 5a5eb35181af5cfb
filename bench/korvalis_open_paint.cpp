// Opening the FLIR samples (640 x 480, written by the samples tool: flir.fff; flir_camera.jpg, an
// R-JPEG as cameras write it with a 640 x 480 photo; flir_camera_photo.jpg, the same with the
// 2592 x 1944 photo of a 5-megapixel photo camera) the way the program opens a file the user chose: through the
// application's OpenImageList, which offers the shown document for saving and then starts it
// afresh for the new file in the window it already has (frame, bars and view stay); then the view
// is painted through the offscreen window layer. Each file is opened once before the timing, so
// that what is measured is the next file of a folder, not the program's first-time loads. Beside
// it, the shown document closed and the same file opened into a new window (the document, its
// frame, bars and view made anew, as every file once was); and the imaging library alone:
// CKalo::Load of the same file into a thermogram and its rendering through CKaloImage into a
// 640 x 480 32-bit surface, and for a file that carries a photo, the photo's decode by libjpeg from
// the record's bytes in memory into a buffer that is kept (the work an open must do for the photo
// window). The argument names the file (0 flir.fff, 1 flir_camera.jpg, 2 flir_camera_photo.jpg;
// 3 to 5 the same files in a folder that also holds 5,000 small pictures whose names begin with
// every sample's title, flir_camera_photo_0000.jpg and on, none of them a sample's photo).
// BM_OpenImageListAfterFolderChange opens as BM_OpenImageListAndPaintView does, with an entry of
// the folder renamed between two opens (untimed), so that every open finds the folder changed.
// Every timed open of a file with a photo must show the photo, at its size, in the visual preview
// window, else the benchmark fails. The times, the ratios to the library's time, the fresh pages
// an open faults in (minor page faults) and the memory the process holds with each file open are
// printed at the end of the run for each file (the medians when repetitions are asked for).
//
//     out/bench/korvalis_open_paint
#include "afx/View.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "gdi/DC.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/types/Kalo.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/PreviewPictureWindow.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

constexpr int kSamples = 3;
// The samples in their own folder, then in the crowded one.
constexpr int kFiles = 2 * kSamples;
constexpr int kCrowd = 5000;
// The files by argument, and the size of the photo each carries (0: none).
std::string g_files[kFiles];
std::string g_crowdedFolder;
const char* const kSampleNames[kSamples] = {"flir.fff", "flir_camera.jpg", "flir_camera_photo.jpg"};
const char* const kFileNames[kFiles] = {"flir.fff",         "flir_camera.jpg",         "flir_camera_photo.jpg",
                                        "crowded/flir.fff", "crowded/flir_camera.jpg", "crowded/flir_camera_photo.jpg"};
const int kPhotoWidth[kFiles] = {0, 640, 2592, 0, 640, 2592};
const int kPhotoHeight[kFiles] = {0, 480, 1944, 0, 480, 1944};
// The coded photo of each file (the record's data), read before the timing.
std::vector<uint8_t> g_photos[kFiles];
KorvalisApp* g_app = nullptr;

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The memory the process holds (resident), in bytes.
double ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The photo record's coded bytes (after its 32-byte header).
std::vector<uint8_t> PhotoBytes(const std::string& path)
{
    try
    {
        CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
        CFlirData data(nullptr);
        for (FlirCopiedRecord& record : data.ReadWholeRecords(file, {frtVisualImage}))
            if (record.bytes.size() > 32)
                return std::vector<uint8_t>(record.bytes.begin() + 32, record.bytes.end());
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return {};
}

// libjpeg's decode of a photo into the kept buffer, as 8-bit BGR rows; false when it fails.
bool DecodePhoto(const std::vector<uint8_t>& coded, std::vector<uint8_t>& kept)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, coded.data(), static_cast<unsigned long>(coded.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t stride = (static_cast<size_t>(cinfo.output_width) * 3 + 3) & ~size_t{3};
    kept.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = kept.data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// True when the visual preview window shows a picture of the file's photo size (or the file
// carries no photo).
bool ShowsPhoto(int file)
{
    if (kPhotoWidth[file] == 0)
        return true;
    PreviewPictureWindow* window = FindPreviewPictureWindow(PreviewPictureWindow::KindVisual);
    CImageBase* picture = window ? window->GetPicture() : nullptr;
    return picture && picture->GetWidth() == kPhotoWidth[file] && picture->GetHeight() == kPhotoHeight[file];
}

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
    if (!ShowsPhoto(static_cast<int>(state.range(0))))
    {
        state.SkipWithError("the visual preview window does not show the photo at its size");
        return false;
    }
    const CThermo* thermo = doc->GetThermo();
    return thermo && thermo->m_width == kWidth && thermo->m_height == kHeight;
}

// The fresh pages of each open, for the counters.
void CountFreshPages(benchmark::State& state, long faults)
{
    state.counters["fresh_pages"] =
        static_cast<double>(faults) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_OpenImageListAndPaintView(benchmark::State& state)
{
    int64_t shown = 0;
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        if (state.error_occurred())
            return;
        shown += OpenAndPaint(state) ? 1 : 0;
    }
    CountFreshPages(state, MinorFaults() - faults);
    // Every pass must show the whole sample, else the timing measures failures.
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OpenImageListAndPaintView)
    ->ArgName("file")
    ->DenseRange(0, kFiles - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same file after the shown document is closed, the close timed with it: the program makes the
// document with its frame, bars and view anew, as it did for every file before it kept them.
void BM_OpenImageListIntoNewWindowAndPaintView(benchmark::State& state)
{
    int64_t shown = 0;
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        if (state.error_occurred())
            return;
        if (ThermoDoc* doc = g_app->GetThermoDoc())
            doc->OnCloseDocument();
        shown += OpenAndPaint(state) ? 1 : 0;
    }
    CountFreshPages(state, MinorFaults() - faults);
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OpenImageListIntoNewWindowAndPaintView)
    ->ArgName("file")
    ->DenseRange(0, kFiles - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The folder of the file with one of its entries renamed, and its times set a second back, as a
// folder looks that changed since the last open (a file copied in, an analysis saved).
void ChangeFolderOf(const std::string& file, int64_t round)
{
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    const std::filesystem::path a = folder / "renamed_a.txt";
    const std::filesystem::path b = folder / "renamed_b.txt";
    std::error_code error;
    if (round == 0 && !std::filesystem::exists(a, error) && !std::filesystem::exists(b, error))
        std::fclose(std::fopen(a.c_str(), "wb"));
    if (std::filesystem::exists(a, error))
        std::filesystem::rename(a, b, error);
    else
        std::filesystem::rename(b, a, error);
    timespec then{};
    clock_gettime(CLOCK_REALTIME, &then);
    then.tv_sec -= 1;
    const timespec times[2] = {then, then};
    utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

void BM_OpenImageListAfterFolderChange(benchmark::State& state)
{
    int64_t shown = 0;
    int64_t round = 0;
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        if (state.error_occurred())
            return;
        state.PauseTiming();
        ChangeFolderOf(g_files[state.range(0)], round++);
        state.ResumeTiming();
        shown += OpenAndPaint(state) ? 1 : 0;
    }
    CountFreshPages(state, MinorFaults() - faults);
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OpenImageListAfterFolderChange)
    ->ArgName("file")
    ->DenseRange(0, kFiles - 1)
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
    const int fileIndex = static_cast<int>(state.range(0));
    const bool photo = kPhotoWidth[fileIndex] != 0;
    if (photo && g_photos[fileIndex].empty())
    {
        state.SkipWithError("the photo record cannot be read");
        return;
    }
    std::vector<uint8_t> kept;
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
        if (photo && !DecodePhoto(g_photos[fileIndex], kept))
        {
            state.SkipWithError("the photo does not decode");
            break;
        }
        benchmark::ClobberMemory();
        shown += thermo->m_width == kWidth && thermo->m_height == kHeight ? 1 : 0;
    }
    dc.SelectObject(old);
    state.counters["shown"] =
        static_cast<double>(shown) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_KaloLoadAndRender)
    ->ArgName("file")
    ->DenseRange(0, kFiles - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
    // The crowded folder: the samples and the pictures beside them.
    g_crowdedFolder = samples + "/crowded";
    std::filesystem::create_directories(g_crowdedFolder);
    for (const char* name : kSampleNames)
        std::filesystem::copy_file(samples + "/" + name, g_crowdedFolder + "/" + name);
    for (int i = 0; i < kCrowd; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/flir_camera_photo_%04d.jpg", i);
        if (FILE* f = std::fopen((g_crowdedFolder + name).c_str(), "wb"))
        {
            std::fputs("\xFF\xD8", f);
            std::fclose(f);
        }
    }
    for (int i = 0; i < kFiles; ++i)
    {
        g_files[i] = samples + "/" + kFileNames[i];
        if (kPhotoWidth[i] != 0)
            g_photos[i] = PhotoBytes(g_files[i]);
    }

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
        // Each file once, untimed, and the memory held with it open beyond the program's own.
        const double before = ResidentBytes();
        double held[kFiles] = {};
        for (int i = 0; i < kFiles; ++i)
        {
            KorvalisApp::ImageList first{CPreloadImage::CreateSingleImage(g_files[i].c_str())};
            app.OpenImageList(first);
            afx::PumpPending();
            held[i] = ResidentBytes() - before;
        }

        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string arg = "file:" + std::to_string(i);
            const auto program = reporter.times.find({"BM_OpenImageListAndPaintView", arg});
            const auto newWindow = reporter.times.find({"BM_OpenImageListIntoNewWindowAndPaintView", arg});
            const auto changed = reporter.times.find({"BM_OpenImageListAfterFolderChange", arg});
            const auto library = reporter.times.find({"BM_KaloLoadAndRender", arg});
            if (library == reporter.times.end() || library->second <= 0)
                continue;
            std::printf("%s: load and render by the library%s %.3f ms", kFileNames[i],
                        kPhotoWidth[i] ? " and the photo's decode" : "", library->second);
            if (program != reporter.times.end())
                std::printf("; open and paint through the program %.3f ms, ratio %.2f", program->second,
                            program->second / library->second);
            if (newWindow != reporter.times.end())
                std::printf("; into a new window %.3f ms, ratio %.2f", newWindow->second,
                            newWindow->second / library->second);
            if (changed != reporter.times.end())
                std::printf("; after a change of its folder %.3f ms", changed->second);
            // The crowded folder's open against the same file's in its own folder.
            if (i >= kSamples)
            {
                const std::string own = "file:" + std::to_string(i - kSamples);
                for (const char* name : {"BM_OpenImageListAndPaintView", "BM_OpenImageListAfterFolderChange"})
                {
                    const auto crowded = reporter.times.find({name, arg});
                    const auto alone = reporter.times.find({name, own});
                    if (crowded != reporter.times.end() && alone != reporter.times.end() && alone->second > 0)
                        std::printf("; %s beside %d files / alone %.2f", name, kCrowd, crowded->second / alone->second);
                }
            }
            std::printf("; memory with it open (first time) %+.1f MB\n", held[i] / 1048576.0);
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
