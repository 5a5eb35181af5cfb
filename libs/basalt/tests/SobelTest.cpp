#include "basalt/Sobel.h"

#include <gtest/gtest.h>

using namespace quarnet;

TEST(Sobel, GradientsUseTheStandardWeightsAndRepeatEdgePixels)
{
    // value(x, y) = 2x + 3y on a 4 x 3 image: inside, the x kernel gives (1 + 2 + 1) * 2 * 2 = 16
    // and the y kernel (1 + 2 + 1) * 3 * 2 = 24; at a border the clamped neighbour halves the step.
    auto value = [](int x, int y) { return 2.0 * x + 3.0 * y; };
    struct Case
    {
        int x, y;
        double gx, gy;
    };
    const Case cases[] = {
        {1, 1, 16, 24}, // inside
        {0, 1, 8, 24},  // left edge: x - 1 repeats column 0
        {3, 1, 8, 24},  // right edge
        {1, 0, 16, 12}, // top edge
        {3, 2, 8, 12},  // bottom right corner
    };
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.gx, SobelGradient(SobelX, 4, 3, c.x, c.y, value)) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(c.gy, SobelGradient(SobelY, 4, 3, c.x, c.y, value)) << c.x << "," << c.y;
    }
    // A one-pixel image has no gradient.
    EXPECT_EQ(0, SobelGradient(SobelX, 1, 1, 0, 0, value));
}
