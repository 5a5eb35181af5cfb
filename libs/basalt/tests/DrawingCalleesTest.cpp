// Helpers of the image display: aspect fitting, 0.01 mm, rotated sizes, the GDI styler, the
// off-screen contexts and the alpha picture.
#include "basalt/DIBAlpha.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/GdiStyler.h"
#include "basalt/MemDC.h"

#include "gdi/RecordingBackend.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace quarnet;

namespace
{
// A 32-bit top-down DIB section in a memory context, white.
struct Surface
{
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width;

    // The negative height puts the top row first in memory, and 32-bit rows need no padding. At()
    // relies on both when it indexes with y * width + x.
    Surface(int w, int h) : width(w)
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
        dc.Attach(CreateCompatibleDC(nullptr));
        old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    ~Surface()
    {
        dc.SelectObject(old);
        dc.DeleteDC();
        DeleteObject(bitmap);
    }
    // Takes device pixels, not logical coordinates, and does not check the range. The mask drops
    // the unused high byte. The result has red on top, unlike a COLORREF: a pixel filled with
    // RGB(255, 0, 0) reads as 0xFF0000.
    uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};
} // namespace

TEST(DrawingHelpers, KeepRectAspectRatioFitsAndCentres)
{
    // The odd remainder goes to the far side. For 4:3 in 100x100 the height is 75, and half of the
    // 25 left over is 12, giving 12 to 87. For 1:1 in 7x3 the width is 3 and the margin 4 / 2 = 2,
    // giving 2 to 5.
    struct Case
    {
        RECT in;
        int w, h;
        RECT out;
    } cases[] = {
        {{0, 0, 100, 100}, 4, 3, {0, 12, 100, 87}},      // limited by the width
        {{0, 0, 400, 240}, 320, 240, {40, 0, 360, 240}}, // limited by the height
        {{10, 20, 330, 260}, 320, 240, {10, 20, 330, 260}},
        {{0, 0, 100, 100}, 0, 3, {0, 0, 100, 100}}, // no picture size: unchanged, no division by zero
        {{5, 5, 5, 50}, 4, 3, {5, 5, 5, 50}},       // empty rectangle
        {{0, 0, 7, 3}, 1, 1, {2, 0, 5, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepRectAspectRatio(c.in, c.w, c.h), CRect(c.out)) << c.in.right << "x" << c.in.bottom;
}

TEST(DrawingHelpers, UnitsSizesAndBounds)
{
    CDC screen;
    screen.Attach(gdi::CreateRecordingDC(100, 100, 96));
    // 96 pixels at 96 dpi are one inch, which is 2540 hundredths of a millimetre. The printer gets
    // the same result from 600 pixels at 600 dpi, and a null context is expected to count as 96
    // dpi.
    EXPECT_EQ(ConvertTo001mm(screen, RECT{0, 0, 96, 48}), CRect(0, 0, 2540, 1270));
    CDC printer;
    printer.Attach(gdi::CreateRecordingDC(100, 100, 600));
    EXPECT_EQ(ConvertTo001mm(printer, RECT{0, 0, 600, 300}), CRect(0, 0, 2540, 1270));
    EXPECT_EQ(ConvertTo001mm(nullptr, RECT{0, 0, 96, 96}), CRect(0, 0, 2540, 2540));

    // Bit 0 of the code swaps the sides: code 1 turns 4x3 into 3x4, code 2 leaves it alone.
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(RotateFlipSize(code, CSize(4, 3)), (code & 1) ? CSize(3, 4) : CSize(4, 3)) << code;

    EXPECT_EQ(Bound(RECT{-2, -2, 5, 5}, RECT{0, 0, 4, 4}), CRect(0, 0, 4, 4));
    EXPECT_TRUE(Bound(RECT{10, 10, 12, 12}, RECT{0, 0, 4, 4}).IsRectEmpty());
}

TEST(GdiStyler, ModesPensAndScopes)
{
    CGdiStyler* styler = CGdiStyler::Instance();
    ASSERT_NE(styler, nullptr);
    // The styler is a shared instance, so the mode found here has to be back in place when the
    // test ends.
    const int original = styler->GetMode();
    EXPECT_FALSE(styler->IsBitmapInMetafile());
    {
        RestoreGdiStylerMode metafile(CGdiStyler::mode_metafile);
        EXPECT_TRUE(styler->IsBitmapInMetafile());
        try
        {
            RestoreGdiStylerMode print(CGdiStyler::mode_print);
            EXPECT_FALSE(styler->IsBitmapInMetafile());
            throw std::runtime_error("drawing failed");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_EQ(styler->GetMode(), CGdiStyler::mode_metafile); // back, also after the exception
    }
    EXPECT_EQ(styler->GetMode(), original);
    // SetMode returns the mode it replaces. The first call therefore yields the original, and only
    // the second shows what 77 was stored as.
    EXPECT_EQ(styler->SetMode(77), original);
    EXPECT_EQ(styler->SetMode(original), CGdiStyler::mode_screen); // unknown modes are the screen's

    // Widths stay within 1 to 8, and a scale that is not a number gives 1. The conversion is not
    // plain rounding: 1.5 stays at 1 while 2.6 becomes 3.
    struct
    {
        double scale;
        int width;
    } widths[] = {{0.1, 1}, {1.5, 1}, {2.0, 2}, {2.6, 3}, {50, 8}, {-3, 1}, {0.0 / 0.0, 1}};
    for (const auto& w : widths)
        EXPECT_EQ(styler->GetContourPenWidth(w.scale), w.width) << w.scale;

    CDC dc;
    dc.Attach(gdi::CreateRecordingDC(50, 50));
    for (int width : {1, 3})
    {
        CPen hatched;
        ASSERT_TRUE(styler->CreateHatchedPen(hatched, width, RGB(1, 2, 3)));
        CPen* old = dc.SelectObject(&hatched);
        dc.MoveTo(0, 0);
        dc.LineTo(40, 0);
        // The pen has to leave the context before it goes out of scope at the end of the round.
        dc.SelectObject(old);
        const gdi::Primitive& p = gdi::RecordingOf(dc)->Primitives().back();
        EXPECT_EQ(p.pen.style, width == 1 ? PS_DOT : PS_DASH);
        EXPECT_EQ(p.pen.width, width);
        EXPECT_EQ(p.pen.color, RGB(1, 2, 3));
    }
}

TEST(MemDC, DrawsInTheTargetsCoordinatesAndCopiesOnRelease)
{
    Surface target(40, 30);
    // Shifts logical coordinates against device pixels: the rectangle at (10, 10) starts at pixel
    // (15, 13). Without the shift, mixing up the two systems would go unnoticed.
    target.dc.SetViewportOrg(5, 3);
    {
        // The inner scope matters, because the buffer is copied to the target when mem is
        // destroyed.
        CMemDC mem(&target.dc, RECT{10, 10, 20, 18});
        ASSERT_TRUE(mem.IsValid());
        EXPECT_EQ(mem.GetDeviceRect(), CRect(15, 13, 25, 21));
        mem.FillSolidRect(0, 0, 100, 100, RGB(0, 0, 255)); // everything the buffer holds
        mem.FillSolidRect(12, 12, 2, 2, RGB(255, 0, 0));
        EXPECT_EQ(target.At(17, 15), 0xFFFFFFu); // nothing reaches the target before the copy
    }
    EXPECT_EQ(target.At(17, 15), 0xFF0000u); // (12, 12) + viewport origin
    EXPECT_EQ(target.At(15, 13), 0x0000FFu);
    // The last pixel inside: the device rectangle ends at 25 and 21, both exclusive.
    EXPECT_EQ(target.At(24, 20), 0x0000FFu);
    EXPECT_EQ(target.At(25, 20), 0xFFFFFFu); // outside the rectangle
    EXPECT_EQ(target.At(14, 13), 0xFFFFFFu);

    CMemDC discarded(&target.dc, RECT{0, 0, 5, 5});
    discarded.FillSolidRect(0, 0, 5, 5, RGB(0, 255, 0));
    discarded.Discard();
    // Logical (0, 0) lies at pixel (5, 3), which must still have the white of the surface and not
    // the green of the buffer.
    EXPECT_EQ(target.At(5, 3), 0xFFFFFFu);

    CMemDC empty(&target.dc, RECT{3, 3, 3, 9});
    EXPECT_FALSE(empty.IsValid());
    CMemDC none(nullptr, RECT{0, 0, 5, 5});
    EXPECT_FALSE(none.IsValid());
}

TEST(MemDC, DoubleBufferStartsFromTheTargetsPixels)
{
    Surface target(20, 20);
    target.dc.FillSolidRect(4, 4, 2, 2, RGB(9, 8, 7));
    CMemDC2 buffer(&target.dc, RECT{4, 4, 10, 10});
    ASSERT_NE(buffer.GetBits(), nullptr);
    // Index 0 is the corner of the buffer's rectangle, target pixel (4, 4). Index 2 is pixel (6,
    // 4), just past the two coloured columns.
    EXPECT_EQ(buffer.GetBits()[0] & 0xFFFFFF, 0x090807u);
    EXPECT_EQ(buffer.GetBits()[2] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(buffer.GetWidth(), 6);
}

TEST(DIBAlpha, MergeReadAndDrawBack)
{
    // Each channel moves from d towards s by a / 255, rounded to nearest. With a = 51, 0x10
    // towards 0x30 gives 16 + 6.4, so 0x16, and 0x30 towards 0x10 gives 48 - 6.4, so 0x2A. Values
    // of a outside 0 to 255 act as the nearer end.
    struct
    {
        uint32_t d, s;
        int a;
        uint32_t out;
    } merges[] = {
        {0x000000, 0xFFFFFF, 0, 0x000000},  {0x000000, 0xFFFFFF, 255, 0xFFFFFF}, {0x000000, 0xFFFFFF, 128, 0x808080},
        {0x102030, 0x302010, 51, 0x16202A}, {0x123456, 0xABCDEF, 300, 0xABCDEF}, {0x123456, 0xABCDEF, -4, 0x123456},
    };
    for (const auto& m : merges)
        EXPECT_EQ(CDIBAlpha::Merge(m.d, m.s, m.a), m.out) << m.a;

    Surface target(8, 6);
    target.dc.FillSolidRect(2, 1, 3, 2, RGB(0, 0, 0));
    CDIBAlpha dib;
    // The 4x3 piece covers the three black columns and one white one, so pixel (3, 0) shows that
    // the copy starts at the right place.
    ASSERT_TRUE(dib.CreateFromDC(target.dc, 2, 1, 4, 3));
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
    EXPECT_EQ(dib.GetPixel(3, 0), 0xFFFFFFu);
    dib.Merge(0, 0, 0xFFFFFF, 255);
    dib.Merge(99, 0, 0xFFFFFF, 255); // outside: nothing
    ASSERT_TRUE(dib.Draw(target.dc, 4, 3));
    EXPECT_EQ(target.At(4, 3), 0xFFFFFFu);
    // This pixel was white before Draw, so black proves that the copied pixels arrived and that
    // the merge touched only its neighbour.
    EXPECT_EQ(target.At(5, 3), 0x000000u);

    EXPECT_FALSE(CDIBAlpha().Create(0, 5));
    // 2^40 pixels of four bytes do not fit a 32-bit size, so the request has to be refused rather
    // than wrap round to a small buffer.
    EXPECT_FALSE(CDIBAlpha().Create(1 << 20, 1 << 20));
}
