// Avio TVS100 and TVS2000 MK-II frames: recognition by exact size or wrapper header, the trailer
// and its checks, row doubling, the 49-point table behind the conversions, save and update in
// place.
#include "kalo/tests/vendor/AvioFrameTypes.h"

#include "basalt/ConversionTable.h"
#include "basalt/OleDate.h"
#include "kalo/core/CalibrationTableRegistry.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Trailer offsets as the cameras write them.
struct TrailerPlaces
{
    int numberWidth, fullMax, fullMin, currentMax, currentMin, emissivity, description, date, reflected;
};
constexpr TrailerPlaces kTvs100Places{6, 0, 6, 12, 18, 29, 36, 76, 90};
constexpr TrailerPlaces kTvs2000Places{7, 0, 7, 14, 21, 35, 47, 87, 101};

// A frame: stored words (upper 12 bits the reading), the trailer's texts and its points. The
// default table is linear: raw = 10 x (kelvin - 200).
struct TvsSpec
{
    bool mk2 = false;
    bool wrapper = false;
    int width = 160, height = 120;
    std::vector<uint16_t> readings; // stored rows of the even stride, 12-bit values
    std::string fullMax = "120", fullMin = "-20", currentMax = "100", currentMin = "0";
    std::string emissivity = "1.00", reflected = "20", description = "  north wall  ", date = "20140325143005";
    std::vector<std::pair<uint16_t, uint16_t>> points;
};

// Pairs of a raw value and a temperature in tenths of a kelvin, from 0 at 200 K to 3840 at 584 K.
// Being a straight line, the table lets tests work out the expected conversions by hand.
std::vector<std::pair<uint16_t, uint16_t>> LinearPoints()
{
    std::vector<std::pair<uint16_t, uint16_t>> points;
    for (int i = 0; i < 49; ++i)
        points.emplace_back(static_cast<uint16_t>(i * 80), static_cast<uint16_t>(2000 + i * 80));
    return points;
}

// The MK-II stores one row for every two it shows, so an odd height loses its last row in this
// division.
int StoredRows(const TvsSpec& s)
{
    return s.mk2 ? s.height / 2 : s.height;
}

// Rows are padded to an even number of words: a width of 255 takes 256, and 160 stays as it is.
int Stride(const TvsSpec& s)
{
    return s.width + (s.width & 1);
}

// The stored reading of stored row y, column x: a pattern that stays inside 12 bits.
uint16_t Pattern(int x, int y)
{
    return static_cast<uint16_t>((x * 7 + y * 13) % 4096);
}

// Fills the padding column with the pattern as well, so its word differs from the last real one.
// Tests can then tell a padding word written by a save from one copied out of the source.
TvsSpec Frame(bool mk2, int width, int height, bool wrapper)
{
    TvsSpec s;
    s.mk2 = mk2;
    s.width = width;
    s.height = height;
    s.wrapper = wrapper;
    s.points = LinearPoints();
    for (int y = 0; y < StoredRows(s); ++y)
        for (int x = 0; x < Stride(s); ++x)
            s.readings.push_back(Pattern(x, y));
    return s;
}

// Writes the optional 36-byte header, the words and a 512-byte trailer. The number after the type
// name in the header is the camera id that recognition has to return, 1 or 4.
std::vector<uint8_t> Build(const TvsSpec& s)
{
    ByteBuilder b;
    if (s.wrapper)
    {
        b.CStr("V-KALO").Str(s.mk2 ? "TVS2000MK-II" : "TVS100", 19).U16(s.mk2 ? 4 : 1);
        b.I32(s.width).I32(s.height);
    }
    for (uint16_t v : s.readings)
        b.U16(static_cast<uint16_t>(v << 4));
    std::vector<uint8_t> trailer(512, 0);
    const TrailerPlaces& p = s.mk2 ? kTvs2000Places : kTvs100Places;
    // No terminator is written; the zero-filled trailer supplies it. The lambda does not check
    // lengths, so a text must fit before the next offset.
    auto put = [&](int at, const std::string& text) { std::copy(text.begin(), text.end(), trailer.begin() + at); };
    put(p.fullMax, s.fullMax);
    put(p.fullMin, s.fullMin);
    put(p.currentMax, s.currentMax);
    put(p.currentMin, s.currentMin);
    if (!s.mk2)
        put(24, "C");
    put(p.emissivity, s.emissivity);
    put(p.description, s.description);
    put(p.date, s.date);
    put(p.reflected, s.reflected);
    // The table takes up the trailer from byte 256, four bytes to a point: raw value, then
    // temperature, both with the low byte first. The 49 points end at byte 452.
    for (size_t i = 0; i < s.points.size(); ++i)
    {
        trailer[256 + 4 * i] = static_cast<uint8_t>(s.points[i].first);
        trailer[257 + 4 * i] = static_cast<uint8_t>(s.points[i].first >> 8);
        trailer[258 + 4 * i] = static_cast<uint8_t>(s.points[i].second);
        trailer[259 + 4 * i] = static_cast<uint8_t>(s.points[i].second >> 8);
    }
    b.Raw(trailer);
    return b.Bytes();
}

