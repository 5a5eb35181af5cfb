// The 3D view of a 640 x 480 thermogram: building its mesh from the displayed temperatures, and
// drawing the mesh into a 640 x 480 picture as surface, lattice and dots (depth sort included),
// which is what every repaint, copy and export of the view costs.
//
//     out/bench/kalo3d_render --benchmark_counters_tabular=true
#include "kalo/core/Thermo.h"
#include "kalo3d/Kalo3dImageView.h"
#include "kalo3d/Kalo3dRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace quarnet;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A warm roof with a hot spot and some noise, in degrees.
CRefcountPtr<CThermo> Thermogram()
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = kWidth;
    thermo->m_height = kHeight;
    thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(kWidth) * kHeight);
    uint32_t state = 4711;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const double dx = x - 400.0, dy = y - 180.0;
            thermo->m_temperatures[size_t(y) * kWidth + x] =
                15.0 + 10.0 * y / kHeight + 25.0 * std::exp(-(dx * dx + dy * dy) / 5000.0) + (state >> 28) * 0.05;
        }
    return thermo;
}

Kalo3dHeightField Field()
{
    Kalo3dHeightField field = C3DKaloImageView::BuildField(Thermogram());
    field.rangeMin = 15;
    field.rangeMax = 50;
    for (int i = 0; i < 256; ++i)
        field.palette.push_back(RGB(i, (i * 3) % 256, 255 - i));
    return field;
}

void BM_BuildMesh(benchmark::State& state)
{
    const CRefcountPtr<CThermo> thermo = Thermogram();
    for (auto _ : state)
        benchmark::DoNotOptimize(C3DKaloImageView::BuildField(thermo));
}
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state)
{
    const Kalo3dHeightField field = Field();
    const auto mode = static_cast<e_Kalo3dDisplayMode>(state.range(0));
    Kalo3dSceneOrientation view;
    std::vector<uint32_t> pixels;
    for (auto _ : state)
    {
        Kalo3dRender(field, mode, view, kWidth, kHeight, RGB(255, 255, 255), pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(ToString(mode).GetString());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render)->Arg(e_Kalo3dSurface)->Arg(e_Kalo3dLattice)->Arg(e_Kalo3dDots)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
