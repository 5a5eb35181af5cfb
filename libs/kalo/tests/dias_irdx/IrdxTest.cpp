// IRDx files: the record container, calculators and their registry, conversions, the image type,
// document streams and sequences.
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/IrdxCalculator.h"
#include "kalo/formats/avio_dias/IrdxFile.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/tests/dias_irdx/DiasTestEnvironment.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace quarnet
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/irdx";

// Returns the one registered type object, so state such as its last error carries over from one
// test to the next. The types must have been registered by the test environment before the first
// call.
CKaloTypeDIASx& Irdx()
{
    return *dynamic_cast<CKaloTypeDIASx*>(CKalo::GetType(CKaloTypeDIASx::kId));
}

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v)
{
    // The lowest byte goes first: 36 is written as 24 00 00 00 in hex.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes U16(uint16_t v)
{
    Bytes b;
    Put16(b, v);
    return b;
}

Bytes F32(float v)
{
    uint32_t bits = 0;
    // Copies the bit pattern, not the value: 1.0f is 0x3F800000 and ends up as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    Bytes b;
    Put32(b, bits);
    return b;
}

Bytes Text(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    // The terminator is part of the item data; AsString refuses a text that lacks it.
    b.push_back(0);
    return b;
}

Bytes Date(int year, int month, int day, int hour, int minute, int second, int ms)
{
    Bytes b;
    // Eight 16-bit words in the order of a Windows SYSTEMTIME, 16 bytes in all. The constant 0
    // sits where that structure has the day of the week.
    for (int v : {year, month, 0, day, hour, minute, second, ms})
        Put16(b, static_cast<uint16_t>(v));
    return b;
}

// T0 0 °C, step 1 K, raw_i = base + 10 i; range 0..255 °C.
Bytes Table(uint16_t base = 1000, uint16_t word = 7)
{
    // With the default base, raw 1055 stands for (1055 - 1000) / 10 = 5.5 °C, which is the value
    // many tests below expect.
    Bytes b;
    Put16(b, word);
    Put16(b, 0);
    for (float v : {0.0f, 255.0f, 0.0f, 1.0f})
    {
        const Bytes f = F32(v);
        b.insert(b.end(), f.begin(), f.end());
    }
    for (int i = 0; i < 256; ++i)
        Put16(b, static_cast<uint16_t>(base + 10 * i));
    // Two words, four floats and 256 words make 4 + 16 + 512 = 532 bytes; the last four bytes are
    // zero filling.
    b.resize(536, 0);
    return b;
}

using Items = std::vector<std::pair<uint16_t, Bytes>>;

// Both the record and its items begin with a 32-bit length and a 16-bit tag, and each length
// counts its own 6-byte header. An item holding one 16-bit word therefore has length 8, and a
// record without items has length 6.
void Record(Bytes& out, uint16_t tag, const Items& items)
{
    Bytes payload;
    for (const auto& [itemTag, data] : items)
    {
        Put32(payload, static_cast<uint32_t>(data.size() + 6));
        Put16(payload, itemTag);
        payload.insert(payload.end(), data.begin(), data.end());
    }
    Put32(out, static_cast<uint32_t>(payload.size() + 6));
    Put16(out, tag);
    out.insert(out.end(), payload.begin(), payload.end());
}

void Image(Bytes& out, int width, int height, const std::vector<uint16_t>& pixels)
{
    // A 4 x 3 image has 24 pixel bytes. The inner item adds its 6-byte header (30) and the outer
    // record another 6 (36), which is where the + 6 and + 12 come from.
    const uint32_t bytes = static_cast<uint32_t>(width * height * 2);
    Put32(out, bytes + 12);
    Put16(out, 0xFF10);
    Put32(out, bytes + 6);
    Put16(out, 0x0300);
    // Pixels missing from the vector are written as 0, so the block always has the size that its
    // two lengths announce.
    for (int i = 0; i < width * height; ++i)
        Put16(out, i < static_cast<int>(pixels.size()) ? pixels[static_cast<size_t>(i)] : 0);
}

// The date must stay the first item: tests below replace or erase it by position. The unit tells
// how low and high are to be read: 1 is Celsius, 2 Kelvin and 3 Fahrenheit.
Items FrameItems(float emissivity = 1.0f, uint16_t unit = 1, float low = 10, float high = 90)
{
    return {{562, Date(2024, 5, 17, 10, 20, 30, 500)},
            {576, F32(emissivity)},
            {577, F32(1.0f)},
            {578, F32(20.0f)},
            {608, U16(unit)},
            {609, F32(low)},
            {610, F32(high)}};
}

// The defaults describe a two-frame file whose frames differ in emissivity, unit and range, so a
// test can tell which frame was read. Tests change single fields before calling MakeIrdx.
struct Spec
{
    std::string device = "X1234";
    int width = 4, height = 3;
    Bytes table = Table();
    std::vector<Items> frames = {FrameItems(), FrameItems(0.5f, 3, 32, 212)};
    Items geometryExtra;
};

std::vector<uint16_t> Ramp(int count, uint16_t first)
{
    std::vector<uint16_t> p(static_cast<size_t>(count));
    // Values count up by one per pixel, so a pixel's raw value also tells its position: in a 4 x 3
    // frame starting at 1055 the last pixel is 1066.
    for (int i = 0; i < count; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint16_t>(first + i);
    return p;
}

Bytes MakeIrdx(const Spec& s)
{
    Bytes out;
    Record(out, 0xFF01,
           {{256, Text("IRDX File: 1.01")}, {257, Text("writer 1.0.0")}, {258, Text("(c)")}, {272, Text(s.device)}});
    // Width, height and table are written once, ahead of all frames. The frame sections do not
    // repeat them, so the reader has to find them by looking back through earlier sections.
    Items geometry = {{512, U16(0)},
                      {513, U16(static_cast<uint16_t>(s.width))},
                      {514, U16(static_cast<uint16_t>(s.height))},
                      {528, U16(0)},
                      {529, s.table}};
    geometry.insert(geometry.end(), s.geometryExtra.begin(), s.geometryExtra.end());
    Record(out, 0xFF02, geometry);
    // Each frame starts 100 higher than the one before: the first frame begins at raw 1055, the
    // second at 1155.
    uint16_t first = 1055;
    for (const Items& frame : s.frames)
    {
        Record(out, 0xFF02, frame);
        Image(out, s.width, s.height, Ramp(s.width * s.height, first));
        first = static_cast<uint16_t>(first + 100);
    }
    return out;
}

std::string WriteIrdx(const test::TempDir& dir, const std::string& name, const Bytes& bytes)
{
    const std::string path = dir.File(name);
    test::WriteBytes(path, bytes);
    return path;
}

TEST(IrdxSections, LookupInheritsThroughEarlierSectionsAndDefaults)
{
    test::TempDir dir;
    Bytes bytes;
    Record(bytes, 0xFF01, {{272, Text("W1")}});
    Image(bytes, 1, 1, {5}); // before any parameter section
    Record(bytes, 0xFF02, {{576, F32(0.7f)}, {513, U16(3)}, {513, U16(4)}});
    Record(bytes, 0xFF02, {{576, F32(0.9f)}});
    // A section whose item runs past it vanishes; the rest is still read.
    Bytes damaged;
    // Bytes 0 to 5 are the record header, so byte 6 is the low byte of the item length. It changes
    // from 10 to 40 although only 10 bytes follow the header. The record's own length stays
    // correct, so a reader can still step to the next record.
    Record(damaged, 0xFF02, {{577, F32(0.5f)}});
    damaged[6] = 40; // item length beyond the section
    bytes.insert(bytes.end(), damaged.begin(), damaged.end());
    Image(bytes, 1, 1, {6});
    Record(bytes, 0xFF01, {{272, Text("Y9")}});
    const std::string path = WriteIrdx(dir, "sections.irdx", bytes);

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    CIRDxFile index(file);
    index.Parse(FALSE);
    ASSERT_EQ(index.Images().size(), 2u);
    EXPECT_EQ(index.ParameterSections().size(), 2u);
    // No parameter section comes before this image, so it has none to start its lookup from.
    EXPECT_EQ(index.Images()[0].sectionIndex, irdx::kNone);
    // Index 1 is the second of the sections that were kept; the damaged one takes no number.
    EXPECT_EQ(index.Images()[1].sectionIndex, 1u);
    // Frame 0: only defaults; width has none.
    EXPECT_FLOAT_EQ(index.FrameItem(0, 576)->AsF32(), 1.0f);
    EXPECT_FLOAT_EQ(index.FrameItem(0, 578)->AsF32(), 25.0f);
    // An item without a default gives a null pointer, so callers must check before they read a
    // value.
    EXPECT_EQ(index.FrameItem(0, 513), nullptr);
    // Frame 1: the later section wins; the earlier one still gives width, its later item kept.
    EXPECT_FLOAT_EQ(index.FrameItem(1, 576)->AsF32(), 0.9f);
    EXPECT_EQ(index.FrameItem(1, 513)->AsU16(), 4);
    EXPECT_FLOAT_EQ(index.FrameItem(1, 577)->AsF32(), 1.0f); // the damaged section is gone
    EXPECT_EQ(index.DeviceString(), "Y9");                   // the last file section
    EXPECT_EQ(index.FrameItem(1, 609), nullptr);

    // firstImageOnly stops at the first image record.
    file.SeekToBegin();
    // Parsing starts at the current file position, which is why the file is rewound before each
    // new walk.
    CIRDxFile first(file);
    first.Parse(TRUE);
    EXPECT_EQ(first.Images().size(), 1u);
    file.SeekToBegin();
    // The file holds two image records and the expected result is 1, as it is for the padded
    // two-frame file below. The result must not be taken for the total number of frames.
    EXPECT_EQ(CountImageRecords(file), 1);

    // Typed items of the wrong size and texts without NUL cannot be read.
    const auto refused = [](auto&& f)
    {
        try
        {
            f();
        }
        catch (CException* e)
        {
            e->Delete();
            return true;
        }
        return false;
    };
    // The length 2 leaves out the literal's own NUL, so no terminator lies within the data.
    EXPECT_TRUE(refused([] { CIRDxData("ab", 2).AsString(); }));
    // A float item has 4 bytes where a 16-bit read needs exactly 2; the size is checked instead of
    // taking the first half.
    EXPECT_TRUE(refused([] { CIRDxData::FromF32(1).AsU16(); }));
    EXPECT_EQ(CIRDxData::FromString("x").AsString(), "x");
}

TEST(IrdxSections, FileWithoutFileSectionIsRefused)
{
    test::TempDir dir;
    Bytes bytes;
    // The records themselves are well formed; only the 0xFF01 section is absent, so nothing else
    // can cause the refusal.
    Record(bytes, 0xFF02, {{513, U16(2)}});
    Image(bytes, 1, 1, {1});
    const std::string path = WriteIrdx(dir, "nofile.irdx", bytes);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    // Recognition reports the end of the file as an error, which detection counts as "not IRDx".
    bool refused = false;
    try
    {
        Irdx().IsThermoPicture(file, 0);
    }
    catch (CException* e)
    {
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
    // Recognition has moved the file position, and Load has to see the file from its start.
    file.SeekToBegin();
    auto thermo = CThermo::Create();
    // Unlike recognition, Load does not let the exception out: it returns FALSE and leaves a
    // message as the last error.
    EXPECT_FALSE(Irdx().Load(thermo, file, CKaloType::lfPixels));
    EXPECT_FALSE(Irdx().GetLastError().IsEmpty());
}

// A file that counts the reads made through it.
class CountingFile : public CFile
{
public:
    // The library functions take a CFile reference and Read is virtual, so their calls arrive
    // here. Only the number of calls is counted, not the bytes.
    UINT Read(void* buffer, UINT count) override
    {
        ++reads;
        return CFile::Read(buffer, count);
    }
    size_t reads = 0;
};

TEST(IrdxSections, RecordShorterThanItsHeaderEndsEveryWalkAtOnce)
{
    // 16 MiB of zeros (a sparse file): the first header claims a record of length 0, which is no
    // record, so each walk stops after that one header instead of stepping through the data.
    test::TempDir dir;
    const std::string path = WriteIrdx(dir, "zeros.irdx", {});
    // Growing the empty file fills it with zeros without writing 16 MiB from memory.
    std::filesystem::resize_file(path, 16u << 20);
    CountingFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(FindFirstFileSection(file), nullptr);
    // Six bytes is the size of one record header, so a position beyond that would mean that the
    // walk went on.
    EXPECT_LE(file.GetPosition(), 6u);
    file.SeekToBegin();
    // The counter runs on for the life of the file object, so the reads of one walk are found as a
    // difference.
    const size_t readsBefore = file.reads;
    EXPECT_EQ(CountImageRecords(file), 0);
    EXPECT_LE(file.reads - readsBefore, 1u);
    file.SeekToBegin();
    CIRDxFile index(file);
    bool refused = false;
    try
    {
        // Nothing usable has been read when the zero header comes up, so Parse throws. In the
        // second half of this test the same header follows a file section and a frame, and there
        // it only ends the index.
        index.Parse(0);
    }
    catch (CException* e)
    {
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(file.GetPosition(), 6u);
    file.SeekToBegin();
    // Recognition answers 0 here instead of throwing, unlike for the file in the previous test
    // that ends without a file section.
    EXPECT_EQ(Irdx().IsThermoPicture(file, 0), 0);

    // Behind a good frame, the same bytes end the index where they start; the frame still loads.
    Spec s;
    s.frames.resize(1);
    Bytes bytes = MakeIrdx(s);
    const size_t goodLength = bytes.size();
    bytes.resize(goodLength + 64, 0);
    // A complete image record follows the 64 zero bytes. It must not be found: an image count of 2
    // would mean that the walk searched on behind the bad header.
    Image(bytes, 4, 3, Ramp(12, 1055));
    test::SaveFuzzSeed(kCorpus, "zero_record_after_frame", bytes);
    const std::string framePath = WriteIrdx(dir, "frame.irdx", bytes);
    CFile frameFile;
    ASSERT_TRUE(frameFile.Open(framePath.c_str(), CFile::modeRead | CFile::typeBinary));
    CIRDxFile frameIndex(frameFile);
    frameIndex.Parse(0);
    EXPECT_EQ(frameIndex.Images().size(), 1u);
    // The position is just behind the header that ended the walk, so neither the zeros after it
    // nor the last image were stepped through.
    EXPECT_EQ(frameFile.GetPosition(), goodLength + 6);
    auto thermo = CThermo::Create();
    EXPECT_TRUE(test::LoadWith(Irdx(), thermo, framePath)) << Irdx().GetLastError().GetString();
}

TEST(IrdxSections, SkippingWalksReadThroughABuffer)
{
    // 100000 empty records ahead of a two-frame file: finding the file section and counting the
    // frames skip them with a few reads per 64 KiB, not a read per record.
    constexpr size_t kRecords = 100000;
    Bytes bytes;
    // An empty record is only its 6-byte header, so the padding is 600000 bytes, a little over
    // nine blocks of 64 KiB.
    for (size_t i = 0; i < kRecords; ++i)
        Record(bytes, 0xFF02, {});
    const Bytes frames = MakeIrdx(Spec());
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    test::TempDir dir;
    const std::string path = WriteIrdx(dir, "padded.irdx", bytes);
    CountingFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    std::unique_ptr<CIRDxFileSection> section = FindFirstFileSection(file);
    ASSERT_TRUE(section);
    ASSERT_TRUE(section->Find(272));
    EXPECT_EQ(section->Find(272)->AsString(), "X1234");
    file.SeekToBegin();
    EXPECT_EQ(CountImageRecords(file), 1);
    // The limit of 1000 covers both walks together. One read per record would need at least 100000
    // for either of them.
    EXPECT_LT(file.reads, kRecords / 100);
}

TEST(IrdxImage, SynthesizedFileLoadsConvertsAndPlays)
{
    test::TempDir dir;
    const Bytes bytes = MakeIrdx(Spec());
    const std::string path = WriteIrdx(dir, "two.irdx", bytes);
    test::SaveFuzzSeed(kCorpus, "two_frames", bytes);

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    // A recognised file gives a non-zero number, here the same 14 that Load stores as the camera
    // id for device "X1234".
    EXPECT_EQ(Irdx().IsThermoPicture(file, 0), 14);
    file.SeekToBegin();
    auto thermo = CThermo::Create();
    ASSERT_TRUE(Irdx().Load(thermo, file, CKaloType::lfPixels)) << Irdx().GetLastError();
    file.Close();
    EXPECT_EQ(thermo->m_cameraId, 14);
    EXPECT_EQ(thermo->m_width, 4);
    EXPECT_EQ(thermo->RawDataWidth(), 4);
    EXPECT_EQ(thermo->m_raw[0], 1055);
    EXPECT_NEAR(Irdx().GetPixelTemperature(thermo, 0, 0), 5.5, 1e-9);
    std::vector<double> out(12);
    const RECT all{0, 0, 4, 3};
    Irdx().RawToTemperature(thermo, out.data(), 4, &all);
    EXPECT_NEAR(out[0], 5.5, 1e-9);
    // The last pixel is raw 1055 + 11 = 1066, so (1066 - 1000) / 10 = 6.6 °C. The emissivity is 1,
    // so no correction changes the value.
    EXPECT_NEAR(out[11], 6.6, 1e-9);
    // The current range comes from the frame's items 609 and 610, while the full range comes from
    // the limits stored in the table.
    EXPECT_NEAR(thermo->m_currentMin, 10, 1e-5);
    EXPECT_NEAR(thermo->m_fullMax, 255, 1e-9);
    // The whole part of m_dateTime counts days and the fraction is the time of day: 10:20:30.5 is
    // 37230.5 of 86400 seconds. Comparing the fraction alone leaves the date out of this check.
    EXPECT_NEAR(thermo->m_dateTime - std::floor(thermo->m_dateTime), (10 * 3600 + 20 * 60 + 30.5) / 86400.0, 1e-9);

    // A second file with the same table shares the calculator.
    const std::string other = WriteIrdx(dir, "other.irdx", MakeIrdx(Spec()));
    auto second = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), second, other));
    // m_calibrationTable identifies an entry in the shared registry, so equal numbers mean that
    // both thermograms use the same calculator.
    EXPECT_EQ(second->m_calibrationTable, thermo->m_calibrationTable);
    Spec changed;
    changed.table = Table(1000, 8); // only the uninterpreted word differs
    auto third = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), third, WriteIrdx(dir, "third.irdx", MakeIrdx(changed))));
    // A difference anywhere in the stored table makes a new entry, even where both tables would
    // convert every raw value alike.
    EXPECT_NE(third->m_calibrationTable, thermo->m_calibrationTable);

    CKaloSqDIASx::factory factory;
    EXPECT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 2u);
    auto frame = CThermo::Create();
    // Frames are counted from zero, so 1 is the second frame, whose first raw value is 1055 + 100.
    ASSERT_TRUE(sequence->ReadFrame(1, frame, CKaloType::lfPixels));
    EXPECT_EQ(frame->m_raw[0], 1155);
    EXPECT_NEAR(frame->m_emissivity, 0.5, 1e-7);
    // Unit 3: 32 and 212 °F are 0 and 100 °C.
    EXPECT_NEAR(frame->m_currentMin, 0, 1e-4);
    EXPECT_NEAR(frame->m_currentMax, 100, 1e-4);
    // A file with a single frame is an ordinary image, not a sequence. The lambda is called on the
    // spot to build such a file within the expression.
    EXPECT_FALSE(factory.IsSequenceFile(WriteIrdx(dir, "one.irdx",
                                                  []
                                                  {
                                                      Spec s;
                                                      s.frames.resize(1);
                                                      return MakeIrdx(s);
                                                  }())
                                            .c_str()));
}

