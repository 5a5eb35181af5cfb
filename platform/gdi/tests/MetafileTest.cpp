// Enhanced metafiles: a recording played back at its own size gives the pixels of drawing
// directly; played elsewhere it moves and scales; files and memory blocks round-trip; damaged
// ones are refused with a message.
#include "gdi/Metafile.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The area of the scene. DrawScene uses fixed coordinates that fit into 64 by 48, so a smaller
// area would cut it off.
constexpr int kW = 64;
constexpr int kH = 48;

// A 32-bit top-down DIB section selected into a memory context.
struct Surface
{
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap that the context came with. It is selected again before cleaning up, so that ours
    // is free when it is deleted.
    HGDIOBJ old = nullptr;
    // The pixels belong to the bitmap and are valid only as long as it exists.
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    Surface(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height stores the top row first, and 32-bit rows need no padding, so At can
        // index with y·width + x.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> v(bits, bits + static_cast<size_t>(width) * height);
        // The top byte of a 32-bit pixel carries no colour and may differ between drawing routes,
        // so it is cleared before pictures are compared.
        for (uint32_t& p : v)
            p &= 0xFFFFFF;
        return v;
    }
    // The value reads as 0xRRGGBB, the reverse of a COLORREF: RGB(0, 0, 255) comes back as
    // 0x0000FF.
    uint32_t At(int x, int y) const { return bits[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Every kind of primitive the context offers, with pens, brushes, clipping and raster operations.
void DrawScene(HDC dc)
{
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
    // The context's own pen and brush are kept and selected again at the end, because the created
    // ones cannot be deleted while in use.
    HGDIOBJ oldPen = SelectObject(dc, wide);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    Rectangle(dc, 2, 2, 20, 14);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Ellipse(dc, 22, 2, 40, 16);
    const POINT tri[3] = {{44, 2}, {60, 8}, {46, 16}};
    Polygon(dc, tri, 3);
    const POINT line[4] = {{2, 20}, {30, 22}, {10, 30}, {60, 26}};
    Polyline(dc, line, 4);
    Arc(dc, 30, 28, 50, 44, 50, 36, 30, 36);
    // This mode combines the pen with what is already there by AND, so the line comes out right
    // only if playback keeps the order of the drawing calls.
    SetROP2(dc, R2_MASKPEN);
    SelectObject(dc, wide);
    MoveToEx(dc, 0, 46, nullptr);
    LineTo(dc, 63, 32);
    SetROP2(dc, R2_COPYPEN);
    HRGN region = CreateEllipticRgn(4, 32, 20, 46);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    FillRgn(dc, region, green);
    SetPixel(dc, 62, 46, RGB(255, 0, 255));
    // An 8-bit palette picture stretched, as the thermogram display draws.
    struct
    {
        // BITMAPINFO has room for just one colour, while 8-bit pixels can index 256, hence a
        // struct of its own that is cast for the call.
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 4;
    // A positive height means bottom-up rows, so the first four pixel bytes are the lowest row.
    // Rows of four bytes need no padding.
    info.h.biHeight = 3;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    const uint8_t pixels[12] = {0, 40, 80, 120, 160, 200, 240, 255, 10, 20, 30, 50};
    SetStretchBltMode(dc, COLORONCOLOR);
    // The 4 by 3 picture fills 16 by 9 pixels, so each source pixel becomes a block of 4 by 3.
    StretchDIBits(dc, 40, 18, 16, 9, 0, 0, 4, 3, pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    // A 32-bit picture without colour table, copied from another context.
    {
        BITMAPINFO rgb{};
        rgb.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        rgb.bmiHeader.biWidth = 6;
        rgb.bmiHeader.biHeight = -4;
        rgb.bmiHeader.biPlanes = 1;
        rgb.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP picture = CreateDIBSection(nullptr, &rgb, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Each pixel gets its own colour: i = 1 gives 0x09121B. The largest factor, 23·9 = 207,
        // still leaves the top byte zero.
        for (int i = 0; i < 24; ++i)
            static_cast<uint32_t*>(bits)[i] = 0x10203 * static_cast<uint32_t>(i * 9);
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, 2, 40, 6, 4, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(picture);
    }
    // Clipped drawing and text.
    IntersectClipRect(dc, 20, 30, 30, 40);
    RECT box{0, 0, kW, kH};
    FillRect(dc, &box, hatch);
    SelectClipRgn(dc, nullptr);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(10, 20, 30));
    TextOut(dc, 24, 18, "Ab", 2);
    // Inverting depends on the pixels underneath, so this too shows whether playback keeps the
    // order.
    PatBlt(dc, 50, 40, 6, 6, DSTINVERT);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(green);
    DeleteObject(region);
    DeleteObject(hatch);
    DeleteObject(wide);
}

RECT FrameOf(int w, int h, int dpi = 96)
{
    // Frames count in hundredths of a millimetre, 2540 to the inch: 64 pixels at 96 dpi give
    // 1693.3, which MulDiv rounds to 1693.
    return RECT{0, 0, MulDiv(w, 2540, dpi), MulDiv(h, 2540, dpi)};
}

HENHMETAFILE RecordScene(HDC reference, LPCSTR file = nullptr)
{
    const RECT frame = FrameOf(kW, kH);
    // Null is passed on when the recording cannot start or cannot be closed, and the reason is
    // then in GetMetafileError. On success the caller owns the handle and frees it with
    // DeleteEnhMetaFile.
    HDC meta = CreateEnhMetaFile(reference, file, &frame, "scene");
    if (!meta)
        return nullptr;
    DrawScene(meta);
    return CloseEnhMetaFile(meta);
}

std::vector<uint8_t> BytesOf(HENHMETAFILE mf)
{
    // The first call, without a buffer, only asks for the size; the second fills the buffer.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, static_cast<UINT>(bytes.size()), bytes.data());
    return bytes;
}

} // namespace

TEST(Metafile, PlayedAtItsSizeGivesThePixelsOfDrawingDirectly)
{
    Surface direct(kW, kH);
    DrawScene(direct.dc);
    const std::vector<uint32_t> drawn = direct.Pixels();
    // Guards against comparing two blank pictures: at least a quarter of the 3072 pixels must have
    // been drawn.
    ASSERT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0xFFFFFF; }), kW * kH / 4);

    // The reference is much smaller than the scene, which must not crop the recording.
    Surface reference(8, 8);
    HENHMETAFILE mf = RecordScene(reference.dc);
    ASSERT_NE(mf, nullptr) << quarnet::gdi::GetMetafileError();
    Surface played(kW, kH);
    const RECT at{0, 0, kW, kH};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &at));
    EXPECT_EQ(played.Pixels(), direct.Pixels());

    // Moved by the target's viewport origin and the rectangle: the same pixels, shifted.
    Surface moved(kW + 10, kH + 10);
    // The origin adds 3 to the rectangle's left edge of 4, so the scene starts at (7, 7). At reads
    // the memory directly, so the origin need not be reset before checking.
    SetViewportOrgEx(moved.dc, 3, 0, nullptr);
    const RECT shifted{4, 7, 4 + kW, 7 + kH};
    ASSERT_TRUE(PlayEnhMetaFile(moved.dc, mf, &shifted));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(moved.At(x + 7, y + 7), direct.At(x, y)) << x << "," << y;
    DeleteEnhMetaFile(mf);
}

