// Palettes: colour tables, palette files, the palette library over a folder, isotherm painting,
// palette definitions and contrast enhancement. The process-wide library of this program is the
// shipped one (the Palettes folder beside the library in the build tree).
#include "kalo/core/Palette.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "kalo/core/ContrastEnhancement.h"
#include "kalo/core/Histogram.h"
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/tests/PaletteTestSupport.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
// As a size argument this leaves the table at its current length, so a palette can be recoloured
// without the caller knowing how many entries it has.
constexpr size_t kAll = static_cast<size_t>(-1);

// Builds a black-to-white table through SetColors. Entry i is 255 * i / (size - 1), truncated, so
// Ramp(255) holds 51 at entry 51, 127 at entry 127 and 255 at entry 254. The tests compare against
// it both as an unpainted original and as the library's last fallback.
KaloPalette Ramp(size_t size)
{
    KaloPalette p;
    const COLORREF ends[2] = {0x000000, 0xFFFFFF};
    p.SetColors(size, ends, 2);
    return p;
}

} // namespace

// --- colour tables ---

TEST(KaloPaletteTable, BlendsTruncateEachChannel)
{
    // 0.5 of 0..255 is 127.5, truncated; each channel on its own.
    EXPECT_EQ(BlendColors(RGB(0, 10, 255), RGB(255, 11, 0), 0.5), RGB(127, 10, 127));
    // Weights 0 and 1 must return the end colours exactly. Tables stretched from a few colours
    // rely on that to keep those colours unchanged where an entry falls right on one.
    EXPECT_EQ(BlendColors(RGB(1, 2, 3), RGB(200, 100, 50), 0.0), RGB(1, 2, 3));
    EXPECT_EQ(BlendColors(RGB(1, 2, 3), RGB(200, 100, 50), 1.0), RGB(200, 100, 50));
}

TEST(KaloPaletteTable, SetColorsStretchesEmptiesAndFills)
{
    const COLORREF three[3] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200)};
    KaloPalette p;
    // 255 entries leave 254 steps for the two gaps between three colours, 127 steps each, so the
    // middle colour falls exactly on entry 127 with no blending.
    p.SetColors(255, three, 3);
    ASSERT_EQ(p.GetCount(), 255u);
    EXPECT_EQ(p.GetColors()[0], three[0]);
    EXPECT_EQ(p.GetColors()[127], three[1]);
    EXPECT_EQ(p.GetColors()[254], three[2]);
    EXPECT_EQ(p.GetColors()[63], RGB(99, 0, 0)); // 63 / 127 of the way to 200, truncated

    // A single colour has nothing to blend towards, so it fills the whole table.
    p.SetColors(kAll, three + 1, 1); // all-ones keeps the count
    ASSERT_EQ(p.GetCount(), 255u);
    for (size_t i = 0; i < p.GetCount(); ++i)
        ASSERT_EQ(p.GetColors()[i], three[1]);

    // With no source colours the requested size is ignored and the table becomes empty. GetColor
    // must then answer 0 and not index into it.
    p.SetColors(255, three, 0);
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_EQ(p.GetColor(0.5), 0u);
}

// One entry leaves zero steps to stretch over, so the usual spacing by size - 1 cannot apply. The
// first colour wins, and every position, even 1.0, maps to that entry.
TEST(KaloPaletteTable, SeveralColoursIntoOneEntryTakeTheFirst)
{
    const COLORREF two[2] = {RGB(10, 20, 30), RGB(40, 50, 60)};
    KaloPalette p;
    p.SetColors(1, two, 2);
    ASSERT_EQ(p.GetCount(), 1u);
    EXPECT_EQ(p.GetColors()[0], two[0]);
    EXPECT_EQ(p.GetColor(1.0), two[0]);
}

TEST(KaloPaletteTable, GetColorInterpolatesAndClamps)
{
    const KaloPalette p = Ramp(3); // 0, 127, 255
    EXPECT_EQ(p.GetColor(-1), 0u);
    EXPECT_EQ(p.GetColor(2), 0xFFFFFFu);
    // 0.25 over two steps is 0.5, halfway between entries 0 and 127: 63.5, truncated to 63.
    EXPECT_EQ(p.GetColor(0.25), RGB(63, 63, 63));
    // Not-a-number compares false with both limits, so clamping by comparison alone would let it
    // through to the index calculation.
    EXPECT_EQ(p.GetColor(std::nan("")), 0u);
}

