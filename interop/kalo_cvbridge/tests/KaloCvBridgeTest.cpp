// Conversions between thermograms, OpenCV matrices and GDI+ bitmaps: row layouts, the pixel-format
// table and saturation, and what UpdateThermo releases.
#include "kalo_cvbridge/KaloCvBridge.h"
#include "kalo/core/Thermo.h"

#include "gdi/GdiPlus.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace quarnet;

// Each pixel holds y * 1000 + x, so row 1, column 1 is 1001, and padding holds 0xFFFF, which shows
// up if it is ever copied as a pixel. In tall frames the values wrap at 16 bits.
CRefcountPtr<CThermo> Thermo(int width, int height, bool packed)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_typeId = 201;
    thermo->m_width = width;
    thermo->m_height = height;
    // The layout flag is set before the allocation and before the stride is read: a packed width
    // of 321 has a stride of 322 values, an unpacked one 321.
    if (packed)
        thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
    EXPECT_TRUE(thermo->AllocRawData());
    const int stride = thermo->RawDataWidth();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            thermo->m_raw[size_t(y) * stride + x] = x < width ? WORD(y * 1000 + x) : 0xFFFF;
    return thermo;
}

// Fails every word allocation; everything else goes to the default heap.
class FailingAllocator : public IKaloAllocator
{
public:
    double* AllocDoubles(size_t n) override { return CThermo::DefaultAllocator().AllocDoubles(n); }
    // UpdateThermo asks for its new raw buffer here, so null drives it into its failure path.
    WORD* AllocWords(size_t) override { return nullptr; }
    DWORD* AllocDwords(size_t n) override { return CThermo::DefaultAllocator().AllocDwords(n); }
    // Must reach the default heap, since the buffers of the thermogram under test were allocated
    // there before this allocator was set.
    void Free(void* p) override { CThermo::DefaultAllocator().Free(p); }
    CDIBAllocator* GetDIBAllocator() override { return CThermo::DefaultAllocator().GetDIBAllocator(); }
};

TEST(KaloCvBridgeTest, ThermogramToMatrixFollowsThePackedRows)
{
    struct Case
    {
        int width;
        bool packed;
    };
    // The row steps are 644 bytes (642 padded to a multiple of 4), 642 and 640; the last is packed
    // but needs no padding.
    for (const Case& c : {Case{321, true}, Case{321, false}, Case{320, true}})
    {
        CRefcountPtr<CThermo> thermo = Thermo(c.width, 4, c.packed);
        cv::Mat mat;
        ASSERT_EQ(GetMat(*thermo, mat), 1) << c.width;
        EXPECT_EQ(mat.type(), CV_16UC1);
        EXPECT_EQ(mat.cols, c.width);
        EXPECT_EQ(mat.rows, 4);
        // The matrix has its own storage without row gaps; a mere view of the 644-byte rows would
        // not be continuous.
        EXPECT_TRUE(mat.isContinuous());
        // Row 3 starts 3 x 644 bytes in for the packed 321-wide frame: no padding value shows.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(mat.at<uint16_t>(y, x), y * 1000 + x) << c.width << " " << x << "," << y;
    }
}

TEST(KaloCvBridgeTest, ThermogramWithoutPixelsLeavesTheMatrixAlone)
{
    // Has size and pixels, so the missing image type alone must cause the refusal.
    CRefcountPtr<CThermo> noType = Thermo(4, 2, false);
    noType->m_typeId = 0;
    // Has type and size but AllocRawData is not called, so the raw pointer is what is missing.
    CRefcountPtr<CThermo> empty = CThermo::Create();
    empty->m_typeId = 201;
    empty->m_width = 4;
    empty->m_height = 2;
    for (CThermo* thermo : {static_cast<CThermo*>(noType), static_cast<CThermo*>(empty)})
    {
        // The 9 is a marker: it survives only if GetMat returns before writing to or replacing the
        // matrix.
        cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(9));
        EXPECT_EQ(GetMat(*thermo, mat), 0);
        EXPECT_EQ(mat.at<uint8_t>(1, 1), 9);
    }
}

