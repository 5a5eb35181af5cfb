// Avio IRI files through the TVS600, TVS700 and sample types: recognition and camera
// identification, the information block read and written, saving with and without temperatures,
// updates in place, the fix-up of the directory, and the document-stream form.
#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloTypeTVS600.h"
#include "kalo/tests/avio/AvioFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// Builds IRI files from an IriSpec and passes them through the types with ids 2, 7 and 202,
// comparing what is loaded, saved or patched with the values the spec was given. Type 2 saves the
// short variant, with pixels at byte 18202, and type 7 the long one, with pixels at 18216; in both
// a 640-byte information block follows the pixels. Iri() takes the types from the registry, so
// registration must have run before the first test. A type keeps the text of its last error
// between calls, so several tests clear it before a call whose error they check.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/avio_iri";

// The cast is to a reference, so an id registered with another class throws std::bad_cast instead
// of giving a null pointer. Ids 2, 7 and 202 all have to resolve to this class.
CKaloTypeTVS600& Iri(ETPicFileType id)
{
    return dynamic_cast<CKaloTypeTVS600&>(*CKalo::GetType(id));
}

// Stream buffer iterators read unformatted bytes, so whitespace and zero bytes are kept. A file
// that cannot be opened gives an empty vector, not an error, so callers that index into the result
// check its size or contents first where that matters.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one. The call therefore goes on to IsThermoPicture even when the open has failed.
ECameraId Recognise(CKaloType& type, const std::string& path)
{
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    return type.IsThermoPicture(file, 0);
}

// Writes the bytes to the path first, so an earlier file of that name is replaced. The thermo is
// returned even when the load fails; the failure is only recorded.
CRefcountPtr<CThermo> LoadFile(CKaloType& type, const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    CRefcountPtr<CThermo> t = CThermo::Create();
    // Cleared so that the text printed on failure comes from this load and not from an earlier
    // call on the same type.
    type.SetLastError(CString());
    EXPECT_TRUE(LoadWith(type, t, path)) << type.GetLastError().GetString();
    return t;
}

// There is no bounds check: at + n must not exceed the size, or the iterators run past the end of
// the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t n)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at),
                                bytes.begin() + static_cast<ptrdiff_t>(at + n));
}

