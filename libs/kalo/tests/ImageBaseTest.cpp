// The shared CreateBitmap of displayable images: the fitted size with keep-aspect, the call of the
// image's own Draw, and a bitmap that holds the background wherever the image draws nothing.
#include "kalo/core/ImageBase.h"

#include "gdi/DC.h"
#include "gdi/Gdi.h"

#include <gtest/gtest.h>

namespace
{
using namespace quarnet;

// An image of a given size that records its Draw calls and, when asked, paints one pixel.
class FakeImage : public CImageBase
{
public:
    FakeImage(int width, int height, bool paints) : m_width(width), m_height(height), m_paints(paints) {}
    // One zero side is enough to count as empty; the 0 x 0 row of the size table relies on this.
    int IsEmpty() override { return m_width == 0 || m_height == 0; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    CString GetPath() override { return ""; }
    // Each call overwrites the recorded arguments and raises the counter, so the last* fields
    // describe the latest call only. Apart from the optional pixel at (0, 0) nothing is painted,
    // which leaves the rest of the bitmap to show what CreateBitmap put there.
    void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) override
    {
        ++draws;
        lastRect = rect;
        lastFlags = drawFlags;
        lastKeepAspect = keepAspect;
        lastBackground = background;
        if (m_paints)
            dc->SetPixel(0, 0, RGB(1, 2, 3));
    }
    void DrawPart(CDC*, const RECT&, const RECT&) override {}

    int draws = 0;
    RECT lastRect{};
    DWORD lastFlags = 0;
    int lastKeepAspect = 0;
    COLORREF lastBackground = 0;

private:
    int m_width;
    int m_height;
    bool m_paints;
};

// A colour memory context, as a window's or a printer's would be.
class ColourDC
{
public:
    // A fresh memory context holds a 1 x 1 monochrome bitmap, and bitmaps made compatible with it
    // would be monochrome too. Selecting a 32-bit DIB section first makes the context a colour
    // one, so the colours compared later can survive.
    ColourDC()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 4;
        info.bmiHeader.biHeight = 4;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.Attach(CreateCompatibleDC(nullptr));
        m_old = SelectObject(dc, m_bitmap);
    }
    ~ColourDC()
    {
        // The order matters: GDI does not delete a bitmap that is still selected into a context,
        // so the old one goes back before the context and then the bitmap are released.
        SelectObject(dc, m_old);
        dc.DeleteDC();
        DeleteObject(m_bitmap);
    }
    CDC dc;

private:
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
}

TEST(ImageBaseTest, CreateBitmapFitsTheImageWithoutPadding)
{
    // With keepAspect the smaller of the two scales wins: 640 x 480 into 160 x 160 gives min(0.25,
    // 0.333) = 0.25, hence 160 x 120. Without it the requested size is taken as it is.
    const struct
    {
        int width, height, cx, cy, keepAspect;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {640, 480, 160, 160, 1, 160, 120}, {640, 480, 160, 160, 0, 160, 160},
        {320, 240, 100, 100, 1, 100, 75},  {100, 400, 50, 50, 1, 13, 50}, // 12.5 rounds away from zero
        {50, 50, 200, 100, 1, 100, 100},                                  // enlarged to fit
        {0, 0, 30, 20, 1, 30, 20},                                        // an empty image keeps the requested size
    };
    ColourDC screen;
    for (const auto& c : cases)
    {
        FakeImage image(c.width, c.height, false);
        HBITMAP bitmap = image.CreateBitmap(CSize(c.cx, c.cy), &screen.dc, c.keepAspect, RGB(0, 0, 0));
        ASSERT_NE(bitmap, nullptr);
        const SIZE size = BitmapSize(bitmap);
        EXPECT_EQ(size.cx, c.expectedWidth) << c.width << "x" << c.height << " into " << c.cx << "x" << c.cy;
        EXPECT_EQ(size.cy, c.expectedHeight) << c.width << "x" << c.height << " into " << c.cx << "x" << c.cy;
        EXPECT_EQ(image.draws, 1);
        EXPECT_EQ(image.lastRect.right, c.expectedWidth);
        EXPECT_EQ(image.lastRect.bottom, c.expectedHeight);
        EXPECT_EQ(image.lastFlags, SRCCOPY);
        // Draw is expected to receive 1 even in the row that passes 0 to CreateBitmap: that
        // argument settles the bitmap's size and is not handed on.
        EXPECT_EQ(image.lastKeepAspect, 1);
        DeleteObject(bitmap);
    }
}

TEST(ImageBaseTest, WhatTheImageDoesNotDrawHoldsTheBackground)
{
    ColourDC screen;
    const COLORREF background = RGB(10, 200, 30);
    for (const bool paints : {false, true})
    {
        FakeImage image(8, 6, paints);
        HBITMAP bitmap = image.CreateBitmap(CSize(8, 6), &screen.dc, 1, background);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(image.lastBackground, background);
        // A second context reads the pixels back, because GetPixel works on whatever bitmap is
        // selected. The bitmap is deselected again before it is deleted.
        CDC reader;
        reader.Attach(CreateCompatibleDC(nullptr));
        HGDIOBJ old = SelectObject(reader, bitmap);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // Only the painting image differs, and only at (0, 0); the other 47 of the 48
                // pixels must hold the background in both runs.
                const COLORREF expected = paints && x == 0 && y == 0 ? RGB(1, 2, 3) : background;
                EXPECT_EQ(reader.GetPixel(x, y), expected) << x << "," << y << (paints ? " painting" : " blank");
            }
        SelectObject(reader, old);
        reader.DeleteDC();
        DeleteObject(bitmap);
    }
}

TEST(ImageBaseTest, NoBitmapForAnEmptySize)
{
    ColourDC screen;
    FakeImage image(10, 10, false);
    // A size of zero yields a null handle, and the image's Draw must not have been called at all.
    EXPECT_EQ(image.CreateBitmap(CSize(0, 0), &screen.dc, 0, 0), nullptr);
    EXPECT_EQ(image.draws, 0);
}

} // namespace
