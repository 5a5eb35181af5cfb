// The integer image-to-view transform.
#include "basalt/ImageTransform.h"

#include <gtest/gtest.h>

namespace
{

using quarnet::ImageTransform;

ImageTransform Matrix(int m11, int m12, int m21, int m22)
{
    ImageTransform t;
    t.m_transform = TRUE;
    t.m_m11 = m11;
    t.m_m12 = m12;
    t.m_m21 = m21;
    t.m_m22 = m22;
    return t;
}

TEST(ImageTransform, PointsThroughMatrixOffsetAndScale)
{
    ImageTransform t = Matrix(0, 1, -1, 0); // a quarter turn
    t.m_offset = CPoint(-10, 2);
    t.m_scaleNumerator = 3;
    t.m_scaleDenominator = 2;
    const struct
    {
        POINT in;
        BOOL subtract;
        BOOL scale;
        POINT out;
    } cases[] = {
        {{3, 5}, FALSE, FALSE, {-5, 3}}, {{3, 5}, TRUE, FALSE, {5, 1}},
        {{3, 5}, TRUE, TRUE, {7, 1}},                                     // 15 / 2 and 3 / 2 truncate
        {{3, 4}, TRUE, TRUE, {9, 1}},    {{1, 7}, FALSE, TRUE, {-10, 1}}, // -21 / 2 truncates toward zero
    };
    for (const auto& c : cases)
    {
        t.m_scale = c.scale;
        const CPoint p = t.Image2View(c.in, c.subtract);
        EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
    }
    // A zero denominator leaves the coordinates unscaled.
    t.m_scaleDenominator = 0;
    EXPECT_EQ(t.Image2View(POINT{3, 5}, FALSE), CPoint(-5, 3));
}

TEST(ImageTransform, RectanglesCoverTheSamePixels)
{
    const struct
    {
        const char* name;
        ImageTransform t;
        RECT in;
        RECT out;
    } cases[] = {
        {"horizontal flip", Matrix(-1, 0, 0, 1), {0, 0, 10, 4}, {-9, 0, 1, 4}},
        {"vertical flip", Matrix(1, 0, 0, -1), {2, 3, 5, 7}, {2, -6, 5, -2}},
        {"quarter turn", Matrix(0, 1, -1, 0), {0, 0, 10, 4}, {-3, 0, 1, 10}},
        {"flag clear", ImageTransform(), {2, 3, 5, 7}, {2, 3, 5, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CRect r = c.t.Image2View(c.in, TRUE);
        EXPECT_EQ(r, CRect(c.out));
    }
    // Without the transform flag a rectangle passes unchanged, whatever the matrix.
    ImageTransform off = Matrix(-1, 0, 0, 1);
    off.m_transform = FALSE;
    EXPECT_EQ(off.Image2View(RECT{1, 2, 8, 9}, TRUE), CRect(1, 2, 8, 9));
}

} // namespace
