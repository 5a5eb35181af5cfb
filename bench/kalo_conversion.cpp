// Raw to temperature of a 1280 x 1024 frame: as the universal image type converts a thermogram
// (the path every caller of the library takes), through the cached Universal table directly
// (lookup under the cache's lock, then the gather over all rows in parallel), and beside a plain
// memcpy of the output buffer (10 MB of doubles) in the same run.
//
//     out/bench/kalo_conversion --benchmark_counters_tabular=true
//
// Mpx/s is millions of pixels per second; for memcpy, a "pixel" is the 8 bytes of one output value.
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloTypeDrastic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;

std::vector<WORD> Frame()
{
    std::vector<WORD> raw(static_cast<size_t>(kPixels));
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            raw[static_cast<size_t>(y) * kWidth + x] = static_cast<WORD>(2000 + x * 20 + y * 10 + (state >> 28));
        }
    return raw;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_RawToTemperatureCachedTable(benchmark::State& state)
{
    const std::vector<WORD> raw = Frame();
    std::vector<double> out(static_cast<size_t>(kPixels));
    auto thermo = CThermo::Create();
    thermo->m_A[1] = 0.01f;
    thermo->m_A[2] = 65534;
    thermo->m_signalBase = 250;
    thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    const RECT rect{0, 0, kWidth, kHeight};
    for (auto _ : state)
    {
        CConversionTableCache::Lock lock(UniversalConversionCache());
        const double* table = GetCachedConversionTable(thermo);
        ApplyConversionTable(kWidth, kWidth, rect, raw.data(), out.data(), table);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}
BENCHMARK(BM_RawToTemperatureCachedTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UniversalTypeRawToTemperature(benchmark::State& state)
{
    const std::vector<WORD> raw = Frame();
    std::vector<double> out(static_cast<size_t>(kPixels));
    auto thermo = CThermo::Create();
    thermo->m_typeId = kTypeUniversal;
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    thermo->m_valueFlags |= CThermo::vfEvenRawWidth | CThermo::vfTemperatureMetric;
    thermo->m_A[1] = 0.01f;
    thermo->m_A[2] = 65534;
    thermo->m_signalBase = 250;
    if (!thermo->AllocRawData())
    {
        state.SkipWithError("no memory for the frame");
        return;
    }
    std::copy(raw.begin(), raw.end(), thermo->m_raw);
    CKaloTypeDrastic universal;
    const RECT rect{0, 0, kWidth, kHeight};
    for (auto _ : state)
    {
        universal.RawToTemperature(thermo, out.data(), kWidth, &rect);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}
BENCHMARK(BM_UniversalTypeRawToTemperature)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOutputBuffer(benchmark::State& state)
{
    std::vector<double> source(static_cast<size_t>(kPixels), 1.0);
    std::vector<double> out(static_cast<size_t>(kPixels));
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), out.size() * sizeof(double));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}
BENCHMARK(BM_MemcpyOutputBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