TEST(KaloPaletteTable, QuantizeFillsBandsFromTheirRepresentative)
{
    KaloPalette p;
    std::vector<COLORREF> colors;
    for (int i = 0; i < 10; ++i)
        colors.push_back(RGB(i, 0, 0));
    p.SetColors(10, colors.data(), colors.size());
    p.Quantize(3); // b = 3.33: bands 0..2, 3..6, 7..9
    // The outer bands take the table's first and last entries, so the end colours survive
    // quantizing. The middle band takes entry 4, which lies inside it.
    const int expected[10] = {0, 0, 0, 4, 4, 4, 4, 9, 9, 9};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(GetRValue(p.GetColors()[i]), expected[i]) << i;

    // Out-of-range band counts change nothing.
    for (int k : {0, -1, 11, 10})
    {
        // Ten bands over ten entries make each band one entry wide, so that count leaves the table
        // as it was, just like 0, -1 and 11.
        KaloPalette q;
        q.SetColors(10, colors.data(), colors.size());
        q.Quantize(k);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(GetRValue(q.GetColors()[i]), i) << k;
    }
}

// --- isotherm painting ---

TEST(KaloPalettePainting, FillRangeCoversRoundedEntriesWithOpacity)
{
    KaloPalette p = Ramp(255);
    p.FillRange(0, 0.1, RGB(255, 0, 0), RGB(255, 0, 0), 1, 1); // entries 0..25 (round(25.5) = 26)
    EXPECT_EQ(p.GetColors()[25], RGB(255, 0, 0));
    // The range is half open: the entry at the rounded end position keeps its old colour, so
    // adjoining ranges do not overlap.
    EXPECT_NE(p.GetColors()[26], RGB(255, 0, 0));

    KaloPalette q = Ramp(255);
    q.FillRange(0.5, 0.2, RGB(0, 0, 0), RGB(200, 200, 200), 1, 0.5); // exchanged: entry 51 takes c1
    // 0.2 * 255 = 51 is the low end once the positions are put in order. The second colour travels
    // with its position, so grey 200 is blended at 0.5 over the ramp's 51, giving 125.
    EXPECT_EQ(q.GetColors()[51], BlendColors(Ramp(255).GetColors()[51], RGB(200, 200, 200), 0.5));

    // Positions beyond the palette and not-a-number positions are clipped or ignored.
    KaloPalette r = Ramp(255);
    // Position 1.0 corresponds to entry 255, one past the last, so nothing is left to paint after
    // clipping. The range from -5 to -1 is likewise empty after clipping at 0.
    r.FillRange(1.0, 7.0, 0, 0, 1, 1);
    r.FillRange(-5, -1, 0, 0, 1, 1);
    r.FillRange(std::nan(""), 1, 0, 0, 1, 1);
    EXPECT_EQ(r.GetColors()[254], 0xFFFFFFu);
    EXPECT_EQ(r.GetColors()[0], 0u);
    // Entry 0 of the ramp is black anyway. Entry 1 is the one that shows whether black paint
    // reached the low end of the table.
    EXPECT_NE(r.GetColors()[1], 0u);
}

TEST(KaloPalettePainting, DesaturateKeepsHueAndLightness)
{
    const COLORREF red[1] = {RGB(200, 40, 40)};
    KaloPalette p;
    p.SetColors(255, red, 1);
    p.Desaturate(0, 0.2, 0.1);
    // 0.2 * 255 = 51 is the excluded end, so entry 50 is the last one changed and entry 51 the
    // first one kept.
    const COLORREF grey = p.GetColors()[50];
    const COLORREF kept = p.GetColors()[51];
    EXPECT_EQ(kept, red[0]);
    // The gap between red and green serves as the measure of saturation. It starts at 200 - 40 =
    // 160 and must shrink, yet stay above zero so that the hue is not lost.
    EXPECT_LT(GetRValue(grey) - GetGValue(grey), GetRValue(red[0]) - GetGValue(red[0]));
    EXPECT_GT(GetRValue(grey), GetGValue(grey)); // still reddish
}

