/*
 * Tests reading, writing, block copying, palette mapping and drawing of bitmaps, mostly on BMP
 * files synthesized in memory. A BmpLayout goes through Bmp to become bytes, ReadBytes feeds them
 * to a CDIB through a memory file, and Pixels turns the result into rows that compare with literal
 * grids. Entry and Pixel serve both the builder and the checks, so an expected number can be
 * worked out from an index or a position. Some of the built files are also handed to SaveFuzzSeed.
 * The last test uses real files and scripted message boxes to check what a failed save reports.
 */
#include "korvalis/shell/DIB.h"

#include "afx/Messages.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ModalScript.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::ByteBuilder;

namespace
{
const char* kCorpus = "apps/korvalis/shell/fuzz/corpus/dib_read";

// The fields are independent of each other and nothing checks that they agree, so a test can
// describe a file whose header contradicts its contents, such as a clrUsed without the entries.
// The defaults give a valid 4 x 3 image.
struct BmpLayout
{
    int width = 4;
    int height = 3;
    int bits = 8;
    int colors = 256;     // entries written to the table
    uint32_t clrUsed = 0; // header field
    uint32_t compression = 0;
    bool core = false; // 12-byte header with 3-byte entries
};

// Colour entry i of the synthesized tables: blue i, green 255 - i, red i / 2.
RGBQUAD Entry(int i)
{
    // The channels differ for nearly every index, so a mix-up of their order shows: entry 10 is
    // blue 10, green 245, red 5.
    return RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
}

// Pixel (x, y), y from the top, of the synthesized 8-bit images.
BYTE Pixel(int x, int y)
{
    // The values start at 1 and stay distinct for widths up to 10, so a misplaced row or column is
    // noticed: (3, 2) gives 24.
    return static_cast<BYTE>(10 * y + x + 1);
}

// A BMP as the layout says: file header, header, colour table, then the rows bottom-up.
ByteBuilder Bmp(const BmpLayout& s)
{
    ByteBuilder b;
    // File size and pixel offset are not known yet; they are filled in below once the builder
    // stands at the end of the file and at the first row. With the default layout the offset is 14
    // + 40 + 1024 = 1078.
    b.Chars("BM").Placeholder("size", 4).U16(0).U16(0).Placeholder("offset", 4);
    if (s.core)
        b.U32(12)
            .U16(static_cast<uint16_t>(s.width))
            .U16(static_cast<uint16_t>(s.height))
            .U16(1)
            .U16(static_cast<uint16_t>(s.bits));
    else
        b.U32(40)
            .I32(s.width)
            .I32(s.height)
            .U16(1)
            .U16(static_cast<uint16_t>(s.bits))
            .U32(s.compression)
            .U32(0)
            .I32(2835)
            .I32(2835)
            .U32(s.clrUsed)
            .U32(0);
    // The 12-byte header goes with three-byte entries, so the reserved byte is written only for
    // the longer header.
    for (int i = 0; i < s.colors; ++i)
    {
        const RGBQUAD e = Entry(i);
        b.U8(e.rgbBlue).U8(e.rgbGreen).U8(e.rgbRed);
        if (!s.core)
            b.U8(0);
    }
    b.FillHere("offset");
    // The row's bits are rounded up to a multiple of 32: five pixels of 4 bits are 20 bits and
    // take 4 bytes.
    const int rowSize = (s.bits * s.width + 31) / 32 * 4;
    for (int row = 0; row < s.height; ++row)
    {
        // The first row in the file is the bottom of the picture; with height 3, row 0 holds y =
        // 2.
        const int y = s.height - 1 - row;
        // Padding bytes, and the rows of depths other than 8, get a pattern instead of picture
        // values.
        for (int i = 0; i < rowSize; ++i)
            b.U8(s.bits == 8 && i < s.width ? Pixel(i, y) : static_cast<uint8_t>(i * 3 + row));
    }
    b.FillHere("size");
    return b;
}

BOOL ReadBytes(CDIB& dib, std::vector<uint8_t> bytes)
{
    // The file works on the caller's copy of the bytes, which lives until Read has returned. An
    // empty vector is passed as a null buffer of length 0.
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    return dib.Read(&file);
}

// An 8-bit bitmap of the given size whose pixels are all `value`.
void MakeFlat(CDIB& dib, int width, int height, BYTE value)
{
    BmpLayout s;
    s.width = width;
    s.height = height;
    ASSERT_TRUE(ReadBytes(dib, Bmp(s).Bytes()));
    // Goes row by row because a row may be longer than its width; the padding bytes keep what was
    // read.
    for (int y = 0; y < height; ++y)
        std::memset(dib.GetPixelAddress(0, y), value, static_cast<size_t>(width));
}

// Takes one byte for each pixel, so it suits 8-bit bitmaps only. The rows come out from top to
// bottom.
std::vector<std::vector<int>> Pixels(CDIB& dib)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < dib.GetHeight(); ++y)
    {
        rows.emplace_back();
        for (int x = 0; x < dib.GetWidth(); ++x)
            rows.back().push_back(*dib.GetPixelAddress(x, y));
    }
    return rows;
}

