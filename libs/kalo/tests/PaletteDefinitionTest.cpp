// Palette definitions built against the shipped palette library (Gray is the linear ramp whose
// entry i is grey level i), and contrast enhancement.
#include "kalo/core/PaletteDefinition.h"
#include "basalt/HlsColor.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/ContrastEnhancement.h"
#include "kalo/core/DisplayRange.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/tests/PaletteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
KaloPalette Library(const char* name)
{
    KaloPalette p;
    KaloPaletteLoader::Instance().FillPalette(p, KaloPaletteLoader::Instance().Find(name));
    return p;
}

KaloPalette Build(KaloPaletteDefinition& d)
{
    KaloPalette p;
    d.MakePalette(0, p);
    return p;
}

// Gives the histogram bins of width 1: bin i covers the values from i to i + 1, and the range ends
// at the number of bins. A value can thus be read directly as a bin position in the tests.
CHistogram HistogramOf(std::vector<double> densities)
{
    CHistogram h(static_cast<int32_t>(densities.size()));
    h.m_min = 0;
    // The size must be read before the vector is moved away on the next line.
    h.m_max = static_cast<double>(densities.size());
    h.m_densities = std::move(densities);
    h.m_count = 100;
    // Works on the densities, so it has to come after they are in place.
    h.UpdateBinExtremes();
    return h;
}
} // namespace

TEST(KaloPaletteDefinition, NewDefinitionBuildsIronWithNothingElse)
{
    KaloPaletteDefinition d;
    EXPECT_EQ(d.IsRangeDependent(), 0);
    EXPECT_EQ(d.IsWithVisibleIsotherms(), 0);
    const KaloPalette built = Build(d);
    const KaloPalette iron = Library("Iron");
    ASSERT_EQ(built.GetCount(), 255u);
    EXPECT_TRUE(std::equal(iron.GetColors(), iron.GetColors() + 255, built.GetColors()));
}

TEST(KaloPaletteDefinition, NamesCaseInversionAndUnknownNames)
{
    KaloPaletteDefinition d;
    d.SetPaletteName("gRAY", nullptr);
    // The name is found whatever its case.
    EXPECT_EQ(Build(d).GetColors()[200], RGB(200, 200, 200));
    d.SetInverted(1, nullptr);
    // The last entry has index 254, so inversion shows 254 - 200 = 54 at entry 200.
    EXPECT_EQ(Build(d).GetColors()[200], RGB(54, 54, 54));
    // The defaults bring back the palette name but leave the inversion alone, so it has to be
    // switched off by hand below, or the fallback ramp would run from white to black.
    d.DefaultInit(nullptr);
    EXPECT_EQ(d.IsInverted(), 1);
    EXPECT_EQ(d.GetPaletteName(), "Iron");

    d.SetInverted(0, nullptr);
    // An unknown name is no error: it builds a ramp from black to white. Entry 127 lies half way,
    // at 127.5 of 255, and is cut to 127.
    d.SetPaletteName("No such palette", nullptr);
    const KaloPalette ramp = Build(d);
    ASSERT_EQ(ramp.GetCount(), 255u);
    EXPECT_EQ(ramp.GetColors()[0], 0u);
    EXPECT_EQ(ramp.GetColors()[254], 0xFFFFFFu);
    EXPECT_EQ(ramp.GetColors()[127], RGB(127, 127, 127));
}

TEST(KaloPaletteDefinition, BottomMainIsothermGradientAndCompressedPalette)
{
    LinearOwner owner(0, 100);
    KaloPaletteDefinition d(&owner);
    d.SetPaletteName("Gray", nullptr);
    // Given as a position, but the owner supplies a range of 0 to 100, so it is kept as 25
    // degrees.
    d.SetIsothermPosition(e_IsothermBottomMain, 0.25, nullptr);
    EXPECT_EQ(d.IsRangeDependent(), 1);
    EXPECT_EQ(d.IsWithVisibleIsotherms(), 1);
    // Resolved to a temperature once a range is known.
    const IsothermRecord iso = d.GetIsotherm(e_IsothermBottomMain);
    EXPECT_EQ(iso.m_isPosition, 0);
    EXPECT_DOUBLE_EQ(iso.m_value, 25);

    const KaloPalette p = Build(d);
    const COLORREF extra = KaloPalette::DefaultIsothermColor(1);
    const COLORREF main = KaloPalette::DefaultIsothermColor(0);
    EXPECT_EQ(p.GetColors()[0], extra);
    // The isotherm covers entries 0 to 63 and the share of the main colour at entry e is e / 64.
    // It is 0.5 at entry 32 and stops at 63/64, so the pure main colour does not appear.
    EXPECT_EQ(p.GetColors()[32], BlendColors(extra, main, 0.5));
    EXPECT_EQ(p.GetColors()[63], BlendColors(extra, main, 63.0 / 64));
    const KaloPalette gray = Library("Gray");
    // The whole palette is squeezed into the 191 entries that remain. Entry e takes position (e -
    // 64) / 191, which makes 190/191 for the last one.
    EXPECT_EQ(p.GetColors()[64], gray.GetColor(0));
    EXPECT_EQ(p.GetColors()[254], gray.GetColor(190.0 / 191));
}

