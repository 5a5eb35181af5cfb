// Text through the stand-in fonts: measuring, drawing into a picture, DrawText layout.
#include "gdi/DC.h"
#include "gdi/Gdi.h"
#include "gdi/detail/FontEngine.h"
#include "testsupport/RecordingDC.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The zeroed LOGFONTA leaves the other attributes at 0, and copying at most LF_FACESIZE - 1
// characters keeps the final zero in the face name. The caller owns the font and must delete it
// once it is no longer selected into a DC.
HFONT MakeFont(const char* face, int height, int weight = FW_NORMAL)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// A white 32-bit picture with its own DC, so that a test can draw and then count the changed
// pixels. It owns both handles, but a font selected into dc stays the test's to delete.
struct MemoryPicture
{
    HDC dc;
    HBITMAP bitmap;
    void* bits = nullptr;
    MemoryPicture(int w, int h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // The negative height orders the rows top-down, so the first row in bits is y = 0.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
        // Four bytes a pixel leave no row padding, so a 200 x 60 picture is exactly 48000 bytes.
        // All bits set read back as the white that Darkened compares with.
        std::memset(bits, 0xFF, static_cast<size_t>(w) * h * 4);
    }
    ~MemoryPicture()
    {
        // The DC goes first, because a bitmap cannot be deleted while a DC still has it selected.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Counts the pixels in r that are not pure white, so a faint edge counts as much as a solid
    // stroke, whatever its colour. Right and bottom are exclusive.
    int Darkened(const RECT& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                    ++n;
        return n;
    }
};

TEST(Text, WindowsFacesMapToMetricCompatibleFonts)
{
    using quarnet::gdi::detail::FamilyForFace;
    EXPECT_STREQ(FamilyForFace("Arial", 0), "Liberation Sans");
    EXPECT_STREQ(FamilyForFace("times new roman", 0), "Liberation Serif");
    EXPECT_STREQ(FamilyForFace("Courier New", 0), "Liberation Mono");
    EXPECT_STREQ(FamilyForFace("Tahoma", 0), "Tahoma");
    EXPECT_STREQ(FamilyForFace("MS Shell Dlg", 0), "MS Sans Serif");
    // With an empty face name the family or pitch bits of the second argument decide.
    EXPECT_STREQ(FamilyForFace("", FF_ROMAN), "Liberation Serif");
    EXPECT_STREQ(FamilyForFace("", FIXED_PITCH), "Liberation Mono");
}

TEST(Text, MeasuresAreStableAndFollowTheFont)
{
    MemoryPicture p(200, 60);
    HFONT arial = MakeFont("Arial", -20);
    HFONT bold = MakeFont("Arial", -20, FW_BOLD);
    SelectObject(p.dc, arial);
    SIZE first{}, second{}, longer{};
    ASSERT_TRUE(GetTextExtentPoint32(p.dc, "Thermogram", 10, &first));
    ASSERT_TRUE(GetTextExtentPoint32(p.dc, "Thermogram", 10, &second));
    ASSERT_TRUE(GetTextExtentPoint32(p.dc, "Thermogram 2", 12, &longer));
    EXPECT_GT(first.cx, 0);
    EXPECT_EQ(first.cx, second.cx);
    EXPECT_GT(longer.cx, first.cx);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(p.dc, &tm));
    // The measured height is that of the font's cell, not of the ink in this string.
    EXPECT_EQ(first.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);   // a negative height is the em size
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // set: variable pitch
    SelectObject(p.dc, bold);
    SIZE heavy{};
    GetTextExtentPoint32(p.dc, "Thermogram", 10, &heavy);
    // Text and height are the same as for first, so only the weight can widen the result.
    EXPECT_GT(heavy.cx, first.cx);

    // A positive height is the cell height.
    HFONT cell = MakeFont("Arial", 30);
    SelectObject(p.dc, cell);
    GetTextMetrics(p.dc, &tm);
    // Accepts 29 to 31, as a scaled font need not meet the cell height exactly.
    EXPECT_NEAR(tm.tmHeight, 30, 1);
    // Puts a stock font into the DC, so that none of the three fonts is selected when it is
    // deleted.
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    for (HFONT f : {arial, bold, cell})
        DeleteObject(f);
}

