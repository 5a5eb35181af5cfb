// The process-wide palette library over a synthesized Palettes folder: an Iron.pal of 1,036 bytes
// (256 colours whose red is their index) and "03_Rainbow HC.p2" with three colours. The folder is
// set before the library's first use, by the global environment of this program.
#include "kalo/core/PaletteDefinition.h"
#include "kalo/core/PaletteLoader.h"
#include "kalo/tests/PaletteTestSupport.h"
#include "kalo/tests/support/TestTypes.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace quarnet;
using namespace quarnet::test;

namespace
{
std::unique_ptr<TempDir> g_folder;

class SynthesizedPalettesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The rendering tests draw thermograms of the linear test type.
        RegisterTestTypes();
        g_folder = std::make_unique<TempDir>();
        WritePalFile(g_folder->File("Iron.pal"), IndexedColors());
        WriteTextFile(g_folder->File("03_Rainbow HC.p2"),
                      "palette_p2 { palette { " + P2Color(255, 0, 0) + P2Color(0, 255, 0) + P2Color(0, 0, 255) + "} }");
        SetPalettesFolder(g_folder->Path().c_str());
    }
    void TearDown() override { g_folder.reset(); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new SynthesizedPalettesEnvironment);
} // namespace

TEST(SynthesizedPalettes, LibraryListsBothFilesInOrder)
{
    EXPECT_EQ(std::filesystem::file_size(g_folder->File("Iron.pal")), 1036u);
    KaloPaletteLoader& library = KaloPaletteLoader::Instance();
    ASSERT_EQ(library.GetCount(), 2u);
    EXPECT_EQ(library.GetPaletteName(0), "Iron");
    EXPECT_EQ(library.GetPaletteName(1), "Rainbow HC");
    EXPECT_EQ(library.GetDefaultIndex(), 0u);
}

TEST(SynthesizedPalettes, DefinitionsBuildFromTheFiles)
{
    KaloPaletteDefinition d;
    KaloPalette iron;
    d.MakePalette(0, iron);
    ASSERT_EQ(iron.GetCount(), 255u);
    for (int e : {0, 127, 254})
        EXPECT_EQ(iron.GetColors()[e], RGB(e, 7, 9)) << e;

    d.SetPaletteName("rainbow hc", nullptr);
    KaloPalette rainbow;
    d.MakePalette(0, rainbow);
    EXPECT_EQ(rainbow.GetColors()[0], RGB(255, 0, 0));
    EXPECT_EQ(rainbow.GetColors()[127], RGB(0, 255, 0));
    EXPECT_EQ(rainbow.GetColors()[254], RGB(0, 0, 255));
}

TEST(SynthesizedPalettes, BottomMainIsothermOverIron)
{
    LinearOwner owner(0, 100);
    KaloPaletteDefinition d(&owner);
    d.SetIsothermT(e_IsothermBottomMain, 25, nullptr);
    KaloPalette p;
    d.MakePalette(0, p);
    const COLORREF extra = KaloPalette::DefaultIsothermColor(1);
    const COLORREF main = KaloPalette::DefaultIsothermColor(0);
    for (int e = 0; e < 64; ++e)
        ASSERT_EQ(p.GetColors()[e], BlendColors(extra, main, e / 64.0)) << e;
    // Iron compressed into entries 64 to 254: its first colour at 64, nearly its last at 254.
    EXPECT_EQ(p.GetColors()[64], RGB(0, 7, 9));
    EXPECT_EQ(GetRValue(p.GetColors()[254]), 252);
}