// This 16 x 16 default is also what the test of broken files looks for to see that a failed read
// replaced nothing.
TEST(DIBRead, NewBitmapIsSixteenSquareGrey)
{
    CDIB dib;
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.GetHeight(), 16);
    EXPECT_EQ(dib.GetRowSize(), 16);
    EXPECT_EQ(dib.GetColorCount(), 256);
    EXPECT_EQ(dib.GetColorTable()[200].rgbGreen, 200);
    EXPECT_EQ(*dib.GetPixelAddress(15, 15), 0);
}

TEST(DIBRead, CoreHeaderWidensColourEntries)
{
    BmpLayout s;
    s.core = true;
    s.width = 3;
    s.height = 2;
    const auto bytes = Bmp(s).Bytes();
    quarnet::test::SaveFuzzSeed(kCorpus, "core8.bmp", bytes);
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, bytes));
    const BITMAPINFOHEADER& h = dib.GetBitmapInfo()->bmiHeader;
    // Whatever header the file had, the bitmap holds the 40-byte one, with four-byte colour
    // entries.
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, (DWORD)BI_RGB);
    EXPECT_EQ(dib.GetRowSize(), 4);
    EXPECT_EQ(dib.GetColorCount(), 256);
    for (int i : {0, 10, 255})
    {
        const RGBQUAD got = dib.GetColorTable()[i], want = Entry(i);
        // Comparing all four bytes also requires the reserved byte, which the file does not
        // contain, to be 0.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
    }
    EXPECT_EQ(Pixels(dib), (std::vector<std::vector<int>>{{1, 2, 3}, {11, 12, 13}}));
}

TEST(DIBRead, UsedColourCountLimitsTheTable)
{
    BmpLayout s;
    s.bits = 4;
    s.width = 5;
    s.colors = 3;
    s.clrUsed = 3;
    const auto bytes = Bmp(s).Bytes();
    quarnet::test::SaveFuzzSeed(kCorpus, "info4.bmp", bytes);
    CDIB dib;
    ASSERT_TRUE(ReadBytes(dib, bytes));
    // Four bits would allow 16 entries, but the header's count of 3 wins. Entry 2 has green 255 -
    // 2 = 253, and the entry after the last one read is zero.
    EXPECT_EQ(dib.GetColorCount(), 3);
    EXPECT_EQ(dib.GetRowSize(), 4);
    EXPECT_EQ(dib.GetColorTable()[2].rgbGreen, 253);
    EXPECT_EQ(dib.GetColorTable()[3].rgbGreen, 0);
}