TEST(KaloPalettePainting, PaintFromPaletteCompressesTheSource)
{
    KaloPalette p = Ramp(255);
    // Two entries, black then white, so the brightness of a painted entry tells how far along the
    // source it was taken.
    const KaloPalette black = Ramp(2);
    // The positions map to entries 204 and 102, so entries 102 to 203 are painted and 101 and 204
    // must keep the ramp's values.
    p.PaintFromPalette(0.8, 0.4, black); // reversed: bottom of the source at the top end
    EXPECT_EQ(p.GetColors()[102], 0xFFFFFFu);
    // The last painted entry need not hit the source's black exactly. One step of the compressed
    // source is about 255 / 102 = 2.5, which the limit of 5 allows.
    EXPECT_LT(GetRValue(p.GetColors()[203]), 5u);
    EXPECT_EQ(p.GetColors()[204], Ramp(255).GetColors()[204]);
    EXPECT_EQ(p.GetColors()[101], Ramp(255).GetColors()[101]);
}

// --- palette files ---

class PaletteFiles : public testing::Test
{
protected:
    std::string File(const std::string& name) const { return m_dir.File(name); }
    // gtest creates a new fixture object for each test, and with it a new TempDir. The library
    // tests need this because they count what the folder holds.
    TempDir m_dir;
};

TEST_F(PaletteFiles, BinaryTablesByLength)
{
    const auto colors = IndexedColors();
    struct Case
    {
        size_t colours; // written before the 12 unread bytes
        int result;
        // The expected reds agree with source index i * (n - 1) / 255 rounded down: for n = 2,
        // entry 254 gives 254 / 255, hence colour 0; for n = 256 it gives 254.
        int red0, red127, red254;
    } cases[] = {
        {1, 0, 0, 0, 0},       // 16 bytes: rejected
        {2, 1, 0, 0, 0},       // 20 bytes: two colours, nearest-below never reaches the second
        {256, 1, 0, 127, 254}, // 1036 bytes: entry 254 takes colour 254, colour 255 unused
    };
    for (const Case& c : cases)
    {
        const std::string path = File("t" + std::to_string(c.colours) + ".PAL");
        WritePalFile(path, std::vector<COLORREF>(colors.begin(), colors.begin() + c.colours));
        KaloPalette p;
        ASSERT_EQ(p.LoadFile(255, path.c_str()), c.result) << c.colours;
        if (!c.result)
        {
            // A rejected file must leave the palette empty, not half filled.
            EXPECT_EQ(p.GetCount(), 0u);
            continue;
        }
        ASSERT_EQ(p.GetCount(), 255u);
        // Green 7 and blue 9 differ from each other, so this also catches a mix-up of the file's
        // blue-first byte order.
        EXPECT_EQ(p.GetColors()[0], RGB(c.red0, 7, 9));
        EXPECT_EQ(GetRValue(p.GetColors()[127]), c.red127);
        EXPECT_EQ(GetRValue(p.GetColors()[254]), c.red254);
    }
}

TEST_F(PaletteFiles, TextPaletteWithColoursIsothermsGammasAndRangeNames)
{
    const std::string path = File("x.P2");
    // The unknown items, a comment string and an int between two colours, must be skipped without
    // ending the colour list. Channel names appear in upper case in the palette and in lower case
    // in the isotherm, and both must be read.
    WriteTextFile(path, "palette_p2 {\n"
                        "  comment string {skipped}\n"
                        "  palette { " +
                            P2Color(255, 0, 0) + P2Color(0, 255, 0) + " other int {1} " + P2Color(0, 0, 255) +
                            "}\n"
                            "  isotherm_top { color { r int {300} g int {1} b int {2} } }\n"
                            "  isotherm_top_gamma double {2.5}\n"
                            "  isotherm_range_bottom_palette string {Gray}\n"
                            "  isotherm_range_top_palette string {Rain}\n"
                            "}\n");
    KaloPalette p;
    ASSERT_EQ(p.LoadFile(255, path.c_str()), 1);
    ASSERT_EQ(p.GetCount(), 255u);
    EXPECT_EQ(p.GetColors()[0], RGB(255, 0, 0));
    EXPECT_EQ(p.GetColors()[127], RGB(0, 255, 0));
    EXPECT_EQ(p.GetColors()[254], RGB(0, 0, 255));
    EXPECT_EQ(p.m_isothermColors[4], RGB(44, 1, 2)); // 300 keeps its low 8 bits
    // Isotherm slots that the file does not mention keep their default colour.
    EXPECT_EQ(p.m_isothermColors[0], KaloPalette::DefaultIsothermColor(0));
    EXPECT_DOUBLE_EQ(p.m_isothermGammas[4], 2.5);
    EXPECT_EQ(p.m_bottomRangePalette, "Gray");
    EXPECT_EQ(p.m_topRangePalette, "Rain");
}

