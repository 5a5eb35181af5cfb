// The framework's CDC and GDI object classes, and icons made from pictures.
#include "gdi/DC.h"
#include "gdi/Picture.h"
#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Checks the framework's wrappers and picture-made icons through what GDI itself reports: handles,
// font heights and pixels. The first test swaps objects in a recording context, puts them back and
// then drops the temporary wrappers. The second turns a point size into heights at two
// resolutions. The last draws an icon onto a white bitmap, reads the blended pixels, then takes
// the icon apart and builds a second one.
TEST(Framework, SelectObjectHandsBackTheOldObject)
{
    quarnet::test::RecordingDC rec;
    CDC& dc = rec.Dc();
    CPen pen(PS_SOLID, 2, RGB(1, 2, 3));
    CPen* old = dc.SelectObject(&pen);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->m_hObject, GetStockObject(BLACK_PEN));
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    // Asking for the same handle as another class keeps the first wrapper valid.
    CBrush* typed = CBrush::FromHandle(static_cast<HBRUSH>(oldBrush->m_hObject));
    EXPECT_EQ(oldBrush->m_hObject, typed->m_hObject);
    EXPECT_EQ(dc.GetCurrentPen()->m_hObject, pen.m_hObject);
    dc.SelectObject(old);
    dc.SelectObject(oldBrush);
    EXPECT_EQ(dc.GetCurrentBrush()->m_hObject, GetStockObject(WHITE_BRUSH));
    // The CDC of a handle it does not own leaves the context alone when it goes.
    CDC* temporary = CDC::FromHandle(rec.Hdc());
    EXPECT_EQ(temporary, CDC::FromHandle(rec.Hdc()));
    CDC::DeleteTempMap();
    EXPECT_NE(GetObjectType(rec.Hdc()), 0u);
}

TEST(Framework, PointFontsFollowTheResolution)
{
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    LOGFONTA lf{};
    font.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -13); // 10 points at 96 dpi
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    quarnet::test::RecordingDC printer(4960, 7016, 600);
    CFont big;
    big.CreatePointFont(100, "Arial", &printer.Dc());
    big.GetLogFont(&lf);
    // 10 points at 600 dpi: 10 * 600 / 72 = 83.3, rounded to 83. The minus sign asks for character
    // height instead of cell height.
    EXPECT_EQ(lf.lfHeight, -83);
}

TEST(Framework, IconsFromPicturesBlendOverTheDevice)
{
    quarnet::gdi::Picture p;
    ASSERT_TRUE(p.Allocate(3, 1, quarnet::gdi::PictureFormat::Bgra32));
    const uint8_t pixels[12] = {0, 0, 255, 255, /* opaque red */ 0, 0, 0, 0, /* clear */ 255,
                                0, 0, 128 /* half blue */};
    std::memcpy(p.pixels.data(), pixels, 12);
    HICON icon = quarnet::gdi::CreateIconFromPicture(p);
    ASSERT_NE(icon, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Three white pixels of four bytes each, so the clear icon pixel must read back as white.
    std::memset(bits, 255, 12);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, target);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    // Alpha 128 leaves 127 / 255 of the white in red and green, which gives 127. Blue is 255 in
    // both layers and stays.
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(127, 127, 255));
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObject(ii.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HICON again = CreateIconIndirect(&ii);
    EXPECT_NE(again, nullptr);
    // GetIconInfo hands out bitmaps that the caller has to delete.
    DeleteObject(ii.hbmMask);
    DeleteObject(ii.hbmColor);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    DestroyIcon(again);
    // The target is still selected here, so the context goes before the bitmap.
    DeleteDC(dc);
    DeleteObject(target);
}

} // namespace