TEST(KaloPaletteDefinition, TopIsothermUsesItsSlotsAndSwapsWhenInverted)
{
    LinearOwner owner(0, 100);
    KaloPaletteDefinition d(&owner);
    d.SetPaletteName("Gray", nullptr);
    // 75 of 0 to 100 puts the start at entry 191, so the isotherm fills the 64 entries from 191 to
    // 254.
    d.SetIsothermT(e_IsothermTopMain, 75, nullptr);
    for (int inverted : {0, 1})
    {
        d.SetInverted(inverted, nullptr);
        const KaloPalette p = Build(d);
        // Inversion exchanges the colour slots as well: the top isotherm then takes 0 and 1, the
        // pair the bottom one uses otherwise. The gradient still runs from main at 191 towards
        // extra, half way at entry 223.
        const COLORREF main = KaloPalette::DefaultIsothermColor(inverted ? 0 : 4);
        const COLORREF extra = KaloPalette::DefaultIsothermColor(inverted ? 1 : 5);
        EXPECT_EQ(p.GetColors()[191], main) << inverted;
        EXPECT_EQ(p.GetColors()[223], BlendColors(main, extra, 32.0 / 64)) << inverted;
        // The entry just below the start must still belong to the palette.
        EXPECT_NE(p.GetColors()[190], main) << inverted;
    }
}

TEST(KaloPaletteDefinition, VisibilityThresholdsOfTopIsotherms)
{
    struct Case
    {
        int index;
        double position;
        int visible;
    } cases[] = {
        {e_IsothermTopMain, 0.9921875, 0},    {e_IsothermTopMain, 0.99, 1},  {e_IsothermTopRangeOfInterest, 1.5, 0},
        {e_IsothermBottomMain, 0.0078125, 0}, {e_IsothermDewPoint, 0.01, 1},
    };
    for (const Case& c : cases)
    {
        KaloPaletteDefinition d; // no range map: positions stay positions
        d.SetIsothermPosition(c.index, c.position, nullptr);
        EXPECT_EQ(d.IsWithVisibleIsotherms(), c.visible) << c.index << " " << c.position;
    }
}

TEST(KaloPaletteDefinition, ColourStepsFollowOneTwoFiveBands)
{
    // The step is the width of one band in degrees: 100 degrees in 5 bands make 20, in 10 bands
    // 10.
    EXPECT_DOUBLE_EQ(NiceScaleStep(100, 5), 20);
    EXPECT_DOUBLE_EQ(NiceScaleStep(100, 10), 10);

    LinearOwner owner(0, 100);
    KaloPaletteDefinition d(&owner);
    d.SetPaletteName("Gray", nullptr);
    d.SetColorSteps(5, nullptr);
    const KaloPalette p = Build(d);
    // Entry e shows (e / 254) * 100 degrees; band floor(T / 20) takes grey (band * 254) / 4.
    for (int e : {0, 50, 51, 127, 203, 254})
    {
        // Entry 50 stands for 19.7 degrees and falls in band 0, entry 51 for 20.1 and falls in
        // band 1. Entry 254 is exactly 100 degrees, which would be band 5, so the minimum keeps it
        // in the last one.
        const int band = std::min(4, static_cast<int>(std::floor(e / 254.0 * 100 / 20)));
        // Integer division, as the expected greys are whole numbers: band 1 gives 254 / 4 = 63 and
        // band 4 the full 254.
        const int grey = band * 254 / 4;
        EXPECT_EQ(p.GetColors()[e], RGB(grey, grey, grey)) << e;
    }

    // Steps 0, -1 and the count leave the colours continuous.
    for (int steps : {0, -1, 255})
    {
        // The definition still has five steps from above, so this also shows that they are taken
        // back.
        d.SetColorSteps(steps, nullptr);
        EXPECT_EQ(Build(d).GetColors()[100], RGB(100, 100, 100)) << steps;
    }
}

