// The TC2 plane coder on the two planes of a 640 x 480 thermal frame (a smooth scene with sensor
// noise): encoding, decoding, and beside them a plain memcpy of the plane in the same run.
//
//     out/bench/kalo_tcr_codec --benchmark_counters_tabular=true
//
// Mpx/s is millions of samples per second of one plane.
#include "kalo/formats/tcr/TCRPlaneCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kSamples = int64_t(kWidth) * kHeight;

// The high plane (0) or the low plane (1) of raw values around a smooth gradient.
std::vector<uint8_t> Plane(int which)
{
    std::vector<uint8_t> plane(static_cast<size_t>(kSamples));
    uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const unsigned raw = 20000 + x * 12 + y * 7 + (state >> 27);
            plane[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(which == 0 ? raw >> 8 : raw);
        }
    return plane;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(kSamples) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Encode(benchmark::State& state)
{
    const auto plane = Plane(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto encoded = quarnet::tcr::EncodePlane(plane.data(), kWidth, kHeight);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    SetRate(state);
}

void Decode(benchmark::State& state)
{
    const auto plane = Plane(static_cast<int>(state.range(0)));
    const auto encoded = quarnet::tcr::EncodePlane(plane.data(), kWidth, kHeight);
    std::vector<uint8_t> out(plane.size());
    for (auto _ : state)
    {
        quarnet::tcr::DecodePlane(encoded.data(), encoded.size(), kWidth, kHeight, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}

void Memcpy(benchmark::State& state)
{
    const auto plane = Plane(0);
    std::vector<uint8_t> out(plane.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), plane.data(), plane.size());
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
} // namespace

BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
