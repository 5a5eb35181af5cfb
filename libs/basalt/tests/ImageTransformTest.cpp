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

// Every view pixel goes back to the image pixel whose view rectangle covers it, for each rotation
// and flip, with an offset, at whole-number zooms.
TEST(ImageTransform, ViewPixelsGoBackToTheImagePixelThatCoversThem)
{
    const int matrices[][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {-1, 0, 0, -1}};
    const int scales[][2] = {{1, 1}, {2, 1}, {5, 1}};
    for (const auto& m : matrices)
        for (const auto& sc : scales)
        {
            ImageTransform t = Matrix(m[0], m[1], m[2], m[3]);
            t.m_offset = CPoint(-7, 3);
            t.SetScale(sc[0], sc[1]);
            SCOPED_TRACE(testing::Message() << m[0] << m[1] << m[2] << m[3] << " at " << sc[0] << "/" << sc[1]);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                {
                    const CRect v = t.ImageToView(RECT{x, y, x + 1, y + 1}, ImageTransform::kMapAll);
                    if (v.IsRectEmpty())
                        continue; // shrunk below a view pixel
                    const CPoint inside(v.left + v.Width() / 2, v.top + v.Height() / 2);
                    ASSERT_EQ(t.ViewToImage(inside, ImageTransform::kMapAll), CPoint(x, y));
                }
            // A whole image rectangle goes there and back unchanged when the scale enlarges.
            if (sc[0] >= sc[1])
            {
                const CRect image(0, 0, 6, 5);
                EXPECT_EQ(t.ViewToImage(t.ImageToView(image, ImageTransform::kMapAll), ImageTransform::kMapAll), image);
            }
        }
}

TEST(ImageTransform, ScaleRatioAndModes)
{
    ImageTransform t(640, 480);
    int n = 0, d = 0;
    t.GetScale(n, d);
    EXPECT_EQ(n * 1000 + d, 1001); // no scale yet: 1 / 1
    t.SetScale(0, 100);             // refused
    EXPECT_FALSE(t.m_scale);
    t.SetScale(250, 100);
    EXPECT_TRUE(t.m_transform && t.m_scale);
    EXPECT_DOUBLE_EQ(t.GetScaleRatio(), 2.5);
    EXPECT_EQ(t.GetImageSize(), CSize(640, 480));
    t.m_m11 = t.m_m22 = 0;
    t.m_m12 = 1;
    t.m_m21 = -1;
    EXPECT_TRUE(t.IsAxisSwitch());
    // Rotation alone (mode 2) keeps the size unscaled; mode 7 scales it.
    EXPECT_EQ(t.ImageToView(RECT{0, 0, 640, 480}, ImageTransform::kMapRotate).Size(), CSize(480, 640));
    EXPECT_EQ(t.ImageToView(RECT{0, 0, 640, 480}, ImageTransform::kMapAll).Size(), CSize(1200, 1600));

    // Uneven zoom steps: view columns go back to the pixel whose truncated start is the last not
    // beyond them (150 %: pixel 1 starts at 1, pixel 2 at 3).
    ImageTransform z;
    z.SetScale(3, 2);
    const int expected[] = {0, 1, 1, 2, 3, 3, 4};
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ(z.ViewToImage(POINT{v, 0}, ImageTransform::kMapAll).x, expected[v]) << v;
}

} // namespace
