// Fusion of the thermogram with a visual photo: when the painter fuses, the blending rules, the
// opaque ranges with one colour and the sampling of rotated views.
#include "korvalis/document/ThermoFusion.h"

#include "basalt/ImageTransform.h"
#include "kalo/core/ImageBase.h"
#include "kalo/core/KaloFusion.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoImagePainter.h"
#include "korvalis/document/tests/PreviewTestSupport.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/PreviewPictureWindow.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// A width x height thermogram whose temperature is the column index.
class ColumnImage : public TestImage
{
public:
    ColumnImage(int w, int h) : TestImage("columns"), m_w(w), m_h(h) {}
    // The buffer comes from the thermogram's own allocator, and the return value 1 reports a
    // loaded image. The allocation size is multiplied as size_t, so a large width and height do
    // not overflow an int.
    int LoadThermo(CThermo* thermo, unsigned) override
    {
        thermo->m_width = m_w;
        thermo->m_height = m_h;
        thermo->m_temperatures = thermo->m_allocator->AllocDoubles(size_t(m_w) * size_t(m_h));
        // Every row holds the same values, 0 to 7 for a width of 8. A limit such as 1.5 therefore
        // falls cleanly between columns 1 and 2.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                thermo->m_temperatures[y * m_w + x] = x;
        return 1;
    }

private:
    int m_w;
    int m_h;
};

// A photo of one colour shown in a visual preview window beside the document.
struct SolidPhoto
{
    static constexpr COLORREF kColor = RGB(255, 0, 0);
};

// Holds an 8 x 4 thermogram and a 16 x 8 red photo in a preview window. Members are destroyed in
// reverse order, so the main window goes last, and the destructor body closes the preview window
// while the document it was made for still exists.
struct FusedDoc
{
    FusedDoc()
    {
        EXPECT_TRUE(doc.ShowLiveImage(CRefcountPtr<CPreloadImage>(new ColumnImage(8, 4)), 1));
        const std::vector<uint8_t> photo = quarnet::testing::PhotoBytes(16, 8, SolidPhoto::kColor);
        window = new PreviewPictureWindow(&doc);
        EXPECT_TRUE(window->SetVisualImageFromStream("photo", photo.data(), photo.size()));
    }
    ~FusedDoc() { CloseWindow(); }
    // The pointer is cleared because a test may close the window early. The destructor then runs
    // this a second time and passes null instead of a stale pointer.
    void CloseWindow()
    {
        DestroyWindowOrDelete(window);
        window = nullptr;
    }
    // The rectangle spans the whole 16 x 8 photo, so every thermogram column lies over photo
    // pixels. Left and top keep the defaults of the layer info.
    void SetLayer(BYTE alpha, int type, double msx, int oneColor = 0, double lo = 0, double hi = 100)
    {
        CKaloVisualLayerInfo info;
        info.m_sourceWidth = 16;
        info.m_sourceHeight = 8;
        info.m_kaloRectRight = 16;
        info.m_kaloRectBottom = 8;
        info.m_alphaLevel = alpha;
        info.m_opaqueRangeType = type;
        info.m_msxAlpha = msx;
        info.m_oneKaloColor = oneColor;
        info.m_opaqueRangeMin = lo;
        info.m_opaqueRangeMax = hi;
        doc.SetVisualLayerInfo(info, false);
    }
    quarnet::testing::PreviewMainWindow main;
    ThermoDoc doc;
    PreviewPictureWindow* window = nullptr;
};

// A 24-bit bitmap in a memory DC, filled with blue beforehand. A pixel the painter leaves out
// reads blue and cannot pass for the red photo.
class Canvas
{
public:
    Canvas(int w, int h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc.CreateCompatibleDC(nullptr);
        // The previous bitmap is kept because GDI does not delete a bitmap that is still selected
        // into a DC. The destructor puts it back before it deletes this one.
        m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 255));
    }
    ~Canvas()
    {
        SelectObject(dc.GetSafeHdc(), m_old);
        DeleteObject(m_bitmap);
    }
    // Only the three colour bytes are compared. A point outside the bitmap gives CLR_INVALID,
    // which the mask turns into white.
    COLORREF At(int x, int y) { return dc.GetPixel(x, y) & 0xFFFFFF; }
    CDC dc;

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The target has the size of the thermogram, so canvas column x shows temperature x. One row is
// enough because the rows are equal, and a new canvas for each call keeps earlier painting out of
// the result.
std::vector<COLORREF> PaintRow(ThermoDoc& doc, int flags)
{
    Canvas canvas(8, 4);
    ThermoImagePainter(&doc, flags).Paint(&canvas.dc, CRect(0, 0, 8, 4));
    std::vector<COLORREF> row;
    for (int x = 0; x < 8; ++x)
        row.push_back(canvas.At(x, 1));
    return row;
}
} // namespace

