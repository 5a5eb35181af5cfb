// Thermograms drawn through the synthesized palette library: Iron.pal's colour e is RGB(e, 7, 9).
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloImage.h"
#include "kalo/tests/Canvas.h"
#include "kalo/tests/ThermoImageSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

// Reads colour table entry i of a palette bitmap, taking the table to start right after the
// BITMAPINFOHEADER. RGBQUAD stores blue first, so the channels are repacked to compare with RGB()
// values. The index is not checked.
COLORREF Entry(CDIBWrapper& dib, int i)
{
    const RGBQUAD q = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.GetInfo()) + sizeof(BITMAPINFOHEADER))[i];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

} // namespace

TEST(SynthesizedRendering, KeepAspectDrawFitsAndCentres)
{
    // 320 x 240 raw values rising along the rows: coldest top left, hottest bottom right.
    CKaloImage image;
    image.SetThermo(RampThermo(320, 240, 2000, 0));
    CThermo& thermo = *image.GetThermo();
    // The offset y * 320 + x runs from 0 to 76799, so raw values climb from 2900 to 2900 + 299 =
    // 3199 without ever falling.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            thermo.m_raw[y * 320 + x] = static_cast<WORD>(2900 + (x + y * 320) / 256);
    // The pixels were overwritten directly, so the stored extremes must be set to match them; the
    // last pixel holds the maximum.
    thermo.m_rawMin = 2900;
    thermo.m_rawMax = thermo.m_raw[320 * 240 - 1];
    image.GetPalScale().SetCustomMinMax(FromKelvin(292), FromKelvin(295));
    image.GetPalScale().SetRangeType(range_custom);

    Canvas canvas(100, 100);
    const COLORREF background = RGB(0, 255, 0);
    image.Draw(&canvas.dc, CRect(0, 0, 100, 100), SRCCOPY, 1, background);
    // Width limits the fit: 240 * 100 / 320 = 75 rows, with 25 left over. The picture takes rows
    // 12 to 86, and rows 11 and 87 still show the background.
    for (int x : {0, 50, 99})
    {
        EXPECT_EQ(canvas.dc.GetPixel(x, 11), background) << x;
        EXPECT_NE(canvas.dc.GetPixel(x, 12), background) << x;
        EXPECT_NE(canvas.dc.GetPixel(x, 86), background) << x;
        EXPECT_EQ(canvas.dc.GetPixel(x, 87), background) << x;
    }
    // The coldest pixel takes Iron entry 0, the hottest entry 254.
    EXPECT_EQ(canvas.dc.GetPixel(0, 12), RGB(0, 7, 9));
    EXPECT_EQ(canvas.dc.GetPixel(99, 86), RGB(254, 7, 9));

    // Read only after Draw, so that it holds the 8-bit indices of that drawing.
    CDIBWrapper* dib = thermo.m_rendered;
    ASSERT_NE(dib, nullptr);
    // Bitmap rows are padded to four bytes; 320 is already a multiple, so no padding bytes enter
    // the extremes below.
    const int stride = (320 + 3) & ~3;
    const BYTE* bits = dib->GetBits();
    EXPECT_EQ(*std::max_element(bits, bits + stride * 240), 254);
    EXPECT_EQ(*std::min_element(bits, bits + stride * 240), 0);
    EXPECT_EQ(bits[0], 254);              // bottom-left of the bitmap: last thermogram row
    EXPECT_EQ(bits[stride * 239 + 0], 0); // top-left
    EXPECT_EQ(bits[319], 254);            // bottom-right: the hottest pixel

    HBITMAP made = image.CreateBitmap(CSize(100, 100), &canvas.dc, 1, background);
    ASSERT_NE(made, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObject(made, sizeof(info), &info), 0);
    // The bitmap shrinks to the fitted picture, 100 x 75, instead of filling the requested square
    // with background.
    EXPECT_EQ(info.bmWidth, 100);
    EXPECT_EQ(info.bmHeight, 75);
    DeleteObject(made);
}

TEST(SynthesizedRendering, BottomMainIsothermThroughTheRenderer)
{
    CKaloImage image;
    image.SetThermo(RampThermo(16, 16, 2900, 1));
    KaloPaletteDefinition& definition = image.GetPalScale().GetDefinition();
    // The position is a fraction of the scale: 0.25 puts the boundary at entry 64.
    definition.SetIsothermPosition(e_IsothermBottomMain, 0.25, nullptr);
    definition.DeleteIsotherm(e_IsothermBottomExtra, nullptr);
    CDIBWrapper* dib = image.UpdateDisplayBitmap();
    ASSERT_NE(dib, nullptr);
    const COLORREF extra = KaloPalette::DefaultIsothermColor(1);
    const COLORREF main = KaloPalette::DefaultIsothermColor(0);
    // Entry 32, for example, is an even mix; entry 63 is still 1/64 short of the main colour.
    for (int e = 0; e < 64; ++e)
        ASSERT_EQ(Entry(*dib, e), BlendColors(extra, main, e / 64.0)) << e;
    // The library colours compressed into entries 64 to 254.
    EXPECT_EQ(Entry(*dib, 64), RGB(0, 7, 9));
    EXPECT_EQ(GetRValue(Entry(*dib, 254)), 252);
    // Starts at 65 so that no library colour is compared with an isotherm entry; equal neighbours
    // are allowed.
    for (int e = 65; e < 255; ++e)
        ASSERT_GE(GetRValue(Entry(*dib, e)), GetRValue(Entry(*dib, e - 1))) << e;
}
