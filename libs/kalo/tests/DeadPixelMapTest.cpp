// Dead-pixel maps: the file's word layout, the correction of raw rows and the repository of one
// folder.
#include "kalo/core/DeadPixelMap.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/Thermo.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/FileSystem.h"
#include "win/Folders.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::ByteBuilder;
using quarnet::test::TempDir;

namespace
{

// The loader test stores its well-formed file and its malformed ones here, so the fuzzer starts
// from the same inputs.
const char kCorpus[] = "libs/kalo/fuzz/corpus/dead_pixel_map";

// One item of the binary record format: 32-bit kind, 32-bit length, payload.
void Item(ByteBuilder& b, int kind, const void* data, size_t length)
{
    b.U32LE(static_cast<uint32_t>(kind)).U32LE(static_cast<uint32_t>(length));
    // Composite markers have no payload and pass a null pointer, so nothing is copied for a length
    // of 0.
    if (length > 0)
        b.Raw(data, length);
}

void NameItem(ByteBuilder& b, const std::string& name)
{
    // The length includes the terminating zero, which c_str guarantees to be there.
    Item(b, quarnet::IStream::e_RecordName, name.c_str(), name.size() + 1);
}

// A .dpm file: the tagged composite with the serial number and the "map" words as they are given.
std::vector<uint8_t> DpmFile(const std::string& serial, const std::vector<uint16_t>& words,
                             const std::string& tag = "dp_enhance_map", int extraMapBytes = 0)
{
    // The words are written in little-endian order whatever the host. The extra bytes come after
    // them, so a single one gives the map an odd length that cannot be split into words.
    ByteBuilder map;
    for (uint16_t w : words)
        map.U16LE(w);
    map.Repeat(static_cast<size_t>(extraMapBytes), 0);

    ByteBuilder b;
    NameItem(b, tag);
    Item(b, quarnet::IStream::e_CompositeBegin, nullptr, 0);
    NameItem(b, "serial_number");
    Item(b, quarnet::IStream::e_String, serial.c_str(), serial.size() + 1);
    NameItem(b, "map");
    Item(b, quarnet::IStream::e_Binary, map.Bytes().data(), map.Size());
    Item(b, quarnet::IStream::e_CompositeEnd, nullptr, 0);
    return b.Bytes();
}

// Writing to an existing path replaces the file. The tests depend on this when they reuse one name
// for several inputs or mend a broken map.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ByteBuilder b;
    b.Raw(bytes);
    b.WriteFile(path);
}

// The loader hands over ownership of the map. A file it refuses gives an empty pointer, which the
// tests check as a boolean.
std::unique_ptr<CDeadPixelMap> LoadFrom(const TempDir& dir, const std::vector<uint8_t>& bytes)
{
    const std::string path = dir.File("map.dpm");
    WriteBytes(path, bytes);
    return std::unique_ptr<CDeadPixelMap>(LoadDeadPixelMap(path.c_str()));
}

// A thermogram with the given rows of raw pixels.
CRefcountPtr<CThermo> RawThermo(int width, const std::vector<std::vector<WORD>>& rows, bool evenRows = false)
{
    auto thermo = CThermo::Create();
    thermo->m_width = width;
    thermo->m_height = static_cast<int32_t>(rows.size());
    // The flag has to be set before the allocation because it changes the row width: 13 pixels
    // then take 14 elements per row.
    if (evenRows)
        thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
    // An ASSERT macro returns without a value and cannot be used in a function with a result,
    // hence EXPECT.
    EXPECT_TRUE(thermo->AllocRawData());
    const int stride = thermo->RawDataWidth();
    // Elements beyond the given pixels, the padding included, are filled with 7, so a write
    // outside the image columns can be seen.
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < stride; ++x)
            thermo->m_raw[y * stride + x] = x < static_cast<int>(rows[y].size()) ? rows[y][x] : 7;
    return thermo;
}

// Steps by the raw row width but copies just the image columns, so padding does not show up in
// comparisons.
std::vector<WORD> Row(const CThermo* thermo, int y)
{
    const WORD* row = thermo->m_raw + y * thermo->RawDataWidth();
    return std::vector<WORD>(row, row + thermo->m_width);
}

// Row 0 of a 14-pixel image: 100 at column 9, 200 at column 13, zeros elsewhere.
std::vector<WORD> AnchoredRow()
{
    std::vector<WORD> row(14, 0);
    row[9] = 100;
    row[13] = 200;
    return row;
}

