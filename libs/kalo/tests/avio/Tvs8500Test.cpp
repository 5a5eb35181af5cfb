// TVS8500 files: recognition, the word-per-byte information block, saving, the update in place
// that follows the file's own directory, and the fix-up.
#include "basalt/CheckedReader.h"
#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloTypeTVS8500.h"
#include "kalo/tests/avio/AvioFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// Runs big-endian files built from a Tvs8500Spec through type 3 and checks the loaded values, the
// saved bytes and the changes made in place. A saved file has its pixels from byte 1832 in rows of
// an even number of values, followed by a 1024-byte block that spends a 16-bit word on each byte
// of information. Loading and updating must take the pixel position from the directory, as one
// test moves the pixels and reorders the entries. The type object comes from the registry and
// keeps its last error text between calls, so registration must come first.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/avio_tvs8500";

// The reference is to the registered object, so an error text set by one call can be read through
// a later call of Type().
CKaloTypeTVS8500& Type()
{
    return dynamic_cast<CKaloTypeTVS8500&>(*CKalo::GetType(3));
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes first, replacing the file at the path, so one path can serve several cases in
// turn.
ECameraId Recognise(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    return Type().IsThermoPicture(file, 0);
}

// The three pixels that matter are an ordinary one, one above the scale and one whose temperature
// is worked out by hand.
TEST(AvioTvs8500, LoadsTheBigEndianFileAndItsWordBlock)
{
    TempDir dir;
    Tvs8500Spec spec;
    spec.pixels.assign(6 * 4, 3200);
    // Above the 14-bit limit of 16383, so it is loaded as 16383. The IRI types limit to 4095
    // instead.
    spec.pixels[1] = 20000;
    spec.pixels[6 + 2] = 3600; // (2, 1)
    const std::vector<uint8_t> bytes = BuildTvs8500(spec);
    SaveFuzzSeed(kCorpus, "six_by_four", bytes);
    const std::string path = dir.File("image.iri");
    EXPECT_EQ(Recognise(path, bytes), 3);
    CRefcountPtr<CThermo> t = CThermo::Create();
    ASSERT_TRUE(LoadWith(Type(), t, path)) << Type().GetLastError().GetString();
    EXPECT_EQ(t->m_typeId, 3);
    EXPECT_EQ(t->m_cameraId, 3);
    ASSERT_EQ(t->m_width, 6);
    ASSERT_EQ(t->m_height, 4);
    EXPECT_EQ(t->m_raw[1], 16383);
    EXPECT_DOUBLE_EQ(t->m_emissivity, 0.95);
    EXPECT_NEAR(t->m_ambient, 22, 1e-9);
    EXPECT_NEAR(t->m_fullMax, 100, 1e-9);
    EXPECT_NEAR(t->m_fullMin, -20, 1e-9);
    // From -20 to 100 degrees is 120 degrees, spread over 16383 steps.
    EXPECT_NEAR(t->m_sensitivity, 120.0 / 16383, 1e-12);
    EXPECT_STREQ(t->m_serial, "SN42");
    EXPECT_STREQ(t->m_message, "valve");
    EXPECT_EQ(t->m_displayMax, 3500);
    EXPECT_EQ(t->m_displayMin, 3000);
    EXPECT_EQ(t->m_A[1], 12.0f);
    double date = 0;
    MakeOleDate(&date, 2025, 11, 3, 14, 5, 59, 0);
    EXPECT_NEAR(t->m_dateTime, date, 1e-9);
    // Signal 3600 of an emissivity of 0.95 against 22 degrees.
    const double reflected = 12 * (22 + 273.15);
    EXPECT_NEAR(Type().GetPixelTemperature(t, 2, 1), (3600 - 0.05 * reflected) / (0.95 * 12) - 273.15, 1e-3);
}

TEST(AvioTvs8500, FilesThatAreNotWholeAreRefused)
{
    TempDir dir;
    const std::string path = dir.File("bad.iri");
    Tvs8500Spec other;
    // Only the text differs from the default file, so the refusal has to come from comparing it.
    other.text = "AvioInfraredImage3.0";
    EXPECT_EQ(Recognise(path, BuildTvs8500(other)), kNoCamera);
    Tvs8500Spec flat;
    // The entry holds the height plus 2, so a value of 2 means a picture without rows.
    flat.heightEntry = 2;
    std::vector<uint8_t> shortByOne = BuildTvs8500(Tvs8500Spec());
    // Takes away the last byte of the information block; the header and the pixels are still
    // whole.
    shortByOne.pop_back();
    for (const std::vector<uint8_t>& bytes : {BuildTvs8500(flat), shortByOne})
    {
        WriteBytes(path, bytes);
        CRefcountPtr<CThermo> t = CThermo::Create();
        EXPECT_FALSE(LoadWith(Type(), t, path));
        EXPECT_FALSE(Type().GetLastError().IsEmpty());
    }
    ExpectForeignFileRefused(Type(), BuildIri(IriSpec()), dir.File("foreign.iri"));
    ExpectTruncationsRefused(Type(), BuildTvs8500(Tvs8500Spec()), dir.File("cut.iri"));
}

TEST(AvioTvs8500, SavedBlockHoldsOneCharacterPerWord)
{
    TempDir dir;
    Tvs8500Spec spec;
    // An odd width makes the padding visible: each row is written as 256 values.
    spec.width = 255;
    spec.height = 2;
    CRefcountPtr<CThermo> t = CThermo::Create();
    const std::string source = dir.File("source.iri");
    WriteBytes(source, BuildTvs8500(spec));
    ASSERT_TRUE(LoadWith(Type(), t, source));
    const std::string path = dir.File("saved.iri");
    ASSERT_TRUE(Type().Save(t, CString(path.c_str()), nullptr)) << Type().GetLastError().GetString();
    const std::vector<uint8_t> bytes = ReadAll(path);
    // 1832 + 1024 = 2856. The pixel area and the block happen to have the same size here, 1024
    // bytes.
    const size_t block = 1832 + 2 * 256 * 2;
    ASSERT_EQ(bytes.size(), block + 1024);
    // Rows of 256 values, the last 0.
    EXPECT_EQ(LoadU16(&bytes[1832 + 2 * 255], true), 0);
    // The picture in memory is padded in the same way, so its second row starts at index 256 and
    // not at 255.
    EXPECT_EQ(LoadU16(&bytes[1832 + 2 * 256], true), t->m_raw[256]);
    const std::string serial(bytes.begin() + static_cast<ptrdiff_t>(block) + 32,
                             bytes.begin() + static_cast<ptrdiff_t>(block) + 42);
    // In each word the high byte is 0 and the low byte holds the character. The literal is split
    // because "\04" and "\02" would be read as single octal escapes, swallowing the digits. The
    // length of 10 keeps the zero bytes.
    EXPECT_EQ(serial, std::string("\0S\0N\0"
                                  "4\0"
                                  "2\0\0",
                                  10));
    EXPECT_EQ(bytes[block + 264], 0);
    EXPECT_EQ(bytes[block + 265], 0x40);
    // Tag 278 holds height + 2, as the camera writes it.
    EXPECT_EQ(LoadU16(&bytes[12 + 8 * 12], true), 278);
    // The picture is 2 rows high, so 4 is expected. The ninth entry starts at byte 108 and its
    // value at 116.
    EXPECT_EQ(LoadU32(&bytes[12 + 8 * 12 + 8], true), 4u);

    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(LoadWith(Type(), back, path));
    EXPECT_STREQ(back->m_serial, "SN42");
    EXPECT_EQ(back->m_emissivity, t->m_emissivity);
    EXPECT_EQ(back->m_fullMin, t->m_fullMin);
    EXPECT_EQ(back->m_fullMax, t->m_fullMax);
    EXPECT_NEAR(back->m_dateTime, t->m_dateTime, 1e-9);
    ExpectSaveLoadSame(Type(), *back, dir.File("again.iri"), 0.01);
}

// Equal limits would make the span between them 0, and the scale factor is a division by that
// span. The defaults 0xD000 and 0x1000 are written instead.
TEST(AvioTvs8500, EqualDisplayLimitsAndOutOfScaleTemperatures)
{
    TempDir dir;
    CRefcountPtr<CThermo> t = CThermo::Create();
    const std::string source = dir.File("source.iri");
    WriteBytes(source, BuildTvs8500(Tvs8500Spec()));
    ASSERT_TRUE(LoadWith(Type(), t, source));
    t->m_currentMin = t->m_currentMax = 30;
    std::vector<double> temperatures(6 * 4, 30);
    temperatures[0] = 1e6;
    temperatures[1] = -1000;
    const std::string path = dir.File("saved.iri");
    ASSERT_TRUE(Type().Save(t, CString(path.c_str()), temperatures.data())) << Type().GetLastError().GetString();
    const std::vector<uint8_t> bytes = ReadAll(path);
    const size_t block = 1832 + 2 * 6 * 4;
    // Joins the low bytes of words n and n + 1 into one 16-bit value, the first being the more
    // significant. For n = 126 these are the bytes at block + 253 and block + 255.
    auto word16 = [&](size_t n) { return bytes[block + 2 * n + 1] << 8 | bytes[block + 2 * n + 3]; };
    EXPECT_EQ(word16(126), 0xD000);
    EXPECT_EQ(word16(128), 0x1000);
    // 65280 / 49152 in integers, which is 1.
    EXPECT_EQ(word16(130), 0xFF00 / (0xD000 - 0x1000));
    EXPECT_EQ(LoadU16(&bytes[1832], true), 65535);
    // -1000 degrees lies below absolute zero and would give a negative signal, so 0 is stored.
    EXPECT_EQ(LoadU16(&bytes[1834], true), 0);
}

TEST(AvioTvs8500, UpdateInPlaceFollowsTheFilesDirectory)
{
    TempDir dir;
    Tvs8500Spec spec;
    spec.shuffledDirectory = true;
    // Differs from the 1832 that Save uses. An update that assumed the usual position would write
    // its block from byte 1880, inside the range compared below.
    spec.pixelOffset = 2000;
    const std::vector<uint8_t> bytes = BuildTvs8500(spec);
    SaveFuzzSeed(kCorpus, "shuffled_directory", bytes);
    const std::string path = dir.File("shuffled.iri");
    WriteBytes(path, bytes);
    CRefcountPtr<CThermo> t = CThermo::Create();
    ASSERT_TRUE(LoadWith(Type(), t, path)) << Type().GetLastError().GetString();
    CopyTextField("ZZ99", t->m_serial, CThermo::kSerialSize);
    ASSERT_TRUE(Type().UpdateFileParameters(t, CString(path.c_str()))) << Type().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), bytes.size());
    // 2000 + 48 = 2048, the end of the pixels and the start of the block.
    const size_t block = 2000 + 2 * 6 * 4;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(block), after.begin()))
        << "the pixels stay as they were";
    CRefcountPtr<CThermo> back = CThermo::Create();
    ASSERT_TRUE(LoadWith(Type(), back, path));
    EXPECT_STREQ(back->m_serial, "ZZ99");

    // A file that does not hold its block whole is refused and left alone.
    std::vector<uint8_t> cut = bytes;
    // Leaves 100 of the 1024 block bytes. The header and all pixels are present, so only a check
    // of the block's full length can refuse the file.
    cut.resize(block + 100);
    WriteBytes(path, cut);
    Type().SetLastError(CString());
    EXPECT_FALSE(Type().UpdateFileParameters(t, CString(path.c_str())));
    EXPECT_FALSE(Type().GetLastError().IsEmpty());
    // The refusal has to come before the first write, or a half-updated file would be left behind.
    EXPECT_EQ(ReadAll(path), cut);
}

TEST(AvioTvs8500, FixUpClearsTag278)
{
    TempDir dir;
    const std::string path = dir.File("fix.iri");
    WriteBytes(path, BuildTvs8500(Tvs8500Spec()));
    Type().FixupFile(CString(path.c_str()), 0);
    const std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_EQ(LoadU16(&bytes[12 + 8 * 12], true), 278);
    EXPECT_EQ(LoadU32(&bytes[12 + 8 * 12 + 8], true), 0u);
    // The second entry still has its value of 6, which shows that the write hit only the ninth.
    EXPECT_EQ(LoadU32(&bytes[12 + 1 * 12 + 8], true), 6u) << "other entries unchanged";
}

} // namespace
} // namespace quarnet::test