CKaloTypeTvsFrame& TypeOf(const TvsSpec& s)
{
    // The two branches refer to different classes, and the casts give the conditional operator the
    // common base it needs to yield one reference.
    return s.mk2 ? static_cast<CKaloTypeTvsFrame&>(Tvs2000()) : static_cast<CKaloTypeTvsFrame&>(Tvs100());
}

ECameraId Recognise(CKaloType& type, const std::string& path)
{
    // The file is closed on return, so a caller can write the next case to the same path.
    CFile file(path.c_str(), CFile::modeRead);
    return type.IsThermoPicture(file, 0);
}

// Reports a failed load but still returns the thermogram, since ASSERT cannot be used in a
// function with a result. Tests check m_raw before they read pixels.
CRefcountPtr<CThermo> LoadOk(CKaloType& type, const std::string& path)
{
    auto thermo = CThermo::Create();
    EXPECT_TRUE(LoadWith(type, thermo, path)) << type.GetLastError().GetString();
    return thermo;
}

double Pixel(CKaloType& type, CThermo* t, int x, int y)
{
    return type.GetPixelTemperature(t, x, y);
}

TEST(TvsFrame, RecognisedByExactLengthOrByWrapperHeader)
{
    TempDir dir;
    const std::vector<uint8_t> tvs100 = Build(Frame(false, 160, 120, false));
    const std::vector<uint8_t> tvs2000 = Build(Frame(true, 255, 200, false));
    // 160 x 120 words of two bytes plus 512 for the trailer. The MK-II frame below has 256 x 100
    // words, the padding column included.
    ASSERT_EQ(tvs100.size(), 38912u);
    ASSERT_EQ(tvs2000.size(), 51712u);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/tvs100", "plain_160x120", tvs100);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/tvs2000", "plain_255x200", tvs2000);
    std::vector<uint8_t> longer = tvs100;
    longer.push_back(0);
    const std::vector<uint8_t> wrapped = Build(Frame(false, 6, 4, true));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/tvs100", "wrapped_6x4", wrapped);

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        // The id expected from each type for the same file, with 0 meaning that the type does not
        // take it.
        ECameraId tvs100, tvs2000;
    } cases[] = {{"plain TVS100", &tvs100, 1, 0},
                 {"one byte more", &longer, 0, 0},
                 {"plain TVS2000", &tvs2000, 0, 4},
                 {"wrapped TVS100", &wrapped, 1, 0}};
    for (const Case& c : cases)
    {
        // One name serves all cases, the MK-II frame too, so the extension cannot be what decides.
        const std::string path = dir.File("frame.100");
        WriteBytes(path, *c.bytes);
        EXPECT_EQ(Recognise(Tvs100(), path), c.tvs100) << c.name;
        EXPECT_EQ(Recognise(Tvs2000(), path), c.tvs2000) << c.name;
    }
    // A load of a file that is not recognised says so.
    WriteBytes(dir.File("longer.100"), longer);
    auto thermo = CThermo::Create();
    EXPECT_FALSE(LoadWith(Tvs100(), thermo, dir.File("longer.100")));
    EXPECT_EQ(Tvs100().GetLastError(), "The format of selected images is not recognized.");
}