TEST(IrdxImage, FrameItemCases)
{
    // Each case is one frame section with the expected outcome. currentMin and height are not
    // looked at when loads is false, since the loop goes on to the next case before comparing
    // them.
    const struct
    {
        const char* what;
        Items frame;
        Items geometryExtra;
        bool loads;
        double currentMin;
        int height;
    } cases[] = {
        {"defaults for the radiometric items", {{608, U16(2)}, {609, F32(283.15f)}, {610, F32(300)}}, {}, true, 10, 3},
        {"unit 0 shows the full range", {{609, F32(5)}, {610, F32(6)}}, {}, true, 0, 3},
        {"unknown unit shows the full range", {{608, U16(9)}, {609, F32(5)}, {610, F32(6)}}, {}, true, 0, 3},
        {"height factor", FrameItems(), {{560, U16(2)}}, true, 10, 6},
        {"no upper range end", {{608, U16(1)}, {609, F32(5)}}, {}, false, 0, 0},
        {"impossible date",
         []
         {
             // Only the date changes, to month 13 and day 40; the other items stay valid, so the
             // image must still load.
             Items f = FrameItems();
             f[0].second = Date(2024, 13, 40, 0, 0, 0, 0);
             return f;
         }(),
         {},
         true,
         10,
         3},
    };
    for (const auto& c : cases)
    {
        Spec s;
        s.frames = {c.frame};
        s.geometryExtra = c.geometryExtra;
        if (c.height == 6)
        {
            // The pixel block holds height x factor rows.
            s.height = 6;
            s.geometryExtra.clear();
        }
        Bytes bytes = MakeIrdx(s);
        if (c.height == 6)
        {
            // Rewrite item 514 back to 3 rows and add the factor.
            s.height = 3;
            Bytes fixed;
            Record(fixed, 0xFF01, {{272, Text(s.device)}});
            // Item 560 multiplies the rows of item 514: 3 x 2 gives 6 rows, so the image below has
            // 4 x 6 = 24 pixels. The loaded height must be the product, not the stored 3.
            Record(fixed, 0xFF02,
                   {{512, U16(0)}, {513, U16(4)}, {514, U16(3)}, {528, U16(0)}, {529, s.table}, {560, U16(2)}});
            Record(fixed, 0xFF02, c.frame);
            Image(fixed, 4, 6, Ramp(24, 1055));
            bytes = fixed;
        }
        test::TempDir dir;
        auto thermo = CThermo::Create();
        // The type object is shared, so a message left by an earlier case would let the check for
        // an error text pass without a new error.
        Irdx().SetLastError(CString());
        const BOOL loaded = test::LoadWith(Irdx(), thermo, WriteIrdx(dir, "case.irdx", bytes));
        EXPECT_EQ(loaded != FALSE, c.loads) << c.what;
        if (!loaded)
        {
            EXPECT_FALSE(Irdx().GetLastError().IsEmpty()) << c.what;
            continue;
        }
        EXPECT_NEAR(thermo->m_currentMin, c.currentMin, 1e-4) << c.what;
        // The flag is expected in each case that loads, also where the range shown is the full one
        // because the unit is 0 or unknown.
        EXPECT_TRUE(thermo->m_presence & CThermo::pfCurrentRange) << c.what;
        EXPECT_EQ(thermo->m_height, c.height) << c.what;
        // what is a plain char pointer; going through std::string compares the text, where == on
        // two pointers would compare addresses.
        if (std::string(c.what) == "defaults for the radiometric items")
        {
            EXPECT_DOUBLE_EQ(thermo->m_emissivity, 1.0);
            EXPECT_NEAR(thermo->m_ambient, 25.0, 1e-9);
        }
        if (std::string(c.what) == "impossible date")
        {
            // A date that cannot be converted becomes 0, yet the presence flag stays set because
            // the item does exist in the file.
            EXPECT_EQ(thermo->m_dateTime, 0);
            EXPECT_TRUE(thermo->m_presence & CThermo::pfDateTime);
        }
    }
}

