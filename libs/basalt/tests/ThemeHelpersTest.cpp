// Drawing and colour helpers of the window themes, and grid snapping of child windows.
#include "basalt/ColorUtils.h"
#include "basalt/GdiHelpers.h"
#include "basalt/ScreenDPIInfo.h"
#include "basalt/SnapToGridWindow.h"

#include "afx/Messages.h"

#include <gtest/gtest.h>

#include <string>

using namespace quarnet;

namespace
{
// A 12 x 10 memory context painted white; Map draws it as text ('#' the colour, '.' white).
struct Canvas
{
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas()
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(12, 10, 1, 32, nullptr); // colour, unlike a memory context's compatible bitmap
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 12, 10, RGB(255, 255, 255));
    }
    // A bitmap must not be deleted while it is selected into a device context. Members are
    // destroyed after this body runs, so putting the old bitmap back here is early enough.
    ~Canvas() { dc.SelectObject(old); }
    // Each row gives 12 characters and a line break, 13 in all. The offsets used with substr and
    // find below count on that.
    std::string Map(COLORREF colour)
    {
        std::string out;
        for (int y = 0; y < 10; ++y)
        {
            for (int x = 0; x < 12; ++x)
                out += dc.GetPixel(x, y) == colour ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};
constexpr COLORREF kInk = RGB(10, 20, 30);
} // namespace

TEST(ThemeHelpers, FrameOfAWidthAndAreasAroundARectangle)
{
    {
        Canvas c;
        // The right and bottom edges are exclusive, so the rectangle covers columns 1 to 10 and
        // rows 1 to 8. A width of 2 leaves columns 3 to 8 and rows 3 to 6 unpainted.
        FillFrame(&c.dc, RECT{1, 1, 11, 9}, 2, kInk);
        EXPECT_EQ(c.Map(kInk), "............\n"
                               ".##########.\n"
                               ".##########.\n"
                               ".##......##.\n"
                               ".##......##.\n"
                               ".##......##.\n"
                               ".##......##.\n"
                               ".##########.\n"
                               ".##########.\n"
                               "............\n");
    }
    {
        Canvas c;
        FillFrame(&c.dc, RECT{0, 0, 4, 3}, 5, kInk);  // wider than the rectangle: all of it
        FillFrame(&c.dc, RECT{6, 6, 10, 9}, 0, kInk); // no width: nothing
        // The first 39 characters are three rows of 13, exactly the height of the first rectangle.
        EXPECT_EQ(c.Map(kInk).substr(0, 39), "####........\n####........\n####........\n");
        // No ink after those rows shows that the frame without width painted nothing.
        EXPECT_EQ(c.Map(kInk).find('#', 39), std::string::npos);
    }
    {
        Canvas c;
        // Cut to the area, the hole is columns 3 to 8 and rows 2 to 9, so no strip is left below
        // it.
        FillAreas(&c.dc, RECT{0, 0, 12, 10}, RECT{3, 2, 9, 12}, kInk); // the hole reaches past the bottom
        EXPECT_EQ(c.Map(kInk), "############\n"
                               "############\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n"
                               "###......###\n");
    }
    {
        Canvas c;
        FillAreas(&c.dc, RECT{0, 0, 6, 5}, RECT{20, 20, 30, 30}, kInk); // apart: all of the area
        EXPECT_EQ(c.Map(kInk).substr(0, 13), "######......\n");
    }
}

TEST(ThemeHelpers, BrightnessAddsAndChangeBrightnessScalesWithinTheChannelRange)
{
    // The amount is added to each channel alone and the sum is held within 0 to 255: 240 + 30
    // stops at 255, 10 - 20 at 0.
    EXPECT_EQ(Brightness(RGB(171, 171, 171), -25), RGB(146, 146, 146));
    EXPECT_EQ(Brightness(RGB(10, 240, 128), 30), RGB(40, 255, 158));
    EXPECT_EQ(Brightness(RGB(10, 240, 128), -20), RGB(0, 220, 108));
    // Here the second argument is a percentage of each channel. The expected values fit a change
    // cut to a whole number: half of 171 is 85, leaving 86, and half of 7 is 3, giving 10.
    EXPECT_EQ(ChangeBrightness(RGB(171, 100, 0), -50), RGB(86, 50, 0));
    EXPECT_EQ(ChangeBrightness(RGB(200, 100, 7), 50), RGB(255, 150, 10));
    EXPECT_EQ(ChangeBrightness(RGB(200, 100, 7), -200), RGB(0, 0, 0));
    EXPECT_EQ(GetExSysColor(1), 0u);
    EXPECT_NE(GetExSysColor(0), 0u);
}

TEST(SnapToGridWindow, RoundsToTheGridAndSnapsOnlyTheMovingEdges)
{
    EXPECT_EQ(SnapToGridWindowImpl::GetGridStep(), 8);
    // Halfway values go away from zero on both sides: 4 becomes 8 and -4 becomes -8, while 3 and
    // -3 both become 0.
    const int rounded[][2] = {{0, 0}, {3, 0}, {4, 8}, {12, 16}, {-3, 0}, {-4, -8}, {-13, -16}};
    for (const auto& r : rounded)
        EXPECT_EQ(SnapToGridWindowImpl::RoundToGrid(r[0]), r[1]) << r[0];
    const POINT p = SnapToGridWindowImpl::RoundToGrid(POINT{19, 27});
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 24);

    SnapToGridWindowImpl snap(nullptr); // no window: the grid starts at the screen's origin
    RECT r{13, 21, 113, 121};
    // The left edge goes from 13 to 16 and the top from 21 to 24. The other two edges must shift
    // by the same 3, since rounding them separately could change the size.
    snap.OnMoving(0, &r);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, 24);
    EXPECT_EQ(r.right - r.left, 100) << "a move keeps the size";
    r = RECT{13, 21, 113, 121};
    // Only the dragged corner is rounded, 113 to 112 and 121 to 120. Left and top stay off the
    // grid.
    snap.OnSizing(WMSZ_BOTTOMRIGHT, &r);
    EXPECT_EQ(r.left, 13);
    EXPECT_EQ(r.top, 21);
    EXPECT_EQ(r.right, 112);
    EXPECT_EQ(r.bottom, 120);
    r = RECT{13, 21, 15, 121};
    // Rounding 13 would give 16, which lies beyond the right edge at 15, so the left edge stops
    // there.
    snap.OnSizing(WMSZ_LEFT, &r);
    EXPECT_EQ(r.left, 15) << "never past the opposite edge";

    snap.OnEnterSizeMove();
    EXPECT_TRUE(snap.IsInSizeMove());
    snap.OnExitSizeMove();
    EXPECT_FALSE(snap.IsInSizeMove());

    // The grid step grows with the resolution: 192 is twice 96, so 8 becomes 16.
    ASSERT_TRUE(CScreenDPIInfo::Instance().SetDPI(192, 192));
    EXPECT_EQ(SnapToGridWindowImpl::GetGridStep(), 16);
    // The resolution lives in a shared instance, so it is put back for the tests that follow.
    ASSERT_TRUE(CScreenDPIInfo::Instance().SetDPI(96, 96));
}