TEST(TvsFrame, Tvs100FrameLoadsReadingsTrailerAndScale)
{
    TempDir dir;
    TvsSpec spec = Frame(false, 160, 120, false);
    WriteBytes(dir.File("a.100"), Build(spec));
    auto t = LoadOk(Tvs100(), dir.File("a.100"));
    ASSERT_TRUE(t->m_raw);
    EXPECT_EQ(t->m_typeId, 1);
    EXPECT_EQ(t->m_cameraId, 1);
    EXPECT_EQ(t->m_width, 160);
    EXPECT_EQ(t->m_height, 120);
    // Pattern(5, 3) is 35 + 39 = 74, so this also shows that the four low bits of the word were
    // shifted away.
    EXPECT_EQ(t->m_raw[3 * 160 + 5], Pattern(5, 3));
    EXPECT_NEAR(t->m_fullMin, -20, 1e-9);
    EXPECT_NEAR(t->m_fullMax, 120, 1e-9);
    EXPECT_NEAR(t->m_currentMax, 100, 1e-9);
    EXPECT_NEAR(t->m_currentMin, 0, 1e-9);
    // The full range of 140 degrees is divided among the 4095 steps between the lowest and highest
    // 12-bit reading, about 0.034 degrees each.
    EXPECT_NEAR(t->m_sensitivity, 140.0 / 4095, 1e-12);
    EXPECT_NEAR(t->m_ambient, 20, 1e-9);
    EXPECT_EQ(t->m_emissivity, 1.0);
    EXPECT_STREQ(t->m_message, "north wall");
    double date = 0;
    MakeOleDate(&date, 2014, 3, 25, 14, 30, 5, 0);
    EXPECT_NEAR(t->m_dateTime, date, 1e-9);
    const uint32_t expected = CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange |
                              CThermo::pfEmissivity | CThermo::pfSensitivity | CThermo::pfAmbient |
                              CThermo::pfDateTime | CThermo::pfMessage | CThermo::pfRawMinMax;
    // Compared as a whole, so a flag too many fails the test just as a missing one does.
    EXPECT_EQ(t->m_presence, expected);
    // Emissivity 1: a reading is a point on the full range's scale.
    EXPECT_NEAR(Pixel(Tvs100(), t, 5, 3), -20 + 140.0 / 4095 * Pattern(5, 3), 1e-9);
    // The display range is kept as signals of the table: 10 x (kelvin - 200).
    EXPECT_NEAR(t->m_displayMax, 10 * (373.15 - 200), 1e-6);
}

TEST(TvsFrame, EmissivityAndReflectionGoThroughTheTable)
{
    TempDir dir;
    TvsSpec spec = Frame(false, 160, 120, false);
    spec.emissivity = "0.80";
    spec.reflected = "10";
    WriteBytes(dir.File("e.100"), Build(spec));
    auto t = LoadOk(Tvs100(), dir.File("e.100"));
    ASSERT_TRUE(t->m_raw);
    // raw = 10 (K - 200) both ways: the object's signal is the black body's, corrected.
    const double r = 10 * (283.15 - 200);
    auto expected = [&](int raw)
    {
        // The reading gives kelvin on the full range's scale, with 253.15 being -20 degrees.
        // Reading 74 is about 255.68 K or signal 556.8; the correction makes that 488.1, which is
        // 248.81 K or about -24.34 degrees.
        const double k = 253.15 + 140.0 / 4095 * raw;
        return ((10 * (k - 200) - r) / 0.8 + r) / 10 + 200 - 273.15;
    };
    EXPECT_NEAR(Pixel(Tvs100(), t, 5, 3), expected(Pattern(5, 3)), 1e-6);

    // The whole image through the cached table agrees with single pixels, at any rectangle.
    std::vector<double> out(4 * 2);
    // Four columns from 3 and two rows from 2, right and bottom exclusive. Starting away from the
    // origin shows whether the rectangle's offset is applied to the source and not to the output.
    const RECT rect{3, 2, 7, 4};
    Tvs100().RawToTemperature(t, out.data(), 4, &rect);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(out[y * 4 + x], expected(Pattern(3 + x, 2 + y)), 1e-6) << x << "," << y;
    // Temperature to signal and back.
    const double thirty = 30;
    const double signal = t->T2D(thirty);
    EXPECT_NEAR(t->D2T(signal), 30, 1e-9);
}