TEST(KaloCvBridgeTest, UpdateThermoResizesOrCopiesRowByRow)
{
    // A smaller matrix resizes the thermogram.
    CRefcountPtr<CThermo> big = Thermo(640, 480, false);
    cv::Mat small(240, 320, CV_16UC1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            small.at<uint16_t>(y, x) = uint16_t(7 * y + x);
    // After the resize both row steps are 640 bytes, so the values go over in one block.
    ASSERT_EQ(UpdateThermo(small, *big), 1);
    EXPECT_EQ(big->m_width, 320);
    EXPECT_EQ(big->m_height, 240);
    EXPECT_EQ(big->m_raw[239 * 320 + 319], 7 * 239 + 319);

    // Same size with padded rows: row by row, the padding left alone.
    CRefcountPtr<CThermo> packed = Thermo(321, 3, true);
    // The matrix rows take 642 bytes and the thermogram's 644, so one block copy would shift every
    // row after the first; UpdateThermo copies 321 values per row instead.
    cv::Mat values(3, 321, CV_16UC1, cv::Scalar(42));
    ASSERT_EQ(UpdateThermo(values, *packed), 1);
    EXPECT_EQ(packed->m_raw[2 * 322 + 320], 42);
    EXPECT_EQ(packed->m_raw[2 * 322 + 321], 0xFFFF);

    // A matrix that is a view with its own step.
    cv::Mat wide(3, 400, CV_16UC1, cv::Scalar(5));
    CRefcountPtr<CThermo> plain = Thermo(100, 3, false);
    // The view's step is 800 bytes, that of the 400-wide parent, against 200 in the thermogram,
    // which forces the copy by rows without a resize.
    ASSERT_EQ(UpdateThermo(wide(cv::Rect(10, 0, 100, 3)), *plain), 1);
    EXPECT_EQ(plain->m_raw[2 * 100 + 99], 5);
}

TEST(KaloCvBridgeTest, UpdateThermoDropsStaleTemperaturesAndHistograms)
{
    CRefcountPtr<CThermo> thermo = Thermo(8, 8, false);
    thermo->m_temperatures = CThermo::DefaultAllocator().AllocDoubles(64);
    // Asking for the histogram before the update matters: a stale cached one would answer this
    // same maximum again afterwards.
    const double oldMax = thermo->GetRawHistogram().m_max;
    const WORD* oldRaw = thermo->m_raw;
    cv::Mat hot(8, 8, CV_16UC1, cv::Scalar(60000));
    ASSERT_EQ(UpdateThermo(hot, *thermo), 1);
    EXPECT_EQ(thermo->m_raw, oldRaw); // same size: the buffer is reused
    EXPECT_EQ(thermo->m_temperatures, nullptr);
    EXPECT_NE(thermo->GetRawHistogram().m_max, oldMax);
    EXPECT_GE(thermo->GetRawHistogram().m_max, 60000);
}

TEST(KaloCvBridgeTest, UpdateThermoRefusesOtherMatricesAndKeepsTheThermogramOnFailure)
{
    const int sizes[] = {2, 2, 2};
    // Each matrix breaks one condition: empty, three channels, 8-bit elements, and three
    // dimensions with an otherwise right type.
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(1)),
                               cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)), cv::Mat(3, sizes, CV_16UC1, cv::Scalar(1))};
    for (const cv::Mat& mat : refused)
    {
        CRefcountPtr<CThermo> thermo = Thermo(4, 4, false);
        EXPECT_EQ(UpdateThermo(mat, *thermo), 0);
        EXPECT_EQ(thermo->m_raw[5], 1001); // row 1, column 1
    }
    // A new size whose buffer cannot be had: nothing changes.
    FailingAllocator failing;
    CRefcountPtr<CThermo> thermo = Thermo(4, 4, false);
    thermo->m_temperatures = CThermo::DefaultAllocator().AllocDoubles(16);
    double* temperatures = thermo->m_temperatures;
    WORD* raw = thermo->m_raw;
    // Set only now, since Thermo needs a working allocator for the raw buffer.
    thermo->m_allocator = &failing;
    // UpdateThermo briefly sets the new width to compute the stride, so the width check below also
    // proves that it is put back when the allocation fails.
    EXPECT_EQ(UpdateThermo(cv::Mat(2, 2, CV_16UC1, cv::Scalar(3)), *thermo), 0);
    EXPECT_EQ(thermo->m_width, 4);
    EXPECT_EQ(thermo->m_raw, raw);
    EXPECT_EQ(thermo->m_raw[5], 1001); // row 1, column 1
    EXPECT_EQ(thermo->m_temperatures, temperatures);
    thermo->m_allocator = &CThermo::DefaultAllocator();
}

