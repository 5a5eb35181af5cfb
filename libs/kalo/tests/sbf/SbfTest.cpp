// SBF files: the header in both byte orders and its test, windows and padded rows, the correction
// arrays, the metadata block after the header and embedded in a frame, the metadata texts,
// saving to files and document streams, the identity radiometry without the maker's library,
// the table cache, sequences, and refusals of damaged files.
#include "kalo/tests/sbf/SbfFixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/PackWords.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/other/KaloSqIRCamerasSBF.h"
#include "kalo/formats/other/KaloTypeIRCamerasSBF.h"
#include "kalo/formats/other/SbfFormat.h"
#include "kalo/formats/other/SbfRadiometry.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/sbf";

// A file that cannot be opened gives an empty vector, which the size checks of the callers then
// report.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Steps by RawDataWidth but copies only m_width pixels of each row, so pad pixels never take part
// in a comparison.
std::vector<WORD> Image(const CThermo* thermo)
{
    std::vector<WORD> out;
    for (int y = 0; y < thermo->m_height; ++y)
        for (int x = 0; x < thermo->m_width; ++x)
            out.push_back(thermo->m_raw[y * thermo->RawDataWidth() + x]);
    return out;
}

// Puts a word-order block into a sensor image at pixel index p.
void Embed(std::vector<uint16_t>& pixels, size_t p, const std::vector<uint8_t>& record)
{
    const std::vector<uint8_t> words = SbfWordBlock(record);
    // A block is 608 bytes, or 304 pixels. When it runs past the last row the image vector grows,
    // which is how a block below the image gets its storage.
    if (pixels.size() < p + words.size() / 2)
        pixels.resize(p + words.size() / 2);
    // Read little-endian because SbfFile stores pixels little-endian: the file then holds the
    // block's bytes exactly as SbfWordBlock gave them.
    for (size_t i = 0; i < words.size() / 2; ++i)
        pixels[p + i] = LoadU16(words.data() + 2 * i, false);
}

TEST(SbfHeader, BigEndianHeaderLoadsLikeItsLittleEndianTwin)
{
    TempDir dir;
    SbfSpec spec;
    spec.sensorWidth = 5;
    spec.sensorHeight = 4;
    spec.top = 1;
    spec.left = 1;
    spec.bottom = 2;
    spec.right = 3;
    // Both 32-bit halves of this time are nonzero, so a reader that mixed up the halves in one
    // byte order would give the two files different dates.
    spec.fileTime = 133000000000000000ull;
    // One entry for each of the 5 x 4 sensor pixels. Stored row 0 has 101 to 103 in columns 1 to 3
    // and loads as 102 to 104; stored row 1 starts at 105, so its columns 1 to 3 load as 107 to
    // 109.
    spec.offset = std::vector<uint16_t>(20, 1);
    spec.metadata = SbfBlock(true);
    const auto little = SbfFile(spec);
    spec.bigEndian = true;
    const auto big = SbfFile(spec);
    // Guards the comparison: if bigEndian had no effect on the bytes, the checks below would pass
    // without testing the conversion.
    ASSERT_NE(little, big);
    SaveFuzzSeed(kCorpus, "big_endian", big);
    SaveFuzzSeed(kCorpus, "little_endian", little);

    auto a = LoadSbf(dir.File("le.img"), little);
    auto b = LoadSbf(dir.File("be.img"), big);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_width, 3);
    EXPECT_EQ(a->m_height, 2);
    EXPECT_EQ(b->m_width, 3);
    EXPECT_EQ(b->m_height, 2);
    // The window's rows are the first stored rows; pixels L..R of each, plus the offset array.
    const std::vector<WORD> expected = {102, 103, 104, 107, 108, 109};
    EXPECT_EQ(Image(a), expected);
    EXPECT_EQ(Image(b), expected);
    EXPECT_DOUBLE_EQ(a->m_dateTime, b->m_dateTime);
    EXPECT_EQ(a->m_typeId, 30);
    EXPECT_EQ(a->m_cameraId, 5);
    EXPECT_NEAR(b->m_emissivity, 0.9, 1e-6);
}