TEST(DIBRead, RefusesBrokenFilesAndKeepsTheBitmap)
{
    const BmpLayout base;
    const size_t full = Bmp(base).Size();
    // Rebuilds the file from a changed layout, so sizes and offsets follow the change.
    auto with = [](BmpLayout s, auto change)
    {
        change(s);
        return Bmp(s).Bytes();
    };
    // Overwrites four bytes of a finished valid file and leaves the rest alone. The offsets used
    // are 10 for the start of the pixels, 14 for the header size, 18 for the width and 22 for the
    // height.
    auto patched = [&](size_t offset, uint32_t value)
    {
        ByteBuilder b = Bmp(base);
        b.Overwrite(offset, &value, 4);
        return b.Bytes();
    };
    BmpLayout core;
    core.core = true;
    BmpLayout big24;
    big24.bits = 24;
    big24.colors = 0;
    big24.clrUsed = 1000; // claims a table that is not there
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts are placed by the default layout: headers up to byte 54, colour table up to 1078,
    // then three rows of 4 bytes. Cutting at 30 thus ends inside the header and at 200 inside the
    // table. The core file has 768 bytes of table, and 5 of its 12 pixel bytes remain.
    const Case cases[] = {
        {"not a BMP", patched(0, 0x0A0D4142)},
        {"unknown header size", patched(14, 64)},
        {"zero width", patched(18, 0)},
        {"top-down rows", patched(22, static_cast<uint32_t>(-3))},
        {"bit count 7", with(base, [](BmpLayout& s) { s.bits = 7; })},
        {"compressed", with(base, [](BmpLayout& s) { s.compression = BI_RLE8; })},
        {"more pixels than the file holds", patched(22, 100)},
        {"huge width", patched(18, 0x7FFFFFFF)},
        {"bits offset past the end", patched(10, static_cast<uint32_t>(full))},
        {"bits offset inside the header", patched(10, 20)},
        {"table larger than the room before the bits", Bmp(big24).Bytes()},
        {"empty", {}},
        {"cut in the file header", Bmp(base).Truncated(10)},
        {"cut in the header", Bmp(base).Truncated(30)},
        {"cut in the colour table", Bmp(base).Truncated(200)},
        {"cut in the last row", Bmp(base).Truncated(full - 1)},
        {"core header cut in the bits", Bmp(core).Truncated(14 + 12 + 768 + 5)},
    };
    for (const auto& c : cases)
    {
        std::string seed = std::string("broken_") + c.what + ".bmp";
        // The description doubles as the file name of the seed, so its spaces are replaced.
        std::replace(seed.begin(), seed.end(), ' ', '_');
        quarnet::test::SaveFuzzSeed(kCorpus, seed, c.bytes);
        CDIB dib;
        EXPECT_FALSE(ReadBytes(dib, c.bytes)) << c.what;
        EXPECT_EQ(dib.GetWidth(), 16) << c.what;
        EXPECT_EQ(dib.GetHeight(), 16) << c.what;
        // Tells the untouched default table, where entry 7 has red 7, from the file's table, where
        // it would be 7 / 2 = 3.
        EXPECT_EQ(dib.GetColorTable()[7].rgbRed, 7) << c.what;
    }
}

TEST(DIBRead, ReadsFromTheFilesCurrentPosition)
{
    ByteBuilder b;
    b.Chars("prefix");
    const auto bmp = Bmp(BmpLayout{}).Bytes();
    b.Raw(bmp);
    std::vector<uint8_t> bytes = b.Bytes();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    // The pixel offset in the header counts from the start of the BMP, not of the file. Taken from
    // the file's start, it would land six bytes early and the pixel below would differ.
    file.Seek(6, CFile::begin);
    CDIB dib;
    ASSERT_TRUE(dib.Read(&file));
    EXPECT_EQ(*dib.GetPixelAddress(3, 2), Pixel(3, 2));
}

