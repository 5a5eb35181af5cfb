// Memory device contexts drawing into DIB sections: pixels, mapping, clipping, raster
// operations, stretching and the DIB functions.
#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{

// A memory context with a DIB section of the given size and depth, filled white.
class Surface
{
public:
    // The bitmap has to be selected into the context before the fill, since the fill is what turns
    // the section's pixels white. Tests count on that: a pixel no call has touched reads as '.' in
    // Map().
    Surface(int width, int height, int bitCount = 24, bool topDown = false) : m_width(width), m_height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height asks for top-down rows, so bits() starts with the top row. With the
        // default positive height it starts with the bottom row, and code that reads the bytes
        // directly has to allow for that.
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        // The context's former bitmap is kept because the destructor must select it again before
        // it deletes m_bitmap.
        m_old = SelectObject(m_dc, m_bitmap);
        const RECT all{0, 0, width, height};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The order matters: the bitmap is taken out of the context first, then the context goes, and
    // only then the bitmap, which by that time is selected nowhere.
    ~Surface()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    // Raw section memory, valid as long as the Surface lives. Rows are padded to four bytes,
    // pixels are stored blue first, and the row order follows the topDown argument.
    void* bits() const { return m_bits; }
    // The picture as text, one character per pixel: '#' black, '.' white, '?' anything else
    // (read in device pixels, whatever mapping and clipping the test left).
    std::vector<std::string> Map() const
    {
        // Everything changed below is undone by RestoreDC, so a test can call Map() midway and go
        // on with its own mapping and clipping.
        const int saved = SaveDC(m_dc);
        SetMapMode(m_dc, MM_TEXT);
        // With MM_TEXT and both origins at zero, logical and device coordinates are the same, so x
        // and y below address pixels directly.
        SetWindowOrgEx(m_dc, 0, 0, nullptr);
        SetViewportOrgEx(m_dc, 0, 0, nullptr);
        // The clipping must go as well: GetPixel gives CLR_INVALID outside it, and those pixels
        // would show as '?' whatever their colour.
        SelectClipRgn(m_dc, nullptr);
        std::vector<std::string> rows;
        for (int y = 0; y < m_height; ++y)
        {
            std::string row;
            for (int x = 0; x < m_width; ++x)
            {
                const COLORREF c = GetPixel(m_dc, x, y);
                row += c == RGB(0, 0, 0) ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
            }
            rows.push_back(row);
        }
        RestoreDC(m_dc, saved);
        return rows;
    }

private:
    int m_width;
    int m_height;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

TEST(MemoryDC, OnePixelLineIsPixelExact)
{
    Surface s(20, 20);
    MoveToEx(s.dc(), 5, 0, nullptr);
    // LineTo leaves out its end point, so the line has to aim at y = 20, one past the last row, to
    // colour rows 0 to 19.
    ASSERT_TRUE(LineTo(s.dc(), 5, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(GetPixel(s.dc(), x, y), x == 5 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    // The DIB's own bytes agree: bottom-up rows of 60 bytes, blue first.
    const auto* bits = static_cast<const uint8_t*>(s.bits());
    // Only the blue bytes are looked at: pixel 5 of the first row in memory starts at byte 15,
    // pixel 4 at byte 12.
    EXPECT_EQ(bits[5 * 3], 0);
    EXPECT_EQ(bits[4 * 3], 255);
}

TEST(MemoryDC, LinesExcludeTheirEndAndShapesTheirRightAndBottom)
{
    Surface s(8, 6);
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    MoveToEx(s.dc(), 0, 0, nullptr);
    // Colours (0,0), (1,1) and (2,2); the end point (3,3) stays white.
    LineTo(s.dc(), 3, 3);
    // Covers columns 4 to 6 and rows 1 to 3. Pen and brush are both black, so outline and interior
    // show as one block.
    Rectangle(s.dc(), 4, 1, 7, 4);
    const std::vector<std::string> expected = {
        "#.......", //
        ".#..###.", //
        "..#.###.", //
        "....###.", //
        "........", //
        "........",
    };
    EXPECT_EQ(s.Map(), expected);
}

TEST(MemoryDC, NullPenMakesFiguresOnePixelSmaller)
{
    Surface s(6, 6);
    SelectObject(s.dc(), GetStockObject(NULL_PEN));
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    // With a pen this rectangle would cover columns and rows 1 to 4. Without one the last column
    // and row are lost too, which leaves 3 x 3 pixels.
    Rectangle(s.dc(), 1, 1, 5, 5);
    const std::vector<std::string> expected = {"......", ".###..", ".###..", ".###..", "......", "......"};
    EXPECT_EQ(s.Map(), expected);
}

TEST(MemoryDC, EllipseCoversItsRegion)
{
    // Outline and interior together are the elliptic region of the same rectangle.
    Surface s(12, 8);
    // Red tells the outline from the black interior. The loop accepts either colour, as it only
    // asks whether a pixel has changed from white.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(s.dc(), red);
    SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
    Ellipse(s.dc(), 1, 1, 11, 7);
    HRGN r = CreateEllipticRgn(1, 1, 11, 7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(GetPixel(s.dc(), x, y) != RGB(255, 255, 255), PtInRegion(r, x, y) != FALSE) << x << "," << y;
    EXPECT_EQ(GetPixel(s.dc(), 6, 1), RGB(255, 0, 0)); // rim
    EXPECT_EQ(GetPixel(s.dc(), 6, 4), RGB(0, 0, 0));   // inside
    DeleteObject(r);
    // Takes the red pen out of the context, so that it is no longer in use when it is deleted.
    SelectObject(s.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(red);
}

TEST(MemoryDC, MappingModes)
{
    Surface s(100, 100);
    HDC dc = s.dc();
    const struct
    {
        const char* name;
        void (*setup)(HDC);
        POINT logical;
        POINT device;
    } cases[] = {
        {"text with origins",
         [](HDC d)
         {
             // Device = logical - window origin + viewport origin, so x gives 10 - 10 + 3 = 3 and
             // y gives 20 - 20 + 4 = 4.
             SetWindowOrgEx(d, 10, 20, nullptr);
             SetViewportOrgEx(d, 3, 4, nullptr);
         },
         {10, 20},
         {3, 4}},
        {"anisotropic 2:1",
         [](HDC d)
         {
             SetMapMode(d, MM_ANISOTROPIC);
             SetWindowExtEx(d, 1, 1, nullptr);
             // Viewport extent over window extent is the scale of each axis: x is 5 * 2 / 1 = 10,
             // y is 5 * 3 / 1 = 15.
             SetViewportExtEx(d, 2, 3, nullptr);
         },
         {5, 5},
         {10, 15}},
        {"anisotropic rounds halves away from zero",
         [](HDC d)
         {
             SetMapMode(d, MM_ANISOTROPIC);
             SetWindowExtEx(d, 2, 2, nullptr);
             // Halves the coordinates: -3 becomes -1.5 and then -2, 3 becomes 1.5 and then 2.
             // Truncation would give -1 and 1, rounding down would give -2 and 1.
             SetViewportExtEx(d, 1, 1, nullptr);
         },
         {-3, 3},
         {-2, 2}},
        {"isotropic keeps units square",
         [](HDC d)
         {
             SetMapMode(d, MM_ISOTROPIC);
             SetWindowExtEx(d, 10, 10, nullptr);
             // The extents ask for 4 pixels a unit across and 2 down. The mode uses the smaller
             // scale on both axes, so 10 units become 20 pixels each way. The window extent has to
             // be set before the viewport extent for this adjustment to come out right.
             SetViewportExtEx(d, 40, 20, nullptr);
         },
         {10, 10},
         {20, 20}},
        {"low metric: y up, 0.1 mm", [](HDC d) { SetMapMode(d, MM_LOMETRIC); }, {254, -254}, {96, 96}},
        {"twips", [](HDC d) { SetMapMode(d, MM_TWIPS); }, {1440, -720}, {96, 48}},
    };
    // The last two cases rest on 96 pixels to the inch: 254 tenths of a millimetre and 1440 twips
    // are both one inch. Their y axis points up, so a logical y of -720 twips lands at device y =
    // 48.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the context's default mapping, because the restore at the end of
        // the loop drops what the previous setup did.
        const int saved = SaveDC(dc);
        c.setup(dc);
        POINT p = c.logical;
        LPtoDP(dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x);
        EXPECT_EQ(p.y, c.device.y);
        DPtoLP(dc, &p, 1);
        RestoreDC(dc, saved);
    }
    // Fixed modes keep their own extents, which GetViewportExtEx reports.
    SetMapMode(dc, MM_LOENGLISH);
    SIZE previous{0, 0};
    // In a fixed mode the call succeeds but changes nothing. The previous extent it reports has a
    // negative height because y grows upwards, and the query below must still find -96, not 1.
    EXPECT_TRUE(SetViewportExtEx(dc, 1, 1, &previous));
    EXPECT_EQ(previous.cx, 96);
    EXPECT_EQ(previous.cy, -96);
    SIZE now{0, 0};
    GetViewportExtEx(dc, &now);
    EXPECT_EQ(now.cy, -96);
}

TEST(MemoryDC, DrawingFollowsTheMapping)
{
    Surface s(10, 10);
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), 1, 1, nullptr);
    SetViewportExtEx(s.dc(), 2, 2, nullptr);
    // The window origin is subtracted before scaling: the right edge 3 becomes (3 - 1) * 2 = 4 and
    // the bottom edge 2 becomes (2 - 1) * 2 = 2.
    SetWindowOrgEx(s.dc(), 1, 1, nullptr);
    const RECT r{1, 1, 3, 2}; // device (0,0)-(4,2)
    FillRect(s.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(s.Map()[0], "####......");
    EXPECT_EQ(s.Map()[1], "####......");
    EXPECT_EQ(s.Map()[2], "..........");
}

TEST(MemoryDC, ClippingLimitsEveryDrawingCall)
{
    Surface s(8, 4);
    // The return value describes the clipping that results: one rectangle is a SIMPLEREGION, and
    // cutting a hole into it below makes it a COMPLEXREGION.
    EXPECT_EQ(IntersectClipRect(s.dc(), 2, 0, 6, 4), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(s.dc(), 3, 1, 5, 3), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(s.dc(), &box), COMPLEXREGION);
    // The clip box is the bounding rectangle of the region, so the hole in columns 3 and 4 does
    // not narrow it.
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 6);
    const RECT all{0, 0, 8, 4};
    FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const std::vector<std::string> expected = {"..####..", "..#..#..", "..#..#..", "..####.."};
    // Map() lifts the clipping only while it reads, so the two checks that follow still run
    // against the clipped context.
    EXPECT_EQ(s.Map(), expected);
    EXPECT_FALSE(PtVisible(s.dc(), 3, 1));
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), CLR_INVALID); // outside the clipping
    SelectClipRgn(s.dc(), nullptr);
    EXPECT_TRUE(PtVisible(s.dc(), 3, 1));
}

TEST(MemoryDC, RasterOperations)
{
    // One destination pixel and one source pixel, combined by each operation.
    const COLORREF dest = RGB(0xF0, 0x0F, 0x55);
    // Each channel is combined on its own. For red, 0xF0 and 0x3C give 0x30 with AND, 0xFC with OR
    // and 0xCC with XOR; the other channels follow the same way.
    const COLORREF src = RGB(0x3C, 0xFF, 0x00);
    const struct
    {
        DWORD rop;
        COLORREF result;
    } cases[] = {
        {SRCCOPY, src},
        {SRCAND, RGB(0x30, 0x0F, 0x00)},
        {SRCPAINT, RGB(0xFC, 0xFF, 0x55)},
        {SRCINVERT, RGB(0xCC, 0xF0, 0x55)},
        {DSTINVERT, RGB(0x0F, 0xF0, 0xAA)},
        {NOTSRCCOPY, RGB(0xC3, 0x00, 0xFF)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    Surface source(1, 1);
    SetPixel(source.dc(), 0, 0, src);
    for (const auto& c : cases)
    {
        // A fresh destination for each operation, so that no result feeds into the next one.
        Surface s(1, 1);
        SetPixel(s.dc(), 0, 0, dest);
        ASSERT_TRUE(BitBlt(s.dc(), 0, 0, 1, 1, source.dc(), 0, 0, c.rop));
        EXPECT_EQ(GetPixel(s.dc(), 0, 0), c.result) << std::hex << c.rop;
    }
    // Pens mix with SetROP2.
    Surface s(3, 1);
    // Only the middle pixel gets the test colour. The outer two stay white, which gives the pen a
    // second destination colour to mix with.
    SetPixel(s.dc(), 1, 0, dest);
    SetROP2(s.dc(), R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 0, src);
    SelectObject(s.dc(), pen);
    MoveToEx(s.dc(), 0, 0, nullptr);
    LineTo(s.dc(), 3, 0);
    // Pen XOR destination, the same result as SRCINVERT in the table above.
    EXPECT_EQ(GetPixel(s.dc(), 1, 0), RGB(0xCC, 0xF0, 0x55));
    // White XOR the pen inverts the pen's colour: 0x3C becomes 0xC3, 0xFF becomes 0x00 and 0x00
    // becomes 0xFF.
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(0xC3, 0x00, 0xFF));
    SelectObject(s.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(MemoryDC, StretchingPicksTheSourcePixelUnderEachCentre)
{
    Surface source(2, 1);
    SetPixel(source.dc(), 0, 0, RGB(0, 0, 0));
    Surface s(6, 2);
    // COLORONCOLOR picks source pixels and does not blend them, so the result holds pure black and
    // white and can be compared through Map().
    SetStretchBltMode(s.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(s.dc(), 0, 0, 6, 1, source.dc(), 0, 0, 2, 1, SRCCOPY));
    // Mirrored by a negative destination width.
    ASSERT_TRUE(StretchBlt(s.dc(), 5, 1, -6, 1, source.dc(), 0, 0, 2, 1, SRCCOPY));
    // Three destination pixels fall on each source pixel: the centre of x = 2 is at 2.5 / 3 =
    // 0.83, source pixel 0, and that of x = 3 at 1.17, source pixel 1. The mirrored row runs from
    // column 5 down to column 0.
    const std::vector<std::string> expected = {"###...", "...###"};
    EXPECT_EQ(s.Map(), expected);
}

TEST(MemoryDC, OverlappingCopyWithinOneBitmap)
{
    Surface s(6, 1);
    SetPixel(s.dc(), 0, 0, RGB(0, 0, 0));
    SetPixel(s.dc(), 1, 0, RGB(0, 0, 0));
    // Source and destination overlap, shifted by one pixel. Copying in place from left to right
    // would read pixels already overwritten and smear black over the whole row; the copy has to
    // act as if the source had been read first.
    BitBlt(s.dc(), 1, 0, 5, 1, s.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(s.Map()[0], "###...");
}

// A 3×2 24-bit DIB: top row black white black, bottom row white black white.
struct SmallDib
{
    BITMAPINFO info{};
    // Three pixels take 9 bytes, padded to 12 a row.
    uint8_t bits[2 * 12] = {};
    // Both variants hold the same picture; just the order of the rows in memory and the sign of
    // the height differ.
    explicit SmallDib(bool topDown)
    {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 3;
        info.bmiHeader.biHeight = topDown ? -2 : 2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        const bool top[3] = {true, false, true};
        for (int row = 0; row < 2; ++row)
        {
            // The bottom row is the inverse of the top one, so a pixel is black when top[x] equals
            // isTop. For x = 1 in the bottom row both are false, hence black.
            const bool isTop = topDown ? row == 0 : row == 1;
            for (int x = 0; x < 3; ++x)
                std::memset(bits + row * 12 + x * 3, (top[x] == isTop) ? 0 : 255, 3);
        }
    }
};

TEST(MemoryDC, StretchDIBitsCountsRowsFromTheLowerLeftOfBottomUpDibs)
{
    for (bool topDown : {false, true})
    {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        SmallDib dib(topDown);
        Surface s(3, 2);
        // The return value is the number of source rows used.
        ASSERT_EQ(StretchDIBits(s.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY), 2);
        const std::vector<std::string> whole = {"#.#", ".#."};
        EXPECT_EQ(s.Map(), whole);
        // The source row y = 0 is the bottom row of a bottom-up DIB and the top row of a top-down one.
        Surface one(3, 1);
        StretchDIBits(one.dc(), 0, 0, 3, 1, 0, 0, 3, 1, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(one.Map()[0], topDown ? "#.#" : ".#.");
    }
}

TEST(MemoryDC, SetDIBitsToDeviceAndGetDIBits)
{
    SmallDib dib(false);
    // The target differs from the DIB in both depth and row order, so the copy has to convert the
    // pixels and turn the rows over.
    Surface s(4, 3, 32, true);
    ASSERT_EQ(SetDIBitsToDevice(s.dc(), 1, 1, 3, 2, 0, 0, 0, 2, dib.bits, &dib.info, DIB_RGB_COLORS), 2);
    const std::vector<std::string> expected = {"....", ".#.#", "..#."};
    EXPECT_EQ(s.Map(), expected);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Without a buffer and with a bit count of zero the call only fills in the header. The height
    // comes back positive although the section was made top-down, and the image size is 4 pixels *
    // 4 bytes * 3 rows = 48.
    ASSERT_NE(GetDIBits(s.dc(), s.bitmap(), 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 4);
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 48u);
    // Read back as 24-bit bottom-up rows.
    info.bmiHeader.biBitCount = 24;
    // The filler 0x77 is neither black nor white, so a byte the call failed to write cannot pass
    // the checks below.
    std::vector<uint8_t> bits(3 * 12, 0x77);
    ASSERT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 3, bits.data(), &info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(bits[0 * 12 + 2 * 3], 0);   // bottom row, x = 2: black
    EXPECT_EQ(bits[0 * 12 + 1 * 3], 255); // bottom row, x = 1: white
    EXPECT_EQ(bits[1 * 12 + 1 * 3], 0);   // middle row, x = 1: black
}

TEST(MemoryDC, HatchAndHalftoneBrushes)
{
    Surface s(8, 2);
    SetBkMode(s.dc(), TRANSPARENT);
    HBRUSH vertical = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
    const RECT top{0, 0, 8, 1};
    FillRect(s.dc(), &top, vertical);
    // The hatch pattern repeats every 8 pixels, so a surface 8 pixels wide shows exactly one line,
    // in column 0.
    EXPECT_EQ(s.Map()[0], "#.......");
    // The halftone brush is a checkerboard in the text and background colours.
    SetTextColor(s.dc(), RGB(0, 0, 0));
    SetBkColor(s.dc(), RGB(255, 255, 255));
    const RECT all{0, 0, 8, 2};
    FillRect(s.dc(), &all, *CDC::GetHalftoneBrush());
    EXPECT_EQ(s.Map()[0], "#.#.#.#.");
    EXPECT_EQ(s.Map()[1], ".#.#.#.#");
    DeleteObject(vertical);
}

TEST(MemoryDC, MonochromeBitmapsUseTheTextAndBackgroundColours)
{
    // The leftmost pixel is the highest bit of the byte: 0x40 is 0100 0000, so of the four pixels
    // only x = 1 is set.
    const BYTE rows[2] = {0x40, 0x00}; // 0 1 0 0, a row padded to 16 bits
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, rows);
    HDC monoDC = CreateCompatibleDC(nullptr);
    SelectObject(monoDC, mono);
    Surface s(4, 1);
    SetTextColor(s.dc(), RGB(255, 0, 0)); // 0 bits
    SetBkColor(s.dc(), RGB(0, 0, 255));   // 1 bits
    BitBlt(s.dc(), 0, 0, 4, 1, monoDC, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(s.dc(), 1, 0), RGB(0, 0, 255));
    // The context goes first, so that the bitmap is not selected anywhere when it is deleted.
    DeleteDC(monoDC);
    DeleteObject(mono);
}

TEST(MemoryDC, BitmapsAreSelectedIntoOneContextAtATime)
{
    Surface s(2, 2);
    HDC other = CreateCompatibleDC(nullptr);
    // The bitmap is still selected in the Surface's context, so the second context must refuse it.
    EXPECT_EQ(SelectObject(other, s.bitmap()), nullptr);
    DeleteDC(other);
    // A default memory context holds a 1×1 monochrome bitmap.
    HDC fresh = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    GetObject(GetCurrentObject(fresh, OBJ_BITMAP), sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteDC(fresh);
}

TEST(MemoryDC, DibSectionsDescribeThemselves)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = -5;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(b, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    // Three 24-bit pixels take 9 bytes, padded to 12; five such rows make the 60 bytes of
    // biSizeImage. The header keeps the negative height it was given.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, -5);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 60u);
    DeleteObject(b);

    // Malformed headers are refused.
    const struct
    {
        LONG width, height;
        WORD planes, bits;
        DWORD compression;
    } bad[] = {{0, 5, 1, 24, BI_RGB},
               {3, 0, 1, 24, BI_RGB},
               {3, 5, 2, 24, BI_RGB},
               {3, 5, 1, 7, BI_RGB},
               {3, 5, 1, 24, BI_BITFIELDS},
               {3, 5, 1, 8, BI_RLE8},
               {100000000, 100000000, 1, 32, BI_RGB}};
    // In table order: no width, no height, two planes, an unsupported depth, bit fields with 24
    // bits, a compressed format, and dimensions whose 4 * 10^16 bytes do not fit 32-bit
    // arithmetic.
    for (const auto& c : bad)
    {
        BITMAPINFO i{};
        i.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        i.bmiHeader.biWidth = c.width;
        i.bmiHeader.biHeight = c.height;
        i.bmiHeader.biPlanes = c.planes;
        i.bmiHeader.biBitCount = c.bits;
        i.bmiHeader.biCompression = c.compression;
        // Starts as a non-null pointer, so the check shows that a refused call clears it and does
        // not merely leave it alone.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &i, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(MemoryDC, PaletteIndexedColourTables)
{
    // An 8-bit DIB whose colour table holds indexes into the context's palette (16 bits each).
    struct
    {
        // LOGPALETTE has room for one entry; the array right behind it holds the second, which
        // makes the two entries the header announces.
        LOGPALETTE header;
        PALETTEENTRY more[1];
    } log{{0x300, 2, {{10, 20, 30, 0}}}, {{200, 100, 50, 0}}};
    HPALETTE palette = CreatePalette(&log.header);
    Surface s(2, 1);
    // The palette has to be in the destination context before the drawing call, as DIB_PAL_COLORS
    // looks the indexes up there.
    SelectPalette(s.dc(), palette, FALSE);
    struct
    {
        BITMAPINFOHEADER header;
        WORD indexes[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 2;
    info.header.biHeight = 1;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    // The table swaps the two entries: pixel value 0 leads to palette entry 1, (200, 100, 50), and
    // value 1 to entry 0. Using pixel values as palette indexes directly would give the colours
    // the wrong way round.
    info.indexes[0] = 1;
    info.indexes[1] = 0;
    const uint8_t bits[4] = {0, 1, 0, 0};
    StretchDIBits(s.dc(), 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_PAL_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(s.dc(), 1, 0), RGB(10, 20, 30));
    DeleteObject(palette);
}

TEST(MemoryDC, UnknownHandlesFailWithoutHarm)
{
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xDEAD0));
    // Three kinds of invalid handle: one that was valid until it was deleted, one made up from a
    // number, and null. Each call must report its own failure value for all of them.
    for (HDC dc : {gone, bogus, static_cast<HDC>(nullptr)})
    {
        EXPECT_FALSE(LineTo(dc, 1, 1));
        EXPECT_FALSE(Rectangle(dc, 0, 0, 1, 1));
        EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
        EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
        EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
        EXPECT_FALSE(DeleteDC(dc));
    }
    EXPECT_FALSE(DeleteObject(bogus));
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
    // An object deleted while selected stays usable by the context until replaced.
    Surface s(2, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(s.dc(), pen);
    DeleteObject(pen);
    MoveToEx(s.dc(), 0, 0, nullptr);
    // The line ends at x = 2, which is not drawn, so it covers both pixels of the surface.
    EXPECT_TRUE(LineTo(s.dc(), 2, 0));
    EXPECT_EQ(s.Map()[0], "##");
}

} // namespace

// An 8-bit palette-indexed picture drawn into 24- and 32-bit surfaces, large enough to be drawn in
// parallel, stretched and clipped to two rectangles: every pixel is its index's colour (black for an
// index past the table), pixels outside the clip keep theirs.
TEST(MemoryDC, IndexedDibIntoTrueColourSurfacesLooksUpEachPixel)
{
    // Fewer than 256 colours on purpose: the pixels below take values up to 255, so those from 200
    // on have no entry in the table.
    constexpr int kW = 640, kH = 480, kColours = 200;
    struct
    {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kW;
    info.header.biHeight = kH; // bottom-up
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = kColours;
    for (int i = 0; i < kColours; ++i)
        info.colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    // At 640 bytes a row is already a multiple of four, so no padding is needed.
    std::vector<BYTE> bits(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            bits[static_cast<size_t>(y) * kW + x] = static_cast<BYTE>((x * 3 + y * 5) & 0xFF);
    // Takes picture coordinates counted from the top and turns them into the bottom-up row: sy = 0
    // reads row 479 of the buffer.
    const auto expected = [&](int sx, int sy) -> COLORREF
    {
        const int index = bits[static_cast<size_t>(kH - 1 - sy) * kW + sx];
        if (index >= kColours)
            return RGB(0, 0, 0);
        const RGBQUAD q = info.colours[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    for (int depth : {24, 32})
    {
        SCOPED_TRACE(depth);
        // The 24-bit surface is bottom-up and the 32-bit one top-down, so the source rows are
        // copied in reversed order in one pass and not in the other.
        Surface s(kW * 2, kH, depth, depth == 32);
        HRGN clip = CreateRectRgn(0, 0, 300, 200);
        HRGN second = CreateRectRgn(900, 300, 1280, 480);
        CombineRgn(clip, clip, second, RGN_OR);
        SelectClipRgn(s.dc(), clip);
        // The context keeps its own copy of the region, so both handles can be deleted right after
        // the selection.
        DeleteObject(second);
        DeleteObject(clip);
        // Twice as wide: each source column covers two destination columns.
        ASSERT_EQ(StretchDIBits(s.dc(), 0, 0, kW * 2, kH, 0, 0, kW, kH, bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
                  kH);
        // Must come before the comparison: pixels outside the clipping would read as CLR_INVALID
        // and not as the white they should have kept.
        SelectClipRgn(s.dc(), nullptr);
        int wrong = 0;
        for (int y = 0; y < kH; y += 7)
            for (int x = 0; x < kW * 2; x += 5)
            {
                // Repeats the two clip rectangles. The second one reaches the right and bottom
                // edges of the surface, so its far limits need no test.
                const bool inside = (x < 300 && y < 200) || (x >= 900 && y >= 300);
                const COLORREF want = inside ? expected(x / 2, y) : RGB(255, 255, 255);
                wrong += GetPixel(s.dc(), x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A 24-bit picture (a photo) drawn into a 32-bit surface, shrunk, enlarged and mirrored, clipped to
// two rectangles: every pixel is the one the same drawing gives a 24-bit surface, and the fourth
// byte of each pixel is what the surface's own fill wrote there.
TEST(MemoryDC, TwentyFourBitPictureIntoThirtyTwoBitSurfaceMatchesTheTwentyFourBitOne)
{
    constexpr int kW = 331, kH = 217; // odd width: rows padded to four bytes
    // 331 pixels take 993 bytes, rounded up to 996, so each row ends in three bytes of padding.
    constexpr int kStride = (kW * 3 + 3) & ~3;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = kH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // The padding keeps the value 0xEE, so a copy that steps by the wrong stride brings in foreign
    // bytes and shifts the colours.
    std::vector<BYTE> bits(static_cast<size_t>(kStride) * kH, 0xEE);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            BYTE* p = bits.data() + static_cast<size_t>(y) * kStride + static_cast<size_t>(x) * 3;
            p[0] = static_cast<BYTE>(x);
            p[1] = static_cast<BYTE>(y);
            p[2] = static_cast<BYTE>(x * 7 + y * 13);
        }
    constexpr int kSurfaceW = 700, kSurfaceH = 460;
    const struct
    {
        const char* name;
        int x, y, w, h;
    } draws[] = {{"shrunk", 10, 5, 150, 100},
                 {"enlarged", 0, 0, 700, 460},
                 {"mirrored", 640, 20, -600, 400},
                 {"upside down", 30, 430, 500, -400}};
    for (const auto& draw : draws)
    {
        SCOPED_TRACE(draw.name);
        Surface wide(kSurfaceW, kSurfaceH, 32);
        Surface narrow(kSurfaceW, kSurfaceH, 24);
        const auto* fill = static_cast<const uint8_t*>(wide.bits());
        // Read after the constructor's white fill and before any drawing, as the value which the
        // fourth bytes must still have at the end.
        const uint8_t filledFourth = fill[3];
        // Both surfaces get the same clipping and the same call; the narrow one then serves as the
        // reference. The clip rectangles overlap here, from (300,200) to (400,250), so their union
        // is a single connected shape.
        for (Surface* s : {&wide, &narrow})
        {
            HRGN clip = CreateRectRgn(0, 0, 400, 250);
            HRGN second = CreateRectRgn(300, 200, 700, 460);
            CombineRgn(clip, clip, second, RGN_OR);
            SelectClipRgn(s->dc(), clip);
            DeleteObject(second);
            DeleteObject(clip);
            ASSERT_EQ(StretchDIBits(s->dc(), draw.x, draw.y, draw.w, draw.h, 0, 0, kW, kH, bits.data(), &info,
                                    DIB_RGB_COLORS, SRCCOPY),
                      kH);
            SelectClipRgn(s->dc(), nullptr);
        }
        int wrong = 0, drawn = 0;
        for (int y = 0; y < kSurfaceH; y += 3)
            for (int x = 0; x < kSurfaceW; x += 2)
            {
                const COLORREF want = GetPixel(narrow.dc(), x, y);
                // Counts reference pixels that are not white. Without it the comparison would also
                // pass if neither surface had been drawn on. Even the smallest drawing has 75 * 33
                // = 2475 sampled points, well above the limit.
                drawn += want != RGB(255, 255, 255);
                wrong += GetPixel(wide.dc(), x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(drawn, 1000);
        int fourth = 0;
        // Goes through every pixel, inside and outside the clipping. Rows of 32-bit pixels have no
        // padding, so a step of four bytes stays on the fourth byte through the whole buffer.
        for (size_t i = 3; i < static_cast<size_t>(kSurfaceW) * kSurfaceH * 4; i += 4)
            fourth += fill[i] != filledFourth;
        EXPECT_EQ(fourth, 0);
    }
}

TEST(MemoryDC, TrueColourDibIntoA32BitSurfaceCopiesEachPixel)
{
    constexpr int kW = 320, kH = 240;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = kH; // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int stride = (kW * 3 + 3) & ~3;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            BYTE* p = &bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            // The three channels follow different formulas, so swapped channels or a shifted pixel
            // change the colour. The casts keep the low eight bits, which also covers y * 5 - x
            // below zero.
            p[0] = static_cast<BYTE>(x * 3 + y); // blue
            p[1] = static_cast<BYTE>(x ^ y);     // green
            p[2] = static_cast<BYTE>(y * 5 - x); // red
        }
    const auto expected = [&](int sx, int sy) -> COLORREF
    {
        const BYTE* p = &bits[static_cast<size_t>(kH - 1 - sy) * stride + static_cast<size_t>(sx) * 3];
        return RGB(p[2], p[1], p[0]);
    };
    // Top-down, so that row y in bits() is row y on the surface and the fourth byte below can be
    // read without turning the row over.
    Surface s(kW * 2, kH, 32, true);
    HRGN clip = CreateRectRgn(0, 0, 300, 100);
    HRGN second = CreateRectRgn(400, 150, 640, 240);
    CombineRgn(clip, clip, second, RGN_OR);
    SelectClipRgn(s.dc(), clip);
    DeleteObject(second);
    DeleteObject(clip);
    // Twice as wide: each source column covers two destination columns.
    ASSERT_EQ(StretchDIBits(s.dc(), 0, 0, kW * 2, kH, 0, 0, kW, kH, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), kH);
    SelectClipRgn(s.dc(), nullptr);
    int wrong = 0;
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW * 2; x += 7)
        {
            const bool inside = (x < 300 && y < 100) || (x >= 400 && y >= 150);
            const COLORREF want = inside ? expected(x / 2, y) : RGB(255, 255, 255);
            wrong += GetPixel(s.dc(), x, y) != want;
            // The fourth byte of a surface without alpha stays zero.
            const uint32_t pixel = static_cast<const uint32_t*>(s.bits())[static_cast<size_t>(y) * kW * 2 + x];
            // The pixel's fourth byte is the top one of the 32-bit value. It is checked outside
            // the clipping too, so the constructor's fill has to leave it zero just as the copy
            // does.
            wrong += (pixel >> 24) != 0;
        }
    EXPECT_EQ(wrong, 0);
}