TEST(SbfHeader, TestRejectsWhatIsNoSbfHeader)
{
    // Each case overwrites one 16-bit field of a valid header for a 4 x 3 sensor. Window edges are
    // inclusive, so right = 4 and bottom = 3 lie one past the end, while left = 3 with right = 3
    // still leaves one column.
    struct Case
    {
        const char* what;
        size_t offset;
        uint16_t value;
        bool valid;
    } cases[] = {
        {"marker 0x0001", 0, 0x0001, false}, {"one byte per pixel", 6, 1, false},
        {"width 0", 2, 0, false},            {"height 0", 4, 0, false},
        {"right = W", 52, 4, false},         {"bottom = H", 50, 3, false},
        {"left negative", 48, 0x8000, false}, {"one column", 48, 3, true},
        {"right below left", 52, 0, true},   // left 0, right 0: one column
    };
    for (const Case& c : cases)
    {
        SbfSpec spec;
        auto bytes = SbfFile(spec);
        // The patch is little-endian to match the default spec; 0x8000 in the left field stands
        // for -32768.
        StoreU16(bytes.data() + c.offset, c.value, false);
        EXPECT_EQ(IsValidSbfHeader(bytes.data()), c.valid) << c.what;
    }
    // A converted header keeps its marker and fixes every field by its width.
    SbfSpec spec;
    spec.bigEndian = true;
    auto bytes = SbfFile(spec);
    // The call rewrites the header in place, so the loads below read the same bytes as
    // little-endian values although the file was built big-endian.
    ASSERT_TRUE(IsValidSbfHeader(bytes.data()));
    EXPECT_EQ(LoadU16(bytes.data(), false), 0);
    EXPECT_EQ(LoadU16(bytes.data() + 2, false), 4);
    // With no metadata and no arrays the pixels start right after the 512-byte header. The
    // eight-byte field has to be reversed as a whole, not as two separate halves.
    EXPECT_EQ(LoadU64(bytes.data() + 318, false), 512u);
    EXPECT_FLOAT_EQ(LoadF32(bytes.data() + 56, false), 50.0f);
    EXPECT_EQ(bytes[134], 0x12);
    EXPECT_EQ(bytes[135], 0x34);
}

