// Applying map files to the image on show: the files refused and the texts that say why.
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/tests/emismap/EmisMapFiles.h"
#include "korvalis/filters/tests/emismap/MapDocument.h"

#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

using namespace quarnet;
using quarnet::test::ByteBuilder;
using quarnet::test::MapDocument;
using quarnet::test::MapFileV1;
using quarnet::test::MapFileV2;
using quarnet::test::RadiometricFrame;

namespace
{
// Each case writes one map file, applies it to a document holding a single image, and checks that
// Apply fails with the expected text and leaves the emissivity filter without a map. The files
// come from the field-by-field builders and the image from Frame. Three texts are told apart: the
// file is no map for this image, its number of values is wrong, or it carries an area. A file that
// cannot be opened is tried last and must report its own error.
CRefcountPtr<CPreloadImage> Frame(int width, int height)
{
    return CRefcountPtr<CPreloadImage>(
        new RadiometricFrame("a.irb", width, height, 330, [](int, int, double& e, double&) { e = 0.7; }));
}
} // namespace

TEST(EmisMapApply, RefusedFilesLeaveTheFilterAsItWasAndSayWhy)
{
    const CString notAMap("Not an emissivity map file, or different image types.");
    const CString otherSize("Image size does not correspond to emissivity map size.");
    const CString area("Emissivity maps for areas are not supported.");
    struct Case
    {
        const char* what;
        int width, height; // of the image
        ByteBuilder file;
        CString text;
    };
    const std::vector<uint16_t> twelve(12, 900);
    // The whole file has 59 bytes and ends with a four-byte background count. Dropping 3 bytes
    // leaves the twelve emissivities complete and cuts only that count.
    const ByteBuilder good = MapFileV2{9107, 4, 3, {}, twelve, {}}.Build();
    // The 320 x 240 file is refused for its header, although it also holds just one value. The
    // files with 11 and 6 values get past the header, so there the count is compared with the 12
    // pixels.
    const Case cases[] = {
        {"320 x 240 map, 640 x 480 image", 640, 480, MapFileV2{9107, 320, 240, {}, {900}, {}}.Build(), notAMap},
        {"another image type", 4, 3, MapFileV2{9001, 4, 3, {}, twelve, {}}.Build(), notAMap},
        {"cut short", 4, 3, ByteBuilder().Raw(good.Truncated(good.Bytes().size() - 3)), notAMap},
        {"not a map", 4, 3, ByteBuilder().Chars("GIF89a and more bytes"), notAMap},
        {"fewer values", 4, 3, MapFileV2{9107, 4, 3, {}, std::vector<uint16_t>(11, 900), {}}.Build(), otherSize},
        {"old form, fewer values", 4, 3, MapFileV1{9107, {}, std::vector<double>(6, 0.5)}.Build(), otherSize},
        {"an area", 4, 3, MapFileV2{9107, 4, 3, test::RectangleRecord(0, 0, 2, 2), twelve, {}}.Build(), area},
    };
    test::TempDir dir;
    for (const Case& c : cases)
    {
        // A new document for each case keeps a filter changed by one file from affecting the
        // checks of the next.
        MapDocument doc({Frame(c.width, c.height)});
        AnaFilterEmissivity* filter = doc.GetFilterList()->GetEmissivityFilterEx();
        ASSERT_NE(nullptr, filter);
        const std::string path = dir.File("map.emf");
        c.file.WriteFile(path);
        EmisMap map(&doc);
        EXPECT_FALSE(map.Apply(CString(path.c_str()), true, true)) << c.what;
        EXPECT_EQ(c.text, map.GetLastError()) << c.what;
        EXPECT_FALSE(filter->HasDynamicEmissivity()) << c.what;
        EXPECT_FALSE(IsAppliedMapFile(filter, CString(path.c_str()))) << c.what;
    }
    // A file that is not there: the file's own error.
    MapDocument doc({Frame(4, 3)});
    EmisMap map(&doc);
    EXPECT_FALSE(map.Apply(CString(dir.File("missing.emf").c_str()), true, true));
    EXPECT_NE(notAMap, map.GetLastError());
    EXPECT_FALSE(map.GetLastError().IsEmpty());
}