TEST(KaloPaletteDefinition, ColourStepsWithOneBandOrWithoutRange)
{
    // A span narrower than one band: every entry takes the middle colour.
    LinearOwner narrow(20.1, 20.4);
    KaloPaletteDefinition d(&narrow);
    d.SetPaletteName("Gray", nullptr);
    d.SetColorSteps(1, nullptr);
    const KaloPalette one = Build(d);
    for (size_t e = 0; e < one.GetCount(); ++e)
        ASSERT_EQ(one.GetColors()[e], RGB(127, 127, 127)) << e;

    // Without a map there are no degrees to align the bands to, so the entries themselves are
    // divided: 255 / 3 = 85 for each band. Entry 84 is the last of the black band and entry 85 the
    // first of the middle grey.
    narrow.m_hasMap = false;
    d.SetColorSteps(3, nullptr);
    const KaloPalette quantized = Build(d);
    EXPECT_EQ(quantized.GetColors()[0], 0u);
    EXPECT_EQ(quantized.GetColors()[84], 0u);
    EXPECT_EQ(quantized.GetColors()[85], RGB(127, 127, 127));
}

TEST(KaloPaletteDefinition, RangeOfInterestAndDewPoint)
{
    LinearOwner owner(0, 100);
    KaloPaletteDefinition d(&owner);
    d.SetPaletteName("Rainbow", nullptr);
    d.SetIsothermT(e_IsothermDewPoint, 10, nullptr);
    const KaloPalette rainbow = Library("Rainbow");
    const KaloPalette tinted = Build(d);
    // 0x640064 to 0x40C840 at 70 per cent over entries 0 to 25.
    EXPECT_EQ(tinted.GetColors()[0], BlendColors(rainbow.GetColors()[0], 0x640064, 0.7));
    // The tint ends at 10 degrees, a tenth of the range; entry 26 is the first one beyond it and
    // keeps its colour.
    EXPECT_EQ(tinted.GetColors()[26], rainbow.GetColors()[26]);

    // Removed so that its tint does not mix with the effect checked next.
    d.DeleteIsotherm(e_IsothermDewPoint, nullptr);
    d.SetIsothermT(e_IsothermBottomRangeOfInterest, 20, nullptr);
    const KaloPalette washed = Build(d);
    // 20 degrees lie at 0.2 * 254 = 50.8, so entry 51 is the first one left untouched.
    EXPECT_EQ(washed.GetColors()[51], rainbow.GetColors()[51]);
    for (int e : {10, 40})
    {
        const DWORD before = RGBToHLS(rainbow.GetColors()[e]);
        const DWORD after = RGBToHLS(washed.GetColors()[e]);
        // Saturation has to drop to a tenth. The extra 2 allows for rounding on the way through
        // whole RGB values.
        EXPECT_LE(HLSSaturation(after), HLSSaturation(before) / 10 + 2) << e;
    }
}

