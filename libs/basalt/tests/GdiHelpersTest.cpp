// Drawing helpers: the GDI+ surface on a mapped device context, the decoder list, frames and
// centred squares.
#include "basalt/GdiHelpers.h"
#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using quarnet::CDCGdiplusGraphics;

// The side of the square is the shorter side of the input: a 3 by 8 rectangle gives 3 by 3, moved
// 2 down from its top.
TEST(GdiHelpers, MakeSquareRect)
{
    // When the spare length is odd the halves differ: 10 by 5 leaves 3 pixels on the left and 2 on
    // the right. An input that is already square comes back unchanged.
    const struct
    {
        RECT in;
        RECT out;
    } cases[] = {
        {{0, 0, 10, 5}, {3, -1, 8, 4}}, // reaches one pixel above the rectangle
        {{0, 0, 5, 10}, {0, 2, 5, 7}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}},
        {{4, 4, 7, 12}, {4, 6, 7, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarnet::MakeSquareRect(c.in), CRect(c.out)) << c.in.left << "," << c.in.right;
}

TEST(GdiHelpers, FillFrameBands)
{
    quarnet::test::RecordingDC rec;
    quarnet::FillFrame(&rec.Dc(), RECT{0, 0, 10, 8}, RECT{2, 3, 7, 6}, RGB(1, 2, 3));
    // The bands overlap in the corners, since top and bottom span the full width and left and
    // right the full height. The comparison also fixes the order in which they are drawn.
    const std::vector<std::string> frame = {
        "fillrect (0,6,10,8) brush=solid/#010203 rop=00F00021", // bottom
        "fillrect (0,0,10,3) brush=solid/#010203 rop=00F00021", // top
        "fillrect (0,0,2,8) brush=solid/#010203 rop=00F00021",  // left
        "fillrect (7,0,10,8) brush=solid/#010203 rop=00F00021", // right
    };
    EXPECT_EQ(rec.Lines(), frame);
    // The recorder accumulates, so it is cleared before checking that a frame of no thickness
    // draws nothing.
    rec.Clear();
    quarnet::FillFrame(&rec.Dc(), RECT{0, 0, 10, 8}, RECT{0, 0, 10, 8}, 0);
    EXPECT_TRUE(rec.Lines().empty());
    // An empty inner rectangle in the middle: the bands cover the whole outer rectangle.
    quarnet::FillFrame(&rec.Dc(), RECT{0, 0, 10, 8}, RECT{5, 4, 5, 4}, 0);
    // The union of the bands is compared instead of the single rectangles, because overlaps do not
    // matter here. It starts as an empty region, which CombineRgn needs as an existing
    // destination.
    HRGN covered = CreateRectRgn(0, 0, 0, 0);
    for (const auto& p : rec.Primitives())
    {
        HRGN band = CreateRectRgnIndirect(&p.rect);
        CombineRgn(covered, covered, band, RGN_OR);
        // CombineRgn has copied the area into the union, so the band can be deleted in each round.
        DeleteObject(band);
    }
    HRGN outer = CreateRectRgn(0, 0, 10, 8);
    EXPECT_TRUE(EqualRgn(covered, outer));
    DeleteObject(covered);
    DeleteObject(outer);
}

// A snapshot of everything that defines a device context's mapping, taken before a surface exists
// and compared after it is gone.
struct Mapping
{
    int mode;
    SIZE windowExt, viewportExt;
    POINT windowOrg, viewportOrg;
};

Mapping Read(HDC dc)
{
    Mapping m{GetMapMode(dc), {}, {}, {}, {}};
    GetWindowExtEx(dc, &m.windowExt);
    GetViewportExtEx(dc, &m.viewportExt);
    GetWindowOrgEx(dc, &m.windowOrg);
    GetViewportOrgEx(dc, &m.viewportOrg);
    return m;
}

// SIZE and POINT are plain structs without their own comparison, hence the test field by field.
bool operator==(const Mapping& a, const Mapping& b)
{
    return a.mode == b.mode && a.windowExt.cx == b.windowExt.cx && a.windowExt.cy == b.windowExt.cy &&
           a.viewportExt.cx == b.viewportExt.cx && a.viewportExt.cy == b.viewportExt.cy &&
           a.windowOrg.x == b.windowOrg.x && a.windowOrg.y == b.windowOrg.y && a.viewportOrg.x == b.viewportOrg.x &&
           a.viewportOrg.y == b.viewportOrg.y;
}

// While it lives, the surface puts the context into MM_TEXT with a zero origin and carries the old
// mapping as the GDI+ world transform. Its end must bring the old mapping back.
TEST(GdiHelpers, SurfaceKeepsTheMappingAndRestoresIt)
{
    const struct
    {
        const char* name;
        int mode;
        SIZE windowExt, viewportExt;
        POINT windowOrg, viewportOrg;
        // The scale is viewport extent over window extent, and the shift is viewport origin minus
        // window origin times scale. For "anisotropic" that is 2 and 3, with 5 - 10*2 = -15 and 0
        // - 10*3 = -30.
        float expected[6]; // world transform: m11, m12, m21, m22, dx, dy
    } cases[] = {
        {"text with origins", MM_TEXT, {1, 1}, {1, 1}, {10, 20}, {3, 4}, {1, 0, 0, 1, -7, -16}},
        {"anisotropic", MM_ANISOTROPIC, {1, 1}, {2, 3}, {10, 10}, {5, 0}, {2, 0, 0, 3, -15, -30}},
        // Isotropic with a wide window: the viewport extent must come back as it was.
        {"isotropic", MM_ISOTROPIC, {1500, 1000}, {300, 200}, {0, 0}, {0, 0}, {0.2f, 0, 0, 0.2f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        quarnet::test::RecordingDC rec;
        const HDC dc = rec.Hdc();
        // The mode comes first, because GDI ignores extents set in MM_TEXT. In MM_ISOTROPIC the
        // window extent must be set before the viewport extent, which GDI adjusts to keep both
        // axes at one scale.
        SetMapMode(dc, c.mode);
        SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
        SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
        SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
        SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
        const Mapping before = Read(dc);
        {
            CDCGdiplusGraphics surface(&rec.Dc());
            ASSERT_EQ(surface.GetLastStatus(), Gdiplus::Ok);
            EXPECT_EQ(GetMapMode(dc), MM_TEXT);
            // Starting at -1 keeps a call that failed from passing as a zero origin.
            POINT origin{-1, -1};
            GetViewportOrgEx(dc, &origin);
            EXPECT_EQ(origin.x, 0);
            Gdiplus::REAL m[6];
            ASSERT_EQ(Gdiplus::GdipGetWorldTransformElements(surface.GetGraphics(), m), Gdiplus::Ok);
            for (int i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ(m[i], c.expected[i]) << i;
            EXPECT_EQ(surface.m_mapMode, c.mode);
        }
        EXPECT_TRUE(Read(dc) == before);
    }
    // Without a device context the constructor reports the error through the status, and the
    // object can still be destroyed.
    CDCGdiplusGraphics none(nullptr);
    EXPECT_EQ(none.GetLastStatus(), Gdiplus::InvalidParameter);
}

TEST(GdiHelpers, SurfaceDrawsWhereGdiDraws)
{
    // With a window origin and a scale, a GDI+ picture at a logical point covers the same
    // device pixels as a GDI rectangle there.
    quarnet::test::RecordingDC rec;
    const HDC dc = rec.Hdc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    SetWindowOrgEx(dc, 10, 10, nullptr);
    const RECT logical{12, 11, 14, 13};
    // This rectangle is drawn before the surface exists, while GDI still applies the mapping. Its
    // left edge lands at (12 - 10) * 2 = 4 and its top at (11 - 10) * 2 = 2.
    FillRect(dc, &logical, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Gdiplus::Bitmap picture(2, 2, PixelFormat24bppRGB);
    {
        CDCGdiplusGraphics surface(&rec.Dc());
        // Two by two logical units from (12, 11) end at (14, 13), the same corner as the GDI
        // rectangle, so both should end at device pixel (8, 6).
        Gdiplus::GdipDrawImageRectI(surface.GetGraphics(), picture.nativeImage, 12, 11, 2, 2);
    }
    ASSERT_EQ(rec.Primitives().size(), 2u);
    EXPECT_EQ(rec.Primitives()[0].rect.left, 4);
    EXPECT_EQ(rec.Primitives()[0].rect.top, 2);
    EXPECT_EQ(rec.Primitives()[1].rect.left, rec.Primitives()[0].rect.left);
    EXPECT_EQ(rec.Primitives()[1].rect.top, rec.Primitives()[0].rect.top);
    EXPECT_EQ(rec.Primitives()[1].rect.right, rec.Primitives()[0].rect.right);
    EXPECT_EQ(rec.Primitives()[1].rect.bottom, rec.Primitives()[0].rect.bottom);
}

TEST(GdiHelpers, ImageDecodersLeaveOutGif)
{
    Gdiplus::ImageCodecInfo* decoders = nullptr;
    UINT count = 0;
    ASSERT_EQ(quarnet::GetImageDecoders(decoders, count), 1);
    ASSERT_EQ(count, 4u);
    std::u16string extensions;
    for (UINT i = 0; i < count; ++i)
    {
        EXPECT_NE(std::u16string(decoders[i].MimeType), u"image/gif");
        extensions += std::u16string(decoders[i].FilenameExtension) + u";";
    }
    // Joining the patterns pins down the order of the decoders as well as their extensions.
    EXPECT_EQ(extensions, u"*.BMP;*.DIB;*.RLE;*.JPG;*.JPEG;*.JPE;*.JFIF;*.TIF;*.TIFF;*.PNG;");
    Gdiplus::ImageCodecInfo* again = nullptr;
    quarnet::GetImageDecoders(again, count);
    // Both calls hand out the same array, so a caller that freed or changed it would affect the
    // others.
    EXPECT_EQ(again, decoders); // made once
}

} // namespace
