/*
 * Checks a surface whose 8-bit pixels are reached both by GDI through a device context and
 * directly through pixel addresses and block operations. The tests draw it into Target, a 32-bit
 * picture read back as colours, so a check covers the stored index together with the colour table
 * that turns it into RGB. Palette supplies the colours, and their order decides the indices. The
 * cases run from shared pixels through a change of palette and a failed creation to loading BMP
 * files built in a temporary directory.
 */
#include "korvalis/shell/DIBSurface.h"
#include "korvalis/shell/DIBPal.h"

#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quarnet;

namespace
{
// A 32-bit picture to draw into, read back as 0x00RRGGBB.
class Target
{
public:
    Target(int width, int height) : m_width(width)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height stores the rows from the top down, and 32-bit rows need no padding, so
        // Pixel can index with y * width + x.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc.CreateCompatibleDC(nullptr);
        m_section = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = m_dc.SelectObject(static_cast<HGDIOBJ>(m_section));
        // Starting from zero makes pixels that no drawing touched read as black.
        std::memset(m_bits, 0, static_cast<size_t>(width * height * 4));
    }
    ~Target()
    {
        // A bitmap cannot be deleted properly while it is selected into a device context, so the
        // former one goes back first.
        m_dc.SelectObject(m_old);
        DeleteObject(m_section);
    }
    CDC* DC() { return &m_dc; }
    uint32_t Pixel(int x, int y) const { return static_cast<const uint32_t*>(m_bits)[y * m_width + x] & 0xFFFFFF; }

private:
    int m_width;
    CDC m_dc;
    HBITMAP m_section = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// LOGPALETTE already contains one entry, so the block is one entry larger than needed and stays
// valid even for an empty list.
class Palette : public CPalette
{
public:
    explicit Palette(const std::vector<COLORREF>& colors)
    {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            log->palPalEntry[i] = PALETTEENTRY{GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
        CreatePalette(log);
    }
};

TEST(DIBSurface, SharesItsPixelsWithGdiAndTheBlockOperations)
{
    Palette palette({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)});
    CDIBSurface surface;
    ASSERT_TRUE(surface.Create(4, 3, &palette));
    EXPECT_NE(surface.GetSection(), nullptr);
    EXPECT_EQ(surface.GetPalette(), &palette);
    EXPECT_EQ(surface.GetColorCount(), 4);
    EXPECT_EQ(surface.GetColorTable()[2].rgbGreen, 255);

    // GDI draws into the section ...
    CRect all(0, 0, 4, 3);
    // Blue is entry 3 of the palette, so filling with it must store index 3.
    surface.GetDC()->FillSolidRect(&all, RGB(0, 0, 255));
    EXPECT_EQ(*surface.GetPixelAddress(3, 2), 3);
    // ... and the block operations write the same pixels.
    *surface.GetPixelAddress(1, 0) = 1;
    // The surface is both source and destination. The single source pixel (1, 0) lies outside the
    // target block, columns 0 to 1 and rows 1 to 2, so it is not overwritten while being read.
    surface.StretchBits(&surface, 0, 1, 2, 2, 1, 0, 1, 1); // a 2 x 2 block of red

    Target target(6, 5);
    // Drawn at (1, 1), surface pixel (x, y) lands on (x + 1, y + 1): the blue of (3, 2) shows at
    // (4, 3), while (0, 0) and (5, 4) stay outside.
    surface.Draw(target.DC(), 1, 1);
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    EXPECT_EQ(target.Pixel(2, 1), 0xFF0000u);
    EXPECT_EQ(target.Pixel(1, 2), 0xFF0000u);
    EXPECT_EQ(target.Pixel(2, 3), 0xFF0000u);
    EXPECT_EQ(target.Pixel(4, 3), 0x0000FFu);
    EXPECT_EQ(target.Pixel(5, 4), 0u);
}

TEST(DIBSurface, NewPaletteRemapsThePixels)
{
    Palette first({RGB(0, 0, 0), RGB(255, 0, 0)});
    // Pure red is missing here; its nearest entry is 250, 0, 0 at index 0, and black has moved to
    // index 1. The two pixels must therefore swap their indices, 1 to 0 and 0 to 1.
    Palette second({RGB(250, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)});
    CDIBSurface surface;
    ASSERT_TRUE(surface.Create(2, 1, &first));
    *surface.GetPixelAddress(0, 0) = 1; // red
    *surface.GetPixelAddress(1, 0) = 0; // black

    surface.SetPalette(&second);
    EXPECT_EQ(surface.GetPalette(), &second);
    EXPECT_EQ(*surface.GetPixelAddress(0, 0), 0);
    EXPECT_EQ(*surface.GetPixelAddress(1, 0), 1);
    Target target(2, 1);
    surface.Draw(target.DC(), 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), 0xFA0000u);
    EXPECT_EQ(target.Pixel(1, 0), 0u);
}

