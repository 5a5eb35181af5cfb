// Playback through the thermogram document: selecting 100 synthesized 640 x 480 universal-format
// frames one after another as the sequence player does, beside loading the same frames bare into
// thermograms. Both sides read and decode every frame from its file in every iteration; the
// document's share (messages, filters, the visual-photo lookup, bookkeeping) is the difference.
//
// The bare load holds the previous frame's thermogram while the next one loads, as the document
// holds the picture on show until the new one is in place. Freeing each thermogram before the next
// load (argument 0) measures, besides the load, the allocator handing the frame's buffers back to
// the system and faulting them in again for the next frame.
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/document/ThermoDoc.h"

#include "DriftingSpotSequence.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace quarnet;

constexpr int kFrames = 100;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Frames
{
    Frames()
    {
        char pattern[] = "/tmp/korv_playback_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
        bench::DriftingSpotLayout layout;
        layout.frames = kFrames;
        layout.width = kWidth;
        layout.height = kHeight;
        images = bench::WriteDriftingSpotSequence(dir, layout);
        // One load of every frame before any timing: the files are in the page cache and the
        // library's first-use tables are built for both sides alike.
        for (const auto& image : images)
        {
            CRefcountPtr<CThermo> thermo = CThermo::Create();
            if (!image->LoadThermo(thermo, CKalo::lfPixels) || !IsWholeFrame(thermo))
            {
                std::fprintf(stderr, "cannot load %s (%d x %d, raw %d, signal %d, temperatures %d)\n",
                             image->GetPath().GetString(), thermo->m_width, thermo->m_height, thermo->m_raw != nullptr,
                             thermo->m_signal != nullptr, thermo->m_temperatures != nullptr);
                std::exit(1);
            }
        }
    }
    ~Frames() { std::filesystem::remove_all(dir); }

    static bool IsWholeFrame(const CThermo* t)
    {
        return t && t->m_width == kWidth && t->m_height == kHeight && t->m_raw;
    }

    std::string dir;
    PreloadImageVector images;
};

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Pages the process faulted in per iteration: fresh memory for every frame shows here.
void CountFaults(benchmark::State& state, long before)
{
    state.counters["page_faults"] =
        static_cast<double>(MinorFaults() - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

Frames& TheFrames()
{
    static Frames frames;
    return frames;
}

void BM_LoadThermoBare(benchmark::State& state)
{
    Frames& frames = TheFrames();
    const bool keepPrevious = state.range(0) != 0;
    CRefcountPtr<CThermo> previous;
    int i = 0;
    int64_t loaded = 0;
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        if (!keepPrevious)
            previous = nullptr;
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        if (frames.images[static_cast<size_t>(i)]->LoadThermo(thermo, CKalo::lfPixels) && Frames::IsWholeFrame(thermo))
            ++loaded;
        previous = thermo;
        i = (i + 1) % kFrames;
    }
    CountFaults(state, faults);
    state.SetItemsProcessed(state.iterations());
    state.counters["loaded"] = static_cast<double>(loaded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadThermoBare)->ArgName("keep_previous")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SelectFramePlaying(benchmark::State& state)
{
    Frames& frames = TheFrames();
    ThermoDoc doc;
    doc.GetImageSequence()->AppendFrames(frames.images, 1);
    doc.SelectFrame(0);
    int i = 1;
    int64_t loaded = 0;
    const CThermo* before = doc.GetThermo();
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        // Every selection must put a newly loaded, whole frame on show, else the timing measures
        // failures or skipped work.
        if (doc.SelectFramePlaying(i) && doc.GetCurrentFrameIndex() == i && doc.GetThermo() != before &&
            Frames::IsWholeFrame(doc.GetThermo()))
            ++loaded;
        before = doc.GetThermo();
        i = (i + 1) % kFrames;
    }
    CountFaults(state, faults);
    state.SetItemsProcessed(state.iterations());
    state.counters["loaded"] = static_cast<double>(loaded) / static_cast<double>(state.iterations());
    state.counters["frames"] = doc.GetImageSequence()->GetFrameCount();
}
BENCHMARK(BM_SelectFramePlaying)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The frames are written and loaded once before any timing starts.
    RegisterBuiltinTypes();
    TheFrames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
