// Avio TVS2000 MK-I frames: 8-bit codes on a linear scale around a mid temperature, the trailer
// with its digit-byte date and "pe" fields, the sixth-power model for changed parameters, and the
// save that puts the image on a new code scale.
#include "kalo/tests/vendor/AvioFrameTypes.h"

#include "basalt/OleDate.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/tvs2000i";

// A file that cannot be opened gives an empty vector and no error, so the save tests compare the
// size before they index into the bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What a test wants in a frame. The defaults give the standard 256 x 200 frame without a header.
// Numbers are kept as text because the trailer stores them as text, and the blanks around the
// description let a test see them trimmed. The last two fields reach the trailer only when present
// is set.
struct MkSpec
{
    bool wrapper = false;
    int width = 256, height = 200;
    std::string mid = "30", upper = "40", lower = "25", step = "0.1", captureEmissivity = "1.00";
    std::string captureReflected = "20", description = " hall ";
    int date[7] = {2015, 6, 7, 8, 9, 10, 3}; // year .. second, tenths
    bool present = false;
    uint8_t emissivityPercent = 0;
    uint32_t reflectedCentikelvin = 0;
};

// The pattern differs between neighbouring columns and rows, so a shifted or swapped pixel shows
// up. It wraps at 256: column 9 of stored row 99 gives 9 + 297 = 306, stored as 50.
uint8_t Code(int x, int y)
{
    return static_cast<uint8_t>((x + 3 * y) % 256);
}

// Lays the fields out at fixed offsets in 108 zeroed bytes. The texts are copied without a
// terminator, so the zero fill ends them, and nothing stops a text longer than its field from
// running into the next one.
std::vector<uint8_t> Trailer(const MkSpec& s)
{
    std::vector<uint8_t> t(108, 0);
    auto put = [&](int at, const std::string& text) { std::memcpy(&t[at], text.data(), text.size()); };
    put(0, s.mid);
    put(7, s.upper);
    put(14, s.lower);
    put(21, s.step);
    put(28, s.captureEmissivity);
    put(37, s.description);
    // Writes one decimal digit per byte as the value 0 to 9, not as a character, filling from the
    // last place backwards: 2015 in four places becomes 2, 0, 1, 5. Digits beyond the count are
    // dropped.
    auto digits = [&](int at, int count, int value)
    {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            t[at + i] = static_cast<uint8_t>(value % 10);
    };
    digits(77, 4, s.date[0]);
    digits(81, 2, s.date[1]);
    digits(83, 2, s.date[2]);
    digits(85, 2, s.date[3]);
    digits(87, 2, s.date[4]);
    digits(89, 2, s.date[5]);
    digits(91, 1, s.date[6]);
    put(92, s.captureReflected);
    if (s.present)
    {
        // The two letters mark the fields after them as filled: one byte of emissivity in percent,
        // then the reflected temperature in hundredths of a kelvin, lowest byte first.
        put(98, "pe");
        t[100] = s.emissivityPercent;
        for (int i = 0; i < 4; ++i)
            t[101 + i] = static_cast<uint8_t>(s.reflectedCentikelvin >> (8 * i));
    }
    return t;
}

// Produces an optional 36-byte header, the codes and the trailer. Only half the rows are stored,
// since the format shows each one twice; the standard frame is 256 x 100 + 108 = 25708 bytes.
std::vector<uint8_t> Build(const MkSpec& s)
{
    ByteBuilder b;
    if (s.wrapper)
        b.CStr("V-KALO").Str("TVS2000MK-I", 19).U16(8).I32(s.width).I32(s.height);
    for (int y = 0; y < s.height / 2; ++y)
        for (int x = 0; x < s.width; ++x)
            b.U8(Code(x, y));
    b.Raw(Trailer(s));
    return b.Bytes();
}

// The check has to be an EXPECT because gtest's ASSERT macros need a function returning void. A
// failed load therefore still returns its thermogram, and the caller has to look at m_raw before
// using the codes.
CRefcountPtr<CThermo> Load(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    EXPECT_TRUE(LoadWith(Tvs2000i(), thermo, path)) << Tvs2000i().GetLastError().GetString();
    return thermo;
}

double Pixel(CThermo* t, int x, int y)
{
    return Tvs2000i().GetPixelTemperature(t, x, y);
}

// The sixth-power model written out: code to kelvin under changed parameters.
double Expected(double code, double mid, double step, double capEps, double capRefl, double eps, double refl)
{
    // Brings sixth powers down to handy sizes, 300 K giving 729 instead of 7.29e14. It is
    // multiplied back before each root, so it does not alter the result.
    const double K = 1e12;
    auto s6 = [&](double k) { return std::pow(k, 6) / K; };
    const double tcap = (code - 127) * step + mid;
    const double sc = s6(capRefl), sa = s6(refl);
    const double blackBody = std::pow(((s6(tcap) - sc) * capEps + sc) * K, 1.0 / 6);
    return std::pow(((s6(blackBody) - sa) / eps + sa) * K, 1.0 / 6);
}