TEST(Metafile, PlayedIntoALargerRectangleScalesEveryPrimitive)
{
    const RECT frame = FrameOf(20, 10);
    HDC meta = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(meta, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Only the left half of the 20 by 10 frame is filled.
    RECT left{0, 0, 10, 10};
    FillRect(meta, &left, red);
    DeleteObject(red);
    HENHMETAFILE mf = CloseEnhMetaFile(meta);
    ASSERT_NE(mf, nullptr);

    Surface target(60, 30);
    const RECT at{10, 5, 50, 25}; // twice the size
    ASSERT_TRUE(PlayEnhMetaFile(target.dc, mf, &at));
    // The 10 by 10 square doubles to 20 by 20, covering x from 10 to 29 and y from 5 to 24. The
    // other samples lie just outside it.
    EXPECT_EQ(target.At(10, 5), 0xFF0000u);
    EXPECT_EQ(target.At(29, 24), 0xFF0000u);
    EXPECT_EQ(target.At(30, 24), 0xFFFFFFu); // the right half of the frame was left empty
    EXPECT_EQ(target.At(9, 5), 0xFFFFFFu);
    EXPECT_EQ(target.At(10, 25), 0xFFFFFFu);
    DeleteEnhMetaFile(mf);

    // The whole scene at twice its size: shapes and pictures land at twice their places.
    Surface direct(kW, kH);
    DrawScene(direct.dc);
    HENHMETAFILE scene = RecordScene(nullptr);
    ASSERT_NE(scene, nullptr);
    Surface twice(2 * kW, 2 * kH);
    const RECT big{0, 0, 2 * kW, 2 * kH};
    ASSERT_TRUE(PlayEnhMetaFile(twice.dc, scene, &big));
    // Each sample sits at twice its place in the direct drawing. They are taken inside areas,
    // because edges need not match pixel for pixel after scaling.
    EXPECT_EQ(twice.At(62, 18), direct.At(31, 9));  // inside the grey ellipse
    EXPECT_EQ(twice.At(88, 40), direct.At(44, 20)); // the stretched palette picture
    EXPECT_EQ(twice.At(104, 50), direct.At(52, 25));
    DeleteEnhMetaFile(scene);
}

TEST(Metafile, HeaderTellsBoundsFrameAndRecordCount)
{
    Surface reference(8, 8);
    const RECT frame{0, 0, 2540, 1270}; // one inch by half an inch: 96 x 48 pixels
    HDC meta = CreateEnhMetaFile(reference.dc, nullptr, &frame, "two records");
    EXPECT_EQ(GetObjectType(meta), static_cast<DWORD>(OBJ_ENHMETADC));
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    RECT r{10, 5, 30, 25};
    FillRect(meta, &r, b);
    DeleteObject(b);
    SetPixel(meta, 40, 40, RGB(9, 9, 9));
    HENHMETAFILE mf = CloseEnhMetaFile(meta);
    ASSERT_NE(mf, nullptr);

    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(mf, 0, nullptr), sizeof(ENHMETAHEADER));
    ASSERT_EQ(GetEnhMetaFileHeader(mf, sizeof(h), &h), sizeof(ENHMETAHEADER));
    // The fill and the single pixel count as one record each; creating and deleting the brush adds
    // none.
    EXPECT_EQ(h.nRecords, 2u);
    EXPECT_EQ(h.rclFrame.right, 2540);
    EXPECT_EQ(h.rclFrame.bottom, 1270);
    EXPECT_EQ(h.rclBounds.left, 10);
    EXPECT_EQ(h.rclBounds.top, 5);
    // The bounds join the rectangle and the pixel at (40, 40). Right and bottom are exclusive,
    // hence 41.
    EXPECT_EQ(h.rclBounds.right, 41);
    EXPECT_EQ(h.rclBounds.bottom, 41);
    EXPECT_EQ(h.nDpi, 96);
    EXPECT_EQ(h.nBytes, GetEnhMetaFileBits(mf, 0, nullptr));
    EXPECT_EQ(GetObjectType(mf), static_cast<DWORD>(OBJ_ENHMETAFILE));
    EXPECT_FALSE(DeleteObject(mf)); // metafiles go with DeleteEnhMetaFile only
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
    // The handle is no longer valid after the first call, so a second deletion fails, and the
    // header query below returns 0.
    EXPECT_FALSE(DeleteEnhMetaFile(mf));
    EXPECT_EQ(GetEnhMetaFileHeader(mf, sizeof(h), &h), 0u);
}

