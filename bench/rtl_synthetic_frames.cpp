// The synthetic source's cost per frame: building one scrolled copy of the pattern (a new
// thermogram, its header, two block copies, the time stamp and the push) beside a bare memcpy of
// the same pixels, and making the sine pattern itself (once per connection). Sizes 320 x 240 and
// 640 x 480.
//
//     out/bench/rtl_synthetic_frames --benchmark_counters_tabular=true
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "rtl_synthetic/SourceFactoryPattern.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// A small linear image with raw values 1000 to 3000, written once into the temporary folder.
const std::string& SourceImage()
{
    static const std::string path = []
    {
        test::RegisterTestTypes(true);
        std::vector<uint16_t> raw(16 * 8);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint16_t>(1000 + 2000 * i / (raw.size() - 1));
        const std::string file = (std::filesystem::temp_directory_path() / "rtl_synthetic_bench.lin").string();
        test::ByteBuilder b;
        b.Raw(test::LinearImage(16, 8, raw));
        b.WriteFile(file);
        return file;
    }();
    return path;
}

// Takes every frame and drops it at once, so only the source's work is measured.
class DroppingBuffer : public ThermoWriteBuffer
{
public:
    double GetFrameRate() const override { return 0; }
    int AcceptFrame() override { return 1; }
    void PushFrame(CThermo* frame, int) override { benchmark::DoNotOptimize(frame->m_raw); }
    void PushImagerEvent(const ImagerEvent&) override {}
};

void BM_BuildFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    CSourceFactoryPattern factory;
    CRealtimePattern source(&factory);
    DroppingBuffer buffer;
    source.Connect({{"Path", SourceImage().c_str()},
                    {"Width", std::to_string(width).c_str()},
                    {"Height", std::to_string(height).c_str()}},
                   0);
    source.Start(&buffer); // the worker builds its first frame and then waits for a rate
    for (auto _ : state)
        source.BuildFrame();
    source.Stop();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MemcpyOfAFrame(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    std::vector<WORD> from(pixels, 2000), to(pixels);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), pixels * sizeof(WORD));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MakePattern(benchmark::State& state)
{
    const CRealtimePattern::Record record{SourceImage().c_str(), static_cast<int>(state.range(0)),
                                          static_cast<int>(state.range(1))};
    for (auto _ : state)
        benchmark::DoNotOptimize(CRealtimePattern::MakePattern(record).operator->());
}
} // namespace

BENCHMARK(BM_BuildFrame)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_MemcpyOfAFrame)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_MakePattern)->Args({320, 240})->Args({640, 480});
BENCHMARK_MAIN();