TEST(TvsFrame, Tvs2000ShowsEachStoredRowTwice)
{
    TempDir dir;
    const TvsSpec spec = Frame(true, 255, 200, false);
    WriteBytes(dir.File("b.200"), Build(spec));
    auto t = LoadOk(Tvs2000(), dir.File("b.200"));
    ASSERT_TRUE(t->m_raw);
    EXPECT_EQ(t->m_cameraId, 4);
    // The raw rows are 256 words long though the image is 255 wide, so the indices below step by
    // 256 and column 254 is the last real one.
    EXPECT_EQ(t->RawDataWidth(), 256);
    for (int x : {0, 100, 254})
    {
        EXPECT_EQ(t->m_raw[0 * 256 + x], Pattern(x, 0));
        EXPECT_EQ(t->m_raw[1 * 256 + x], Pattern(x, 0));
        EXPECT_EQ(t->m_raw[199 * 256 + x], Pattern(x, 99));
    }
    EXPECT_NEAR(t->m_fullMax, 120, 1e-9);
    EXPECT_STREQ(t->m_message, "north wall");
}

TEST(TvsFrame, TrailerFailingItsChecksFailsTheLoadWithTheFileError)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing and convert to
        // one.
        void (*change)(TvsSpec&);
        bool keepsMessage;
    } cases[] = {
        {"emissivity 1.2", [](TvsSpec& s) { s.emissivity = "1.20"; }, false},
        {"emissivity 0", [](TvsSpec& s) { s.emissivity = "0"; }, false},
        {"empty full range", [](TvsSpec& s) { s.fullMin = "120"; }, false},
        {"two temperatures only",
         [](TvsSpec& s)
         {
             for (size_t i = 0; i < s.points.size(); ++i)
                 s.points[i].second = i < 10 ? 2500 : 3000;
         },
         true},
    };
    for (const Case& c : cases)
    {
        for (bool mk2 : {false, true})
        {
            TvsSpec spec = Frame(mk2, mk2 ? 255 : 160, mk2 ? 200 : 120, false);
            c.change(spec);
            const std::string path = dir.File(mk2 ? "bad.200" : "bad.100");
            WriteBytes(path, Build(spec));
            CKaloTypeTvsFrame& type = TypeOf(spec);
            // The types keep their last error from one load to the next, and this loop reuses
            // them. Without the planted text an error from the previous case could pass for a new
            // one.
            type.SetLastError(CString("stale"));
            auto t = CThermo::Create();
            EXPECT_FALSE(LoadWith(type, t, path)) << c.name;
            const CString error = type.GetLastError();
            EXPECT_NE(error, "stale") << c.name;
            EXPECT_NE(error.Find(path.c_str()), -1) << c.name << ": " << error.GetString();
            // The table is judged after the trailer's texts have been taken over, so the failed
            // load leaves the description in the thermogram. The other cases make no claim about
            // it.
            if (c.keepsMessage)
            {
                EXPECT_STREQ(t->m_message, "north wall") << c.name;
            }
        }
    }
}

TEST(TvsFrame, SaveWritesTheLayoutAndReadsBackTheSameThermogram)
{
    TempDir dir;
    for (bool mk2 : {false, true})
    {
        SCOPED_TRACE(mk2 ? "TVS2000" : "TVS100");
        TvsSpec spec = Frame(mk2, mk2 ? 255 : 160, mk2 ? 200 : 120, false);
        // An emissivity below 1 makes the round trip depend on the reflected temperature and the
        // table as well, not just on the linear scale.
        spec.emissivity = "0.90";
        WriteBytes(dir.File("in"), Build(spec));
        CKaloTypeTvsFrame& type = TypeOf(spec);
        auto t = LoadOk(type, dir.File("in"));
        ASSERT_TRUE(t->m_raw);
        ExpectSaveLoadSame(type, *t, dir.File("out"), 1e-9);
        // The plain frame is written back byte for byte, the points' table included.
        const std::vector<uint8_t> again = ReadAll(dir.File("out"));
        const std::vector<uint8_t> original = Build(spec);
        ASSERT_EQ(again.size(), original.size());
        // Compares the second half of the trailer, which starts with the points.
        EXPECT_TRUE(std::equal(again.end() - 256, again.end(), original.end() - 256));
        const size_t trailer = again.size() - 512;
        // In the MK-II this byte belongs to the current minimum's text, so the TVS100's letter
        // must not turn up there.
        EXPECT_EQ(again[trailer + 24], mk2 ? '\0' : 'C');
    }
}

