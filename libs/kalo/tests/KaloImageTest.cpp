/*
 * Checks how a thermogram becomes an 8-bit bitmap: pixel values map to palette indices 0 to 254
 * over the current range, and the palette colours go into the bitmap's colour table. Tests set up
 * an image's scale, call UpdateDisplayBitmap and read indices and table entries straight from the
 * bitmap's memory; one runs the DIB creator directly with its own scale and host, and one draws
 * images without pixels. After a change to the scale the bitmap is updated again before it is
 * read.
 */
#include "kalo/core/KaloImage.h"
#include "basalt/DIBWrapper.h"
#include "kalo/core/DIBCreator.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/tests/Canvas.h"
#include "kalo/tests/ThermoImageSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quarnet;
using namespace quarnet::test;

namespace
{

RGBQUAD* ColorTable(CDIBWrapper& dib)
{
    // The table begins right behind the info header. This holds for palette bitmaps with a plain
    // BITMAPINFOHEADER, which is why the first test checks the bit count.
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.GetInfo()) + sizeof(BITMAPINFOHEADER));
}

COLORREF Entry(CDIBWrapper& dib, int i)
{
    // RGBQUAD stores blue first while COLORREF keeps red in its low byte, so the entry is
    // converted before it is compared with palette colours. The reserved byte is lost here.
    const RGBQUAD q = ColorTable(dib)[i];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Index of thermogram pixel (x, y) in the bottom-up bitmap.
int IndexAt(CDIBWrapper& dib, int x, int y)
{
    // DIB rows are padded to a multiple of four bytes: width 7 gives (7 + 3) & ~3 = 8. With height
    // 2, pixel (4, 0) is then byte (2 - 1 - 0) * 8 + 4 = 12.
    const int stride = (dib.GetWidth() + 3) & ~3;
    return dib.GetBits()[(dib.GetHeight() - 1 - y) * stride + x];
}

void SetCustomRangeKelvin(PalScale& scale, double low, double high)
{
    scale.SetCustomMinMax(FromKelvin(low), FromKelvin(high));
    scale.SetRangeType(range_custom);
}

} // namespace

TEST(KaloImage, RawPixelsMapWithIntegerIndicesBottomUp)
{
    // Range 293 K to 303 K: raw 2930 to 3030 (span 100).
    const std::vector<WORD> values = {100, 2930, 2980, 3029, 3030, 60000, 2931};
    // The index is (raw - 2930) * 254 / 100 without its fraction: 2980 gives 127, 3029 gives
    // 251.46 and so 251, 2931 gives 2. Values outside the range are clamped, 100 to 0 and 60000 to
    // 254.
    const std::vector<int> indices = {0, 0, 127, 251, 254, 254, 2};
    for (uint32_t flags : {0u, uint32_t(CThermo::vfEvenRawWidth)})
    {
        // Seven columns, two rows: the second row repeats the first reversed.
        const int stride = flags ? 8 : 7;
        // With the even-width flag each raw row takes eight words, the last one padding. Reading
        // the second row at a stride of seven would shift it by one pixel and fail the checks
        // below.
        std::vector<WORD> raw(static_cast<size_t>(stride) * 2, 0);
        for (int x = 0; x < 7; ++x)
        {
            raw[x] = values[x];
            raw[stride + x] = values[6 - x];
        }
        CKaloImage image;
        image.SetThermo(LinearThermo(7, 2, raw, flags));
        SetCustomRangeKelvin(image.GetPalScale(), 293, 303);
        CDIBWrapper* dib = image.UpdateDisplayBitmap();
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(dib->GetBitCount(), 8);
        // A positive height means bottom-up rows, which IndexAt relies on.
        ASSERT_GT(dib->GetInfo()->bmiHeader.biHeight, 0);
        for (int x = 0; x < 7; ++x)
        {
            EXPECT_EQ(IndexAt(*dib, x, 0), indices[x]) << "flags " << flags << " x " << x;
            EXPECT_EQ(IndexAt(*dib, x, 1), indices[6 - x]) << "flags " << flags << " x " << x;
        }
        // The top row of the thermogram is the last row in memory.
        EXPECT_EQ(dib->GetBits()[8 + 4], 254);
        // The thermogram itself holds the rendered bitmap, and the update also records the range
        // it was drawn with.
        EXPECT_EQ(dib, image.GetThermo()->m_rendered);
        EXPECT_TRUE(image.GetThermo()->m_presence & CThermo::pfCurrentRange);
        EXPECT_NEAR(image.GetThermo()->m_currentMin, FromKelvin(293), 1e-9);
    }
}