TEST(DIBSurface, FailedCreateLeavesNoSection)
{
    CDIBSurface surface;
    ASSERT_TRUE(surface.Create(8, 8, nullptr));
    // A zero width makes the call fail, and the 8 x 8 section of the earlier success does not
    // survive it.
    EXPECT_FALSE(surface.Create(0, 8, nullptr));
    EXPECT_EQ(surface.GetSection(), nullptr);
    // The pixels were the section's; the bitmap is a new one again, with pixels of its own.
    EXPECT_EQ(surface.GetWidth(), 16);
    *surface.GetPixelAddress(15, 15) = 9;
    Target target(2, 2);
    surface.Draw(target.DC(), 0, 0); // nothing to copy without a section
    EXPECT_EQ(target.Pixel(0, 0), 0u);
}

TEST(DIBSurface, LoadsAnEightBitFileWithItsColours)
{
    quarnet::test::TempDir dir;
    // Builds a 3 x 2 BMP with two colours at the given bit depth. The pixels start at 14 + 40 + 8
    // = 62, after both headers and the table.
    auto bmp = [](int bits)
    {
        quarnet::test::ByteBuilder b;
        // Rows are padded to four bytes: 24 bits at depth 8 and 12 bits at depth 4 both give 4.
        const int rowSize = (bits * 3 + 31) / 32 * 4;
        b.Chars("BM").U32(0).U32(0).U32(14 + 40 + 2 * 4);
        b.U32(40).I32(3).I32(2).U16(1).U16(static_cast<uint16_t>(bits)).U32(0).U32(0).I32(0).I32(0).U32(2).U32(0);
        b.U8(0).U8(0).U8(0).U8(0);                                                    // black
        // Table entries are stored blue, green, red, reserved, so this is green 200, which reads
        // back as 0x00C800.
        b.U8(0).U8(200).U8(0).U8(0);                                                  // green
        b.Raw(std::vector<uint8_t>{0, 1, 0, 0}.data(), static_cast<size_t>(rowSize)); // bottom row
        b.Raw(std::vector<uint8_t>{1, 1, 1, 0}.data(), static_cast<size_t>(rowSize));
        return b;
    };
    const std::string eight = dir.File("eight.bmp");
    bmp(8).WriteFile(eight);
    CDIBSurface surface;
    ASSERT_TRUE(surface.Load(eight.c_str()));
    EXPECT_EQ(surface.GetWidth(), 3);
    EXPECT_EQ(surface.GetHeight(), 2);
    ASSERT_NE(surface.GetPalette(), nullptr);
    EXPECT_EQ(surface.GetColorCount(), 2);
    Target target(3, 2);
    surface.Draw(target.DC(), 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), 0x00C800u);
    // The row stored first, 0 1 0, is the bottom one, so at y = 1 only the middle pixel is green.
    EXPECT_EQ(target.Pixel(0, 1), 0u);
    EXPECT_EQ(target.Pixel(1, 1), 0x00C800u);

    const std::string four = dir.File("four.bmp");
    bmp(4).WriteFile(four);
    EXPECT_FALSE(surface.Load(four.c_str())); // the surface is 8-bit only
}
} // namespace