TEST(DeadPixelMapTest, RunsAreInterpolatedBetweenTheirAnchors)
{
    struct Case
    {
        const char* what;
        std::vector<CDeadPixelMap::Row> rows;
        std::vector<WORD> expected; // row 0 afterwards
    };
    // The row is taken by value, so the shared original stays unchanged for the other cases.
    auto with = [](std::vector<WORD> row, std::initializer_list<std::pair<int, WORD>> changes)
    {
        for (auto [x, v] : changes)
            row[x] = v;
        return row;
    };
    const std::vector<WORD> original = AnchoredRow();
    // A run names its left anchor and its last dead pixel; the right anchor is the pixel after
    // that. Run 9 to 12 goes from 100 at column 9 to 200 at column 13, in steps of 25. Run 9 to 13
    // would need column 14, which does not exist, so it is skipped. In the ordered case the second
    // run spans columns 3 to 10, from 0 to the new 125; a seventh of that is 17.86, and results
    // are cut off to 17, 35, 53 and so on.
    const Case cases[] = {
        {"three pixels", {{0, {{9, 12}}}}, with(original, {{10, 125}, {11, 150}, {12, 175}})},
        {"one pixel", {{0, {{11, 12}}}}, with(original, {{12, 100}})},
        {"anchor beyond the row", {{0, {{9, 13}}}}, original},
        {"no pixel between", {{0, {{12, 11}}}}, original},
        {"reversed run", {{0, {{12, 3}}}}, original},
        // The second run starts from the value the first one wrote.
        {"runs in order",
         {{0, {{9, 12}, {3, 9}}}},
         with(original, {{4, 17}, {5, 35}, {6, 53}, {7, 71}, {8, 89}, {9, 107}, {10, 125}, {11, 150}, {12, 175}})},
        {"row below the image", {{1, {{9, 12}}}, {60000, {{9, 12}}}}, original},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Apply changes the pixels in place, so each case needs a fresh thermogram.
        auto thermo = RawThermo(14, {original});
        CDeadPixelMap map;
        map.m_rows = c.rows;
        CDeadPixelMap::Apply(&map, thermo);
        EXPECT_EQ(Row(thermo, 0), c.expected);
    }
}

TEST(DeadPixelMapTest, RowsStartAtTheRawRowWidth)
{
    // Width 13 with even raw rows: row 1 starts at element 14.
    std::vector<WORD> row(13, 0);
    row[2] = 10;
    row[4] = 30;
    auto thermo = RawThermo(13, {std::vector<WORD>(13, 1), row}, true);
    ASSERT_EQ(thermo->RawDataWidth(), 14);
    CDeadPixelMap map;
    // The run has anchors at columns 2 and 4, so column 3 becomes 20, halfway between 10 and 30.
    // If rows were located by the image width of 13, the correction would land one element too
    // early.
    map.m_rows = {{1, {{2, 3}}}};
    CDeadPixelMap::Apply(&map, thermo);
    EXPECT_EQ(Row(thermo, 1)[3], 20);
    EXPECT_EQ(Row(thermo, 0), std::vector<WORD>(13, 1));
    EXPECT_EQ(thermo->m_raw[13], 7); // the padding element is left alone
}

TEST(DeadPixelMapTest, FileLoadsOnlyWhenEveryWordIsAccountedFor)
{
    TempDir dir;
    // Two rows: row 3 with runs (1, 4) and (6, 8); row 0 with none.
    const std::vector<uint16_t> good = {2, 3, 2, 1, 4, 6, 8, 0, 0};
    auto map = LoadFrom(dir, DpmFile("AB12", good));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_serialNumber, "AB12");
    ASSERT_EQ(map->m_rows.size(), 2u);
    EXPECT_EQ(map->m_rows[0].row, 3);
    ASSERT_EQ(map->m_rows[0].runs.size(), 2u);
    EXPECT_EQ(map->m_rows[0].runs[1].first, 6);
    EXPECT_EQ(map->m_rows[0].runs[1].last, 8);
    EXPECT_TRUE(map->m_rows[1].runs.empty());

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> whole = DpmFile("AB12", good);
    // Each input breaks one condition. In the second, one row with one run uses five words and
    // leaves the 9 over; in the fifth, the row number has no run count after it. Cutting 5 bytes
    // from the whole file damages the closing item, whose header alone takes 8.
    const Case bad[] = {
        {"odd length", DpmFile("AB12", good, "dp_enhance_map", 1)},
        {"words left over", DpmFile("AB12", {1, 3, 1, 1, 4, 9})},
        {"more groups than words", DpmFile("AB12", {3, 3, 1, 1, 4})},
        {"more runs than words", DpmFile("AB12", {1, 3, 5, 1, 4})},
        {"group cut in its header", DpmFile("AB12", {1, 3})},
        {"empty map", DpmFile("AB12", {}, "dp_enhance_map")},
        {"another object", DpmFile("AB12", good, "palscale_info")},
        {"truncated file", std::vector<uint8_t>(whole.begin(), whole.end() - 5)},
        {"empty file", {}},
    };
    quarnet::test::SaveFuzzSeed(kCorpus, "good", whole);
    for (const Case& c : bad)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadFrom(dir, c.bytes));
        std::string seed = c.what;
        // The case descriptions double as seed names, with underscores in place of spaces.
        for (char& ch : seed)
            ch = ch == ' ' ? '_' : ch;
        quarnet::test::SaveFuzzSeed(kCorpus, seed, c.bytes);
    }
    EXPECT_EQ(LoadDeadPixelMap(dir.File("missing.dpm").c_str()), nullptr);
}