TEST(ThermoFusion, FusionIsOffAtFullAlphaWithoutRangeOrEdgeDetail)
{
    FusedDoc f;
    const std::vector<COLORREF> plain = PaintRow(f.doc, ThermoImagePainter::PaintNoFusion);
    // If the palette's first colour were the photo's red, the comparisons below could not tell the
    // two pictures apart.
    EXPECT_NE(plain[0], SolidPhoto::kColor);

    // With alpha 255, range type 0 and no edge detail, flags of 0 must give the same picture as
    // PaintNoFusion.
    f.SetLayer(255, 0, 0.0);
    EXPECT_EQ(PaintRow(f.doc, 0), plain);

    // Fully transparent infrared: the photo alone.
    f.SetLayer(0, 0, 0.0);
    for (COLORREF c : PaintRow(f.doc, 0))
        EXPECT_EQ(c, SolidPhoto::kColor);
    // Half: between the two.
    f.SetLayer(128, 0, 0.0);
    const std::vector<COLORREF> half = PaintRow(f.doc, 0);
    // Alpha weights the thermogram and the rest goes to the photo. A plain red of 0 gives 255 -
    // 128 = 127, and the tolerance of 1 allows for rounding.
    EXPECT_NEAR(GetRValue(half[0]), 255 + (GetRValue(plain[0]) - 255) * 128 / 255.0, 1.0);
    // The photo has no blue, so only the thermogram's share remains: a plain blue of 200 gives
    // about 100.
    EXPECT_NEAR(GetBValue(half[0]), GetBValue(plain[0]) * 128 / 255.0, 1.0);

    // Without a visual window the painter draws the plain picture whatever the layer says.
    f.CloseWindow();
    EXPECT_EQ(PaintRow(f.doc, 0), plain);
}

TEST(ThermoFusion, OneColourOutsideTheRangePaintsAboveAndBelow)
{
    FusedDoc f;
    // Columns 0 and 1 lie below 1.5, 6 and 7 above 5.5.
    f.SetLayer(255, 3, 0.0, 1, 1.5, 5.5);
    const std::vector<COLORREF> row = PaintRow(f.doc, 0);
    // The second argument selects the upper colour with 1 and the lower with 0. The mask matches
    // the one in Canvas::At, so both sides compare only colour bytes.
    const COLORREF above = AlarmRangeTypeToColor(3, 1) & 0xFFFFFF;
    const COLORREF below = AlarmRangeTypeToColor(3, 0) & 0xFFFFFF;
    const std::vector<COLORREF> expected{
        below, below, SolidPhoto::kColor, SolidPhoto::kColor, SolidPhoto::kColor, SolidPhoto::kColor, above, above};
    EXPECT_EQ(row, expected);

    // Inside (4): only the inside takes the upper colour.
    f.SetLayer(255, 4, 0.0, 1, 1.5, 5.5);
    const COLORREF inside = AlarmRangeTypeToColor(4, 1) & 0xFFFFFF;
    const std::vector<COLORREF> insideRow = PaintRow(f.doc, 0);
    EXPECT_EQ(insideRow[0], SolidPhoto::kColor);
    EXPECT_EQ(insideRow[3], inside);
    EXPECT_EQ(insideRow[7], SolidPhoto::kColor);
}

TEST(ThermoFusion, AlphaRules)
{
    const double lo = 10;
    const double hi = 20;
    // The result is either the alpha passed in, 200, or 0. Type 1 begins strictly above the upper
    // limit, so 21 gives 200 and 20 gives 0, while type 4 includes its lower limit, so 10 gives
    // 200.
    const struct
    {
        FusionRule rule;
        int type;
        double t;
        BYTE expected;
    } cases[] = {
        {FusionRule::Upper, 1, 21, 200}, {FusionRule::Upper, 1, 20, 0},   {FusionRule::Upper, 3, 25, 200},
        {FusionRule::Upper, 4, 10, 200}, {FusionRule::Upper, 4, 21, 0},   {FusionRule::Upper, 2, 5, 0},
        {FusionRule::Upper, 7, 5, 200},  {FusionRule::Lower, 2, 9, 200},  {FusionRule::Lower, 3, 9, 200},
        {FusionRule::Lower, 3, 25, 0},   {FusionRule::Lower, 1, 9, 0},    {FusionRule::Range, 1, 21, 200},
        {FusionRule::Range, 2, 9, 200},  {FusionRule::Range, 2, 11, 0},   {FusionRule::Range, 3, 15, 0},
        {FusionRule::Range, 3, 25, 200}, {FusionRule::Range, 4, 15, 200}, {FusionRule::Range, 0, 15, 200},
    };
    // Upper and Lower each answer for one side and Range for both. For type 3, the value 25 gives
    // 200 under Upper and Range but 0 under Lower.
    for (const auto& c : cases)
        EXPECT_EQ(FusionAlpha(c.rule, c.type, 200, c.t, lo, hi), c.expected)
            << int(c.rule) << " type " << c.type << " t " << c.t;
}