TEST(Text, TextOutDrawsInsideItsCell)
{
    MemoryPicture p(200, 60);
    HFONT font = MakeFont("Arial", -24);
    SelectObject(p.dc, font);
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, RGB(0, 0, 0));
    SIZE size{};
    GetTextExtentPoint32(p.dc, "Hello", 5, &size);
    ASSERT_TRUE(TextOut(p.dc, 10, 10, "Hello", 5));
    EXPECT_GT(p.Darkened(RECT{10, 10, 10 + size.cx, 10 + size.cy}), 20);
    // This strip and the one to the right keep two pixels away from the text's cell, so a slight
    // overhang of a glyph does not fail the test.
    EXPECT_EQ(p.Darkened(RECT{0, 0, 200, 8}), 0);
    EXPECT_EQ(p.Darkened(RECT{12 + size.cx, 0, 200, 60}), 0);
    // Opaque background fills the whole cell.
    SetBkMode(p.dc, OPAQUE);
    SetBkColor(p.dc, RGB(0, 0, 255));
    TextOut(p.dc, 10, 40, "x", 1);
    // The cell's top left corner lies above the low letter x, so the background colour shows
    // there.
    EXPECT_EQ(GetPixel(p.dc, 10, 40), RGB(0, 0, 255));
    SelectObject(p.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// A text drawn before is drawn again from what was rendered the first time: elsewhere, and cut
// by a clip, it has the same pixels as where it was first drawn whole.
TEST(Text, ATextDrawnAgainElsewhereOrClippedKeepsItsPixels)
{
    MemoryPicture whole(300, 100), clipped(300, 100);
    HFONT font = MakeFont("Arial", -19);
    const char text[] = "Wavy Ag 42,5";
    const int length = static_cast<int>(std::strlen(text));
    for (HDC dc : {whole.dc, clipped.dc})
    {
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(20, 40, 160));
    }
    SIZE size{};
    GetTextExtentPoint32(whole.dc, text, length, &size);
    ASSERT_GT(size.cx, 40);
    // Both positions leave room for the margins read below: first.x - 2 is 1 and first.y - 2 is 2,
    // still inside the picture.
    const POINT first{3, 4}, second{157, 61};
    ASSERT_TRUE(TextOut(whole.dc, first.x, first.y, text, length));
    ASSERT_TRUE(TextOut(whole.dc, second.x, second.y, text, length));
    ASSERT_GT(whole.Darkened(RECT{first.x, first.y, first.x + size.cx, first.y + size.cy}), 20);
    // Cut to a rectangle across the middle of the glyphs, through letters.
    const RECT cut{second.x + 7, second.y + 5, second.x + size.cx - 9, second.y + size.cy - 6};
    IntersectClipRect(clipped.dc, cut.left, cut.top, cut.right, cut.bottom);
    ASSERT_TRUE(TextOut(clipped.dc, second.x, second.y, text, length));
    SelectClipRgn(clipped.dc, nullptr); // pixels outside a clip are not read
    int differing = 0, outside = 0, inked = 0;
    // The loop covers the text's cell with a small margin, so ink that strays beyond the cell is
    // compared as well.
    for (int dy = -2; dy < size.cy + 2; ++dy)
        for (int dx = -2; dx < size.cx + 4; ++dx)
        {
            const COLORREF original = GetPixel(whole.dc, first.x + dx, first.y + dy);
            const int x = second.x + dx, y = second.y + dy;
            // The second whole drawing must match the first everywhere. The clipped one must match
            // it inside cut and stay white outside.
            differing += GetPixel(whole.dc, x, y) != original ? 1 : 0;
            const bool in = x >= cut.left && x < cut.right && y >= cut.top && y < cut.bottom;
            const COLORREF c = GetPixel(clipped.dc, x, y);
            if (in)
            {
                differing += c != original ? 1 : 0;
                inked += c != RGB(255, 255, 255) ? 1 : 0;
            }
            else
                outside += c != RGB(255, 255, 255) ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(outside, 0) << "nothing beyond the clip";
    // White areas would agree too, so this proves that the cut really crossed glyphs.
    EXPECT_GT(inked, 10);
    for (HDC dc : {whole.dc, clipped.dc})
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Text, DrawTextLaysOutLines)
{
    quarnet::test::RecordingDC rec;
    HFONT font = MakeFont("Arial", -12);
    SelectObject(rec.Hdc(), font);
    SIZE word{};
    GetTextExtentPoint32(rec.Hdc(), "alpha", 5, &word);
    TEXTMETRIC tm{};
    GetTextMetrics(rec.Hdc(), &tm);

    // Word breaking: three words in a rectangle narrower than two of them.
    RECT r{0, 0, word.cx + 4, 100};
    // The rectangle has room for one word and 4 more pixels, so each word takes its own line.
    // DT_CALCRECT overwrites the rectangle it is given, hence the copy: r must keep its size for
    // the real drawing.
    RECT calc = r;
    const int height = DrawText(rec.Hdc(), "alpha alpha alpha", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 3 * tm.tmHeight);
    EXPECT_EQ(calc.bottom, 3 * tm.tmHeight);
    EXPECT_TRUE(rec.Primitives().empty()); // measuring draws nothing
    DrawText(rec.Hdc(), "alpha alpha alpha", -1, &r, DT_WORDBREAK);
    // Each line of the layout is recorded as one primitive, with its position in points[0].
    ASSERT_EQ(rec.Primitives().size(), 3u);
    EXPECT_EQ(rec.Primitives()[2].points[0].y, 2 * tm.tmHeight);

    // Centring and ellipsis on one line; "&&" shows one ampersand.
    rec.Clear();
    RECT line{0, 0, 200, 40};
    const int bottom = DrawText(rec.Hdc(), "A&&B", -1, &line, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    ASSERT_EQ(rec.Primitives().size(), 1u);
    EXPECT_EQ(rec.Primitives()[0].text, "A&B");
    EXPECT_EQ(rec.Primitives()[0].points[0].y, (40 - tm.tmHeight) / 2);
    // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the text: a
    // height of 14 would start at 13 and give 27.
    EXPECT_EQ(bottom, (40 - tm.tmHeight) / 2 + tm.tmHeight);
    rec.Clear();
    RECT narrow{0, 0, word.cx, 20};
    DrawText(rec.Hdc(), "alpha alpha alpha", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ASSERT_EQ(rec.Primitives().size(), 1u);
    const std::string shown = rec.Primitives()[0].text;
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    SIZE fitted{};
    GetTextExtentPoint32(rec.Hdc(), shown.c_str(), static_cast<int>(shown.size()), &fitted);
    // The dots must fit as well, so the text has to be cut to less than the one word the rectangle
    // would hold.
    EXPECT_LE(fitted.cx, word.cx);
    SelectObject(rec.Hdc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

} // namespace