// A 1-bit picture of 10 x 2 pixels whose palette's first entry is white.
std::unique_ptr<Gdiplus::Bitmap> OneBitPicture(std::vector<uint8_t>& storage)
{
    // 10 bits need 2 bytes, and DIB rows are padded to 4, so the total is 40 + 8 + 2 * 4 = 56
    // bytes.
    storage.assign(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) + 2 * 4, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(storage.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 10;
    header->biHeight = -2; // top-down
    header->biPlanes = 1;
    header->biBitCount = 1;
    header->biCompression = BI_RGB;
    auto* colours = reinterpret_cast<RGBQUAD*>(storage.data() + sizeof(BITMAPINFOHEADER));
    // With white first, a conversion that consulted the palette would give 255 for clear bits, the
    // reverse of what the test expects.
    colours[0] = RGBQUAD{255, 255, 255, 0};
    colours[1] = RGBQUAD{0, 0, 0, 0};
    uint8_t* bits = storage.data() + sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, hence x = 0 and 2.
    bits[0] = 0xA0; // row 0: x = 0 and 2 set
    bits[1] = 0x40; // row 0: x = 9 set
    bits[4] = 0x01; // row 1: x = 7 set
    // GDI+ uses these bits in place without a copy, so storage must outlive the bitmap and not be
    // resized meanwhile.
    return std::make_unique<Gdiplus::Bitmap>(reinterpret_cast<BITMAPINFO*>(storage.data()), bits);
}

TEST(KaloCvBridgeTest, PictureToMatrixByPixelFormat)
{
    using namespace Gdiplus;
    {
        // Declared before the picture so that it is destroyed after it.
        std::vector<uint8_t> storage;
        std::unique_ptr<Bitmap> picture = OneBitPicture(storage);
        ASSERT_EQ(picture->GetPixelFormat(), PixelFormat1bppIndexed);
        cv::Mat mat;
        ASSERT_EQ(GetMat(*picture, mat), 1);
        EXPECT_EQ(mat.type(), CV_8UC1);
        std::vector<uint8_t> row0(mat.ptr(0), mat.ptr(0) + 10), row1(mat.ptr(1), mat.ptr(1) + 10);
        EXPECT_EQ(row0, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
        EXPECT_EQ(row1, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 255, 0, 0}));
    }
    {
        Bitmap rgb(3, 2, PixelFormat24bppRGB);
        rgb.SetPixel(2, 1, Color(10, 20, 30));
        cv::Mat mat;
        ASSERT_EQ(GetMat(rgb, mat), 1);
        EXPECT_EQ(mat.type(), CV_8UC3);
        // Color takes red, green, blue, while the stored bytes run blue, green, red, so the triple
        // comes back reversed.
        EXPECT_EQ(mat.at<cv::Vec3b>(1, 2), cv::Vec3b(30, 20, 10));
    }
    {
        Bitmap argb(3, 2, PixelFormat32bppARGB);
        // The first argument is alpha, which ends up as the fourth channel.
        argb.SetPixel(1, 0, Color(128, 10, 20, 30));
        cv::Mat mat;
        ASSERT_EQ(GetMat(argb, mat), 1);
        EXPECT_EQ(mat.type(), CV_8UC4);
        EXPECT_EQ(mat.at<cv::Vec4b>(0, 1), cv::Vec4b(30, 20, 10, 128));
    }
    {
        Bitmap indexed(4, 2, PixelFormat8bppIndexed);
        BitmapData data{};
        const Rect all(0, 0, 4, 2);
        ASSERT_EQ(indexed.LockBits(&all, ImageLockModeWrite, PixelFormat8bppIndexed, &data), Ok);
        // Row 1, column 3, written through the locked memory because SetPixel does not work on
        // indexed formats.
        static_cast<BYTE*>(data.Scan0)[data.Stride + 3] = 77;
        indexed.UnlockBits(&data);
        cv::Mat mat;
        ASSERT_EQ(GetMat(indexed, mat), 1);
        EXPECT_EQ(mat.type(), CV_8UC1);
        EXPECT_EQ(mat.at<uint8_t>(1, 3), 77);
    }
    {
        // This format has no matrix type in GetMat. Unlike the thermogram overload, this one
        // replaces the caller's matrix with an empty one on failure.
        Bitmap grey(4, 2, PixelFormat16bppGrayScale);
        cv::Mat mat(2, 2, CV_8UC1, cv::Scalar(1));
        EXPECT_EQ(GetMat(grey, mat), 0);
        EXPECT_TRUE(mat.empty());
    }
}