TEST(Tvs2000i, StandardFrameLoadsCodesAroundTheMidTemperature)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = Build(MkSpec());
    ASSERT_EQ(bytes.size(), 25708u);
    SaveFuzzSeed(kCorpus, "plain_256x200", bytes);
    {
        WriteBytes(dir.File("a.200i"), bytes);
        // The enclosing block closes this file before Load writes to the same path again.
        CFile file(dir.File("a.200i").c_str(), CFile::modeRead);
        EXPECT_EQ(Tvs2000i().IsThermoPicture(file, 0), 8);
    }
    auto t = Load(dir.File("a.200i"), bytes);
    ASSERT_TRUE(t->m_raw);
    EXPECT_EQ(t->m_typeId, 8);
    EXPECT_EQ(t->m_cameraId, 8);
    EXPECT_EQ(t->m_valueFlags, 0x405u);
    EXPECT_EQ(t->m_raw[0 * 256 + 9], Code(9, 0));
    // Row 1 repeats row 0 because one stored row serves two image rows; image row 199 below comes
    // from stored row 99.
    EXPECT_EQ(t->m_raw[1 * 256 + 9], Code(9, 0));
    EXPECT_EQ(t->m_raw[199 * 256 + 9], Code(9, 99));
    EXPECT_NEAR(t->m_signalBase, 30, 1e-9);
    EXPECT_NEAR(t->m_sensitivity, 0.1, 1e-12);
    EXPECT_FLOAT_EQ(t->m_A[1], 1.0f);
    EXPECT_FLOAT_EQ(t->m_A[2], 20.0f);
    EXPECT_EQ(t->m_emissivity, 1.0);
    EXPECT_NEAR(t->m_ambient, 20, 1e-6);
    // The full range is what the 256 codes can express: code 0 lies 127 steps below the mid
    // temperature and code 255 lies 128 steps above it, here 17.3 and 42.8 degrees.
    EXPECT_NEAR(t->m_fullMin, 30 - 12.7, 1e-9);
    EXPECT_NEAR(t->m_fullMax, 30 + 12.8, 1e-9);
    EXPECT_NEAR(t->m_currentMax, 40, 1e-9);
    EXPECT_NEAR(t->m_currentMin, 25, 1e-9);
    EXPECT_STREQ(t->m_message, "hall");
    double date = 0;
    // The trailer holds tenths of a second, so its 3 is 300 milliseconds here.
    MakeOleDate(&date, 2015, 6, 7, 8, 9, 10, 300);
    EXPECT_NEAR(t->m_dateTime, date, 1e-9);
    // Unchanged parameters: code 127 is the mid temperature exactly, others a step apart.
    double mid = 0;
    // Right and bottom are exclusive, so this is the single pixel in column 127 of row 0, whose
    // code is also 127.
    const RECT code127{127, 0, 128, 1};
    Tvs2000i().RawToTemperature(t, &mid, 1, &code127);
    EXPECT_NEAR(mid, 30, 1e-12);
    EXPECT_NEAR(Pixel(t, 7, 0), 30 + (Code(7, 0) - 127) * 0.1, 1e-9);
}

