#pragma once
// The 3 x 3 Sobel kernels and the gradient of one pixel. A kernel is indexed [dx + 1][dy + 1]
// for the neighbour at (x + dx, y + dy); SobelX answers a change along x, SobelY along y.

#include <algorithm>
#include <cstdint>

namespace quarnet
{

inline constexpr int32_t SobelX[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
inline constexpr int32_t SobelY[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};

// Sum of kernel[dx + 1][dy + 1] * value(x + dx, y + dy) over the 3 x 3 neighbourhood of (x, y).
// A neighbour outside the width x height image takes the value of the nearest pixel inside
// (each coordinate clamped), so a flat image has gradient 0 at its edges too.
template <class ValueAt>
double SobelGradient(const int32_t (&kernel)[3][3], int width, int height, int x, int y, ValueAt&& value)
{
    double sum = 0;
    for (int dx = -1; dx <= 1; ++dx)
    {
        const int cx = std::clamp(x + dx, 0, width - 1);
        for (int dy = -1; dy <= 1; ++dy)
        {
            const int32_t weight = kernel[dx + 1][dy + 1];
            if (weight != 0)
                sum += weight * value(cx, std::clamp(y + dy, 0, height - 1));
        }
    }
    return sum;
}

} // namespace quarnet