TEST(KaloPaletteDefinition, RecordsRoundTripWithTemperaturesInCelsius)
{
    KaloPaletteDefinition d;
    d.SetPaletteName("Gray", nullptr);
    d.SetColorSteps(4, nullptr);
    d.SetInverted(1, nullptr);
    // This definition has no owner and so no range, which leaves the position unresolved. It is
    // written under the plain key, while the isotherm given as a temperature gets the key ending
    // in "_t".
    d.SetIsothermPosition(e_IsothermTopMain, 0.7, nullptr);
    const double kelvin = 300.15;
    d.SetIsothermT(e_IsothermBottomMain, CurrentTemperatureUnit().FromKelvin(&kelvin), nullptr);
    d.SetContrastEnhancement({e_PlateauEqualization, 0.25}, nullptr);

    COStreamText out;
    d.Save(&out);
    const CString text = out.GetString();
    EXPECT_NE(text.Find("isotherm_top_main double"), -1) << text.GetString();
    EXPECT_NE(text.Find("isotherm_bottom_main_t double {27"), -1) << text.GetString();
    EXPECT_NE(text.Find("plateau_equalization"), -1);

    // This owner has a range, so the position 0.7 read from the record can be resolved to 70
    // degrees.
    LinearOwner owner(0, 100);
    KaloPaletteDefinition back(&owner);
    back.SetIsothermT(e_IsothermDewPoint, 5, nullptr); // replaced by the record
    CIStreamText in;
    in.OpenFromString(text, "test");
    back.LoadKnown(&in);
    EXPECT_EQ(back.GetPaletteName(), "Gray");
    EXPECT_EQ(back.GetColorSteps(), 4);
    EXPECT_EQ(back.IsInverted(), 1);
    EXPECT_EQ(back.GetContrastEnhancement().m_method, e_PlateauEqualization);
    EXPECT_DOUBLE_EQ(back.GetContrastEnhancement().m_parameter, 0.25);
    // An isotherm the record does not mention is switched off by loading, not kept.
    EXPECT_EQ(back.GetIsotherm(e_IsothermDewPoint).m_enabled, 0);
    EXPECT_NEAR(back.GetIsotherm(e_IsothermBottomMain).m_value, CurrentTemperatureUnit().FromKelvin(&kelvin), 1e-9);
    EXPECT_DOUBLE_EQ(back.GetIsothermPosition(e_IsothermTopMain), 0.7);
    EXPECT_DOUBLE_EQ(back.GetIsotherm(e_IsothermTopMain).m_value, 70);
    EXPECT_EQ(owner.m_masks.back(), KaloPaletteDefinition::kChangeAll);

    CIStreamText projection;
    projection.OpenFromString("kalo_palette { contrast_enhancement { method string {histogram_projection} "
                              "parameter double {0.75} extra int {1} } }",
                              "test");
    back.LoadKnown(&projection);
    // The projection method is not taken over from a record, and the enhancement set by the first
    // load does not survive either.
    EXPECT_EQ(back.GetContrastEnhancement().m_method, e_ContrastNone);
    // The second record names no palette, and the name loaded before stays.
    EXPECT_EQ(back.GetPaletteName(), "Gray");
}

// --- contrast enhancement ---

TEST(ContrastEnhancement, EqualizationOfAUniformHistogram)
{
    const CHistogram h = HistogramOf(std::vector<double>(256, 1.0 / 256));
    const HistogramTransform t = ContrastEnhancement{e_HistogramEqualization, 0.5}.MakeTransform(h);
    ASSERT_EQ(t.m_table.size(), 256u);
    // Each entry is the sum of the shares up to and including its own bin, so entry 0 is already
    // 1/256 and entry 255 is 1.
    for (int i : {0, 100, 255})
        EXPECT_NEAR(t.m_table[i], (i + 1) / 256.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.m_weight, 0.5);
    // The table is the share below each bin's upper edge: the value moves half a bin up, and half
    // of that is kept.
    EXPECT_NEAR(t.Apply(100.5), 0.5 * 101 + 0.5 * 100.5, 1e-9);
    // Values outside the histogram's range come back unchanged.
    EXPECT_DOUBLE_EQ(t.Apply(300), 300);
    EXPECT_DOUBLE_EQ(t.Apply(-5), -5);
}

TEST(ContrastEnhancement, PlateauWithParameterOneEqualsEqualization)
{
    std::vector<double> b(256, 0.0);
    b[10] = 0.5;
    b[11] = 0.1;
    b[200] = 0.3;
    b[201] = 0.1;
    const CHistogram h = HistogramOf(b);
    const HistogramTransform eq = ContrastEnhancement{e_HistogramEqualization, 0.5}.MakeTransform(h);
    // With the parameter at 1 the plateau is not below any bin, so nothing is clipped and the
    // tables agree. The weight is 1 here, whereas equalization takes its weight from the
    // parameter.
    const HistogramTransform plateau = ContrastEnhancement{e_PlateauEqualization, 1.0}.MakeTransform(h);
    ASSERT_EQ(plateau.m_table.size(), eq.m_table.size());
    for (size_t i = 0; i < eq.m_table.size(); ++i)
        ASSERT_NEAR(plateau.m_table[i], eq.m_table[i], 1e-12) << i;
    EXPECT_DOUBLE_EQ(plateau.m_weight, 1);

    // Parameter 0: every occupied bin gets the same small share.
    const HistogramTransform flat = ContrastEnhancement{e_PlateauEqualization, 0.0}.MakeTransform(h);
    // Four bins are occupied and each counts as a quarter, whatever its density. Entry 10 has
    // passed one of them, and entry 199 has passed bins 10 and 11.
    EXPECT_NEAR(flat.m_table[10], 0.25, 1e-12);
    EXPECT_NEAR(flat.m_table[199], 0.5, 1e-12);
}

