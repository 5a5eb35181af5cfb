// Shapes that reach beyond the surface they are drawn on: the part inside is exactly the part of
// the same shape drawn on a larger surface, rim and interior, and a shape millions of pixels across
// (as a metafile may hold) is drawn in time that follows the surface, not the shape.
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "win/Geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr double kMostSeconds = 1.5;
#else
constexpr double kMostSeconds = 0.5;
#endif

// A 32-bit top-down DIB section selected into a memory context, filled white.
struct Surface
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    Surface(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    uint32_t At(int x, int y) const { return bits[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Draws with a pen and a brush chosen by the case, the figure placed at (dx, dy).
using Figure = std::function<void(HDC, int dx, int dy)>;

void WithTools(HDC dc, HPEN pen, HBRUSH brush, const Figure& figure, int dx, int dy)
{
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    figure(dc, dx, dy);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}
} // namespace

TEST(ShapeClip, ShapesAcrossTheSurfaceEdgeGiveThePixelsOfTheLargerSurface)
{
    // The small surface is the window (32, 24) to (72, 64) of the large one: a hatch, aligned with
    // each surface's origin, lines up across both.
    constexpr int kLarge = 100, kSmall = 40, kLeft = 32, kTop = 24;
    const Figure figures[] = {
        [](HDC dc, int dx, int dy) { Ellipse(dc, 10 + dx, 5 + dy, 61 + dx, 44 + dy); },      // across left and top
        [](HDC dc, int dx, int dy) { Ellipse(dc, 45 + dx, 40 + dy, 90 + dx, 95 + dy); },     // across right and bottom
        [](HDC dc, int dx, int dy) { Ellipse(dc, 0 + dx, 25 + dy, 100 + dx, 63 + dy); },     // rims one row inside
        [](HDC dc, int dx, int dy) { Ellipse(dc, 33 + dx, 0 + dy, 71 + dx, 100 + dy); },     // rims one column inside
        [](HDC dc, int dx, int dy) { Ellipse(dc, 0 + dx, 24 + dy, 100 + dx, 64 + dy); },     // rims on the edges
        [](HDC dc, int dx, int dy) { Ellipse(dc, -50 + dx, -50 + dy, 150 + dx, 150 + dy); }, // around it all
        [](HDC dc, int dx, int dy)
        {
            const POINT star[] = {
                {50 + dx, 2 + dy}, {62 + dx, 80 + dy}, {5 + dx, 30 + dy}, {95 + dx, 30 + dy}, {38 + dx, 80 + dy}};
            Polygon(dc, star, 5);
        },
        [](HDC dc, int dx, int dy)
        {
            const POINT wedge[] = {{-20 + dx, 23 + dy}, {120 + dx, 25 + dy}, {50 + dx, 65 + dy}};
            Polygon(dc, wedge, 3);
        },
    };
    HPEN thin = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HPEN thinInside = CreatePen(PS_INSIDEFRAME, 1, RGB(0, 0, 200));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 120, 0));
    HPEN inside = CreatePen(PS_INSIDEFRAME, 4, RGB(90, 0, 90));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
    HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    const struct
    {
        HPEN pen;
        HBRUSH brush;
    } tools[] = {{thin, grey},
                 {thin, hatch},
                 {static_cast<HPEN>(GetStockObject(NULL_PEN)), grey},
                 {thinInside, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))},
                 {wide, grey},
                 {inside, hatch}};
    for (size_t f = 0; f < std::size(figures); ++f)
        for (size_t t = 0; t < std::size(tools); ++t)
        {
            SCOPED_TRACE(testing::Message() << "figure " << f << ", tools " << t);
            Surface large(kLarge, kLarge);
            Surface small(kSmall, kSmall);
            WithTools(large.dc, tools[t].pen, tools[t].brush, figures[f], 0, 0);
            WithTools(small.dc, tools[t].pen, tools[t].brush, figures[f], -kLeft, -kTop);
            int differing = 0;
            for (int y = 0; y < kSmall; ++y)
                for (int x = 0; x < kSmall; ++x)
                    differing += small.At(x, y) != large.At(x + kLeft, y + kTop) ? 1 : 0;
            EXPECT_EQ(0, differing);
        }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(thin), static_cast<HGDIOBJ>(thinInside), static_cast<HGDIOBJ>(wide),
                           static_cast<HGDIOBJ>(inside), static_cast<HGDIOBJ>(hatch)})
        DeleteObject(object);
}

// A small metafile whose ellipse and polygon are millions of pixels across, played into a 32 x 32
// bitmap: only the part over the bitmap is worked out. The ellipse's top passes through the
// bitmap, so its rim and interior show there.
TEST(ShapeClip, AMetafileOfShapesFarLargerThanItsSurfacePlaysInTime)
{
    const RECT frame{0, 0, MulDiv(32, 2540, 96), MulDiv(32, 2540, 96)};
    HDC meta = CreateEnhMetaFile(nullptr, nullptr, &frame, "huge shapes");
    ASSERT_NE(meta, nullptr);
    SelectObject(meta, GetStockObject(BLACK_PEN));
    SelectObject(meta, GetStockObject(GRAY_BRUSH));
    Ellipse(meta, -2000000, 16, 2000000, 4000016);
    const POINT far[] = {{-3000000, 40}, {3000000, 28}, {0, 4000000}};
    Polygon(meta, far, 3);
    HENHMETAFILE picture = CloseEnhMetaFile(meta);
    ASSERT_NE(picture, nullptr);
    EXPECT_LT(GetEnhMetaFileBits(picture, 0, nullptr), 3000u);

    Surface target(32, 32);
    const RECT at{0, 0, 32, 32};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PlayEnhMetaFile(target.dc, picture, &at));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kMostSeconds);
    DeleteEnhMetaFile(picture);

    // At column 0 (the ellipse's centre column) the top row of the ellipse is row 16.
    EXPECT_EQ(0xFFFFFFu, target.At(0, 15));
    EXPECT_EQ(0x000000u, target.At(0, 16));
    EXPECT_EQ(0x808080u, target.At(0, 20));
    EXPECT_EQ(0xFFFFFFu, target.At(31, 0));
}