TEST(DIBWrite, WritesTheWholeColourTableAndReadsBack)
{
    struct Case
    {
        int bits;
        int colors;
    };
    // The full table of 256 entries is written at each depth, so the pixels start at 14 + 40 +
    // 1024 = 1078 even for 24 bits. With width 5 the rows take 16, 8 and 4 bytes, which makes the
    // files 1126, 1102 and 1090 bytes long.
    for (const Case& c : {Case{24, 0}, Case{8, 256}, Case{4, 16}})
    {
        BmpLayout s;
        s.bits = c.bits;
        s.colors = c.colors;
        s.width = 5;
        CDIB dib;
        ASSERT_TRUE(ReadBytes(dib, Bmp(s).Bytes())) << c.bits;

        CMemFile out;
        ASSERT_TRUE(dib.Write(&out));
        const UINT length = static_cast<UINT>(out.GetLength());
        std::vector<uint8_t> written(length);
        // Writing left the position at the end, so it has to go back before the bytes can be read.
        out.SeekToBegin();
        out.Read(written.data(), length);
        const uint32_t rowSize = static_cast<uint32_t>(dib.GetRowSize());
        auto u32 = [&](size_t at)
        {
            uint32_t v;
            // The fields at 2 and 10 are not aligned to four bytes, so they are copied out rather
            // than read through a pointer.
            std::memcpy(&v, &written[at], 4);
            return v;
        };
        EXPECT_EQ(written[0], 'B');
        EXPECT_EQ(u32(2), rowSize * 3 + 1078) << c.bits;
        EXPECT_EQ(u32(10), 1078u) << c.bits;
        EXPECT_EQ(length, rowSize * 3 + 1078) << c.bits;

        CDIB back;
        ASSERT_TRUE(ReadBytes(back, written)) << c.bits;
        EXPECT_EQ(std::memcmp(back.GetBits(), dib.GetBits(), rowSize * 3), 0) << c.bits;
        EXPECT_EQ(back.GetColorCount(), dib.GetColorCount()) << c.bits;
    }
}

TEST(DIBBlocks, CopySkipsTransparentPixelsAndStaysInside)
{
    CDIB source, dest;
    MakeFlat(source, 3, 3, 5);
    *source.GetPixelAddress(1, 1) = 0;
    *source.GetPixelAddress(2, 0) = 0;
    MakeFlat(dest, 4, 4, 9);

    // The last argument is the transparent value. The source's zeros at (2, 0) and (1, 1) leave
    // the 9 at (3, 1) and (2, 2) of the destination.
    source.CopyBits(&dest, 1, 1, 3, 3, 0, 0, 0);
    EXPECT_EQ(Pixels(dest), (std::vector<std::vector<int>>{{9, 9, 9, 9}, {9, 5, 5, 9}, {9, 5, 9, 5}, {9, 5, 5, 5}}));

    // Blocks reaching past either bitmap are cut to them.
    MakeFlat(dest, 4, 4, 9);
    // No transparent value is given, so zeros are copied too. The column at x = -1 is cut off, and
    // source column 1 lands in column 0: row 2 begins 5, 0.
    source.CopyBits(&dest, -1, 2, 3, 3, 0, 0);
    EXPECT_EQ(Pixels(dest), (std::vector<std::vector<int>>{{9, 9, 9, 9}, {9, 9, 9, 9}, {5, 0, 9, 9}, {0, 5, 9, 9}}));
    // From (2, 2) the source has a single pixel left, so of the 10 x 10 block only (0, 0) is
    // written.
    source.CopyBits(&dest, 0, 0, 10, 10, 2, 2);
    EXPECT_EQ(Pixels(dest)[0], (std::vector<int>{5, 9, 9, 9}));
}

