// The DIB allocator and wrapper: layouts, copies, crops, checked adoption of outside blocks,
// and drawing (whole, clipped, transformed, blended).
#include "basalt/DIBWrapper.h"
#include "testsupport/RecordingDC.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using quarnet::CDIBAllocator;
using quarnet::CDIBWrapper;
using quarnet::ImageTransform;

// Counts the blocks it hands out and takes back.
class CountingAllocator : public CDIBAllocator
{
public:
    // Counted before the base class is asked, so the count is of requests; a constructor that
    // throws before asking leaves it at 0.
    void* Allocate(size_t bytes) override
    {
        ++allocated;
        return CDIBAllocator::Allocate(bytes);
    }
    void Free(void* block) override
    {
        ++freed;
        CDIBAllocator::Free(block);
    }
    int allocated = 0;
    int freed = 0;
};

// A memory context with a 32-bit top-down DIB section, filled grey.
struct Screen
{
    HDC dc;
    HBITMAP bitmap;
    int width, height;
    // Makes the section, selects it into a context of its own and paints it with GRAY_BRUSH, the
    // RGB(128, 128, 128) that Map shows as '-'.
    Screen(int w, int h, int bits = 32) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the section top-down, with row 0 stored first.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        const RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    ~Screen()
    {
        // The context goes first, because GDI doesn't delete a bitmap while it is selected into
        // one.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // 'R', 'G', 'B' for the pure colours, '-' for the grey background, '?' otherwise.
    std::vector<std::string> Map() const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y)
        {
            std::string row;
            for (int x = 0; x < width; ++x)
            {
                // Only exact colours get a letter, so smoothing or a wrongly read pixel format
                // turns up as '?'.
                const COLORREF c = GetPixel(dc, x, y);
                row += c == RGB(255, 0, 0)       ? 'R'
                       : c == RGB(0, 255, 0)     ? 'G'
                       : c == RGB(0, 0, 255)     ? 'B'
                       : c == RGB(128, 128, 128) ? '-'
                                                 : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// Sets image pixel (x, y) (top row 0) of a 24-bit wrapper.
void Put24(CDIBWrapper& dib, int x, int y, COLORREF c)
{
    const BITMAPINFOHEADER& h = dib.GetInfo()->bmiHeader;
    // With a positive height the bottom row is stored first: in a picture two rows high, y = 0 is
    // stored row 1.
    const int row = h.biHeight < 0 ? y : dib.GetHeight() - 1 - y;
    BYTE* p = dib.GetBits() + row * dib.m_stride + x * 3;
    // 24-bit pixels are stored blue, green, red.
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// A 3×2 picture: top row R G B, bottom row B R G.
void Paint(CDIBWrapper& dib)
{
    const COLORREF top[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int x = 0; x < 3; ++x)
    {
        Put24(dib, x, 0, top[x]);
        // Shifts the top row right by one: x = 0 takes blue, 1 red and 2 green. No row or column
        // repeats a colour, so mirroring, turning and swapped rows each give another map.
        Put24(dib, x, 1, top[(x + 2) % 3]);
    }
}

TEST(DIBWrapper, Layouts)
{
    CountingAllocator alloc;
    // Rows are padded to 4 bytes: 9 pixels of 1 bit need 2 bytes and take 4, 3 pixels of 24 bits
    // need 9 and take 12. Up to 8 bits the header grows by 4 bytes for each of the 2^bits table
    // entries. The image size uses the height without its sign, and pixels per byte is 0 for
    // pixels wider than a byte.
    const struct
    {
        int w, h, bits;
        int stride;
        DWORD imageSize;
        size_t headerSize;
        DWORD mask;
        int perByte;
    } cases[] = {
        {3, 2, 24, 12, 24, 40, 0xFFFFFF, 0}, {3, -2, 8, 4, 8, 40 + 1024, 0xFF, 1}, {9, 1, 1, 4, 4, 40 + 8, 1, 8},
        {5, 3, 4, 4, 12, 40 + 64, 0xF, 2},   {3, 1, 16, 8, 8, 40, 0xFFFF, 0},      {1, 1, 32, 4, 4, 40, 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.bits));
        CDIBWrapper dib(c.w, c.h, c.bits, &alloc);
        const BITMAPINFOHEADER& h = dib.GetInfo()->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biHeight, c.h);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(dib.m_stride, c.stride);
        EXPECT_EQ(h.biSizeImage, c.imageSize);
        EXPECT_EQ(dib.HeaderSize(), c.headerSize);
        EXPECT_EQ(dib.GetBits(), reinterpret_cast<BYTE*>(dib.GetInfo()) + c.headerSize);
        EXPECT_EQ(dib.m_pixelMask, c.mask);
        EXPECT_EQ(dib.m_pixelsPerByte, c.perByte);
    }
    // Each wrapper ends with its turn of the loop, so six cases make six blocks taken and six
    // given back.
    EXPECT_EQ(alloc.allocated, 6);
    EXPECT_EQ(alloc.freed, 6);

    // Without a bit count the wrapper is 16-bit 5-6-5. Its three masks follow the 40-byte header
    // where a colour table would be, hence 52.
    CDIBWrapper rgb565(3, 4);
    const auto* masks = reinterpret_cast<const DWORD*>(rgb565.GetInfo()->bmiColors);
    EXPECT_EQ(rgb565.GetInfo()->bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(masks[0], 0xF800u);
    EXPECT_EQ(masks[1], 0x07E0u);
    EXPECT_EQ(masks[2], 0x001Fu);
    EXPECT_EQ(rgb565.m_stride, 8); // 2 × 3 rounded up to 4
    EXPECT_EQ(rgb565.HeaderSize(), 52u);
}

TEST(DIBWrapper, BadSizesThrowInsteadOfAllocating)
{
    CountingAllocator alloc;
    const struct
    {
        // Zero width, zero height, a bit count no DIB has, and 2^20 rows of 2^22 bytes, which is
        // 2^42 and too much for the 32-bit size field.
        int w, h, bits;
    } cases[] = {{0, 2, 24}, {3, 0, 24}, {3, 2, 7}, {1 << 20, 1 << 20, 32}};
    for (const auto& c : cases)
    {
        bool thrown = false;
        try
        {
            CDIBWrapper dib(c.w, c.h, c.bits, &alloc);
        }
        catch (CException* e)
        {
            thrown = true;
            e->Delete();
        }
        EXPECT_TRUE(thrown) << c.w << "x" << c.h << "@" << c.bits;
    }
    EXPECT_EQ(alloc.allocated, 0);
    bool thrown = false;
    try
    {
        // A wrapper that makes its own block needs an allocator. Null has a meaning only with a
        // block from outside, which the wrapper then just looks at.
        CDIBWrapper dib(3, 2, 24, nullptr);
    }
    catch (CInvalidArgException* e)
    {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST(DIBWrapper, CropMovesRowsInPlace)
{
    CDIBWrapper dib(10, 10, 24, &CDIBWrapper::s_Allocator);
    BYTE* bits = dib.GetBits();
    // 30 bytes of pixels padded to 32. The pattern below numbers the pixel bytes by 30 per row and
    // leaves the padding out.
    const int oldStride = dib.m_stride;
    for (int row = 0; row < 10; ++row)
        for (int x = 0; x < 30; ++x)
            bits[row * oldStride + x] = static_cast<BYTE>(row * 30 + x);
    BYTE* block = reinterpret_cast<BYTE*>(dib.GetInfo());
    // Keeps columns 2 to 5 and stored rows 3 and 4. Byte x of new row r thus comes from (r + 3) *
    // 30 + 6 + x, and the stride falls from 32 to 12. The rows are counted as stored, although
    // this picture is bottom-up.
    dib.Crop(RECT{2, 3, 6, 5});
    const BITMAPINFOHEADER& h = dib.GetInfo()->bmiHeader;
    EXPECT_EQ(h.biWidth, 4);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(dib.m_stride, 12);
    EXPECT_EQ(h.biSizeImage, 24u);
    EXPECT_EQ(reinterpret_cast<BYTE*>(dib.GetInfo()), block); // not reallocated
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(bits[row * 12 + x], static_cast<BYTE>((row + 3) * 30 + 6 + x));

    // Clamped to the picture; the whole picture changes nothing; 1- and 4-bit pictures stay.
    dib.Crop(RECT{-5, -5, 100, 100});
    EXPECT_EQ(dib.GetWidth(), 4);
    dib.Crop(RECT{1, 0, 3, 1});
    EXPECT_EQ(dib.GetWidth(), 2);
    EXPECT_EQ(dib.GetHeight(), 1);
    // With 1 bit per pixel, several pixels share a byte, and Crop leaves the width at 16.
    CDIBWrapper mono(16, 4, 1, &CDIBWrapper::s_Allocator);
    mono.Crop(RECT{0, 0, 8, 2});
    EXPECT_EQ(mono.GetWidth(), 16);
}

TEST(DIBWrapper, CropKeepsTopDownPicturesUpright)
{
    CDIBWrapper dib(3, -2, 24, &CDIBWrapper::s_Allocator);
    Paint(dib);
    // Cuts a column but no row: the stride falls from 12 to 8, and the height has to keep its
    // sign, or the rows would be drawn in reverse order.
    dib.Crop(RECT{0, 0, 2, 2});
    EXPECT_LT(dib.GetInfo()->bmiHeader.biHeight, 0);
    Screen s(2, 2);
    dib.DrawClip(s.dc, RECT{0, 0, 2, 2}, RECT{0, 0, 2, 2});
    const std::vector<std::string> expected = {"RG", "BR"};
    EXPECT_EQ(s.Map(), expected);
}

TEST(DIBWrapper, DeepCopyAndCopiesFromGdiBitmaps)
{
    CountingAllocator alloc;
    // Uses the shared allocator, so alloc counts the copy's block alone.
    CDIBWrapper source(3, 2, 24, &CDIBWrapper::s_Allocator);
    Paint(source);
    {
        CDIBWrapper copy(source, &alloc);
        EXPECT_NE(copy.GetBits(), source.GetBits());
        EXPECT_EQ(std::memcmp(copy.GetBits(), source.GetBits(), 24), 0);
        EXPECT_EQ(std::memcmp(copy.GetInfo(), source.GetInfo(), 40), 0);
    }
    EXPECT_EQ(alloc.allocated, 1);
    EXPECT_EQ(alloc.freed, 1);

    // A header whose image-size field is 0 (allowed for uncompressed DIBs) still copies every row.
    source.GetInfo()->bmiHeader.biSizeImage = 0;
    // The copy works out 12 * 2 = 24 from stride and height and writes it into its own header.
    CDIBWrapper copy(source, &alloc);
    EXPECT_EQ(copy.GetInfo()->bmiHeader.biSizeImage, 24u);
    EXPECT_EQ(std::memcmp(copy.GetBits(), source.GetBits(), 24), 0);

    // Through GDI+: the picture comes back as a 32-bit DIB over opaque black.
    Gdiplus::Bitmap picture(2, 1, PixelFormat32bppARGB);
    picture.SetPixel(0, 0, Gdiplus::Color(255, 0, 0, 255));
    picture.SetPixel(1, 0, Gdiplus::Color(0, 255, 255, 255));
    CDIBWrapper fromPlus(picture, &alloc);
    ASSERT_FALSE(fromPlus.IsEmpty());
    EXPECT_EQ(fromPlus.GetBitCount(), 32);
    EXPECT_EQ(fromPlus.GetInfo()->bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    const BYTE* px = fromPlus.GetBits();
    EXPECT_EQ(px[0], 255);               // blue
    EXPECT_EQ(px[4] | px[5] | px[6], 0); // transparent white over black
    // A failing GDI+ bitmap leaves the wrapper empty and its status with the bitmap.
    Gdiplus::Bitmap broken(static_cast<const BITMAPINFO*>(nullptr), nullptr);
    CDIBWrapper none(broken, &alloc);
    EXPECT_TRUE(none.IsEmpty());
    // GDI+ clears the status when it is read, so this passes only if the wrapper hasn't read it
    // before.
    EXPECT_EQ(broken.GetLastStatus(), Gdiplus::InvalidParameter);
}

TEST(DIBWrapper, BlocksFromOutsideAreCheckedAgainstTheirSize)
{
    // A packed 3×2 24-bit DIB: 40 + 24 bytes.
    const auto make = [](int bits, DWORD compression, LONG height = 2)
    {
        // Room for the header, a full colour table and more pixel bytes than the cases use. The
        // size passed on is separate, so a case can claim less than there is.
        std::vector<BYTE> block(40 + 1024 + 64, 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
        h->biSize = 40;
        h->biWidth = 3;
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = static_cast<WORD>(bits);
        h->biCompression = compression;
        return block;
    };
    // A 24-bit picture takes 40 + 2 * 12 = 64 bytes, the 8-bit one 40 + 1024 + 2 * 4, and 5-6-5
    // with its 12 bytes of masks 40 + 12 + 2 * 8. The two cases with 2000 bytes are long enough,
    // so the reason has to come from the header's fields.
    const struct
    {
        const char* name;
        int bits;
        DWORD compression;
        size_t size;
        bool accepted;
        const char* reason;
    } cases[] = {
        {"exact", 24, BI_RGB, 64, true, ""},
        {"one byte short", 24, BI_RGB, 63, false, "The picture data is shorter than its header says."},
        {"8-bit with its table", 8, BI_RGB, 40 + 1024 + 8, true, ""},
        {"8-bit without room for its table", 8, BI_RGB, 40 + 8, false,
         "The picture data is shorter than its header says."},
        {"5-6-5 with masks", 16, BI_BITFIELDS, 40 + 12 + 16, true, ""},
        {"compressed", 8, BI_RLE8, 2000, false, "The picture data is compressed in a way that is not supported."},
        {"bad bit count", 7, BI_RGB, 2000, false, "The picture data has an unsupported number of bits per pixel."},
        {"header only", 24, BI_RGB, 39, false, "The picture data is shorter than its header."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> block = make(c.bits, c.compression);
        CString reason;
        EXPECT_EQ(CDIBWrapper::CheckPackedDib(reinterpret_cast<BITMAPINFO*>(block.data()), c.size, &reason),
                  c.accepted);
        EXPECT_EQ(reason, c.reason);
        // The block is the caller's (no allocator): the wrapper only looks at it.
        CDIBWrapper dib(reinterpret_cast<BITMAPINFO*>(block.data()), c.size, nullptr);
        EXPECT_EQ(dib.IsEmpty(), !c.accepted);
    }
    // A copy from a bitmap into a wrapper that only looks at the caller's block takes a block of
    // its own and leaves the caller's alone (it must neither be freed nor written).
    {
        std::vector<BYTE> callers = make(24, BI_RGB);
        const std::vector<BYTE> before = callers;
        CDIBWrapper viewing(reinterpret_cast<BITMAPINFO*>(callers.data()), 64, nullptr);
        ASSERT_FALSE(viewing.IsEmpty());
        Gdiplus::Bitmap picture(2, 1, PixelFormat32bppARGB);
        picture.SetPixel(0, 0, Gdiplus::Color(255, 0, 0, 255));
        HBITMAP hbm = nullptr;
        ASSERT_EQ(picture.GetHBITMAP(Gdiplus::Color(0xFF000000), &hbm), Gdiplus::Ok);
        viewing.CopyFromBitmap(hbm);
        // The bitmap handle belongs to the caller of GetHBITMAP. It is deleted before the checks,
        // so the wrapper can't be leaning on it.
        DeleteObject(hbm);
        EXPECT_EQ(viewing.GetBitCount(), 32);
        EXPECT_EQ(viewing.GetWidth(), 2);
        EXPECT_NE(reinterpret_cast<BYTE*>(viewing.GetInfo()), callers.data());
        EXPECT_EQ(viewing.GetBits()[0], 255);
        EXPECT_EQ(callers, before);
    }

    // A refused block is not given to the allocator.
    CountingAllocator alloc;
    // 50 bytes hold the header but not the 64 the picture needs, so the block is refused. It then
    // stays with its maker: the wrapper's end mustn't free it, and the test does that itself,
    // once.
    auto* owned = static_cast<BITMAPINFO*>(alloc.Allocate(50));
    std::vector<BYTE> header = make(24, BI_RGB);
    std::memcpy(owned, header.data(), 50);
    {
        CDIBWrapper refused(owned, 50, &alloc);
        EXPECT_TRUE(refused.IsEmpty());
    }
    EXPECT_EQ(alloc.freed, 0);
    alloc.Free(owned);
}

TEST(DIBWrapper, DrawWholeWithNearestNeighbour)
{
    CDIBWrapper dib(3, 2, 24, &CDIBWrapper::s_Allocator);
    Paint(dib);
    Screen s(6, 4);
    // Twice the size both ways, so each pixel becomes a 2 x 2 square of its own colour;
    // interpolation would put '?' between them.
    dib.Draw(s.dc, RECT{0, 0, 6, 4}, SRCCOPY);
    const std::vector<std::string> expected = {"RRGGBB", "RRGGBB", "BBRRGG", "BBRRGG"};
    EXPECT_EQ(s.Map(), expected);
    // Other raster operations go through StretchDIBits.
    quarnet::test::RecordingDC rec;
    dib.Draw(rec.Hdc(), RECT{0, 0, 6, 4}, SRCINVERT);
    ASSERT_EQ(rec.Lines().size(), 1u);
    EXPECT_EQ(rec.Lines()[0], "blit (0,0,6,4) src=3x2@24 (0,0,3,2) rop=00660046 nearest");
    EXPECT_EQ(GetStretchBltMode(rec.Hdc()), BLACKONWHITE); // restored
}

TEST(DIBWrapper, DrawClipCutsTheSourceToThePicture)
{
    for (int height : {2, -2})
    {
        SCOPED_TRACE(height > 0 ? "bottom-up" : "top-down");
        CDIBWrapper dib(3, height, 24, &CDIBWrapper::s_Allocator);
        Paint(dib);
        std::vector<BYTE> before(dib.GetBits(), dib.GetBits() + 24);
        // A source rectangle wider than the picture on the right: only its columns are drawn,
        // into a proportionally narrower destination.
        Screen s(8, 2);
        // The source is 4 columns wide on 8 pixels, 2 each. Of these, columns 1 and 2 exist, so 4
        // pixels are drawn and the other 4 stay grey.
        dib.DrawClip(s.dc, RECT{0, 0, 8, 2}, RECT{1, 0, 5, 2});
        const std::vector<std::string> expected = {"GGBB----", "RRGG----"};
        EXPECT_EQ(s.Map(), expected);
        // The picture is as it was (a top-down one is turned around only while it is drawn).
        EXPECT_EQ(dib.GetInfo()->bmiHeader.biHeight, height);
        EXPECT_EQ(std::vector<BYTE>(dib.GetBits(), dib.GetBits() + 24), before);
        // One row of the source.
        Screen one(3, 1);
        // Source rows are counted from the top for both layouts, so row 1 is the bottom row either
        // way.
        dib.DrawClip(one.dc, RECT{0, 0, 3, 1}, RECT{0, 1, 3, 2});
        EXPECT_EQ(one.Map()[0], "BRG");
    }
    quarnet::test::RecordingDC rec;
    CDIBWrapper dib(3, 2, 24, &CDIBWrapper::s_Allocator);
    // A destination without width and a source starting right of the 3 columns both end before any
    // drawing call.
    dib.DrawClip(rec.Hdc(), RECT{0, 0, 0, 5}, RECT{0, 0, 3, 2});
    dib.DrawClip(rec.Hdc(), RECT{0, 0, 5, 5}, RECT{4, 0, 9, 2}); // wholly outside
    EXPECT_TRUE(rec.Lines().empty());
}

TEST(DIBWrapper, DrawClipTIdentityIsDrawClip)
{
    CDIBWrapper dib(3, 2, 24, &CDIBWrapper::s_Allocator);
    Paint(dib);
    quarnet::test::RecordingDC a, b;
    const RECT src{1, 0, 3, 2};
    dib.DrawClipT(a.Hdc(), src, ImageTransform());
    dib.DrawClip(b.Hdc(), src, src);
    EXPECT_EQ(a.Lines(), b.Lines());
    // Rules out that the two recordings agree because both are empty.
    EXPECT_EQ(a.Lines().size(), 1u);
}

TEST(DIBWrapper, DrawClipTTurnsThePicture)
{
    const struct
    {
        int bits;
        int height;
    } layouts[] = {{24, 2}, {24, -2}, {8, 2}};
    for (const auto& [bits, height] : layouts)
    {
        SCOPED_TRACE(std::to_string(bits) + " bits, height " + std::to_string(height));
        CDIBWrapper dib(3, height, bits, &CDIBWrapper::s_Allocator);
        if (bits == 8)
        {
            // Indexes 0, 1, 2 are red, green, blue.
            RGBQUAD* table = dib.GetInfo()->bmiColors;
            std::memset(table, 0, 256 * sizeof(RGBQUAD));
            // RGBQUAD lists blue, green, red, so the 255 in third place is red.
            table[0] = RGBQUAD{0, 0, 255, 0};
            table[1] = RGBQUAD{0, 255, 0, 0};
            table[2] = RGBQUAD{255, 0, 0, 0};
            const BYTE top[3] = {0, 1, 2};
            for (int x = 0; x < 3; ++x)
            {
                dib.GetBits()[dib.m_stride + x] = top[x]; // stored row 1 = top row
                dib.GetBits()[x] = top[(x + 2) % 3];      // bottom row
            }
        }
        else
            Paint(dib);
        ImageTransform flip;
        flip.m_transform = TRUE;
        flip.m_m11 = -1;
        // The offset is subtracted after the matrix: x' = -x + 2, so column 0 goes to 2.
        flip.m_offset = CPoint(-2, 0); // columns 0..2 land on 0..2, mirrored
        Screen s(3, 2);
        dib.DrawClipT(s.dc, RECT{0, 0, 3, 2}, flip);
        const std::vector<std::string> flipped = {"BGR", "GRB"};
        EXPECT_EQ(s.Map(), flipped);

        ImageTransform turn; // a quarter turn: x' = -y, y' = x
        turn.m_transform = TRUE;
        turn.m_m11 = 0;
        turn.m_m12 = 1;
        turn.m_m21 = -1;
        turn.m_m22 = 0;
        // Here x' = -y + 1 and y' = x. Screen row 0 holds column 0 of the picture, bottom pixel
        // first: B, then R.
        turn.m_offset = CPoint(-1, 0);
        Screen t(2, 3);
        dib.DrawClipT(t.dc, RECT{0, 0, 3, 2}, turn);
        const std::vector<std::string> turned = {"BR", "RG", "GB"};
        EXPECT_EQ(t.Map(), turned);
    }
}

TEST(DIBWrapper, DrawClipTKeepsTheMasksOf565Pictures)
{
    CDIBWrapper dib(2, 1); // 5-6-5
    const uint16_t red = 0xF800, green = 0x07E0;
    // Read as 5-5-5, the layout of 16-bit pictures without masks, neither value would be a pure
    // colour, and the map would show '?' for both.
    std::memcpy(dib.GetBits(), &red, 2);
    std::memcpy(dib.GetBits() + 2, &green, 2);
    ImageTransform flip;
    flip.m_transform = TRUE;
    flip.m_m11 = -1;
    flip.m_offset = CPoint(-1, 0);
    Screen s(2, 1);
    dib.DrawClipT(s.dc, RECT{0, 0, 2, 1}, flip);
    EXPECT_EQ(s.Map()[0], "GR");
}

TEST(DIBWrapper, DrawBlendedMixesSameDepths)
{
    // 32 bits over 32 bits: half of the picture over black.
    CDIBWrapper dib(2, 1, 32, &CDIBWrapper::s_Allocator);
    // Stored blue, green, red and a fourth byte that mustn't affect the result. Over black, weight
    // 128 leaves half: 200, 100, 50 become 100, 50, 25, and 255 becomes 127, the fraction being
    // cut off.
    const BYTE pixels[8] = {50, 100, 200, 7, 0, 0, 255, 7};
    std::memcpy(dib.GetBits(), pixels, 8);
    Screen s(4, 2);
    const RECT all{0, 0, 4, 2};
    FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    dib.DrawBlended(s.dc, 1, 1, 128);
    EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(100, 50, 25));
    EXPECT_EQ(GetPixel(s.dc, 2, 1), RGB(127, 0, 0));
    // The picture covers (1, 1) and (2, 1); the pixel to the left and the one above must stay
    // black.
    EXPECT_EQ(GetPixel(s.dc, 0, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(0, 0, 0));
    // A 24-bit picture over a 32-bit screen is not blended: the screen stays as it was.
    CDIBWrapper other(2, 1, 24, &CDIBWrapper::s_Allocator);
    std::memset(other.GetBits(), 255, 8);
    other.DrawBlended(s.dc, 1, 1, 128);
    EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(100, 50, 25));
}

} // namespace