TEST(SbfCorrection, ArraysCorrectPixelsInRasterOrder)
{
    struct Case
    {
        const char* what;
        // Gain takes effect only together with an offset array, which is why the rounding case
        // supplies four zero offsets. There 3 * 0.5 = 1.5 becomes 2, and 1000 * 100000 is clamped
        // to 65535.
        std::vector<float> gain;
        // Without gain the sum is kept in 16 bits: 65535 + 2 wraps to 1 instead of being clamped.
        std::vector<uint16_t> offset;
        // Entry i names the pixel whose value pixel i takes. Pixels are handled in raster order on
        // the corrected image: with {0, 0, 1, 3}, pixel 1 becomes 7 and pixel 2 then copies that
        // new 7, not the stored 8.
        std::vector<uint32_t> replacement;
        std::vector<uint16_t> pixels;
        std::vector<WORD> expected;
    } cases[] = {
        {"gain alone changes nothing", {2, 2, 2, 2}, {}, {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"offset wraps", {}, {2, 0, 0, 0}, {}, {65535, 2, 3, 4}, {1, 2, 3, 4}},
        {"gain rounds half away, clamps", {0.5f, 100000.0f, 1, 1}, {0, 0, 0, 0}, {}, {3, 1000, 3, 4},
         {2, 65535, 3, 4}},
        {"replacement passes on new values", {}, {}, {0, 0, 1, 3}, {7, 8, 9, 10}, {7, 7, 7, 10}},
        // A replacement naming a pixel outside the sensor image keeps the pixel's own value.
        {"replacement outside is ignored", {}, {}, {0, 1, 4000000, 3}, {7, 8, 9, 10}, {7, 8, 9, 10}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SbfSpec spec;
        spec.sensorWidth = 2;
        spec.sensorHeight = 2;
        spec.gain = c.gain;
        spec.offset = c.offset;
        spec.replacement = c.replacement;
        spec.pixels = c.pixels;
        auto thermo = LoadSbf(dir.File("nuc.img"), SbfFile(spec));
        ASSERT_TRUE(thermo);
        EXPECT_EQ(Image(thermo), c.expected);
    }
}

TEST(SbfCorrection, ReplacementOutsideTheWindowIsIgnored)
{
    // A 3x3 sensor with a 2x2 window at (1, 1): index 0 lies on the sensor, not in the image.
    TempDir dir;
    SbfSpec spec;
    spec.sensorWidth = 3;
    spec.sensorHeight = 3;
    spec.top = 1;
    spec.left = 1;
    // Indices count sensor pixels, so the window covers 4, 5, 7 and 8. Entry 4 names pixel 0,
    // outside the window, and keeps its own 11. Entry 8 names pixel 4, the window's first, so the
    // last pixel turns from 15 into 11.
    spec.replacement = {0, 1, 2, 3, 0, 5, 6, 7, 4};
    // The reader takes the window's rows from the first stored rows.
    spec.pixels = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    auto thermo = LoadSbf(dir.File("w.img"), SbfFile(spec));
    ASSERT_TRUE(thermo);
    EXPECT_EQ(Image(thermo), (std::vector<WORD>{11, 12, 14, 11}));
}

TEST(SbfCorrection, ArrayCutShortIsDroppedWithTheOnesAfterIt)
{
    // The offset array claims to start where the file ends: gain and offset go; the pixels load.
    SbfSpec spec;
    spec.sensorWidth = 2;
    spec.sensorHeight = 1;
    spec.pixels = {5, 6};
    auto bytes = SbfFile(spec);
    // The file is 512 + 4 = 516 bytes long. An array at 514 has room for one of its two 16-bit
    // entries, so it cannot be read whole.
    StoreU32(bytes.data() + 310, static_cast<uint32_t>(bytes.size() - 2), false);
    TempDir dir;
    auto thermo = LoadSbf(dir.File("cut.img"), bytes);
    ASSERT_TRUE(thermo);
    EXPECT_EQ(Image(thermo), (std::vector<WORD>{5, 6}));
}

// A block found at the embedded index supplies the metadata wherever it lies. The row it occupies
// is taken out only if it is a row of the image and at least one other row remains.
TEST(SbfEmbedded, MetadataRowIsRemovedOnlyWhenInsideTheImage)
{
    struct Case
    {
        const char* what;
        int height;
        uint32_t index;
        int expectedHeight;
        // The value -1 skips the check for the one-row image, whose kept row begins with the words
        // of the block itself.
        int firstRowValue; // of the loaded image's row 0, column 0 (pixels are 1000 + stored row)
    } cases[] = {
        {"block at P = 0", 8, 0, 7, 1001},
        {"block at 3W + 5", 8, 3 * 320 + 5, 7, 1000},
        {"one-row image keeps its row", 1, 0, 1, -1},
        {"block below the image", 2, 2 * 320, 2, 1000},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SbfSpec spec;
        // A row of 320 pixels holds the whole 304-pixel block even when it starts at column 5, so
        // one removed row takes all of it away.
        spec.sensorWidth = 320;
        spec.sensorHeight = c.height;
        spec.embedded = true;
        spec.embeddedIndex = c.index;
        // Every pixel carries the number of its stored row, so the loaded image shows which row is
        // gone: with the block in row 0, the first loaded row reads 1001.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 320; ++x)
                spec.pixels.push_back(static_cast<uint16_t>(1000 + y));
        const auto block = SbfBlock(true);
        Embed(spec.pixels, c.index, block);
        // A block beyond the image lies after the frame's rows.
        auto thermo = LoadSbf(dir.File("e.img"), SbfFile(spec));
        ASSERT_TRUE(thermo);
        EXPECT_EQ(thermo->m_height, c.expectedHeight);
        ASSERT_TRUE(GetSbfMetadata(thermo));
        EXPECT_TRUE(thermo->m_valueFlags & CThermo::vfTemperatureMetric);
        if (c.firstRowValue > 0)
        {
            EXPECT_EQ(thermo->m_raw[0], c.firstRowValue);
        }
        // The index 965 falls in row 3 (965 / 320), so only this case can show the rows after the
        // removed one closing the gap.
        if (c.index == 3 * 320 + 5)
        {
            EXPECT_EQ(thermo->m_raw[3 * thermo->RawDataWidth()], 1004); // row 4 moved up
        }
        SaveFuzzSeed(kCorpus, std::string("embedded_") + std::to_string(c.index), SbfFile(spec));
    }
    // Without the marker there is no block, and nothing is removed.
    SbfSpec spec;
    spec.sensorWidth = 320;
    spec.sensorHeight = 4;
    spec.embedded = true;
    // The spec still says embedded with index 0, but a run of sevens there is no block, so all
    // four rows have to survive.
    spec.pixels.assign(320 * 4, 7);
    auto thermo = LoadSbf(dir.File("n.img"), SbfFile(spec));
    ASSERT_TRUE(thermo);
    EXPECT_EQ(thermo->m_height, 4);
    EXPECT_FALSE(GetSbfMetadata(thermo));
}

// Checks the conversion between the two byte orders first, then the texts that the metadata items
// make from known record fields.
TEST(SbfMetadata, WordOrderAndItemTexts)
{
    auto record = SbfBlock(false);
    // The size text adds one to the values at 132 and 138, so 639 and 511 show as 640x512. The
    // values at 130 and 136 show unchanged as 2;4.
    StoreU16(record.data() + 130, 2, false);
    StoreU16(record.data() + 132, 639, false);
    StoreU16(record.data() + 136, 4, false);
    StoreU16(record.data() + 138, 511, false);
    record[167] = 0x80;
    // Hour, minute, second, then two three-digit groups: 250 and 7 join as .250007, so the last
    // one needs its leading zeros.
    const uint16_t stamp[] = {13, 5, 9, 250, 7};
    for (int i = 0; i < 5; ++i)
        StoreU16(record.data() + 196 + 2 * i, stamp[i], false);
    record[125] = 'N';
    CRefcountPtr<SBFKaloMetadata> m(new SBFKaloMetadata(record.data()));
    // Word order: the block starts with its marker, a u32 stands high half first.
    EXPECT_EQ(m->Words()[0], 0xAC);
    EXPECT_EQ(LoadU16(m->Words() + 68, false), 0);
    EXPECT_EQ(LoadU16(m->Words() + 70, false), 17);
    uint8_t back[kSbfMetadataSize];
    // Converting back must restore all 608 bytes, including those that no item text shows.
    SbfWordToRecordOrder(m->Words(), back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + kSbfMetadataSize), record);

    // The second and third texts are derived: the period 0.02 s at offset 72 becomes 1 / 0.02 = 50
    // Hz, and 0.0005 s at offset 76 becomes 500 microseconds.
    const char* expected[] = {"17", "50 Hz", "500 \xC2\xB5s", "77.5", "RAW", "2", "640x512 2;4", "4 channel",
                              "13:05:09.250007"};
    ASSERT_EQ(m->GetCount(), 9);
    for (int i = 0; i < 9; ++i)
    {
        CString value, label;
        m->GetValue(i, value);
        m->GetLabel(i, label);
        EXPECT_EQ(value, expected[i]) << i;
        EXPECT_FALSE(label.IsEmpty()) << i;
    }
    // Valid indices are 0 to 8. An index past the end leaves the caller's string alone rather than
    // clearing it.
    CString untouched("keep");
    m->GetLabel(9, untouched);
    EXPECT_EQ(untouched, "keep");

    // Mode 'R' reads as Radiometric only with calibration state 3 and as NUC with state 0. Mode
    // 'N' is RAW for both states tried here, since the list above used it with state 0. An unknown
    // letter gives Undef.
    struct Mode
    {
        uint8_t state, mode;
        const char* text;
    } modes[] = {{3, 'R', "Radiometric"}, {0, 'R', "NUC"}, {3, 'N', "RAW"}, {0, 'X', "Undef."}};
    for (const Mode& mode : modes)
    {
        record[124] = mode.state;
        record[125] = mode.mode;
        CRefcountPtr<SBFKaloMetadata> again(new SBFKaloMetadata(record.data()));
        CString text;
        again->GetValue(4, text);
        EXPECT_EQ(text, mode.text);
    }
}

TEST(SbfFile, BlockAfterHeaderIsTakenOnlyWhenWhole)
{
    TempDir dir;
    // Byte 0 holds the version and byte 1 the marker. Version 4 is still accepted and 5 is not,
    // and a wrong marker refuses the block even when the version is good.
    struct Case
    {
        const char* what;
        uint8_t version, marker;
        bool taken;
    } cases[] = {{"version 4", 4, 0xAC, true}, {"version 5", 5, 0xAC, false}, {"no marker", 2, 0xAB, false}};
    for (const Case& c : cases)
    {
        SbfSpec spec;
        spec.metadata = SbfBlock(true);
        spec.metadata[0] = c.version;
        spec.metadata[1] = c.marker;
        auto thermo = LoadSbf(dir.File("b.img"), SbfFile(spec));
        // Refusing the block does not fail the load: the header's pixel position already points
        // past the 608 bytes, at 1120.
        ASSERT_TRUE(thermo);
        EXPECT_EQ(GetSbfMetadata(thermo) != nullptr, c.taken) << c.what;
        // The metric flag must follow the block, since without its calibration there is nothing to
        // turn raw values into temperatures with.
        EXPECT_EQ((thermo->m_valueFlags & CThermo::vfTemperatureMetric) != 0, c.taken) << c.what;
    }
    SbfSpec spec;
    spec.metadata = SbfBlock(true);
    auto thermo = LoadSbf(dir.File("p.img"), SbfFile(spec));
    ASSERT_TRUE(thermo);
    // The block stores temperatures in kelvin while the thermogram holds them in the current unit,
    // so the expected values are converted. Distance and humidity are taken over as they stand.
    EXPECT_NEAR(thermo->m_ambient, KelvinToCurrentUnit(293.15), 1e-4);
    EXPECT_NEAR(thermo->m_atmosphere, KelvinToCurrentUnit(283.15), 1e-4);
    EXPECT_NEAR(thermo->m_distance, 12.5, 1e-6);
    EXPECT_NEAR(thermo->m_humidity, 0.4, 1e-6);
    EXPECT_NEAR(thermo->m_extOptTemperature, KelvinToCurrentUnit(300), 1e-4);
    EXPECT_EQ(thermo->m_valueKind, CThermo::vkTemperature);
}

TEST(SbfSave, FileKeepsPixelsPaddingAndParameters)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_width = 7;
    thermo->m_height = 2;
    // The flag pads odd widths to an even row: 7 pixels occupy 8, so two rows need the 16 values
    // filled in below.
    thermo->m_valueFlags = CThermo::vfEvenRawWidth;
    thermo->m_emissivity = 0.95;
    MakeOleDate(&thermo->m_dateTime, 2024, 5, 6, 7, 8, 9, 0);
    ASSERT_TRUE(thermo->AllocRawData());
    for (int i = 0; i < 16; ++i)
        thermo->m_raw[i] = static_cast<WORD>(500 + i);
    const std::string path = dir.File("s.img");
    ASSERT_TRUE(Sbf().Save(thermo, CString(path.c_str()), nullptr)) << Sbf().GetLastError().GetString();
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 512u + 8 * 2 * 2);
    // The padded width is stored as the sensor width, and the window's right edge, 6, keeps the
    // true width of 7. A reload therefore skips the pad pixel.
    EXPECT_EQ(LoadU16(bytes.data() + 2, false), 8);
    EXPECT_EQ(LoadU16(bytes.data() + 52, false), 6);
    EXPECT_EQ(LoadU64(bytes.data() + 318, false), 512u);
    // The frame count is written as zero, so the reload below also shows that such a file still
    // loads as one image.
    EXPECT_EQ(LoadU32(bytes.data() + 42, false), 0u);
    EXPECT_FLOAT_EQ(LoadF32(bytes.data() + 126, false), 0.95f);
    EXPECT_EQ(LoadU16(bytes.data() + 12, false), 2024);
    SaveFuzzSeed(kCorpus, "saved_odd_width", bytes);

    auto again = LoadSbf(path, bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->m_width, 7);
    EXPECT_EQ(Image(again), Image(thermo));
    EXPECT_NEAR(again->m_dateTime, thermo->m_dateTime, 1.0 / 86400);

    // With metadata the pixels follow the block, which carries the edited parameters.
    thermo->m_metadata = new SBFKaloMetadata(SbfBlock(true).data());
    thermo->m_distance = 3;
    ASSERT_TRUE(Sbf().Save(thermo, CString(path.c_str()), nullptr));
    const auto withBlock = ReadAll(path);
    // The pixels now start at 512 + 608 = 1120.
    EXPECT_EQ(LoadU64(withBlock.data() + 318, false), 1120u);
    EXPECT_FLOAT_EQ(LoadF32(withBlock.data() + 512 + 468, false), 3.0f);
    // The thermogram's own block is not edited by a save.
    EXPECT_FLOAT_EQ(LoadF32(GetSbfMetadata(thermo)->Record() + 468, false), 12.5f);
    ExpectSaveLoadSame(Sbf(), *again, dir.File("again.img"), 1e-9);
}