TEST(TvsFrame, OddSizesArePaddedAndHalfRowFramesKeepAnEvenHeight)
{
    TempDir dir;
    // TVS100 of width 159: every row repeats its last word once.
    auto load = [&](const TvsSpec& s, const char* name)
    {
        WriteBytes(dir.File(name), Build(s));
        return LoadOk(TypeOf(s), dir.File(name));
    };
    auto narrow = load(Frame(false, 159, 3, true), "narrow.100");
    ASSERT_TRUE(narrow->m_raw);
    ASSERT_TRUE(Tvs100().Save(narrow, CString(dir.File("narrow2.100").c_str()), nullptr));
    const std::vector<uint8_t> bytes = ReadAll(dir.File("narrow2.100"));
    // Header, three rows of 160 words and the trailer, 1508 bytes in all. The header has to be
    // kept because the size is not the standard one.
    ASSERT_EQ(bytes.size(), 36u + 160 * 3 * 2 + 512);
    for (int y = 0; y < 3; ++y)
    {
        const size_t row = 36 + static_cast<size_t>(y) * 320;
        // Bytes 316 and 317 hold the last real word, column 158, and 318 and 319 the padding. In
        // the source the padding was 7 higher, so equality shows that the save filled it anew.
        EXPECT_EQ(bytes[row + 318], bytes[row + 316]);
        EXPECT_EQ(bytes[row + 319], bytes[row + 317]);
        EXPECT_EQ(bytes[row + 316] | bytes[row + 317] << 8, Pattern(158, y) << 4);
    }

    // TVS2000 of height 201: 100 stored rows; at 255 x 200 the frame is a plain one.
    // 201 rows store 100.5 rows of 256 words.
    TvsSpec tall = Frame(true, 255, 202, true);
    tall.height = 201;
    tall.readings.resize(256 * 201 / 2);
    auto odd = load(tall, "odd.200");
    ASSERT_TRUE(odd->m_raw);
    ASSERT_TRUE(Tvs2000().Save(odd, CString(dir.File("odd2.200").c_str()), nullptr));
    EXPECT_EQ(odd->m_height, 201) << "the caller's thermogram is left as it was";
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(LoadWith(Tvs2000(), reloaded, dir.File("odd2.200")));
    // The save drops the unpaired row. The remaining 255 x 200 is the standard size, so the file
    // has no header and its length is that of a plain frame.
    EXPECT_EQ(reloaded->m_height, 200);
    EXPECT_EQ(ReadAll(dir.File("odd2.200")).size(), 51712u);
    EXPECT_EQ(reloaded->m_raw[199 * 256 + 7], Pattern(7, 99));
}

TEST(TvsFrame, TemperaturesSavedOutsideTheScaleAreLimitedNotWrapped)
{
    TempDir dir;
    for (bool mk2 : {false, true})
    {
        SCOPED_TRACE(mk2 ? "TVS2000" : "TVS100");
        const TvsSpec spec = Frame(mk2, 4, 2, true);
        WriteBytes(dir.File("in"), Build(spec));
        CKaloTypeTvsFrame& type = TypeOf(spec);
        auto t = LoadOk(type, dir.File("in"));
        // Emissivity 1: -20 .. 120 degrees on 4095 steps; far beyond either end must stay at the
        // ends.
        const std::vector<double> temperatures = {-100, -20, 50, 120, 400, 1000, 119.9, 0};
        ASSERT_TRUE(type.Save(t, dir.File("out"), temperatures.data())) << type.GetLastError().GetString();
        auto again = LoadOk(type, dir.File("out"));
        ASSERT_TRUE(again->m_raw);
        const std::vector<int> expected = {0, 0, 2048, 4095, 4095, 4095, 4092, 585};
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(again->m_raw[x], expected[x], 1) << x;
        // A step is about 0.034 degrees, so 0.05 leaves room for the rounding but not for a
        // reading two steps off.
        EXPECT_NEAR(Pixel(type, again, 2, 0), 50, 0.05);

        // The calibration index of a thermogram of another type names no table of these.
        t->m_typeId = CKaloTypeTVS2000i::kId;
        EXPECT_FALSE(type.Save(t, dir.File("out"), temperatures.data()));
        EXPECT_FALSE(type.GetLastError().IsEmpty());
    }
}