TEST(Metafile, FileAndMemoryFormsRoundTrip)
{
    quarnet::test::TempDir dir;
    const std::string path = dir.File("scene.emf");
    // Recording into a file still returns a handle that can be read and played like one from
    // memory.
    HENHMETAFILE saved = RecordScene(nullptr, path.c_str());
    ASSERT_NE(saved, nullptr) << quarnet::gdi::GetMetafileError();
    HENHMETAFILE loaded = GetEnhMetaFile(path.c_str());
    ASSERT_NE(loaded, nullptr) << quarnet::gdi::GetMetafileError();
    const std::vector<uint8_t> bytes = BytesOf(saved);
    // Both must agree byte for byte, not just look the same when played.
    EXPECT_EQ(BytesOf(loaded), bytes);
    quarnet::test::SaveFuzzSeed("platform/gdi/fuzz/corpus/metafile", "scene.emf", bytes);

    HENHMETAFILE fromBits = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(fromBits, nullptr);
    Surface a(kW, kH), b(kW, kH);
    const RECT at{0, 0, kW, kH};
    PlayEnhMetaFile(a.dc, saved, &at);
    PlayEnhMetaFile(b.dc, fromBits, &at);
    EXPECT_EQ(a.Pixels(), b.Pixels());

    const std::string copyPath = dir.File("copy.emf");
    // With a path, the copy is written to that file as well, and it is read back from there below.
    HENHMETAFILE copy = CopyEnhMetaFile(loaded, copyPath.c_str());
    ASSERT_NE(copy, nullptr);
    HENHMETAFILE reread = GetEnhMetaFile(copyPath.c_str());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(BytesOf(reread), bytes);
    // Each call returned its own handle, so each has to be deleted.
    for (HENHMETAFILE mf : {saved, loaded, fromBits, copy, reread})
        DeleteEnhMetaFile(mf);
}