TEST(Tvs2000i, TrailerVariants)
{
    TempDir dir;
    // A full range beyond -20 .. 300 degrees is cut there.
    MkSpec low;
    low.mid = "100";
    low.step = "1";
    auto cold = Load(dir.File("low"), Build(low));
    // The codes would span 100 - 127 = -27 to 100 + 128 = 228 degrees, so only the lower end is
    // cut.
    EXPECT_NEAR(cold->m_fullMin, -20, 1e-9);
    EXPECT_NEAR(cold->m_fullMax, 228, 1e-9);
    MkSpec high = low;
    high.mid = "250";
    auto hot = Load(dir.File("high"), Build(high));
    // Here the span is 123 to 378 degrees and only the upper end is cut.
    EXPECT_NEAR(hot->m_fullMin, 123, 1e-9);
    EXPECT_NEAR(hot->m_fullMax, 300, 1e-9);

    // A step behind leading NULs is read with blanks in their place.
    MkSpec nuls;
    std::vector<uint8_t> bytes = Build(nuls);
    // The trailer is the last 108 bytes, and the step text starts 21 bytes into it.
    const size_t step = bytes.size() - 108 + 21;
    // Covers the default "0.1" completely, so the 0.2 read back can only come from these bytes. A
    // reader that stopped at the first NUL would find an empty text.
    const uint8_t field[6] = {0, 0, '0', '.', '2', '0'};
    std::memcpy(&bytes[step], field, 6);
    SaveFuzzSeed(kCorpus, "step_behind_nuls", bytes);
    auto stepped = Load(dir.File("nuls"), bytes);
    EXPECT_NEAR(stepped->m_sensitivity, 0.2, 1e-12);

    // "pe": the present emissivity and reflected temperature, and the sixth-power model for a
    // code; without it the capture values hold.
    MkSpec pe;
    pe.present = true;
    pe.emissivityPercent = 90;
    pe.reflectedCentikelvin = 29815; // 25 degrees
    const std::vector<uint8_t> peBytes = Build(pe);
    SaveFuzzSeed(kCorpus, "with_pe", peBytes);
    auto changed = Load(dir.File("pe"), peBytes);
    EXPECT_NEAR(changed->m_emissivity, 0.9, 1e-12);
    EXPECT_NEAR(changed->m_ambient, 25, 1e-9);
    // Code 7 is 120 steps below 127, so 303.15 - 12 = 291.15 K at capture. That is colder than the
    // 298.15 K surroundings, so removing their reflection at emissivity 0.9 lowers it further, to
    // about 290.3 K.
    const double expected = Expected(Code(7, 0), 303.15, 0.1, 1.0, 293.15, 0.9, 298.15) - 273.15;
    EXPECT_NEAR(Pixel(changed, 7, 0), expected, 1e-6);
    // The cached table agrees with the per-pixel rule.
    std::vector<double> direct(6), cached(6);
    // Three columns by two rows, hence six values. The 256 passed below is the row length of the
    // raw buffer, while 3 is that of the output.
    const RECT rect{5, 1, 8, 3};
    Tvs2000i().RawToTemperature(changed, direct.data(), 3, &rect);
    Tvs2000i().RawBufferToTemperature(changed, changed->m_raw, 256, cached.data(), 3, &rect);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(cached[i], direct[i], 1e-9);
    EXPECT_NEAR(direct[0], Pixel(changed, 5, 1), 1e-9);
    // Code to signal and back.
    const KaloConversion toSignal = Tvs2000i().GetRawToSignal(changed);
    const KaloConversion toRaw = Tvs2000i().GetSignalToRaw(changed);
    const double code = 200;
    const double s = toSignal(changed, &code);
    EXPECT_NEAR(toRaw(changed, &s), 200, 1e-6);

    // An invalid capture emissivity fails the load with the file error.
    MkSpec bad;
    bad.captureEmissivity = "1.50";
    WriteBytes(dir.File("bad.200i"), Build(bad));
    auto t = CThermo::Create();
    // The last error stays with the type object between loads, so a known text is planted first;
    // finding the path in it afterwards proves that this load set the error.
    Tvs2000i().SetLastError(CString("stale"));
    EXPECT_FALSE(LoadWith(Tvs2000i(), t, dir.File("bad.200i")));
    EXPECT_NE(Tvs2000i().GetLastError().Find(dir.File("bad.200i").c_str()), -1)
        << Tvs2000i().GetLastError().GetString();
}

// A loaded standard frame with temperatures from 20 to 45 degrees along the rows.
struct Ramp
{
    CRefcountPtr<CThermo> thermo;
    std::vector<double> temperatures;
};

// Only the separate temperature array holds the ramp. The thermogram keeps the codes of Build, so
// a save given the array and one given null write different images.
Ramp MakeRamp(const std::string& path)
{
    Ramp r{Load(path, Build(MkSpec())), {}};
    r.temperatures.resize(256 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x)
            r.temperatures[y * 256 + x] = 20 + 25.0 * x / 255;
    return r;
}

TEST(Tvs2000i, SaveFromTemperaturesChoosesStepMidAndCodes)
{
    TempDir dir;
    Ramp ramp = MakeRamp(dir.File("in.200i"));
    const std::string out = dir.File("out.200i");
    ASSERT_TRUE(Tvs2000i().Save(ramp.thermo, CString(out.c_str()), ramp.temperatures.data()))
        << Tvs2000i().GetLastError().GetString();
    EXPECT_NEAR(ramp.thermo->m_signalBase, 30, 1e-9) << "the caller's scale is left as it was";
    const std::vector<uint8_t> bytes = ReadAll(out);
    ASSERT_EQ(bytes.size(), 25708u);
    // With a mid of 32.5 and a step of 0.1, 20 degrees is 127 - 125 = 2 and 45 degrees is 127 +
    // 125 = 252.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[255], 252);
    const size_t trailer = bytes.size() - 108;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[trailer]), 7), "32.5000");
    // The explicit length takes in the literal's terminating NUL, as the field is seven bytes and
    // the text six. "32.5000" above fills its field with no room for a NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[trailer + 21]), 7), std::string("0.1000", 7));
    EXPECT_EQ(bytes[trailer + 98], 'p');
    EXPECT_EQ(bytes[trailer + 100], 100);

    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Tvs2000i(), again, out));
    EXPECT_NEAR(again->m_signalBase, 32.5, 1e-9);
    EXPECT_NEAR(again->m_sensitivity, 0.1, 1e-12);
    // Rounding to a code loses at most half a step, which is 0.05 degrees here.
    for (int x : {0, 100, 255})
        EXPECT_NEAR(Pixel(again, x, 3), ramp.temperatures[x], 0.05 + 1e-9) << x;
    // The current range is carried over from the source frame; it does not follow the ramp's 45
    // degrees.
    EXPECT_NEAR(again->m_currentMax, 40, 1e-3);
}