TEST(KaloImage, TemperaturesMapThroughTheScaleFactor)
{
    const std::vector<double> temperatures = {FromKelvin(250), FromKelvin(298.1), FromKelvin(400),
                                              std::numeric_limits<double>::quiet_NaN()};
    auto thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    thermo->m_width = 4;
    thermo->m_height = 1;
    std::vector<double> buffer = temperatures;
    // The thermogram borrows the vector's memory here, so the pointer has to be taken back before
    // either of them is destroyed.
    thermo->m_temperatures = buffer.data();
    CRefcountPtr<PalScaleHostSingleThermo> host(new PalScaleHostSingleThermo);
    PalScale scale(*host);
    scale.DefaultInit();
    host->SetThermo(thermo, nullptr);
    SetCustomRangeKelvin(scale, 293, 303);
    CDIBWrapper dib(4, 1, 8, &CDIBWrapper::s_Allocator);
    CRefcountPtr<CDIBCreator> creator(new CDIBCreator);
    creator->CreateDIB(dib, *thermo, scale);
    // 298.1 K gives (298.1 - 293) * 254 / 10 = 129.54, cut to 129. 250 K and 400 K are clamped to
    // the ends, and NaN gets index 0 like a value below the range.
    EXPECT_EQ(dib.GetBits()[0], 0);
    EXPECT_EQ(dib.GetBits()[1], 129);
    EXPECT_EQ(dib.GetBits()[2], 254);
    EXPECT_EQ(dib.GetBits()[3], 0);

    // A bitmap of another size is left alone.
    CDIBWrapper other(3, 1, 8, &CDIBWrapper::s_Allocator);
    // 77 is a marker: it survives only if the creator writes nothing when the widths, 3 and 4,
    // differ.
    other.GetBits()[0] = 77;
    creator->CreateDIB(other, *thermo, scale);
    EXPECT_EQ(other.GetBits()[0], 77);
    // A thermogram frees its pixel blocks when it goes, and this one belongs to the vector.
    thermo->m_temperatures = nullptr;
}

TEST(KaloImage, ColourChangesRewriteTheTableAndRangeChangesThePixels)
{
    CKaloImage image;
    image.SetThermo(RampThermo(4, 4, 2932, 6));
    SetCustomRangeKelvin(image.GetPalScale(), 293, 303);
    CDIBWrapper* dib = image.UpdateDisplayBitmap();
    ASSERT_NE(dib, nullptr);
    KaloPalette iron;
    image.GetPalScale().GetPalette(iron);
    ASSERT_EQ(iron.GetCount(), 255u);
    EXPECT_EQ(Entry(*dib, 254), iron.GetColors()[254]);

    // Two marks show what an update writes. The palette has 255 colours, so table entry 255 must
    // keep its mark, and the planted index 200 vanishes only if the pixels are mapped again.
    const RGBQUAD marker{1, 2, 3, 4};
    ColorTable(*dib)[255] = marker;
    dib->GetBits()[0] = 200;
    image.GetPalScale().GetDefinition().SetPaletteName("Gray", nullptr);
    ASSERT_EQ(image.UpdateDisplayBitmap(), dib);
    KaloPalette gray;
    image.GetPalScale().GetPalette(gray);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Entry(*dib, i), gray.GetColors()[i]) << i;
    EXPECT_EQ(ColorTable(*dib)[255].rgbReserved, 4); // never written
    EXPECT_EQ(dib->GetBits()[0], 200);               // indices kept

    SetCustomRangeKelvin(image.GetPalScale(), 290, 310);
    image.UpdateDisplayBitmap();
    // GetBits()[0] is the bottom left pixel; the new range maps the pixels again and so overwrites
    // the planted 200.
    EXPECT_NE(dib->GetBits()[0], 200);
}