TEST(TvsFrame, UpdateInPlaceRewritesOnlyTheTrailer)
{
    TempDir dir;
    const TvsSpec spec = Frame(false, 160, 120, false);
    const std::vector<uint8_t> original = Build(spec);
    const std::string path = dir.File("u.100");
    WriteBytes(path, original);
    auto t = LoadOk(Tvs100(), path);
    t->m_emissivity = 0.75;
    CopyTextField("after the update", t->m_message, CThermo::kMessageSize);
    ASSERT_TRUE(Tvs100().UpdateFileParameters(t, path)) << Tvs100().GetLastError().GetString();
    const std::vector<uint8_t> updated = ReadAll(path);
    ASSERT_EQ(updated.size(), original.size());
    // Everything before the last 512 bytes must be untouched, so the readings are neither
    // rewritten nor converted for the new emissivity.
    EXPECT_TRUE(std::equal(original.begin(), original.end() - 512, updated.begin()));
    auto again = LoadOk(Tvs100(), path);
    EXPECT_NEAR(again->m_emissivity, 0.75, 1e-12);
    EXPECT_STREQ(again->m_message, "after the update");

    // A wrapped frame whose header claims more rows than the file holds is left alone.
    std::vector<uint8_t> shortFrame = Build(Frame(false, 6, 4, true));
    // The frame has 36 + 48 + 512 = 596 bytes, and 496 remain, fewer than its header calls for.
    shortFrame.resize(shortFrame.size() - 100);
    WriteBytes(path, shortFrame);
    EXPECT_FALSE(Tvs100().UpdateFileParameters(t, path));
    EXPECT_FALSE(Tvs100().GetLastError().IsEmpty());
    // The refusal has to come before the first write, or the file would be left half changed.
    EXPECT_EQ(ReadAll(path), shortFrame);
}

TEST(TvsFrame, BatteryOfBadFiles)
{
    TempDir dir;
    const std::vector<uint8_t> wrapped = Build(Frame(true, 8, 6, true));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/tvs2000", "wrapped_8x6", wrapped);
    // The header takes 36 bytes, the three stored rows 48 and the trailer 512. The cuts fall
    // before and inside the header, right after it, within the readings, and one byte before the
    // end.
    ExpectTruncationsRefused(Tvs2000(), wrapped, dir.File("cut.200"), {0, 10, 36, 60, wrapped.size() - 1});
    ExpectTruncationsRefused(Tvs100(), Build(Frame(false, 160, 120, false)), dir.File("cut.100"));
    // An intact frame of the other camera: TVS100 must turn it away by its length, as it has no
    // header to go by.
    ExpectForeignFileRefused(Tvs100(), Build(Frame(true, 255, 200, false)), dir.File("foreign.100"));
    // A header claiming a size the file cannot hold is refused before anything is allocated.
    std::vector<uint8_t> huge = Build(Frame(false, 6, 4, true));
    // Bytes 28 to 31 are the header's width, lowest byte first, so together with the next line
    // this makes 2147483647. Rounding that up to even or multiplying it by the height no longer
    // fits a signed 32-bit number, so the size check has to reckon in a wider type or test the
    // width first.
    huge[28] = huge[29] = huge[30] = 0xFF;
    huge[31] = 0x7F;
    WriteBytes(dir.File("huge.100"), huge);
    auto t = CThermo::Create();
    EXPECT_FALSE(LoadWith(Tvs100(), t, dir.File("huge.100")));
    EXPECT_FALSE(Tvs100().GetLastError().IsEmpty());
}

} // namespace
} // namespace quarnet::test