TEST_F(PaletteFiles, FilesThatGiveNoColoursFail)
{
    struct Case
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"noheader.p2", "palette { color { R int {1} G int {2} B int {3} } }"},
        {"nocolours.p2", "palette_p2 { isotherm_top_gamma double {2} }"},
        {"intgamma.p2",
         "palette_p2 { palette { color { R int {1} G int {2} B int {3} } } isotherm_top_gamma int {2} }"},
        {"nobrace.p2", "palette_p2 palette int {3}"},
        {"truncated.p2", "palette_p2 { palette { color { R int {1"},
        {"garbage.p2", "palette_p2 { palette { color { R float {1} } } }"},
        {"empty.p2", ""},
        {"colours.txt", "palette_p2 { palette { color { R int {1} G int {2} B int {3} } } }"},
    };
    // Two cases fail although their colours are well formed: a gamma written as int instead of
    // double rejects the whole file, and a .txt extension is refused whatever the content. The
    // count check shows that colours read before the error are not kept.
    for (const Case& c : cases)
    {
        WriteTextFile(File(c.name), c.text);
        KaloPalette p;
        EXPECT_EQ(p.LoadFile(255, File(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(p.GetCount(), 0u) << c.name;
    }
    KaloPalette p;
    EXPECT_EQ(p.LoadFile(255, File("missing.pal").c_str()), 0);
}

// --- the palette library over a folder ---

TEST_F(PaletteFiles, LibraryOrdersEntriesAndFindsTheDefault)
{
    // The part up to the underscore is dropped from the palette's name, so this file is listed as
    // "Gray".
    WritePalFile(File("zz_Gray.pal"), IndexedColors());
    WritePalFile(File("IRON.pal"), IndexedColors());
    WriteTextFile(File("03_Rainbow HC.p2"), "palette_p2 { palette { " + P2Color(1, 1, 1) + P2Color(2, 2, 2) + "} }");
    WritePalFile(File("Rainbow.PAL"), IndexedColors());
    WriteTextFile(File("notes.txt"), "not a palette");
    ASSERT_TRUE(std::filesystem::create_directory(File("folder.pal")));

    KaloPaletteLoader loader(m_dir.Path().c_str());
    // The text file is left out by its extension, and folder.pal because it is a directory despite
    // its extension.
    ASSERT_EQ(loader.GetCount(), 4u);
    EXPECT_EQ(loader.GetPaletteName(0), "Rainbow");
    EXPECT_EQ(loader.GetPaletteName(1), "Gray");
    // An index past the end gives an empty name.
    EXPECT_EQ(loader.GetPaletteName(4), "");
    // IRON is the default file, but the order list compares with case.
    EXPECT_EQ(KaloPaletteLoader::OrderKey("IRON"), 5u);
    ASSERT_LT(loader.GetDefaultIndex(), loader.GetCount());
    EXPECT_EQ(loader.GetPaletteName(loader.GetDefaultIndex()), "IRON");
    // Find ignores case. The next check is needed because two failed lookups would also compare
    // equal.
    EXPECT_EQ(loader.Find("rainbow hc"), loader.Find("Rainbow HC"));
    EXPECT_NE(loader.Find("Rainbow HC"), KaloPaletteLoader::kNotFound);
    EXPECT_EQ(loader.Find("Fire"), KaloPaletteLoader::kNotFound);
}

TEST_F(PaletteFiles, UnreadablePalettesFallBackToIronThenToTheRamp)
{
    WritePalFile(File("01_Iron.pal"), IndexedColors());
    WriteTextFile(File("Broken.p2"), "palette { }");
    WritePalFile(File("Short.pal"), IndexedColors(1));
    KaloPaletteLoader withIron(m_dir.Path().c_str());
    for (const char* name : {"Broken", "Short"})
    {
        KaloPalette p;
        withIron.FillPalette(p, withIron.Find(name));
        ASSERT_EQ(p.GetCount(), 255u) << name;
        // The ramp would have 255 here, so 254 proves that the colours came from Iron's file and
        // not from the last fallback.
        EXPECT_EQ(GetRValue(p.GetColors()[254]), 254) << name; // Iron's colours
    }

    TempDir other;
    WriteTextFile(other.File("Broken.p2"), "palette_p2 { }");
    KaloPaletteLoader noIron(other.Path().c_str());
    EXPECT_EQ(noIron.GetDefaultIndex(), KaloPaletteLoader::kNotFound);
    const KaloPalette ramp = Ramp(255);
    // An entry that cannot be read and an index that names no entry must end in the same ramp when
    // the folder has no Iron.
    for (size_t index : {noIron.Find("Broken"), KaloPaletteLoader::kNotFound})
    {
        KaloPalette p;
        noIron.FillPalette(p, index);
        ASSERT_EQ(p.GetCount(), 255u);
        EXPECT_TRUE(std::equal(p.GetColors(), p.GetColors() + 255, ramp.GetColors()));
    }

    // A folder that does not exist gives an empty library, not an error.
    KaloPaletteLoader empty((m_dir.Path() + "/nothing-here").c_str());
    EXPECT_EQ(empty.GetCount(), 0u);
}

TEST_F(PaletteFiles, FillPaletteHandsOutCopies)
{
    WritePalFile(File("Iron.pal"), IndexedColors());
    KaloPaletteLoader loader(m_dir.Path().c_str());
    KaloPalette first;
    loader.FillPalette(first, 0);
    // Painting edits a palette in place. If FillPalette shared its storage with the library, these
    // edits would show up in the second palette.
    first.GetColors()[0] = RGB(1, 2, 3);
    first.m_isothermColors[0] = 0;
    KaloPalette second;
    loader.FillPalette(second, 0);
    EXPECT_EQ(second.GetColors()[0], RGB(0, 7, 9));
    EXPECT_EQ(second.m_isothermColors[0], KaloPalette::DefaultIsothermColor(0));
}

TEST(ShippedPalettes, EveryPaletteLoadsFromItsOwnFile)
{
    // The first five names stand in the library's built-in order, which the index loop further
    // down relies on; the other five are looked up by name only. The count check means a palette
    // added to the shipped folder must be added here too.
    const char* names[] = {"Rainbow", "Iron", "Gray", "RContrast", "Rain900",
                           "Midgray", "Rain", "Fire", "Yellow",    "Rainbow HC"};
    KaloPaletteLoader& library = KaloPaletteLoader::Instance();
    EXPECT_EQ(library.GetCount(), std::size(names));
    for (const char* name : names)
    {
        const size_t index = library.Find(name);
        ASSERT_NE(index, KaloPaletteLoader::kNotFound) << name;
        EXPECT_EQ(library.GetPaletteName(index), name);
        KaloPalette p;
        library.FillPalette(p, index);
        ASSERT_EQ(p.GetCount(), 255u) << name;
        // Choosing a palette by name through a definition must give the same colours as taking it
        // straight from the library.
        KaloPaletteDefinition definition;
        definition.SetPaletteName(name, nullptr);
        KaloPalette built;
        definition.MakePalette(0, built);
        EXPECT_TRUE(std::equal(p.GetColors(), p.GetColors() + 255, built.GetColors())) << name;
    }
    // The built-in order puts the five listed palettes first.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(library.GetPaletteName(i), names[i]);
    // Iron runs from black to (nearly) white through red; the ramp fallback would not.
    KaloPalette iron;
    library.FillPalette(iron, library.Find("Iron"));
    EXPECT_EQ(iron.GetColors()[0], 0u);
    EXPECT_EQ(GetRValue(iron.GetColors()[254]), 255);
    EXPECT_GE(GetGValue(iron.GetColors()[254]), 250);
    // In the ramp all channels are equal, so red above blue at the middle shows that Iron's own
    // colours were loaded.
    EXPECT_GT(GetRValue(iron.GetColors()[127]), GetBValue(iron.GetColors()[127]));
}
