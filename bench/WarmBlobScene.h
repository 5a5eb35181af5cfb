#pragma once
// The temperatures of the measuring benchmarks: a warm blob over a gradient with sensor noise,
// 20 to 45 degrees, on a 640 x 480 frame, the same on every run.

#include <cmath>
#include <cstdint>
#include <vector>

namespace quarnet::bench
{
constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;

inline std::vector<double> WarmBlobTemperatures()
{
    std::vector<double> values(static_cast<size_t>(kSceneWidth) * kSceneHeight);
    uint32_t state = 12345u;
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
        {
            state = state * 1664525u + 1013904223u;
            const double dx = (x - 300) / 120.0, dy = (y - 250) / 90.0;
            values[static_cast<size_t>(y) * kSceneWidth + x] =
                20.0 + 0.01 * x + 18.0 * std::exp(-(dx * dx + dy * dy)) + (state >> 24) / 128.0;
        }
    return values;
}
} // namespace quarnet::bench