TEST(DIBBlocks, StretchSamplesNearestNeighbour)
{
    CDIB source;
    MakeFlat(source, 2, 2, 0);
    *source.GetPixelAddress(0, 0) = 1;
    *source.GetPixelAddress(1, 0) = 2;
    *source.GetPixelAddress(0, 1) = 3;
    *source.GetPixelAddress(1, 1) = 4;
    using Grid = std::vector<std::vector<int>>;
    struct Case
    {
        const char* what;
        int x, y, width, height, transparent;
        Grid want;
    };
    // Destination column i of a block takes source column i * 2 / width, rounded down: for width 3
    // that is 0, 0, 1, hence 1, 1, 2. The scale comes from the whole block, and cutting at the
    // edges only drops pixels: starting at -1, the doubled row 1, 1, 2, 2 shows as 1, 2, 2. With
    // -1 as transparent value nothing is skipped.
    const Case cases[] = {
        {"3 x 3", 0, 0, 3, 3, -1, {{1, 1, 2, 7}, {1, 1, 2, 7}, {3, 3, 4, 7}, {7, 7, 7, 7}}},
        {"doubled", 0, 0, 4, 4, -1, {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}},
        {"doubled, 4 transparent", 0, 0, 4, 4, 4, {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 7, 7}, {3, 3, 7, 7}}},
        {"3 x 1 with 1 transparent", 1, 1, 3, 1, 1, {{7, 7, 7, 7}, {7, 7, 7, 2}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
        {"past the corner", 2, 3, 4, 3, -1, {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 1, 1}}},
        {"doubled before the corner", -1, -1, 4, 4, -1, {{1, 2, 2, 7}, {3, 4, 4, 7}, {3, 4, 4, 7}, {7, 7, 7, 7}}},
    };
    for (const auto& c : cases)
    {
        CDIB dest;
        MakeFlat(dest, 4, 4, 7);
        source.StretchBits(&dest, c.x, c.y, c.width, c.height, 0, 0, 2, 2, c.transparent);
        EXPECT_EQ(Pixels(dest), c.want) << c.what;
    }
}
} // namespace

namespace
{
// A palette of the given colours, deleted with the object.
class Palette
{
public:
    // Entries follow the order of the list, so a colour's position there is the index that mapped
    // pixels are expected to get.
    explicit Palette(const std::vector<COLORREF>& colors)
    {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            log->palPalEntry[i] = PALETTEENTRY{GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
        m_palette = CreatePalette(log);
    }
    ~Palette() { DeleteObject(m_palette); }
    operator HPALETTE() const { return m_palette; }

private:
    HPALETTE m_palette;
};

TEST(DIBPalette, MapsPixelsToTheNearestPaletteEntries)
{
    const Palette palette({RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)});
    ASSERT_NE(static_cast<HPALETTE>(palette), nullptr);

    // 8 bits: every pixel becomes the index of its colour's nearest entry.
    CDIB dib;
    MakeFlat(dib, 3, 1, 0);
    // The pointer is kept across the mapping: the checks below read the new colours through it, so
    // the table has to be changed in place.
    RGBQUAD* table = dib.GetColorTable();
    table[0] = RGBQUAD{10, 10, 10, 0}; // near black
    table[1] = RGBQUAD{250, 5, 20, 0}; // near blue
    table[2] = RGBQUAD{0, 20, 240, 0}; // near red
    *dib.GetPixelAddress(1, 0) = 1;
    *dib.GetPixelAddress(2, 0) = 2;
    // Index 1 was near blue, which is entry 2 of the palette, and index 2 was near red, entry 1,
    // so 0, 1, 2 becomes 0, 2, 1. The table then holds the palette's three colours and zero after
    // them.
    ASSERT_TRUE(dib.MapColorsToPalette(palette));
    EXPECT_EQ(Pixels(dib), (std::vector<std::vector<int>>{{0, 2, 1}}));
    EXPECT_EQ(dib.GetColorCount(), 3);
    EXPECT_EQ(table[1].rgbRed, 255);
    EXPECT_EQ(table[2].rgbBlue, 255);
    EXPECT_EQ(table[3].rgbRed, 0);