TEST(Metafile, UnwritablePathsAndBadHandlesFailWithAMessage)
{
    // A path that cannot be written is refused when the recording starts, not only when it is
    // closed.
    EXPECT_EQ(CreateEnhMetaFile(nullptr, "/nonexistent-folder/x/scene.emf", nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(quarnet::gdi::GetMetafileError()).find("could not be written"), std::string::npos);

    EXPECT_EQ(GetEnhMetaFile("/nonexistent-folder/none.emf"), nullptr);
    EXPECT_NE(std::string(quarnet::gdi::GetMetafileError()).find("cannot be opened"), std::string::npos);
    EXPECT_EQ(CloseEnhMetaFile(nullptr), nullptr);
    Surface s(4, 4);
    EXPECT_EQ(CloseEnhMetaFile(s.dc), nullptr); // not recording
    HDC abandoned = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(abandoned, nullptr);
    // Deleting the context drops the recording, so the handle can no longer be closed into a
    // picture.
    DeleteDC(abandoned);
    EXPECT_EQ(CloseEnhMetaFile(abandoned), nullptr);
    const RECT at{0, 0, 4, 4};
    EXPECT_FALSE(PlayEnhMetaFile(s.dc, nullptr, &at));
}

TEST(Metafile, FileNamesTakeEitherSeparatorAndAFullDiskGivesNoPicture)
{
    quarnet::test::TempDir dir;
    HENHMETAFILE saved = RecordScene(nullptr, (dir.Path() + "\\scene.emf").c_str());
    ASSERT_NE(saved, nullptr) << quarnet::gdi::GetMetafileError();
    // This frees only the handle; the file stays and is loaded next.
    DeleteEnhMetaFile(saved);
    HENHMETAFILE loaded = GetEnhMetaFile((dir.Path() + "\\scene.emf").c_str());
    ASSERT_NE(loaded, nullptr) << quarnet::gdi::GetMetafileError();
    DeleteEnhMetaFile(loaded);
    // Opened with a forward slash, this proves that the backslash was taken as a separator and not
    // as part of the file name.
    EXPECT_TRUE(std::ifstream(dir.File("scene.emf")).good());
    // On Linux this device accepts being opened and fails writes as a full disk does. Where it
    // does not exist, the check is skipped.
    if (std::ifstream("/dev/full").good())
    {
        // The device refuses the data: no picture, and the device itself is left alone.
        EXPECT_EQ(RecordScene(nullptr, "/dev/full"), nullptr);
        EXPECT_NE(std::string(quarnet::gdi::GetMetafileError()).find("could not be written"), std::string::npos);
        EXPECT_TRUE(std::ifstream("/dev/full").good());
    }
}

TEST(Metafile, TruncatedOrDamagedBytesAreRefusedWithoutCrashing)
{
    Surface reference(8, 8);
    HENHMETAFILE mf = RecordScene(reference.dc);
    ASSERT_NE(mf, nullptr);
    const std::vector<uint8_t> bytes = BytesOf(mf);
    DeleteEnhMetaFile(mf);

    // Every truncation is refused.
    for (size_t n = 0; n < bytes.size(); n += (n < 256 ? 1 : 97))
    {
        // The first 256 lengths are tried one by one, starting with no bytes at all; after that
        // every 97th is enough and keeps the test short.
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(n), bytes.data()), nullptr) << n;
        EXPECT_STRNE(quarnet::gdi::GetMetafileError(), "");
    }
    // Single damaged bytes either are refused or still give a picture that plays.
    Surface target(kW, kH);
    const RECT at{0, 0, kW, kH};
    int refused = 0;
    // A step of 7 shares no factor with 4, so the damage falls on each of the four byte positions
    // of 32-bit fields in turn: offsets 0, 7, 14, 21.
    for (size_t i = 0; i < bytes.size(); i += 7)
    {
        std::vector<uint8_t> damaged = bytes;
        // An XOR with a value other than zero changes the byte whatever it held.
        damaged[i] ^= 0xA5;
        HENHMETAFILE d = SetEnhMetaFileBits(static_cast<UINT>(damaged.size()), damaged.data());
        if (!d)
        {
            ++refused;
            continue;
        }
        // The result is not checked: a damaged picture may look different or fail to play, but the
        // call has to return.
        PlayEnhMetaFile(target.dc, d, &at);
        DeleteEnhMetaFile(d);
    }
    // Some of the damage must be noticed, or the loop would prove only that nothing crashed.
    EXPECT_GT(refused, 0);
    // Another format altogether.
    std::vector<uint8_t> hostile = bytes;
    const char wrong[4] = {'X', 'E', 'M', 'F'};
    // The length stays the same and only the first four bytes change, so the refusal must come
    // from them.
    std::memcpy(hostile.data(), wrong, 4);
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(hostile.size()), hostile.data()), nullptr);
    EXPECT_NE(std::string(quarnet::gdi::GetMetafileError()).find("not a metafile"), std::string::npos);
}

