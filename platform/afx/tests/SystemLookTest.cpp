// The system colours, the work area, window themes and the caption buttons of DrawFrameControl.
#include "afx/FrameControl.h"
#include "afx/SysParams.h"
#include "afx/UxTheme.h"
#include "afx/Wnd.h"

#include <gtest/gtest.h>

namespace
{
// A white 24 x 20 memory context.
struct Canvas
{
    // Members are initialised in the order they are declared, and old needs both dc and bitmap, so
    // the three must keep this order.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(24, 20, 1, 32, nullptr); // colour, unlike a memory context's compatible bitmap
    HGDIOBJ old = SelectObject(dc, bitmap);
    Canvas()
    {
        const RECT all{0, 0, 24, 20};
        const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    // The original bitmap is selected back first, because GDI does not delete a bitmap that is
    // still selected into a context.
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Counts exact matches only, from 0 to 480 for the 24 x 20 pixels; a blended shade of the
    // colour is not counted.
    int Count(COLORREF colour) const
    {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                n += GetPixel(dc, x, y) == colour;
        return n;
    }
};
} // namespace

TEST(SystemLook, CaptionButtonsDrawTheirGlyphInTheStateAskedFor)
{
    struct Case
    {
        UINT state;
        COLORREF ink;
    };
    // Pairs each state with the text colour its glyph must have; only the inactive button is
    // expected in grey.
    const Case cases[] = {
        {DFCS_CAPTIONCLOSE | DFCS_FLAT, GetSysColor(COLOR_BTNTEXT)},
        {DFCS_CAPTIONCLOSE | DFCS_FLAT | DFCS_INACTIVE, GetSysColor(COLOR_GRAYTEXT)},
        {DFCS_CAPTIONMIN, GetSysColor(COLOR_BTNTEXT)},
        {DFCS_CAPTIONMAX | DFCS_PUSHED, GetSysColor(COLOR_BTNTEXT)},
        {DFCS_CAPTIONRESTORE | DFCS_FLAT, GetSysColor(COLOR_BTNTEXT)},
    };
    for (const Case& c : cases)
    {
        // A fresh canvas for each case, so that ink from the previous glyph is not counted again.
        Canvas canvas;
        // Right and bottom are exclusive, so the button covers x 2 to 21 and leaves two white
        // columns on either side.
        RECT r{2, 0, 22, 20};
        ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, DFC_CAPTION, c.state));
        EXPECT_GT(canvas.Count(c.ink), 4) << std::hex << c.state << ": the glyph";
        const COLORREF other =
            c.ink == GetSysColor(COLOR_BTNTEXT) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT);
        EXPECT_EQ(canvas.Count(other), 0) << std::hex << c.state;
        EXPECT_EQ(GetPixel(canvas.dc, 0, 5), RGB(255, 255, 255)) << "nothing outside the rectangle";
        if (c.state & DFCS_FLAT)
        {
            EXPECT_EQ(GetPixel(canvas.dc, 2, 0), GetSysColor(COLOR_BTNSHADOW)) << "a flat outline";
        }
    }
    // A pushed button moves its glyph one pixel right and down.
    Canvas up, down;
    RECT r{2, 0, 22, 20};
    DrawFrameControl(up.dc, &r, DFC_CAPTION, DFCS_CAPTIONMIN | DFCS_FLAT);
    DrawFrameControl(down.dc, &r, DFC_CAPTION, DFCS_CAPTIONMIN | DFCS_FLAT | DFCS_PUSHED);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    // Only the inside is compared, as the outline does not move. The last pixel, x 19 and y 17, is
    // matched with x 20 and y 18, still short of the outline at x 21 and y 19. The test asks
    // whether both pixels are ink or both are not.
    for (int y = 1; y < 18; ++y)
        for (int x = 3; x < 20; ++x)
            EXPECT_EQ(GetPixel(up.dc, x, y) == ink, GetPixel(down.dc, x + 1, y + 1) == ink) << x << "," << y;

    // A frame type other than the caption and a null context are both refused.
    EXPECT_FALSE(DrawFrameControl(up.dc, &r, DFC_BUTTON, 0));
    EXPECT_FALSE(DrawFrameControl(nullptr, &r, DFC_CAPTION, 0));
}

TEST(SystemLook, WorkAreaColoursAndThemes)
{
    RECT area{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_GT(area.right - area.left, 0);
    EXPECT_GT(area.bottom - area.top, 0);
    quarnet::afx::SetWorkAreaForTesting(RECT{0, 30, 1280, 1000});
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.top, 30);
    EXPECT_EQ(area.right, 1280);
    // An empty rectangle stands for a desktop that reports no work area, and the query must then
    // fail rather than return zeros.
    quarnet::afx::SetWorkAreaForTesting(RECT{});
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0)) << "the desktop cannot tell";
    // The replacement stays in force from call to call, so it is undone before anything else
    // relies on the work area.
    quarnet::afx::ResetWorkArea();
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &area, 0));

    EXPECT_NE(GetSysColor(COLOR_ACTIVECAPTION), GetSysColor(COLOR_INACTIVECAPTION));
    EXPECT_EQ(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_BTNFACE));
    // An unknown index gives 0, which is also the value of black, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(GetSysColor(999), 0u);
    EXPECT_GT(GetSystemMetrics(SM_CYSMCAPTION), 0);
    EXPECT_LT(GetSystemMetrics(SM_CYSMCAPTION), GetSystemMetrics(SM_CYCAPTION));

    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "STATIC", "", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr));
    EXPECT_FALSE(quarnet::afx::IsWindowThemeOff(window.m_hWnd));
    EXPECT_EQ(SetWindowTheme(window.m_hWnd, u"", u""), S_OK);
    EXPECT_TRUE(quarnet::afx::IsWindowThemeOff(window.m_hWnd));
    EXPECT_EQ(SetWindowTheme(window.m_hWnd, nullptr, nullptr), S_OK);
    EXPECT_FALSE(quarnet::afx::IsWindowThemeOff(window.m_hWnd));
    // The theme is switched off again just before the window goes. Otherwise the check on the
    // destroyed handle would pass even if the setting outlived its window.
    SetWindowTheme(window.m_hWnd, u"", u"");
    // Copied now, because the handle is still needed after DestroyWindow.
    const HWND gone = window.m_hWnd;
    window.DestroyWindow();
    EXPECT_FALSE(quarnet::afx::IsWindowThemeOff(gone));
    EXPECT_EQ(SetWindowTheme(gone, u"", u""), E_HANDLE);
}
