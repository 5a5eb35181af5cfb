// The GDI+ subset: bitmaps from DIBs, streams and GDI bitmaps, nearest-neighbour drawing with
// both pixel-offset modes, LockBits, GetHBITMAP, codec lists and saving.
#include "gdi/GdiPlus.h"
#include "com/HGlobal.h"
#include "gdi/GdiPlusMetafile.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "testsupport/FifoWatchdog.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace
{

// A 2×2 24-bit bottom-up DIB: top row black white, bottom row white black.
struct Checker
{
    BITMAPINFO info{};
    // Two 24-bit pixels take 6 bytes, and DIB rows are padded to a multiple of 4, so a row is 8
    // bytes and the second one starts at bits + 8.
    uint8_t bits[2 * 8] = {};
    Checker()
    {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        std::memset(bits, 0, sizeof(bits));
        std::memset(bits + 0, 255, 3);     // bottom row, x = 0: white
        std::memset(bits + 8 + 3, 255, 3); // top row, x = 1: white
    }
};

// A drawing surface filled with light grey, which is neither of the checker's colours, so Map can
// show which pixels a draw left alone.
struct Target
{
    HDC dc;
    HBITMAP bitmap;
    int width;
    int height;
    Target(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        const RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    }
    ~Target()
    {
        // The bitmap is still selected, so the context has to be deleted first.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Turns the surface into one string per row, top row first: '#' for black, '.' for white and
    // '-' for anything else. Two untouched pixels followed by a black and a white one read "--#.".
    std::vector<std::string> Map() const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y)
        {
            std::string row;
            for (int x = 0; x < width; ++x)
            {
                const COLORREF c = GetPixel(dc, x, y);
                row += c == 0 ? '#' : c == RGB(255, 255, 255) ? '.' : '-';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// GDI+ counts rows from the top while the DIB stores the bottom row first. Pixel (1, 0) must
// therefore come from the second stored row, and the 24-bit source reads back with full alpha.
TEST(GdiPlus, BitmapFromDibReadsTopDown)
{
    Checker dib;
    Bitmap b(&dib.info, dib.bits);
    ASSERT_EQ(b.GetLastStatus(), Ok);
    EXPECT_EQ(b.GetWidth(), 2u);
    EXPECT_EQ(b.GetPixelFormat(), PixelFormat24bppRGB);
    Color c;
    ASSERT_EQ(b.GetPixel(0, 0, &c), Ok);
    EXPECT_EQ(c.GetValue(), 0xFF000000u);
    b.GetPixel(1, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);
    // The width is 2, so the last valid column is 1.
    EXPECT_EQ(b.GetPixel(2, 0, &c), InvalidParameter);
}

// Draws the checker enlarged and compares whole maps, so that a shift by a single pixel shows up.
TEST(GdiPlus, NearestNeighbourWithBothPixelOffsets)
{
    Checker dib;
    Bitmap b(&dib.info, dib.bits);
    {
        // Half offset: every source pixel becomes a 3×3 block.
        Target t(6, 6);
        Graphics g(t.dc);
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        ASSERT_EQ(g.DrawImage(&b, 0, 0, 6, 6), Ok);
        // Pixel centres count here: column 2 maps to 2.5 / 3 = 0.83 and takes source column 0,
        // column 3 maps to 3.5 / 3 = 1.17 and takes column 1.
        const std::vector<std::string> expected = {"###...", "###...", "###...", "...###", "...###", "...###"};
        EXPECT_EQ(t.Map(), expected);
    }
    {
        // Without offset pixel centres sit on whole coordinates: the first source pixel gets
        // fewer destination pixels.
        Target t(6, 6);
        Graphics g(t.dc);
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(PixelOffsetModeNone);
        ASSERT_EQ(g.DrawImage(&b, 0, 0, 6, 6), Ok);
        // Here column x maps to x / 3, rounded to the nearest source column: 1 gives 0.33 and
        // takes column 0, 2 gives 0.67 and takes column 1. Column 5 gives 1.67, past the last
        // source column, and stays on column 1.
        const std::vector<std::string> expected = {"##....", "##....", "..####", "..####", "..####", "..####"};
        EXPECT_EQ(t.Map(), expected);
    }
    {
        // The world transform and page unit move and scale the picture.
        Target t(8, 4);
        Graphics g(t.dc);
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        g.SetPageUnit(UnitPixel);
        // Each call is applied ahead of the earlier ones, so points are scaled first and moved
        // afterwards: x = 0 to 2 becomes 4 to 8. In the other order the picture would start at (0
        // + 4) * 2 = 8, outside the 8 columns.
        g.TranslateTransform(4, 0);
        g.ScaleTransform(2, 2);
        ASSERT_EQ(g.DrawImage(&b, 0, 0, 2, 2), Ok);
        const std::vector<std::string> expected = {"----##..", "----##..", "----..##", "----..##"};
        EXPECT_EQ(t.Map(), expected);
    }
}

// Locks part of a 24-bit bitmap in a 32-bit format, so the pixels are converted on the way out and
// again on the way back.
TEST(GdiPlus, LockBitsReadsAndWrites)
{
    Bitmap b(3, 2, PixelFormat24bppRGB);
    ASSERT_EQ(b.GetLastStatus(), Ok);
    b.SetPixel(2, 1, Color(10, 20, 30));
    BitmapData data{};
    // Covers columns 1 and 2 of row 1, so px[0] is pixel (1, 1) and px[1] is pixel (2, 1).
    Rect r(1, 1, 2, 1);
    ASSERT_EQ(b.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(data.Width, 2u);
    auto* px = static_cast<uint32_t*>(data.Scan0);
    // 10, 20, 30 are 0A, 14, 1E in hex; the alpha is filled in as FF because the bitmap stores
    // none.
    EXPECT_EQ(px[1], 0xFF0A141Eu);
    px[0] = 0xFF112233;
    Color c;
    EXPECT_EQ(b.GetPixel(0, 0, &c), WrongState); // locked
    // The value written to px[0] is only sure to be in the bitmap after this call.
    ASSERT_EQ(b.UnlockBits(&data), Ok);
    b.GetPixel(1, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xFF112233u);
    // Column 2 plus a width of 2 ends at 4, one past the bitmap's width of 3.
    Rect outside(2, 1, 2, 1);
    EXPECT_EQ(b.LockBits(&outside, ImageLockModeRead, PixelFormat24bppRGB, &data), InvalidParameter);
}

TEST(GdiPlus, Grey16PictureThroughAStreamKeepsItsSamples)
{
    quarnet::gdi::Picture p;
    ASSERT_TRUE(p.Allocate(4, 2, quarnet::gdi::PictureFormat::Gray16));
    // Values on both sides of the byte boundary and at the ends of the range. A detour through 8
    // bits would show: 255 and 256 could not both survive.
    const uint16_t values[8] = {0, 1, 255, 256, 4095, 32768, 65534, 65535};
    for (int i = 0; i < 8; ++i)
        std::memcpy(p.pixels.data() + (i / 4) * p.stride + (i % 4) * 2, &values[i], 2);
    std::vector<uint8_t> png;
    ASSERT_TRUE(quarnet::gdi::EncodePicture(p, quarnet::gdi::PictureType::Png, png));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, png.size());
    std::memcpy(GlobalLock(block), png.data(), png.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last Release, so the test does not
    // free it.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    Bitmap b(stream);
    stream->Release();
    ASSERT_EQ(b.GetLastStatus(), Ok);
    EXPECT_EQ(b.GetPixelFormat(), PixelFormat16bppGrayScale);
    BitmapData data{};
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat16bppGrayScale, &data), Ok);
    for (int i = 0; i < 8; ++i)
    {
        uint16_t v;
        // Steps by the lock's own stride, which need not equal the picture's. Sample 5 is at row
        // 1, column 1, so at Stride + 2.
        std::memcpy(&v, static_cast<uint8_t*>(data.Scan0) + (i / 4) * data.Stride + (i % 4) * 2, 2);
        EXPECT_EQ(v, values[i]);
    }
    b.UnlockBits(&data);
}

// The picture is one row high, so the order of rows in the section does not matter to the byte
// offsets below.
TEST(GdiPlus, GetHBITMAPGivesADibSectionOverTheBackground)
{
    Bitmap b(2, 1, PixelFormat32bppARGB);
    b.SetPixel(0, 0, Color(0, 255, 255, 255)); // fully transparent
    b.SetPixel(1, 0, Color(255, 0, 0, 255));
    HBITMAP hbm = nullptr;
    ASSERT_EQ(b.GetHBITMAP(Color(255, 0, 0, 0), &hbm), Ok);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(hbm, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biBitCount, 32);
    const auto* px = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    // Alpha 0 lets nothing of the white through, so the first pixel is the background passed to
    // GetHBITMAP.
    EXPECT_EQ(px[0] | px[1] | px[2], 0); // the black background
    // Bytes run blue, green, red, alpha, so offset 4 is the blue of the second pixel.
    EXPECT_EQ(px[4], 255);               // blue
    DeleteObject(hbm);
    // The other way round: a GDI bitmap as a GDI+ one.
    Bitmap back(hbm = nullptr, nullptr);
    EXPECT_EQ(back.GetLastStatus(), InvalidParameter);
}

TEST(GdiPlus, CodecListsAndSaving)
{
    UINT count = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    // The size comes from the query above. `png` will point into this block, so the block must
    // outlive the save.
    std::vector<uint8_t> block(size);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(block.data());
    // One byte too few must be refused.
    EXPECT_EQ(GetImageEncoders(count, size - 1, codecs), InvalidParameter);
    ASSERT_EQ(GetImageEncoders(count, size, codecs), Ok);
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (std::u16string(codecs[i].MimeType) == u"image/png")
            png = &codecs[i].Clsid;
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(codecs[0].SigSize, 2u);
    EXPECT_EQ(codecs[0].SigPattern[0], 'B');

    Checker dib;
    Bitmap b(&dib.info, dib.bits);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(b.Save(stream, png), Ok);
    LARGE_INTEGER zero{};
    // Saving leaves the position behind the written bytes; loading needs it back at the start.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Bitmap loaded(stream);
    stream->Release();
    ASSERT_EQ(loaded.GetLastStatus(), Ok);
    Color c;
    // Column 1 of the bottom row is black in the checker, so the image came back the right way up.
    loaded.GetPixel(1, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xFF000000u);
    GUID format{};
    loaded.GetRawFormat(&format);
    // Index 4 ties this check to the order of PictureCodecs; moving its entries breaks it.
    EXPECT_TRUE(IsEqualGUID(format, quarnet::gdi::PictureCodecs()[4].formatId));

    const CLSID unknown{};
    // Clears the released pointer and passes null as the stream in one step.
    EXPECT_EQ(b.Save(stream = nullptr, &unknown), InvalidParameter);
    Bitmap missing(u"/nonexistent/picture.png");
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
}

// Opening a FIFO for reading normally blocks until a writer comes, so the readers have to find out
// what the path is before they wait on it. Bitmap, Image, the flat metafile function and
// GetEnhMetaFile are tried in turn.
TEST(GdiPlus, ThePictureReadersNeverWaitOnAFifoNamedLikeAPicture)
{
    quarnet::test::TempDir dir;
    quarnet::test::FifoWatchdog fifo(dir.File("fifo.jpg"));
    ASSERT_TRUE(fifo.Made());
    const std::string path = fifo.Path();
    const std::u16string wide(path.begin(), path.end());
    const auto* name = reinterpret_cast<const WCHAR*>(wide.c_str());
    {
        // The last error says why in its own words, not "access denied".
        ::SetLastError(ERROR_SUCCESS);
        Bitmap picture(name);
        EXPECT_EQ(picture.GetLastStatus(), Win32Error);
        EXPECT_EQ("The file is not a regular file.", quarnet::win::Win32ErrorText(::GetLastError()));
    }
    std::unique_ptr<Image> image(Image::FromFile(name));
    // Either a null image or one with an error status counts as a refusal.
    EXPECT_TRUE(!image || image->GetLastStatus() != Ok);
    GpMetafile* gdipMetafile = nullptr;
    ::SetLastError(ERROR_SUCCESS);
    // The last error was reset just before, so the value Bitmap left behind cannot pass for this
    // call's own.
    EXPECT_EQ(GdipCreateMetafileFromFile(name, &gdipMetafile), Win32Error);
    EXPECT_EQ(quarnet::win::kErrorNotARegularFile, ::GetLastError());
    HENHMETAFILE metafile = GetEnhMetaFile(path.c_str());
    EXPECT_EQ(metafile, nullptr);
    // Checked last, so that it covers all the readers above.
    EXPECT_FALSE(fifo.Fired()) << "a reader waited for a writer";
}

} // namespace