TEST(Tvs2000i, SaveOfAUniformImageKeepsItsTemperature)
{
    TempDir dir;
    Ramp ramp = MakeRamp(dir.File("in.200i"));
    std::fill(ramp.temperatures.begin(), ramp.temperatures.end(), 25.0);
    // The display range is collapsed to the signal of 25 degrees too, so neither the image nor its
    // display offers a width to derive a step from. The step must still come out above zero.
    ramp.thermo->m_displayMin = ramp.thermo->m_displayMax = ramp.thermo->T2D(25.0);
    const std::string out = dir.File("flat.200i");
    ASSERT_TRUE(Tvs2000i().Save(ramp.thermo, CString(out.c_str()), ramp.temperatures.data()))
        << Tvs2000i().GetLastError().GetString();
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Tvs2000i(), again, out));
    EXPECT_GT(again->m_sensitivity, 0);
    // Far tighter than half a step: a uniform image has to come back at its own value, not at the
    // nearest code of some other scale.
    EXPECT_NEAR(Pixel(again, 17, 33), 25, 1e-9);

    // Without temperatures the codes' own temperatures are written on the new scale.
    auto ramped = MakeRamp(dir.File("in2.200i")).thermo;
    ASSERT_TRUE(Tvs2000i().Save(ramped, CString(out.c_str()), nullptr));
    ASSERT_TRUE(LoadWith(Tvs2000i(), again, out));
    // The source scale is gone after the save, so the tolerance is half a step of the scale just
    // loaded.
    for (int x : {0, 77, 255})
        EXPECT_NEAR(Pixel(again, x, 5), Pixel(ramped, x, 5), again->m_sensitivity / 2 + 1e-9) << x;
}

TEST(Tvs2000i, HotReflectedTemperatureIsStoredAtItsLimit)
{
    TempDir dir;
    Ramp ramp = MakeRamp(dir.File("in.200i"));
    ramp.thermo->m_ambient = 1100; // 1373.15 K
    ASSERT_TRUE(Tvs2000i().Save(ramp.thermo, CString(dir.File("hot").c_str()), ramp.temperatures.data()));
    const std::vector<uint8_t> bytes = ReadAll(dir.File("hot"));
    const size_t at = bytes.size() - 108 + 101;
    // Puts the four bytes together, lowest first; the shifts bind tighter than the ors. The source
    // would be 137315 hundredths of a kelvin, and what is stored is 127315, or 1273.15 K, which is
    // 1000 degrees.
    EXPECT_EQ(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24, 127315);
}

TEST(Tvs2000i, BatteryOfBadFiles)
{
    TempDir dir;
    MkSpec wrapped;
    wrapped.wrapper = true;
    wrapped.width = 10;
    wrapped.height = 6;
    const std::vector<uint8_t> bytes = Build(wrapped);
    SaveFuzzSeed(kCorpus, "wrapped_10x6", bytes);
    auto small = Load(dir.File("w.200i"), bytes);
    EXPECT_EQ(small->m_width, 10);
    // Image row 5 comes from stored row 2, whose code at column 4 is 4 + 6 = 10.
    EXPECT_EQ(small->m_raw[5 * 10 + 4], Code(4, 2));
    // The whole file is 36 + 30 + 108 = 174 bytes. The cuts leave nothing, part of the header, the
    // header alone, part of the codes, and all but the last byte.
    ExpectTruncationsRefused(Tvs2000i(), bytes, dir.File("cut.200i"), {0, 20, 36, 50, bytes.size() - 1});
    // A frame without a header has just its length to be known by, so a single missing byte is
    // enough to refuse it.
    ExpectTruncationsRefused(Tvs2000i(), Build(MkSpec()), dir.File("cut2.200i"), {25707, 100});
}

} // namespace
} // namespace quarnet::test