TEST(KaloCvBridgeTest, MatrixToPictureByChannelsWithSaturation)
{
    using namespace Gdiplus;
    {
        // Values are clamped, not scaled: 1000 becomes 255 and 200 stays 200.
        cv::Mat raw(2, 3, CV_16UC1, cv::Scalar(1000));
        raw.at<uint16_t>(0, 0) = 200;
        std::unique_ptr<Bitmap> picture(CreateGdiplusImage(raw));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetPixelFormat(), PixelFormat8bppIndexed);
        cv::Mat back;
        ASSERT_EQ(GetMat(*picture, back), 1);
        EXPECT_EQ(back.at<uint8_t>(0, 0), 200);
        EXPECT_EQ(back.at<uint8_t>(1, 2), 255);
        // A ColorPalette has a variable length, so the bitmap is asked for the size in bytes
        // first.
        std::vector<BYTE> block(picture->GetPaletteSize());
        auto* palette = reinterpret_cast<ColorPalette*>(block.data());
        ASSERT_EQ(picture->GetPalette(palette, INT(block.size())), Ok);
        EXPECT_EQ(palette->Count, 256u);
        EXPECT_TRUE(palette->Flags & PaletteFlagsGrayScale);
        // Entry i repeats i in red, green and blue with full alpha, so index 7 shows as grey 7.
        EXPECT_EQ(palette->Entries[7], 0xFF070707u);
    }
    {
        // Covers both ends and the rounding: -5 becomes 0, 128.4 becomes 128 and 300 becomes 255.
        cv::Mat colour(2, 2, CV_32FC3, cv::Scalar(-5.0, 128.4, 300.0));
        std::unique_ptr<Bitmap> picture(CreateGdiplusImage(colour));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetPixelFormat(), PixelFormat24bppRGB);
        Color c;
        ASSERT_EQ(picture->GetPixel(1, 1, &c), Ok);
        // Bytes blue, green, red: 0, 128, 255.
        EXPECT_EQ(c.GetB(), 0);
        EXPECT_EQ(c.GetG(), 128);
        EXPECT_EQ(c.GetR(), 255);
    }
    {
        // 8-bit data is copied byte for byte, so the colours come back unchanged even with an
        // alpha of 200.
        cv::Mat bgra(1, 2, CV_8UC4, cv::Scalar(1, 2, 3, 200));
        std::unique_ptr<Bitmap> picture(CreateGdiplusImage(bgra));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetPixelFormat(), PixelFormat32bppARGB);
        cv::Mat back;
        ASSERT_EQ(GetMat(*picture, back), 1);
        EXPECT_EQ(back.at<cv::Vec4b>(0, 1), cv::Vec4b(1, 2, 3, 200));
    }
    // Two channels have no matching pixel format, so null comes back before a bitmap is made.
    EXPECT_EQ(CreateGdiplusImage(cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(1))), nullptr);
    // Four channels are accepted only with 8-bit elements; here the bitmap is already made and
    // locked, and is unlocked and deleted before null is returned.
    EXPECT_EQ(CreateGdiplusImage(cv::Mat(2, 2, CV_16UC4, cv::Scalar::all(1))), nullptr);
}

} // namespace