// Loads a file, saves it, loads the copy and saves that again, so a value that drifts on each pass
// shows up as a difference between the two saved blocks.
TEST(AvioIri, LongVariantOfATvs500LoadsSavesAndSavesAgainIdentically)
{
    TempDir dir;
    IriSpec spec;
    spec.longText = true;
    spec.width = 320;
    spec.height = 240;
    spec.pixels.assign(320 * 240, 2000);
    spec.pixels[0] = 5000;
    // Index 7 * 320 + 5 is pixel (5, 7). The signal is 10 per kelvin here, so 3000 stands for 300
    // K, which is the 26.85 degrees expected below.
    spec.pixels[7 * 320 + 5] = 3000;
    spec.info.model = "TVS-500";
    spec.info.modelAt = 8;
    const std::string path = dir.File("tvs500.iri");
    WriteBytes(path, BuildIri(spec));
    EXPECT_EQ(Recognise(Iri(7), path), 30);
    EXPECT_EQ(Recognise(Iri(2), path), kNoCamera);

    CRefcountPtr<CThermo> t = LoadFile(Iri(7), path, BuildIri(spec));
    EXPECT_EQ(t->m_cameraId, 30);
    EXPECT_EQ(t->m_typeId, 7);
    ASSERT_EQ(t->m_width, 320);
    ASSERT_EQ(t->m_height, 240);
    // The file holds 5000 for this pixel, but readings are limited to 12 bits on loading, so it
    // becomes 4095.
    EXPECT_EQ(t->m_raw[0], 4095);
    EXPECT_EQ(t->m_rawMax, 4095);
    EXPECT_NEAR(Iri(7).GetPixelTemperature(t, 5, 7), 26.85, 0.001);
    EXPECT_NEAR(t->m_fullMin, -50, 1e-9);
    EXPECT_NEAR(t->m_fullMax, 150, 1e-9);
    // The full range from -50 to 150 degrees is 200 degrees wide, divided over 4095 steps: about
    // 0.049 degrees each.
    EXPECT_NEAR(t->m_sensitivity, 200.0 / 4095, 1e-12);
    EXPECT_EQ(t->m_emissivity, 1);
    EXPECT_STREQ(t->m_serial, "AB12");
    EXPECT_STREQ(t->m_message, "boiler");
    EXPECT_NEAR(t->m_currentMax, 300 - 273.15, 1e-3);
    double date = 0;
    MakeOleDate(&date, 2026, 5, 13, 9, 30, 15, 0);
    // OLE dates count in days, so a tolerance of 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(t->m_dateTime, date, 1e-9);

    // Without pixels the block is found all the same.
    CRefcountPtr<CThermo> header = CThermo::Create();
    ASSERT_TRUE(LoadWith(Iri(7), header, path, 0));
    EXPECT_EQ(header->m_raw, nullptr);
    EXPECT_EQ(header->m_cameraId, 30);
    EXPECT_EQ(header->m_currentMax, t->m_currentMax);

    const std::string first = dir.File("first.iri"), second = dir.File("second.iri");
    ASSERT_TRUE(Iri(7).Save(t, CString(first.c_str()), nullptr)) << Iri(7).GetLastError().GetString();
    const std::vector<uint8_t> saved = ReadAll(first);
    // 18216 + 153600 = 171816, the first byte after the pixels. The whole file is then 172456
    // bytes long.
    const size_t block = 18216 + 2 * 320 * 240;
    ASSERT_EQ(saved.size(), block + 640) << "the long variant ends with the block";

    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(LoadWith(Iri(7), back, first)) << Iri(7).GetLastError().GetString();
    EXPECT_EQ(back->m_cameraId, 30);
    for (int i = 0; i < 5; ++i)
    {
        // Compared for equality, without a tolerance: the coefficients have to come back from the
        // file unchanged, or temperatures would shift with each save.
        EXPECT_EQ(back->m_A[i], t->m_A[i]);
        EXPECT_EQ(back->m_B[i], t->m_B[i]);
    }
    EXPECT_EQ(back->m_emissivity, t->m_emissivity);
    EXPECT_EQ(back->m_fullMin, t->m_fullMin);
    EXPECT_EQ(back->m_fullMax, t->m_fullMax);
    EXPECT_EQ(back->m_displayMin, t->m_displayMin);
    EXPECT_EQ(back->m_displayMax, t->m_displayMax);
    EXPECT_STREQ(back->m_serial, t->m_serial);
    EXPECT_NEAR(back->m_dateTime, t->m_dateTime, 1e-9);
    ASSERT_TRUE(Iri(7).Save(back, CString(second.c_str()), nullptr));
    // Only the 640 bytes of the block are compared here, not the header or the pixels.
    EXPECT_EQ(Slice(ReadAll(second), block, 640), Slice(saved, block, 640));
}

// Each file goes to all three types, so a row checks both that the right type accepts it and that
// the other two return 0. The mark and the length of the text decide the type; the model text then
// decides which camera type 7 reports.
TEST(AvioIri, EachTypeRecognisesItsOwnCameras)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        bool longText;
        const char* mark;
        const char* text;
        const char* model;
        size_t modelAt;
        ECameraId tvs600, tvs700, sample;
    };
    // Where the model text stands matters: TVS-500 at offset 8 gives camera 30, but F30 counts
    // only at offset 0, and at offset 8 the file falls back to camera 7. A foreign text is refused
    // by all three types even though the mark and the layout fit.
    const Case cases[] = {
        {"short", false, "II", "", "", 0, 2, 0, 0},
        {"sample", false, "SA", "", "", 0, 0, 0, kCameraSample},
        {"long", true, "II", "", "", 0, 0, 7, 0},
        {"tvs200", true, "II", "", "TVS-200", 0, 0, 26, 0},
        {"tvs500_at_8", true, "II", "", "TVS-500", 8, 0, 30, 0},
        {"f30", true, "II", "", "F30", 0, 0, 39, 0},
        {"f30_at_8", true, "II", "", "F30", 8, 0, 7, 0},
        {"foreign_text", false, "II", "OtherImage", "", 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IriSpec spec;
        spec.longText = c.longText;
        spec.mark = c.mark;
        spec.text = c.text;
        spec.info.model = c.model;
        spec.info.modelAt = c.modelAt;
        const std::vector<uint8_t> bytes = BuildIri(spec);
        SaveFuzzSeed(kCorpus, c.name, bytes);
        const std::string path = dir.File(std::string(c.name) + ".iri");
        WriteBytes(path, bytes);
        EXPECT_EQ(Recognise(Iri(2), path), c.tvs600);
        EXPECT_EQ(Recognise(Iri(7), path), c.tvs700);
        EXPECT_EQ(Recognise(Iri(202), path), c.sample);
    }
}