    // 24 bits: every pixel takes its nearest palette colour.
    BmpLayout s;
    s.bits = 24;
    s.colors = 0;
    s.width = 1;
    s.height = 1;
    CDIB deep;
    ASSERT_TRUE(ReadBytes(deep, Bmp(s).Bytes()));
    BYTE* p = deep.GetPixelAddress(0, 0);
    // Red is 55 away from the red entry and blue 30, so red is nearest and the pixel becomes blue
    // 0, red 255.
    p[0] = 30, p[1] = 0, p[2] = 200; // blue 30, red 200
    ASSERT_TRUE(deep.MapColorsToPalette(palette));
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);

    // A 4-bit bitmap cannot take the index of a palette larger than 16 entries.
    std::vector<COLORREF> many(17, RGB(1, 2, 3));
    const Palette big(many);
    s.bits = 4;
    s.colors = 16;
    CDIB nibbles;
    ASSERT_TRUE(ReadBytes(nibbles, Bmp(s).Bytes()));
    // Seventeen entries need indices up to 16, while four bits end at 15. The size of the palette
    // decides: the call fails although the entries are all the same colour and the image has one
    // pixel.
    EXPECT_FALSE(nibbles.MapColorsToPalette(big));
    EXPECT_TRUE(nibbles.MapColorsToPalette(palette));
}

TEST(DIBDraw, DrawsOneToOneIntoADeviceContext)
{
    CDIB dib;
    MakeFlat(dib, 2, 2, 0);
    dib.GetColorTable()[0] = RGBQUAD{0, 0, 0, 0};   // black
    dib.GetColorTable()[1] = RGBQUAD{0, 0, 255, 0}; // red
    *dib.GetPixelAddress(1, 0) = 1;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -4; // top-down, so row y is at y * 16
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // White marks what the drawing leaves alone, as the bitmap uses only black and red.
    std::memset(bits, 0xFF, 4 * 4 * 4);

    dib.Draw(dc, 1, 1);
    // The mask drops the top byte, which carries no colour in this format.
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 4 + x] & 0xFFFFFF; };
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu); // outside the drawing
    EXPECT_EQ(pixel(1, 1), 0x000000u);
    EXPECT_EQ(pixel(2, 1), 0xFF0000u); // red as 0x00RRGGBB
    EXPECT_EQ(pixel(2, 2), 0x000000u);
    // The 2 x 2 bitmap covers columns and rows 1 to 2, so (3, 3) is just past its corner.
    EXPECT_EQ(pixel(3, 3), 0xFFFFFFu);

    // The section must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
}
} // namespace

namespace
{
TEST(DIBFiles, SavesLoadsAndTellsWhenSavingFails)
{
    quarnet::test::TempDir dir;
    CDIB dib;
    // A width of 5 gives rows with padding, and the odd pixel is the last one of the bottom row,
    // so a wrong row size or order would show after loading.
    MakeFlat(dib, 5, 2, 3);
    *dib.GetPixelAddress(4, 1) = 77;
    const std::string path = dir.File("face.bmp");
    ASSERT_TRUE(dib.Save(path.c_str()));
    CDIB back;
    ASSERT_TRUE(back.Load(path.c_str()));
    EXPECT_EQ(Pixels(back), Pixels(dib));
    EXPECT_FALSE(back.Load(dir.File("none.bmp").c_str()));

    quarnet::test::ModalScript script;
    // Each failing save below brings up one message box, so two answers are queued beforehand. The
    // requests are then read in the same order: a directory that does not exist fails at opening,
    // the full device at writing.
    script.MessageBox(IDOK).MessageBox(IDOK);
    EXPECT_FALSE(dib.Save(dir.File("missing/face.bmp").c_str()));
    EXPECT_FALSE(dib.Save("/dev/full")); // opens, but nothing can be written
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[0].text, "Failed to open file");
    EXPECT_EQ(script.Requests()[1].text, "Failed to save file");
}
} // namespace