// The thermogram never gets raw data here: its pixels come from the temperature array passed to
// Save, converted back through the table, which maps each raw value to itself.
TEST(SbfSave, TemperaturesThroughTheIdentityTable)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_width = 5;
    thermo->m_height = 1;
    thermo->m_valueFlags = CThermo::vfEvenRawWidth;
    // A fraction goes up to the next raw value, so 1234.2 becomes 1235 while 1234.0 stays. Values
    // outside the 16-bit range are clamped: -5 to 0 and 70000 to 65535.
    const double temperatures[] = {1234.2, 1234.0, -5, 70000, 9};
    const std::string path = dir.File("t.img");
    ASSERT_TRUE(Sbf().Save(thermo, CString(path.c_str()), temperatures));
    const auto bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 512u + 12);
    // Width 5 is padded to 6, hence 12 bytes of pixels. The file save writes 0 into the sixth.
    const uint16_t expected[] = {1235, 1234, 0, 65535, 9, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(LoadU16(bytes.data() + 512 + 2 * i, false), expected[i]) << i;

    // A stream save repeats the last value into the pad pixel.
    const std::string doc = dir.File("t.doc");
    {
        COStreamBinary out(doc.c_str());
        ASSERT_TRUE(Sbf().Save(thermo, &out, temperatures));
    }
    auto again = CThermo::Create();
    {
        CIStreamBinary in(doc.c_str());
        ASSERT_TRUE(Sbf().Load(again, &in, CKaloType::lfPixels)) << Sbf().GetLastError().GetString();
    }
    ASSERT_EQ(again->m_width, 5);
    // Index 5 is the pad pixel, compared with expected[4]: the stream holds 9 there, where the
    // file had 0.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(again->m_raw[i], expected[i == 5 ? 4 : i]) << i;
}