TEST(KaloImage, VisibleIsothermKeepsTheMappingLinearWithTheEnhancedPalette)
{
    CKaloImage image;
    image.SetThermo(RampThermo(16, 16, 2932, 1));
    PalScale& scale = image.GetPalScale();
    SetCustomRangeKelvin(scale, 293.2, 318.7); // raw 2932 to 3187: span 255
    ContrastEnhancement contrast;
    contrast.m_method = e_HistogramEqualization;
    scale.GetDefinition().SetContrastEnhancement(contrast, nullptr);
    // A visible isotherm moves the contrast enhancement from the pixel mapping into the palette.
    // The indices must stay linear although histogram equalization is set, and the colour table
    // must hold the enhanced palette.
    scale.GetDefinition().SetIsothermPosition(e_IsothermTopMain, 0.9, nullptr);
    ASSERT_EQ(scale.GetDefinition().IsWithVisibleIsotherms(), 1);
    CDIBWrapper* dib = image.UpdateDisplayBitmap();
    ASSERT_NE(dib, nullptr);
    // Raw 2932 + i over a span of 255 gives 254 * i / 255 in whole numbers: 17 gives 16, 100 gives
    // 99 and 255 gives 254.
    for (int i : {0, 17, 100, 255})
        EXPECT_EQ(IndexAt(*dib, i % 16, i / 16), (254 * i) / 255) << i;
    KaloPalette enhanced;
    scale.GetEnhancedContrastPalette(enhanced);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Entry(*dib, i), enhanced.GetColors()[i]) << i;
}

TEST(KaloImage, EveryShippedPaletteRenders)
{
    CKaloImage image;
    image.SetThermo(RampThermo(16, 16, 2932, 1));
    KaloPaletteLoader& library = KaloPaletteLoader::Instance();
    // With an empty library the loop would check nothing and still pass.
    ASSERT_GT(library.GetCount(), 0u);
    for (size_t p = 0; p < library.GetCount(); ++p)
    {
        const CString name = library.GetPaletteName(p);
        image.GetPalScale().GetDefinition().SetPaletteName(name, nullptr);
        CDIBWrapper* dib = image.UpdateDisplayBitmap();
        ASSERT_NE(dib, nullptr);
        KaloPalette expected;
        library.FillPalette(expected, p);
        ASSERT_EQ(expected.GetCount(), 255u) << name.GetString();
        for (int i = 0; i < 255; ++i)
            ASSERT_EQ(Entry(*dib, i), expected.GetColors()[i]) << name.GetString() << " " << i;
    }
}

TEST(KaloImage, EmptyImagesDrawTheirBackground)
{
    Canvas canvas(8, 8);
    CDC& dc = canvas.dc;
    const COLORREF green = RGB(0, 255, 0);

    auto temperaturesOnly = CThermo::Create();
    temperaturesOnly->m_typeId = kLinearTypeId;
    temperaturesOnly->m_width = 2;
    temperaturesOnly->m_height = 2;
    // Both count as empty: no thermogram at all, and one with a type and a size but no raw pixels.
    for (CThermo* thermo : {static_cast<CThermo*>(nullptr), static_cast<CThermo*>(temperaturesOnly)})
    {
        CKaloImage image;
        image.SetThermo(thermo);
        EXPECT_EQ(image.IsEmpty(), 1);
        // A colour other than the background, so that green pixels prove Draw painted them.
        dc.FillSolidRect(0, 0, 8, 8, RGB(1, 1, 1));
        image.Draw(&dc, CRect(0, 0, 8, 8), SRCCOPY, 1, green);
        EXPECT_EQ(dc.GetPixel(0, 0), green);
        EXPECT_EQ(dc.GetPixel(7, 7), green);
        image.DrawPart(&dc, CRect(0, 0, 2, 2), CRect(0, 0, 8, 8));
        EXPECT_EQ(dc.GetPixel(3, 3), green);
    }
}
