// A video of 300 synthesized 640 x 480 universal-format frames through the AVI export, beside what
// it cannot avoid: selecting each frame as the player does and rendering the drawer's picture of
// it. The export's own share (pacing, the bitmap's conversion to 24-bit rows, writing the file and
// its index) is the difference. One run of each; the ratio is printed.
#include "afx/ModalHook.h"
#include "gdi/Gdi.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/formats/KaloRegistration.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/AviExportSource.h"

#include "DriftingSpotSequence.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using namespace quarnet;

constexpr int kFrames = 300;

struct Frames
{
    Frames()
    {
        char pattern[] = "/tmp/korv_avi_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        bench::DriftingSpotLayout layout;
        layout.frames = kFrames;
        images = bench::WriteDriftingSpotSequence(dir, layout);
        doc.GetImageSequence()->AppendFrames(images, 1);
        doc.SelectFrame(0);
    }
    ~Frames() { std::filesystem::remove_all(dir); }

    std::string dir;
    PreloadImageVector images;
    ThermoDoc doc;
};

Frames& TheFrames()
{
    static Frames frames;
    return frames;
}

double g_renderSeconds = 0;
double g_exportSeconds = 0;

void BM_PlayAndRender(benchmark::State& state)
{
    Frames& f = TheFrames();
    AviExporterDrawerThermoPicture drawer(&f.doc, 1, 1);
    int drawn = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
        {
            f.doc.SelectFramePlaying(i, -1);
            if (HBITMAP frame = drawer.DrawFrame())
            {
                ++drawn;
                ::DeleteObject(frame);
            }
        }
        g_renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = drawn;
}
BENCHMARK(BM_PlayAndRender)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AviExport(benchmark::State& state)
{
    Frames& f = TheFrames();
    AviExporterDrawerThermoPicture drawer(&f.doc, 1, 1);
    AviExportSource source(&f.doc);
    const std::string path = f.dir + "/video.avi";
    bool written = false;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        written = ExportSequenceToAvi(source, drawer, path.c_str(), 25);
        g_exportSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::error_code error;
    state.counters["written"] = written ? 1 : 0;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, error));
}
BENCHMARK(BM_AviExport)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RegisterBuiltinTypes();
    // The export's closing message is answered at once.
    afx::SetModalHook(
        [](const afx::ModalRequest&, afx::ModalAnswer& answer)
        {
            answer.result = IDOK;
            return true;
        });
    TheFrames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_renderSeconds > 0 && g_exportSeconds > 0)
        std::printf("export / (select + render): %.2f\n", g_exportSeconds / g_renderSeconds);
    return 0;
}