TEST(SbfStream, RecordsRoundTripAndBadRecordsFail)
{
    TempDir dir;
    SbfSpec spec;
    spec.metadata = SbfBlock(true);
    auto thermo = LoadSbf(dir.File("m.img"), SbfFile(spec));
    ASSERT_TRUE(thermo);
    const std::string doc = dir.File("m.doc");
    {
        COStreamBinary out(doc.c_str());
        ASSERT_TRUE(Sbf().Save(thermo, &out, nullptr));
    }
    auto again = CThermo::Create();
    {
        CIStreamBinary in(doc.c_str());
        ASSERT_TRUE(Sbf().Load(again, &in, CKaloType::lfPixels));
    }
    EXPECT_EQ(Image(again), Image(thermo));
    ASSERT_TRUE(GetSbfMetadata(again));
    EXPECT_NEAR(again->m_distance, 12.5, 1e-6);

    SbfSpec plain;
    const auto header = SbfFile(plain);
    struct Case
    {
        const char* what;
        // Writes the records only; the loop below opens and closes the composite around them.
        std::function<void(IOStream&)> write;
        bool ok;
    } cases[] = {
        {"pixels before header", [&](IOStream& o)
         {
             // The pixels are packed correctly and match the 4 x 3 image, so the order of the two
             // records is the one thing wrong here.
             std::vector<unsigned char> packed;
             const WORD px[12] = {};
             PackWords(&packed, px, 12);
             o.BeginRecordOut("pixels");
             o.WriteBin(packed.data(), static_cast<int>(packed.size()));
             o.BeginRecordOut("header");
             o.WriteBin(header.data(), 512);
         },
         false},
        {"header too short", [&](IOStream& o)
         {
             o.BeginRecordOut("header");
             o.WriteBin(header.data(), 500);
         },
         false},
        {"six-byte pixels hold no words", [&](IOStream& o)
         {
             // The header is whole and valid, which leaves the pixel record as the cause of the
             // failure.
             o.BeginRecordOut("header");
             o.WriteBin(header.data(), 512);
             o.BeginRecordOut("pixels");
             o.WriteBin("\x0c\0\0\0\0\0", 6);
         },
         false},
        {"header not binary", [&](IOStream& o)
         {
             o.BeginRecordOut("header");
             o.WriteInt(5);
         },
         false},
        {"long metadata is cut, whole file as filebits", [&](IOStream& o)
         {
             std::vector<uint8_t> block = SbfBlock(true);
             // The 92 bytes beyond the 608 of a block have to be ignored, not refused.
             block.resize(700, 0xEE);
             o.BeginRecordOut("filebits");
             o.WriteBin(header.data(), static_cast<int>(header.size()));
             o.BeginRecordOut("metadata");
             o.WriteBin(block.data(), 700);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            COStreamBinary out(doc.c_str());
            out.BeginCompositeOut();
            c.write(out);
            out.EndCompositeOut();
        }
        auto t = CThermo::Create();
        CIStreamBinary in(doc.c_str());
        // The type object is shared by all cases. Clearing its error first keeps a message left by
        // an earlier case from satisfying the check below.
        Sbf().SetLastError(CString());
        EXPECT_EQ(Sbf().Load(t, &in, CKaloType::lfPixels), c.ok ? TRUE : FALSE);
        if (!c.ok)
            EXPECT_FALSE(Sbf().GetLastError().IsEmpty());
        else
        {
            EXPECT_EQ(t->m_width, 4);
            ASSERT_TRUE(GetSbfMetadata(t));
        }
    }
}

// The registered type object is shared: stream saves from several threads must not share a
// packing buffer.
TEST(SbfStream, ConcurrentSavesThroughOneTypeKeepTheirOwnPixels)
{
    TempDir dir;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. The checks wait until every thread has been joined.
    std::vector<int> failures(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(
            [&, k]
            {
                auto thermo = CThermo::Create();
                thermo->m_width = 64;
                thermo->m_height = 64;
                thermo->m_valueFlags = CThermo::vfEvenRawWidth;
                if (!thermo->AllocRawData())
                {
                    failures[k] = -1; // no pixels to save: nothing was shown
                    return;
                }
                // The ranges do not overlap, since 4096 pixels are fewer than the step of 10000,
                // so pixels from another thread would be noticed. The largest value, 30000 + 4095,
                // still fits 16 bits.
                for (int i = 0; i < 64 * 64; ++i)
                    thermo->m_raw[i] = static_cast<WORD>(k * 10000 + i);
                const std::string doc = dir.File("c" + std::to_string(k) + ".doc");
                // Repeated rounds give the saves of the four threads many chances to overlap.
                for (int round = 0; round < 10; ++round)
                {
                    bool saved = false;
                    {
                        COStreamBinary out(doc.c_str());
                        saved = Sbf().Save(thermo, &out, nullptr);
                    }
                    auto again = CThermo::Create();
                    CIStreamBinary in(doc.c_str());
                    // The order matters: a failed save or load already counts as a failure, and
                    // the images are compared only when both worked.
                    if (!saved || !Sbf().Load(again, &in, CKaloType::lfPixels) || Image(again) != Image(thermo))
                        ++failures[k];
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(SbfRadiometry, WithoutTheLibraryTemperaturesAreTheRawValues)
{
    // The test environment points the library folder at one without a library, and the rest of
    // this test relies on that.
    EXPECT_EQ(GetSbfRadiometryLibrary(), nullptr);
    TempDir dir;
    SbfSpec spec;
    spec.metadata = SbfBlock(true);
    auto thermo = LoadSbf(dir.File("r.img"), SbfFile(spec));
    ASSERT_TRUE(thermo);
    ASSERT_TRUE(IsSbfRadiometric(thermo));
    std::vector<double> out(12, -1);
    // The right and bottom edges are exclusive, so this covers all 4 x 3 pixels; the third
    // argument of the call is the row length of the output.
    const RECT all{0, 0, 4, 3};
    Sbf().RawToTemperature(thermo, out.data(), 4, &all);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], 100 + i);
    const double signal = 2000;
    EXPECT_EQ(Sbf().GetSignalToTemperature(thermo)(thermo, &signal), 2000);
    EXPECT_EQ(Sbf().GetTemperatureToSignal(thermo)(thermo, &signal), 2000);
    // An empty rectangle writes nothing.
    std::vector<double> untouched(4, -7);
    // Left equals right, so the width is zero although two rows are spanned.
    const RECT empty{1, 1, 1, 3};
    Sbf().RawToTemperature(thermo, untouched.data(), 2, &empty);
    EXPECT_EQ(untouched, std::vector<double>(4, -7));

    // Not radiometric, or of value kind 4: the value passes unchanged.
    const double t = 12.25;
    thermo->m_valueKind = CThermo::vkPlainValue;
    EXPECT_EQ(SbfTemperatureToSignal(thermo, t), 12.25);
    // The kind is restored before the flag is cleared, so the last check depends on the missing
    // flag alone.
    thermo->m_valueKind = CThermo::vkTemperature;
    thermo->m_valueFlags &= ~CThermo::vfTemperatureMetric;
    EXPECT_EQ(SbfTemperatureToSignal(thermo, t), 12.25);
}

TEST(SbfRadiometry, TableKeysAndEviction)
{
    // The cache is shared by the whole process. Starting empty makes the count at the end cover
    // only the tables made here.
    ClearSbfTableCache();
    auto thermoWith = [](float value)
    {
        auto t = CThermo::Create();
        t->m_metadata = new SBFKaloMetadata(SbfBlock(true, value).data());
        t->m_valueFlags = CThermo::vfTemperatureMetric;
        return t;
    };
    auto a = thermoWith(1), b = thermoWith(2);
    EXPECT_TRUE(SbfTableKey::Less(MakeSbfTableKey(a), MakeSbfTableKey(b)));
    EXPECT_FALSE(SbfTableKey::Less(MakeSbfTableKey(b), MakeSbfTableKey(a)));
    // A non-radiometric block gives 24 zeros.
    auto c = CThermo::Create();
    c->m_metadata = new SBFKaloMetadata(SbfBlock(false, 5).data());
    // Had the calibration been copied, the last entry would be 5 + 23 = 28.
    EXPECT_EQ(MakeSbfTableKey(c).values[23], 0.0f);

    // One key more than the cache holds. Entry 11 is 300 in all of them, but the other entries
    // differ, so the eleven keys are distinct.
    std::vector<CRefcountPtr<CThermo>> keys;
    for (int i = 1; i <= 11; ++i)
        keys.push_back(thermoWith(static_cast<float>(i)));
    SbfTableCache& cache = GetSbfTableCache();
    auto use = [&](int i)
    {
        // The lock is held around the lookup, because GetSbfTable works on the shared cache.
        SbfTableCache::Lock lock(cache);
        GetSbfTable(keys[i - 1]);
    };
    for (int i = 1; i <= 10; ++i)
        use(i);
    // Using key 1 again makes key 2 the one unused for longest, so key 11 must push out key 2.
    // Eviction by age of insertion would drop key 1 instead.
    use(1);
    use(11);
    EXPECT_TRUE(cache.Contains(MakeSbfTableKey(keys[0])));
    EXPECT_FALSE(cache.Contains(MakeSbfTableKey(keys[1])));
    EXPECT_EQ(cache.GetTableCount(), 10u);
    ClearSbfTableCache();
}

TEST(SbfSequence, FramesFollowTheFileLength)
{
    TempDir dir;
    SbfSpec spec;
    spec.sensorWidth = 320;
    spec.sensorHeight = 240;
    // The header promises 100 frames but the pixels of only 11 are supplied, so the count has to
    // come from the file length.
    spec.frames = 100;
    spec.pixels.assign(320 * 240 * 11, 0);
    // Each frame is filled with its own number, so reading frame 9 must give 9.
    for (size_t i = 0; i < spec.pixels.size(); ++i)
        spec.pixels[i] = static_cast<uint16_t>(i / (320 * 240));
    // The cut is in bytes: 76800 of the 153600 that a frame takes. The incomplete last frame is
    // not counted, which leaves 10.
    spec.cut = 320 * 240; // half a frame of 16-bit pixels: 10.5 frames remain
    spec.fileTime = 133000000000000000ull;
    spec.bigEndian = true;
    const std::string path = dir.File("seq.img");
    WriteBytes(path, SbfFile(spec));

    CKaloSqIRCamerasSBF::factory factory;
    ASSERT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 10u);
    auto first = CThermo::Create(), later = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(0, first, CKaloType::lfPixels));
    ASSERT_TRUE(sequence->ReadFrame(9, later, CKaloType::lfPixels));
    EXPECT_EQ(first->m_raw[0], 0);
    EXPECT_EQ(later->m_raw[0], 9);
    auto t25 = CThermo::Create();
    // A frame ending exactly at the file's end counts; frame 25 does not exist here.
    EXPECT_FALSE(sequence->ReadFrame(25, t25, 0));

    // At 50 Hz frame 5 is 0.1 s after frame 0.
    auto t5 = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(5, t5, 0));
    // Dates count in days, so the difference is multiplied by 86400 to get seconds: 5 frames / 50
    // Hz = 0.1 s.
    EXPECT_NEAR((t5->m_dateTime - first->m_dateTime) * 86400, 0.1, 1e-6);

    // A frame whose bytes vanished after the reader was made is reported as failed.
    std::filesystem::resize_file(path, 512 + 320 * 240 * 2 * 3);
    auto gone = CThermo::Create();
    // Only three frames are left on disk, yet the reader listed ten when it was made. ReadFrame
    // has to notice the missing bytes itself.
    EXPECT_FALSE(sequence->ReadFrame(8, gone, CKaloType::lfPixels));

    SbfSpec single;
    WriteBytes(path, SbfFile(single));
    // A single frame is an ordinary image, not a sequence; two frames are the least that qualify.
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
    single.frames = 2;
    const auto two = SbfFile(single);
    WriteBytes(path, two);
    EXPECT_TRUE(factory.IsSequenceFile(path.c_str()));
    SaveFuzzSeed(kCorpus, "two_frames", two);
}

// The reader takes the header as it is (recognition ran before); a damaged one lists no frame or
// fails the frame, never reads outside the file or the image.
TEST(SbfSequence, DamagedHeadersGiveNoImage)
{
    TempDir dir;
    const std::string path = dir.File("bad.img");
    SbfSpec spec;
    spec.frames = 4000000000u;
    // The pixels must be given explicitly: left empty, SbfFile would fill in all the frames that
    // the header claims.
    spec.pixels.assign(12, 1); // one frame's pixels
    auto bytes = SbfFile(spec);
    // A width of zero makes the frame size zero, so the file length cannot be divided by it.
    StoreU16(bytes.data() + 2, 0, false); // no pixels per row
    WriteBytes(path, bytes);
    CKaloSqIRCamerasSBF::factory factory;
    EXPECT_EQ(factory.Create(path.c_str())->GetFrameCount(), 0u);

    // The offset array gives the reader something to index by window row, where row -1 would lie
    // before its start.
    spec.offset.assign(12, 1);
    bytes = SbfFile(spec);
    StoreU16(bytes.data() + 46, 0xFFFF, false); // window from row -1: above the sensor
    WriteBytes(path, bytes);
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    // The sensor size is intact, so the file length still gives one frame, and the bad window
    // shows only when that frame is read.
    ASSERT_EQ(sequence->GetFrameCount(), 1u);
    auto thermo = CThermo::Create();
    EXPECT_FALSE(sequence->ReadFrame(0, thermo, CKaloType::lfPixels));
}

// Frames of one pixel: a 4 MiB file holds two million of them, which the reader lists without
// keeping anything per frame.
TEST(SbfSequence, TinyFramesCostNoMemoryPerFrame)
{
    TempDir dir;
    const std::string path = dir.File("tiny.img");
    SbfSpec spec;
    spec.sensorWidth = spec.sensorHeight = 1;
    spec.frames = 4000000000u;
    // A given pixel keeps SbfFile from generating the four billion that the header claims.
    spec.pixels = {7};
    const std::vector<uint8_t> bytes = SbfFile(spec);
    WriteBytes(path, bytes);
    const uint64_t length = 4u << 20;
    // Growing the file fills the new part with zeros, so the first pixel stays 7 and the last
    // reads 0.
    std::filesystem::resize_file(path, length);
    const uint64_t pixelsAt = bytes.size() - 2;
    // Made after the file is built, so the probe sees what the factory and the reader allocate,
    // not the fixture's vectors.
    AllocationProbe probe;
    CKaloSqIRCamerasSBF::factory factory;
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    // Pixels start at 512, so (4194304 - 512) / 2 = 2096896 frames.
    const size_t frames = static_cast<size_t>((length - pixelsAt) / 2);
    ASSERT_EQ(sequence->GetFrameCount(), frames);
    if (AllocationProbe::Available())
    {
        // Even one byte per frame in a single table would take about 2 MB and break this 1 MiB
        // limit.
        EXPECT_LT(probe.Largest(), size_t{1} << 20);
    }
    auto first = CThermo::Create(), last = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(0, first, CKaloType::lfPixels));
    EXPECT_EQ(first->m_raw[0], 7);
    ASSERT_TRUE(sequence->ReadFrame(frames - 1, last, CKaloType::lfPixels));
    EXPECT_EQ(last->m_raw[0], 0);
    // The frame count itself is the first index out of range.
    EXPECT_FALSE(sequence->ReadFrame(frames, last, 0));
}

TEST(SbfBattery, ForeignAndCutFilesAreRefused)
{
    TempDir dir;
    // The bytes are longer than a header, so length is no reason to refuse them; the marker reads
    // 0x2020, which is neither 0xFFFF nor 0.
    ExpectForeignFileRefused(Sbf(), std::vector<uint8_t>(700, 0x20), dir.File("other.img"));
    SbfSpec spec;
    spec.metadata = SbfBlock(true);
    // The layout is header, block, offset array, then pixels, 1168 bytes in all. As the pixels
    // come last, a cut at any point loses some of them.
    spec.offset = std::vector<uint16_t>(12, 1);
    const auto bytes = SbfFile(spec);
    ExpectTruncationsRefused(Sbf(), bytes, dir.File("cut.img"));
}

} // namespace
} // namespace quarnet::test