TEST(IrdxImage, HeightTimesFactorBeyondAnIntIsRefused)
{
    // 65535 rows times a factor of 65535 is more than an int holds: a format error, not a wrapped
    // (or negative) height.
    Spec s;
    Bytes bytes;
    Record(bytes, 0xFF01, {{272, Text(s.device)}});
    // 65535 x 65535 is 4294836225, above the int limit of 2147483647; cut to 32 bits it would read
    // as -131071. The product has to be checked in a wider type or before multiplying.
    Record(bytes, 0xFF02,
           {{512, U16(0)}, {513, U16(4)}, {514, U16(65535)}, {528, U16(0)}, {529, s.table}, {560, U16(65535)}});
    Record(bytes, 0xFF02, FrameItems());
    Image(bytes, 4, 3, Ramp(12, 1055));
    test::SaveFuzzSeed(kCorpus, "height_factor_overflow", bytes);
    test::TempDir dir;
    auto thermo = CThermo::Create();
    Irdx().SetLastError(CString());
    EXPECT_FALSE(test::LoadWith(Irdx(), thermo, WriteIrdx(dir, "tall.irdx", bytes), 0));
    EXPECT_FALSE(Irdx().GetLastError().IsEmpty());
}

TEST(IrdxImage, SaveLoadAndBattery)
{
    test::TempDir dir;
    Spec s;
    s.width = 5; // odd: rows are padded in memory
    const Bytes bytes = MakeIrdx(s);
    const std::string path = WriteIrdx(dir, "odd.irdx", bytes);
    test::SaveFuzzSeed(kCorpus, "odd_width", bytes);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), thermo, path));
    // The 5 pixels of a row are stored in 6 words in memory, while the file has them without a
    // gap.
    EXPECT_EQ(thermo->RawDataWidth(), 6);
    // Pixel 5 of the file, raw 1055 + 5 = 1060, is the first of row 1 and sits at index 6 in
    // memory. Code that walks m_raw must step by RawDataWidth, not by m_width.
    EXPECT_EQ(thermo->m_raw[6], 1060); // row 1 starts at the padded stride
    test::ExpectSaveLoadSame(Irdx(), *thermo, dir.File("again.irdx"), 1e-9);
    // Loading stops at the first image record, so cuts are made in a file of one frame.
    s.frames.resize(1);
    test::ExpectTruncationsRefused(Irdx(), MakeIrdx(s), dir.File("cut.irdx"));
    // The first four bytes read as a record length of 0x41414141, far more than the 600 bytes
    // there are.
    test::ExpectForeignFileRefused(Irdx(), Bytes(600, 0x41), dir.File("foreign.irdx"));

    // Saved from temperatures: truncated toward zero and limited to the 16-bit range.
    std::vector<double> temperatures(15, 5.59);
    temperatures[1] = -1e6;
    temperatures[2] = 1e7;
    const std::string fromTemperatures = dir.File("temperatures.irdx");
    {
        // The inner scope closes the file before it is opened again for loading.
        CFile file;
        ASSERT_TRUE(file.Open(fromTemperatures.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        ASSERT_TRUE(Irdx().Save(thermo, file, temperatures.data()));
    }
    auto saved = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), saved, fromTemperatures));
    // 5.59 °C is raw 1000 + 55.9 = 1055.9 and becomes 1055; rounding would give 1056. The two
    // extreme temperatures end at 0 and 65535 instead of wrapping round.
    EXPECT_EQ(saved->m_raw[0], 1055);
    EXPECT_EQ(saved->m_raw[1], 0);
    EXPECT_EQ(saved->m_raw[2], 65535);
    // Saving writes the table back unchanged. If a byte of it differed, loading would register a
    // new entry and this number would not match.
    EXPECT_EQ(saved->m_calibrationTable, thermo->m_calibrationTable);

    // A thermogram without an IRDx calibration is not written.
    auto foreign = CThermo::Create();
    foreign->m_width = foreign->m_height = 2;
    // Pixel memory is provided so that the missing calibration is what is left to cause the
    // refusal.
    ASSERT_TRUE(foreign->AllocRawData());
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("none.irdx").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    EXPECT_FALSE(Irdx().Save(foreign, file, nullptr));
    // The calibration must be checked before the first byte goes out, so that a refused save
    // leaves no partial file.
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(IrdxImage, UpdateInPlaceKeepsTheLengthOrChangesNothing)
{
    test::TempDir dir;
    const Bytes bytes = MakeIrdx(Spec());
    const std::string path = WriteIrdx(dir, "update.irdx", bytes);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), thermo, path));
    thermo->m_emissivity = 0.8;
    thermo->m_currentMax = 120;
    ASSERT_TRUE(Irdx().UpdateFileParameters(thermo, CString(path.c_str()))) << Irdx().GetLastError();
    const Bytes updated = test::ReadBytes(path);
    // The sizes must match before the loop, which uses one index for both buffers.
    ASSERT_EQ(updated.size(), bytes.size());
    size_t changed = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        changed += bytes[i] != updated[i];
    EXPECT_GT(changed, 0u);
    EXPECT_LE(changed, 4u + 4u + 4u); // emissivity and the upper range end (and nothing else moved)
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), reloaded, path));
    EXPECT_NEAR(reloaded->m_emissivity, 0.8, 1e-7);
    EXPECT_NEAR(reloaded->m_currentMax, 120, 1e-4);

    // A file without a date item cannot take the update: nothing is written.
    Spec s;
    s.frames = {FrameItems()};
    // The date is the first entry of FrameItems, so this removes exactly that item.
    s.frames[0].erase(s.frames[0].begin());
    const Bytes noDate = MakeIrdx(s);
    const std::string other = WriteIrdx(dir, "nodate.irdx", noDate);
    EXPECT_FALSE(Irdx().UpdateFileParameters(thermo, CString(other.c_str())));
    EXPECT_FALSE(Irdx().GetLastError().IsEmpty());
    // Comparing the whole file also catches a half-done update, such as a new emissivity written
    // before the missing date is noticed.
    EXPECT_EQ(test::ReadBytes(other), noDate);
}

