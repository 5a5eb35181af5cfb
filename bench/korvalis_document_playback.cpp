// Playback through the thermogram document: selecting 100 synthesized 640 x 480 universal-format
// frames one after another as the sequence player does, beside loading the same frames bare into
// thermograms. The document's share (messages, filters, bookkeeping) is the difference.
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/ThermoDoc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kFrames = 100;

struct Frames
{
    Frames()
    {
        test::RegisterTestTypes(true);
        char pattern[] = "/tmp/korv_playback_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        for (int i = 0; i < kFrames; ++i)
        {
            CRefcountPtr<CThermo> t = CThermo::Create();
            t->m_typeId = test::kLinearTypeId;
            t->m_cameraId = test::kLinearCameraId;
            t->m_width = 640;
            t->m_height = 480;
            t->m_valueFlags = CThermo::vfTemperatureMetric;
            t->m_dateTime = 45123.25 + i * 0.04 / 86400.0;
            t->m_presence |= CThermo::pfDateTime;
            t->AllocRawData();
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    t->m_raw[y * 640 + x] = static_cast<WORD>(2500 + 3 * x + y + i);
            char name[32];
            std::snprintf(name, sizeof(name), "/f%03d.irsu", i);
            const std::string path = dir + name;
            if (!GetKaloTypeDrastic().Save(t, path.c_str(), nullptr))
            {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(),
                             GetKaloTypeDrastic().GetLastError().GetString());
                std::exit(1);
            }
            CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(path.c_str());
            if (!image)
            {
                std::fprintf(stderr, "cannot open %s\n", path.c_str());
                std::exit(1);
            }
            images.push_back(image);
        }
    }
    ~Frames() { std::filesystem::remove_all(dir); }
    std::string dir;
    PreloadImageVector images;
};

Frames& TheFrames()
{
    static Frames frames;
    return frames;
}

void BM_LoadThermoBare(benchmark::State& state)
{
    Frames& frames = TheFrames();
    int i = 0;
    for (auto _ : state)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        benchmark::DoNotOptimize(frames.images[static_cast<size_t>(i)]->LoadThermo(thermo, CKalo::lfPixels));
        i = (i + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadThermoBare)->Unit(benchmark::kMillisecond);

void BM_SelectFramePlaying(benchmark::State& state)
{
    Frames& frames = TheFrames();
    ThermoDoc doc;
    doc.GetImageSequence()->AppendFrames(frames.images, 1);
    doc.SelectFrame(0);
    int i = 1;
    int64_t shown = 0;
    for (auto _ : state)
    {
        shown += doc.SelectFramePlaying(i);
        i = (i + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
    // Every selection must have put its frame on show, else the timing measures failures.
    state.counters["shown"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
    state.counters["frames"] = doc.GetImageSequence()->GetFrameCount();
}
BENCHMARK(BM_SelectFramePlaying)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The frames are written before any timing starts.
    TheFrames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