TEST(ContrastEnhancement, ProjectionCountsOccupiedBins)
{
    std::vector<double> b(256, 0.0);
    b[40] = 0.7;
    b[90] = 0.3;
    const HistogramTransform t = ContrastEnhancement{e_HistogramProjection, 0.5}.MakeTransform(HistogramOf(b));
    // Each of the two occupied bins adds one half, although they hold 0.7 and 0.3 of the pixels.
    // The table is flat between them and rises exactly at bins 40 and 90.
    EXPECT_DOUBLE_EQ(t.m_table[39], 0);
    EXPECT_DOUBLE_EQ(t.m_table[40], 0.5);
    EXPECT_DOUBLE_EQ(t.m_table[89], 0.5);
    EXPECT_DOUBLE_EQ(t.m_table[90], 1);

    // No pixel in the range: every method maps values onto themselves instead of dividing by 0.
    for (auto method : {e_HistogramProjection, e_RecursivePlateauEqualization, e_PlateauEqualization})
    {
        const HistogramTransform empty =
            ContrastEnhancement{method, 0.5}.MakeTransform(HistogramOf(std::vector<double>(256, 0.0)));
        for (double x : {0.0, 0.6, 127.5, 255.9})
            EXPECT_NEAR(empty.Apply(x), x, 1e-9) << method << " " << x;
    }
}

TEST(ContrastEnhancement, RecursivePlateauClipsToTheEvenShare)
{
    // Half the bins hold nothing, the other half equal shares: bins above 1/256 are clipped to
    // it, and the empty bins make the next plateau 0 ... then it settles.
    std::vector<double> b(256, 0.0);
    for (int i = 0; i < 256; i += 2)
        b[i] = 1.0 / 128;
    const HistogramTransform t = ContrastEnhancement{e_RecursivePlateauEqualization, 0.5}.MakeTransform(HistogramOf(b));
    ASSERT_EQ(t.m_table.size(), 256u);
    // Clipping lowers the sum of the shares, so the table has to be scaled again to end at 1.
    EXPECT_NEAR(t.m_table[255], 1.0, 1e-12);
    EXPECT_TRUE(std::is_sorted(t.m_table.begin(), t.m_table.end()));

    // Only 10 bins at or below 1/256: one pass, bins above clipped to 1/256, i.e. equal shares.
    std::vector<double> c(256, 0.99 / 246);
    for (int i = 0; i < 10; ++i)
        c[i] = 0.001;
    const HistogramTransform u = ContrastEnhancement{e_RecursivePlateauEqualization, 0.5}.MakeTransform(HistogramOf(c));
    const double total = 0.01 + 246.0 / 256;
    // Entry 127 has passed the ten small bins and 118 clipped ones, bins 10 to 127. Dividing by
    // the total after clipping gives about 0.485.
    EXPECT_NEAR(u.m_table[127], (0.01 + 118.0 / 256) / total, 1e-9);
}

TEST(ContrastEnhancement, EnhancerRemapsThePalette)
{
    std::vector<double> b(256, 0.0);
    b[0] = 1; // everything in the lowest bin: equalization pushes values up
    HistogramTransform t = ContrastEnhancement{e_HistogramEqualization, 0.5}.MakeTransform(HistogramOf(b));
    // The enhancer takes the transform over by move, so t must not be used after this line. The
    // limits 0 and 256 tie its positions from 0 to 1 to the histogram's values.
    CRefcountPtr<PaletteContrastEnhancer> enhancer = new PaletteContrastEnhancerImpl(std::move(t), 0, 256);
    // Position 0.5 is the value 128. The table is 1 from the lowest bin on, so half of the result
    // comes from the top and half from the input: 0.75.
    EXPECT_NEAR(enhancer->Map(0.5), 0.5 * 1 + 0.5 * 0.5, 1e-9);
    KaloPalette p;
    const COLORREF ends[2] = {0x000000, 0xFFFFFF};
    p.SetColors(255, ends, 2);
    p.Remap(*enhancer);
    // Entry 127 lies in the middle of the ramp and now takes its colour from about three quarters
    // of the way up.
    EXPECT_GT(GetRValue(p.GetColors()[127]), 127);
    // The value 9 matches no method, and the conversion answers with the name for none.
    EXPECT_EQ(ContrastEnhancement::ToString(static_cast<e_ContrastEnhancementMethod>(9)), "none");
    EXPECT_EQ(ContrastEnhancement::ToString(e_RecursivePlateauEqualization), "recursive_plateau_equalization");
}