TEST(IrdxImage, DocumentStreamsCarryCalibrationAndFrame)
{
    test::TempDir dir;
    auto thermo = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), thermo, WriteIrdx(dir, "doc.irdx", MakeIrdx(Spec()))));
    const std::string doc = dir.File("doc.bin");
    // The calibration goes ahead of the image because the image is tied to it by the document: the
    // reader calls LoadCalibration first and Load then looks it up for the same stream path.
    auto write = [&](const CThermo* t, bool withRanges)
    {
        COStreamBinary out(doc.c_str());
        out.BeginRecordOut("calibration");
        EXPECT_TRUE(Irdx().SaveCalibration(t, &out));
        out.BeginRecordOut("image");
        if (withRanges)
            EXPECT_TRUE(Irdx().Save(t, &out, nullptr));
        else
        {
            // A minimal image with only width and height, without pixels or a current range, to
            // show what Load fills in by itself.
            out.BeginCompositeOut();
            out.BeginRecordOut("width");
            out.WriteInt(4);
            out.BeginRecordOut("height");
            out.WriteInt(3);
            out.EndCompositeOut();
        }
    };
    auto read = [&](CThermo* t, unsigned flags)
    {
        // The records are read in the order in which they were written; BeginRecordIn moves on to
        // the next one and returns its name.
        CIStreamBinary in(doc.c_str());
        CString name;
        EXPECT_TRUE(in.BeginRecordIn(name));
        EXPECT_TRUE(Irdx().LoadCalibration(&in));
        EXPECT_TRUE(in.BeginRecordIn(name));
        return Irdx().Load(t, &in, flags);
    };
    write(thermo, true);
    auto loaded = CThermo::Create();
    ASSERT_TRUE(read(loaded, CKaloType::lfPixels)) << Irdx().GetLastError();
    EXPECT_EQ(loaded->m_cameraId, 14);
    EXPECT_NEAR(loaded->m_currentMin, 10, 1e-4);
    EXPECT_EQ(loaded->m_raw[0], 1055);
    EXPECT_NEAR(Irdx().GetPixelTemperature(loaded, 0, 0), 5.5, 1e-9);

    // The same document saved again with another calibration: a new entry; the earlier
    // thermogram keeps its own.
    auto shifted = CThermo::Create();
    Spec s;
    s.table = Table(2000);
    ASSERT_TRUE(test::LoadWith(Irdx(), shifted, WriteIrdx(dir, "shifted.irdx", MakeIrdx(s))));
    // This overwrites the same document, so its path now has to lead to the new calibration
    // instead of the one remembered from the first load.
    write(shifted, false);
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(read(reloaded, 0)) << Irdx().GetLastError();
    EXPECT_NE(reloaded->m_calibrationTable, loaded->m_calibrationTable);
    EXPECT_NEAR(reloaded->m_currentMin, 0, 1e-9); // no current range stored: the full range
    const double raw = 2055;
    // With the table base at 2000, raw 2055 gives (2055 - 2000) / 10 = 5.5 °C. The first
    // calibration, with base 1000, would give 105.5.
    EXPECT_NEAR(Irdx().GetSignalToTemperature(reloaded)(reloaded, &raw), 5.5, 1e-9);
    EXPECT_NEAR(Irdx().GetPixelTemperature(loaded, 0, 0), 5.5, 1e-9);

    // A stream whose path names no calibration is refused.
    const std::string lone = dir.File("lone.bin");
    {
        COStreamBinary out(lone.c_str());
        out.BeginRecordOut("image");
        // Saving the image alone succeeds, because the thermogram has a calibration; only reading
        // it back lacks one for this path.
        EXPECT_TRUE(Irdx().Save(thermo, &out, nullptr));
    }
    CIStreamBinary in(lone.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    auto refused = CThermo::Create();
    EXPECT_FALSE(Irdx().Load(refused, &in, CKaloType::lfPixels));
}