TEST(Metafile, WithoutAFrameThePictureIsWhatWasDrawn)
{
    // No reference and no frame: drawing far from the origin is kept, and the bounds frame it.
    HDC meta = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(meta, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{3000, 2000, 3010, 2004};
    FillRect(meta, &r, blue);
    DeleteObject(blue);
    // This pixel lies just below the rectangle and stretches the bounds by one row, from 2004 to
    // 2005.
    SetPixel(meta, 3009, 2004, RGB(0, 255, 0));
    HENHMETAFILE mf = CloseEnhMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(mf, sizeof(h), &h);
    EXPECT_EQ(h.rclBounds.left, 3000);
    EXPECT_EQ(h.rclBounds.bottom, 2005);
    EXPECT_EQ(h.nRecords, 2u);

    // The bounds are 10 by 5 pixels, so the picture is played at its own size.
    Surface target(10, 5);
    const RECT at{0, 0, 10, 5};
    ASSERT_TRUE(PlayEnhMetaFile(target.dc, mf, &at));
    // The corner (3000, 2000) arrives at (0, 0), and the pixel at (3009, 2004) arrives at (9, 4).
    EXPECT_EQ(target.At(0, 0), 0x0000FFu);
    EXPECT_EQ(target.At(9, 4), 0x00FF00u);
    DeleteEnhMetaFile(mf);
}
