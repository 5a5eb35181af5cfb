// The recording backend lists what drawing code does, in device units.
#include "gdi/DC.h"
#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

namespace
{

// Draws on a RecordingDC and compares the text lines it collected with the expected ones, in
// drawing order. The first test goes through the CDC wrapper and the second through the raw
// handle. State calls such as MoveTo, SelectObject or IntersectClipRect add no line of their own;
// they show up in the primitives drawn after them.
TEST(Recording, ListsPrimitivesWithTheirPensAndBrushes)
{
    quarnet::test::RecordingDC rec(100, 50);
    CDC& dc = rec.Dc();
    CPen red(PS_DASH, 1, RGB(255, 0, 0));
    CBrush hatch(HS_CROSS, RGB(0, 0, 255));
    CPen* oldPen = dc.SelectObject(&red);
    CBrush* oldBrush = dc.SelectObject(&hatch);
    dc.MoveTo(1, 2);
    dc.LineTo(30, 2);
    dc.Rectangle(5, 5, 20, 15);
    dc.SetViewportOrg(10, 0);
    // The viewport origin set just before shifts x by 10, so logical 0 to 8 is recorded as 10 to
    // 18.
    dc.Ellipse(0, 0, 8, 4);
    // The old tools go back first because red and hatch are destroyed before rec, and GDI objects
    // should not be deleted while selected.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.FillSolidRect(0, 0, 4, 4, RGB(1, 2, 3));
    dc.IntersectClipRect(0, 0, 5, 5);
    dc.SetPixel(1, 1, RGB(255, 255, 255));
    const std::vector<std::string> expected = {
        "polyline (1,2) (30,2) pen=dash/1/#ff0000",
        "rectangle (5,5,20,15) pen=dash/1/#ff0000 brush=hatch4/#0000ff",
        "ellipse (10,0,18,4) pen=dash/1/#ff0000 brush=hatch4/#0000ff",
        "fillrect (10,0,14,4) brush=solid/#010203 rop=00F00021",
        "pixel (11,1) #ffffff clip=(10,0,15,5)",
    };
    EXPECT_EQ(rec.Lines(), expected);
    // The framework's FillSolidRect leaves the background colour set.
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3));
}

TEST(Recording, BlitsDescribeTheirSource)
{
    quarnet::test::RecordingDC rec;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // Four pixels of 24 bits take 12 bytes, already a multiple of four, so the DIB rows need no
    // padding.
    uint8_t bits[2 * 12] = {};
    SetStretchBltMode(rec.Hdc(), COLORONCOLOR);
    StretchDIBits(rec.Hdc(), 0, 0, 8, 4, 0, 0, 4, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    ASSERT_EQ(rec.Lines().size(), 1u);
    EXPECT_EQ(rec.Lines()[0], "blit (0,0,8,4) src=4x2@24 (0,0,4,2) rop=00CC0020 nearest");
}

} // namespace