TEST(IrdxConversion, FallbackAndCache)
{
    auto orphan = CThermo::Create();
    // -1 names no calibration table, which leads to the fallback: the raw value is taken as
    // kelvin, and 1000 - 273.15 = 726.85 °C.
    orphan->m_calibrationTable = -1;
    const double raw = 1000;
    EXPECT_NEAR(Irdx().GetSignalToTemperature(orphan)(orphan, &raw), 726.85, 1e-9);

    test::TempDir dir;
    auto thermo = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), thermo, WriteIrdx(dir, "cache.irdx", MakeIrdx(Spec()))));
    // The cache is shared by the whole process, so tables left by other tests would distort the
    // count below.
    GetIrdxTableCache().Clear();
    std::vector<double> out(12);
    const RECT all{0, 0, 4, 3};
    // Eleven emissivities from 0.50 to 0.60 need eleven tables, but the cache keeps ten. The first
    // one, for 0.50, is dropped when the last is added.
    for (int i = 0; i < 11; ++i)
    {
        thermo->m_emissivity = 0.5 + i * 0.01;
        Irdx().RawToTemperature(thermo, out.data(), 4, &all);
    }
    EXPECT_EQ(GetIrdxTableCache().GetTableCount(), 10u);
    thermo->m_emissivity = 0.5;
    // The key is made from the thermogram's present values, so setting the emissivity is enough to
    // ask for another table. Contains only looks and does not build the missing one.
    EXPECT_FALSE(GetIrdxTableCache().Contains(ConversionKey::FromThermo(thermo)));
    thermo->m_emissivity = 0.6;
    EXPECT_TRUE(GetIrdxTableCache().Contains(ConversionKey::FromThermo(thermo)));
    // Emissivity 0.5 stretches away from the reflected level (20 °C, raw 1200).
    thermo->m_emissivity = 0.5;
    Irdx().RawToTemperature(thermo, out.data(), 4, &all);
    // In numbers: (1055 - 1200) / 0.5 = -290, plus 1200 is 910, and (910 - 1000) / 10 = -9 °C.
    // That is below the table's lowest entry of 0 °C, so the line is continued and not cut off at
    // the table's end.
    EXPECT_NEAR(out[0], ((1055 - 1200) / 0.5 + 1200 - 1000) / 10.0, 1e-9);
}