TEST(ThermoFusion, RotatedSamplingVisitsEveryImagePixelOnce)
{
    // Column 0 of a 4 x 3 image turned half round is the image's last column.
    EXPECT_EQ(FusionImagePixel(2, 0, 0, 4, 3), CPoint(3, 2));
    EXPECT_EQ(FusionImagePixel(2, 3, 2, 4, 3), CPoint(0, 0));
    for (int code = 0; code < 8; ++code)
    {
        // These codes swap the axes, so the view of the 4 x 3 image is 3 wide and 4 high.
        const bool switched = code == 1 || code == 3 || code == 5 || code == 7;
        const int vw = switched ? 3 : 4;
        const int vh = switched ? 4 : 3;
        // Twelve view pixels are sampled. If two of them hit the same image pixel, the set would
        // hold fewer than 12 entries.
        std::set<std::pair<int, int>> seen;
        for (int d = 0; d < vh; ++d)
            for (int c = 0; c < vw; ++c)
            {
                const CPoint p = FusionImagePixel(code, c, d, 4, 3);
                seen.insert({p.x, p.y});
            }
        EXPECT_EQ(seen.size(), 12u) << "code " << code;
        // The code agrees with the transform that shows the image turned.
        const ImageTransform t = RectTransform(CSize(4, 3), code, vw);
        EXPECT_EQ(RotateFlipCode(t), code);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // This goes from image to view, and FusionImagePixel must lead back. For code 2,
                // image pixel (0, 0) appears at view (3, 2), which samples (0, 0) again.
                const CPoint v = t.ImageToView(CPoint(x, y), ImageTransform::kMapAll);
                EXPECT_EQ(FusionImagePixel(code, v.x, v.y, 4, 3), CPoint(x, y)) << code << ": " << x << "," << y;
            }
    }
    // Images of one pixel and of the largest size stay inside.
    for (int code = 0; code < 8; ++code)
    {
        // Column 5 and row -3 lie outside a 1 x 1 view, yet the result stays on the only pixel.
        EXPECT_EQ(FusionImagePixel(code, 5, -3, 1, 1), CPoint(0, 0));
        const CPoint p = FusionImagePixel(code, 8191, 0, 8192, 8192);
        EXPECT_TRUE(p.x >= 0 && p.x < 8192 && p.y >= 0 && p.y < 8192) << code;
    }
}

TEST(ThermoFusion, LayerProviderFallsBackToTheThermogram)
{
    FusedDoc f;
    ThermoFusionLayerProvider provider(&f.doc);
    CKaloVisualLayerInfo info;
    info.m_alphaLevel = 77;
    ThermoDoc plain;
    ThermoFusionLayerProvider none(&plain);
    // This document has no photo window, so the sizes come from its thermogram, while the alpha of
    // 77 set before survives.
    EXPECT_TRUE(none.GetLayerInfo(info));
    EXPECT_EQ(info.m_sourceWidth, plain.GetThermo()->m_width);
    EXPECT_EQ(info.m_kaloRectBottom, plain.GetThermo()->m_height);
    EXPECT_EQ(info.m_alphaLevel, 77); // left as given

    // Values other than the defaults are put in first, so the checks below show that
    // GetDefaultLayerInfo really resets them.
    info.m_extraZoom = 3;
    info.m_extraOffsetX = 5;
    EXPECT_TRUE(provider.GetDefaultLayerInfo(info));
    // The default takes the thermogram's width of 8, although a photo 16 pixels wide is loaded.
    EXPECT_EQ(info.m_sourceWidth, 8);
    EXPECT_EQ(info.m_kaloRectRight, 8);
    EXPECT_EQ(info.m_extraOffsetX, 0);
    EXPECT_EQ(info.m_extraZoom, 1.0);

    info.m_alphaLevel = 99;
    provider.SetLayerInfo(info);
    EXPECT_TRUE(f.doc.IsModified());
    // Reading into a separate struct shows that the 99 went through the document and was not just
    // left in info.
    CKaloVisualLayerInfo stored;
    EXPECT_TRUE(provider.GetLayerInfo(stored));
    EXPECT_EQ(stored.m_alphaLevel, 99);
}