TEST(AvioIri, BrokenHeadersAreRefusedWithTheFileError)
{
    TempDir dir;
    const std::string path = dir.File("broken.iri");
    IriSpec flat;
    flat.heightEntry = 1; // height 0
    std::vector<uint8_t> shortOfPixels = BuildIri(IriSpec());
    // The default picture is 8 by 4, so its pixels take 64 bytes. The cut leaves 18265 bytes, one
    // short of the last pixel.
    shortOfPixels.resize(18202 + 2 * 8 * 4 - 1);
    for (const std::vector<uint8_t>& bytes : {BuildIri(flat), shortOfPixels})
    {
        WriteBytes(path, bytes);
        EXPECT_EQ(Recognise(Iri(2), path), kNoCamera);
        CRefcountPtr<CThermo> t = CThermo::Create();
        EXPECT_FALSE(LoadWith(Iri(2), t, path));
        // The text has to be copied before the next call, because SetLastFileError replaces it.
        // That call produces the reference text for the same path and ERROR_INVALID_BLOCK, so the
        // comparison does not depend on the wording or the language of the message.
        const CString error = Iri(2).GetLastError();
        Iri(2).SetLastFileError(ERROR_INVALID_BLOCK, path.c_str());
        EXPECT_EQ(error, Iri(2).GetLastError());
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST(AvioIri, InformationBlockTexts)
{
    TempDir dir;
    struct Case
    {
        bool longText;
        const char* emissivity;
        const char* year;
        double expectedEmissivity;
        int expectedYear;
    };
    // The short variant limits the emissivity: "0" and "-1" give 1, ".005" is raised to 0.01 and
    // "2.5" is lowered to 1. The long variant takes "2.5" as it stands. A year of "9996" is read
    // as 1996.
    const Case cases[] = {
        {false, "0", "2001", 1, 2001},    {false, ".005", "9996", 0.01, 1996}, {false, "2.5", "1996", 1, 1996},
        {true, "2.5", "1996", 2.5, 1996}, {true, "0.93", "1999", 0.93, 1999},  {false, "-1", "2010", 1, 2010},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.emissivity << " " << c.year << (c.longText ? " long" : " short"));
        IriSpec spec;
        spec.longText = c.longText;
        spec.info.emissivity = c.emissivity;
        spec.info.year = c.year;
        // The blanks on both sides check that the message is trimmed: "pipe" is expected below.
        spec.info.message = "  pipe  ";
        CRefcountPtr<CThermo> t = LoadFile(Iri(c.longText ? 7 : 2), dir.File("texts.iri"), BuildIri(spec));
        EXPECT_DOUBLE_EQ(t->m_emissivity, c.expectedEmissivity);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        SplitOleDate(&t->m_dateTime, &year, &month, &day, &hour, &minute, &second, &ms);
        EXPECT_EQ(year, c.expectedYear);
        EXPECT_EQ(month, 5);
        EXPECT_EQ(minute, 30);
        EXPECT_STREQ(t->m_message, "pipe");
        EXPECT_EQ(t->m_distance, 10);
        EXPECT_EQ(t->m_atmosphere, t->m_ambient);
    }
}

// An odd width is used on purpose, since only then does a padded row differ from a plain one.
TEST(AvioIri, SaveWritesTheShortVariantWithPaddedRows)
{
    TempDir dir;
    IriSpec spec;
    spec.width = 5;
    spec.height = 3;
    CRefcountPtr<CThermo> t = LoadFile(Iri(2), dir.File("five.iri"), BuildIri(spec));
    // A single-valued current range writes the default limits.
    t->m_currentMin = t->m_currentMax = 10;
    const std::string path = dir.File("saved.iri");
    ASSERT_TRUE(Iri(2).Save(t, CString(path.c_str()), nullptr));
    const std::vector<uint8_t> bytes = ReadAll(path);
    // The width of 5 is rounded up to 6 values a row, so three rows take 36 bytes and the block
    // starts at 18238.
    const size_t block = 18202 + 2 * 6 * 3;
    // The short variant carries 2150 zero bytes after the block, which the long one does not have.
    // The total is 18238 + 640 + 2150 = 21028 bytes.
    ASSERT_EQ(bytes.size(), block + 640 + 2150);
    for (size_t i = block + 640; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(LoadU16(&bytes[block + 78], false), 53248);
    EXPECT_EQ(LoadU16(&bytes[block + 80], false), 4096);
    // Integer division: 65280 / 49152 gives 1.
    EXPECT_EQ(LoadU16(&bytes[block + 82], false), 0xFF00 / (53248 - 4096));
    // Directory tags 32770 and 32771 carry the same limits.
    EXPECT_EQ(LoadU16(&bytes[10 + 12 * 12 + 8], false), 53248);
    EXPECT_EQ(LoadU16(&bytes[10 + 13 * 12 + 8], false), 4096);
    // The length of 20 is given explicitly, because a string built from the literal alone would
    // end at the first zero byte and lose the padding.
    EXPECT_EQ(std::string(bytes.begin() + 262, bytes.begin() + 282), std::string("AvioInfraredImage\0\0\0", 20));
    // Rows of 6 values: the second row starts with pixel (0, 1).
    EXPECT_EQ(LoadU16(&bytes[18202 + 12], false), t->m_raw[6]);

    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(LoadWith(Iri(2), back, path));
    ExpectSaveLoadSame(Iri(2), *back, dir.File("again.iri"), 0.01);
}

// A temperature is turned into a signal as (t + 273.15) * 10 and stored in 16 bits. Values beyond
// either end must stop at 0 or 65535; a plain conversion would wrap them into readings that look
// valid.
TEST(AvioIri, TemperaturesOutsideTheRawScaleAreClampedNotWrapped)
{
    TempDir dir;
    CRefcountPtr<CThermo> t = LoadFile(Iri(7), dir.File("src.iri"), BuildIri(IriSpec()));
    std::vector<double> temperatures(8 * 4, 26.85);
    temperatures[1] = 1e6;   // signal 1e7
    temperatures[2] = -1000; // below zero signal
    // 6553.15 K times 10 is 65531.5, still inside the range, so this pixel tests the rounding and
    // not the limit: 65532 is expected.
    temperatures[3] = 6280;  // signal 65531.5: rounds up
    const std::string path = dir.File("temps.iri");
    ASSERT_TRUE(Iri(7).Save(t, CString(path.c_str()), temperatures.data()));
    const std::vector<uint8_t> bytes = ReadAll(path);
    // Read at 18216, where the long variant has its pixels: the layout follows the type that
    // saves, not the file the picture came from.
    EXPECT_EQ(LoadU16(&bytes[18216], false), 3000);
    EXPECT_EQ(LoadU16(&bytes[18216 + 2], false), 65535);
    EXPECT_EQ(LoadU16(&bytes[18216 + 4], false), 0);
    EXPECT_EQ(LoadU16(&bytes[18216 + 6], false), 65532);

    // Has dimensions but no picture behind them. Save must return false with an error text.
    CRefcountPtr<CThermo> empty = CThermo::Create();
    empty->m_width = 4;
    empty->m_height = 2;
    EXPECT_FALSE(Iri(7).Save(empty, CString(dir.File("none.iri").c_str()), nullptr));
    EXPECT_FALSE(Iri(7).GetLastError().IsEmpty());
}

TEST(AvioIri, UpdateInPlaceRewritesTheBlockAndLeavesOtherFilesAlone)
{
    TempDir dir;
    IriSpec spec;
    spec.longText = true;
    spec.info.model = "TVS-200";
    const std::string path = dir.File("update.iri");
    CRefcountPtr<CThermo> t = LoadFile(Iri(7), path, BuildIri(spec));
    // Read before the update, since the same path is rewritten and the comparison below needs the
    // old contents.
    const std::vector<uint8_t> before = ReadAll(path);
    t->m_emissivity = 0.85;
    CopyTextField("after", t->m_message, CThermo::kMessageSize);
    ASSERT_TRUE(Iri(7).UpdateFileParameters(t, CString(path.c_str()))) << Iri(7).GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    const size_t block = IriInfoOffset(spec);
    // Everything in front of the block, header and pixels included, must stay byte for byte the
    // same.
    EXPECT_EQ(Slice(after, 0, block), Slice(before, 0, block));
    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(LoadWith(Iri(7), back, path));
    EXPECT_DOUBLE_EQ(back->m_emissivity, 0.85);
    EXPECT_STREQ(back->m_message, "after");
    EXPECT_EQ(back->m_cameraId, 26) << "the model text is kept";

    // A file without a valid header: a result and an error text, no exception, no change.
    const std::string other = dir.File("other.iri");
    const std::vector<uint8_t> junk(4000, 0x5A);
    WriteBytes(other, junk);
    // Cleared so that the check for a text below can only be met by the failing update itself.
    Iri(7).SetLastError(CString());
    EXPECT_FALSE(Iri(7).UpdateFileParameters(t, CString(other.c_str())));
    EXPECT_FALSE(Iri(7).GetLastError().IsEmpty());
    EXPECT_EQ(ReadAll(other), junk);
}

// The skip flag is tried first, while the value is still nonzero; after the real fix-up there
// would be no change left to detect.
TEST(AvioIri, FixUpClearsTheValueOfTag278)
{
    TempDir dir;
    IriSpec spec;
    spec.longText = true;
    const std::string path = dir.File("fix.iri");
    WriteBytes(path, BuildIri(spec));
    // In the long variant the entries start at byte 12, two later than in the short one. The ninth
    // is at 108 and its value at 116.
    const size_t entry = 12 + 8 * 12; // the ninth entry
    ASSERT_EQ(LoadU16(&ReadAll(path)[entry], false), 278);
    // A value that was already 0 would make the check after the fix-up pass without any work
    // having been done.
    ASSERT_NE(LoadU32(&ReadAll(path)[entry + 8], false), 0u);
    Iri(7).FixupFile(CString(path.c_str()), 1);
    EXPECT_NE(LoadU32(&ReadAll(path)[entry + 8], false), 0u) << "a set skip flag leaves the file";
    Iri(7).FixupFile(CString(path.c_str()), 0);
    EXPECT_EQ(LoadU32(&ReadAll(path)[entry + 8], false), 0u);
    // A file of another type is not touched.
    const std::vector<uint8_t> junk(100, 7);
    WriteBytes(path, junk);
    Iri(7).FixupFile(CString(path.c_str()), 0);
    EXPECT_EQ(ReadAll(path), junk);
}

TEST(AvioIri, BatteryOfBadInput)
{
    TempDir dir;
    IriSpec spec;
    spec.longText = true;
    const std::vector<uint8_t> bytes = BuildIri(spec);
    ExpectForeignFileRefused(Iri(7), BuildTvs8500(Tvs8500Spec()), dir.File("foreign.iri"));
    ExpectTruncationsRefused(Iri(7), bytes, dir.File("cut.iri"));
    // The cuts are placed at the borders of the short layout: 18202 has no pixels, 18202 + 64 has
    // all of them but no block, and the last lacks just the final byte of the 640-byte block.
    ExpectTruncationsRefused(Iri(2), BuildIri(IriSpec()), dir.File("cut2.iri"),
                             {0, 7, 20, 100, 18202, 18202 + 64, 18202 + 64 + 639});
}

TEST(AvioIri, PhotoAlignment)
{
    // The file is never opened, so the alignment has to come from the type alone and not from
    // anything read.
    CFile file;
    CKaloVisualLayerInfo info;
    ASSERT_TRUE(Iri(7).GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 640);
    EXPECT_EQ(info.m_sourceHeight, 480);
    // The rectangle is 500 by 375, the same 4:3 shape as the 640 by 480 photo.
    EXPECT_EQ(info.m_kaloRectLeft, 70);
    EXPECT_EQ(info.m_kaloRectTop, 52);
    EXPECT_EQ(info.m_kaloRectRight, 570);
    EXPECT_EQ(info.m_kaloRectBottom, 427);
}

} // namespace
} // namespace quarnet::test