TEST(DeadPixelMapTest, SavedMapReadsBackTheSame)
{
    TempDir dir;
    CDeadPixelMap map;
    map.m_serialNumber = "X-77";
    // 65535 is the largest value a word can hold and lies far beyond usual image widths; columns
    // are not checked on loading but when the map is applied. The row without runs must survive as
    // well.
    map.m_rows = {{5, {{1, 3}, {10, 65535}}}, {0, {}}};
    {
        // The inner block destroys the output stream before the file is opened for reading.
        COStreamBinary out(dir.File("x.dpm").c_str());
        map.Save(&out);
    }
    std::unique_ptr<CDeadPixelMap> back(LoadDeadPixelMap(dir.File("x.dpm").c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_serialNumber, "X-77");
    ASSERT_EQ(back->m_rows.size(), 2u);
    EXPECT_EQ(back->m_rows[0].row, 5);
    ASSERT_EQ(back->m_rows[0].runs.size(), 2u);
    EXPECT_EQ(back->m_rows[0].runs[1].last, 65535);
}

TEST(DeadPixelMapTest, RepositoryFindsMapsWhateverTheCaseOfNameAndSerial)
{
    TempDir dir;
    WriteBytes(dir.File("ab12.DPM"), DpmFile("AB12", {1, 0, 1, 9, 12}));
    // The one run lacks its last word, so the map is malformed although the file name and the
    // serial number match.
    WriteBytes(dir.File("Broken.dpm"), DpmFile("BROKEN", {1, 0, 1, 9}));
    // The contents are valid, so the extension alone keeps this file out. The folder created next
    // has the right extension but is not a file.
    WriteBytes(dir.File("other.txt"), DpmFile("OTHER", {0}));
    quarnet::win::CreateFolderTree((dir.Path() + "/folder.dpm").c_str());

    CDeadPixelMapRepository repository(dir.Path().c_str());
    repository.LoadDeadPixelMaps();

    CDeadPixelMap* map = FindDeadPixelMap(&repository, "ab12");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(FindDeadPixelMap(&repository, "AB12"), map); // loaded once, kept
    auto thermo = RawThermo(14, {AnchoredRow()});
    CDeadPixelMap::Apply(map, thermo);
    const std::vector<WORD> corrected = Row(thermo, 0);
    EXPECT_EQ(std::vector<WORD>(corrected.begin() + 9, corrected.end()), (std::vector<WORD>{100, 125, 150, 175, 200}));

    EXPECT_EQ(FindDeadPixelMap(&repository, "other"), nullptr);
    EXPECT_EQ(FindDeadPixelMap(&repository, "folder"), nullptr);
    // A malformed map is not kept: mended on disk, it is found at the next lookup.
    EXPECT_EQ(FindDeadPixelMap(&repository, "broken"), nullptr);
    // A single zero word is a valid map without rows, unlike a map with no words at all. The name
    // was already listed, so the lookup reads the file again and succeeds.
    WriteBytes(dir.File("Broken.dpm"), DpmFile("BROKEN", {0}));
    EXPECT_NE(FindDeadPixelMap(&repository, "broken"), nullptr);
    // The list is fixed when it is made.
    WriteBytes(dir.File("LATE.dpm"), DpmFile("LATE", {0}));
    EXPECT_EQ(FindDeadPixelMap(&repository, "late"), nullptr);
    EXPECT_EQ(FindDeadPixelMap(nullptr, "ab12"), nullptr);
}

TEST(DeadPixelMapTest, EmptyOrMissingFolderGivesAnEmptyRepository)
{
    // Both the empty path and the missing folder must pass through loading without failure and
    // leave nothing to find.
    for (const char* folder : {"", "/nonexistent/quarnet/dpms"})
    {
        CDeadPixelMapRepository repository(folder);
        repository.LoadDeadPixelMaps();
        EXPECT_EQ(FindDeadPixelMap(&repository, "AB12"), nullptr) << folder;
    }
}

TEST(DeadPixelMapTest, FolderLiesUnderTheCommonFilesAndNothingIsWrittenToTheMachineHive)
{
    char common[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, common)));
    EXPECT_EQ(GetDeadPixelMapFolder(), CString(common) + "\\Vantrel\\DPMs");
    ASSERT_NE(GetDeadPixelMapRepository(), nullptr);
    // The shared repository must use the same folder that the function reports.
    EXPECT_EQ(GetDeadPixelMapRepository()->GetFolder(), GetDeadPixelMapFolder());
    HKEY key = nullptr;
    // The open has to fail: had the folder lookup above created this key in the registry the test
    // runs against, it would succeed.
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

} // namespace