TEST(IrdxImage, DeviceStringNeverReachesADescriptionOutsideTheFolder)
{
    // A description a traversal would reach, one level above the calibration folder.
    test::WriteText(test::DiasRootFolder() + "/evil.cfg", {"[Ausstattung]", "Chopper=100", "Optiktyp=13"});
    test::TempDir dir;
    Spec s;
    s.device = "MIDAS/../evil";
    auto thermo = CThermo::Create();
    ASSERT_TRUE(test::LoadWith(Irdx(), thermo, WriteIrdx(dir, "evil.irdx", MakeIrdx(s))));
    // The image itself still loads and the device is recognised; only the description file is left
    // unused.
    EXPECT_EQ(thermo->m_cameraId, 19);
    // The file written above holds 100 and 13. Neither number may appear in these two fields,
    // which keep the values used when no description is read.
    EXPECT_FLOAT_EQ(thermo->m_A[2], 15.0f); // the default, not the outside file's
    EXPECT_FLOAT_EQ(thermo->m_A[3], 0.0f);
}

TEST(IrdxImage, FileSectionNamesTheWriter)
{
    const CString text = IrdxSoftwareText();
    EXPECT_NE(text.Find("kalo"), -1) << text.GetString();
    // The space before "1." makes sure that the number starts a word of its own and is not the
    // tail of a longer one such as "11.".
    EXPECT_NE(text.Find(" 1."), -1) << text.GetString();
}

} // namespace
} // namespace quarnet
