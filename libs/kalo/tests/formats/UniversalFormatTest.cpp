// The universal and super frame formats: save and load through the dispatcher, the encoding, the
// range weights, and truncated or hostile files.
#include "basalt/DIBWrapper.h"
#include "basalt/Stream.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/KaloImage.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/StubKaloType.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/DrasticConverter.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace quarnet
{
namespace
{
// Seed directory passed to SaveFuzzSeed together with files these tests build, among them ones
// that must be refused.
const char kCorpus[] = "libs/kalo/fuzz/corpus/kalo_load";

// A linear-type thermogram (Kelvin = raw / 10) with a horizontal gradient of raw values.
CRefcountPtr<CThermo> Gradient(int width, int height, int rawBase, int rawStep)
{
    CRefcountPtr<CThermo> t = CThermo::Create();
    t->m_typeId = test::kLinearTypeId;
    t->m_cameraId = test::kLinearCameraId;
    t->m_width = width;
    t->m_height = height;
    t->m_valueFlags = CThermo::vfTemperatureMetric;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(t->AllocRawData());
    // Rows are filled without padding. That holds because vfEvenRawWidth is not set here, so an
    // odd width keeps rows of exactly that width.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t->m_raw[y * width + x] = static_cast<WORD>(rawBase + rawStep * x);
    return t;
}

// Returns the bytes of a file unchanged; binary mode keeps line ends from being translated. A file
// that cannot be opened gives an empty vector and no error, so callers have to notice that
// themselves.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    test::ByteBuilder b;
    b.Raw(bytes);
    b.WriteFile(path);
}

// Converts the whole image through the type registered for m_typeId, which must exist because the
// pointer is not checked. The output stride is the image width, so pixel (x, y) is at y * width +
// x even where the raw rows are padded to an even width.
std::vector<double> Temperatures(CThermo* t)
{
    std::vector<double> out(static_cast<size_t>(t->m_width) * t->m_height);
    const RECT all{0, 0, t->m_width, t->m_height};
    CKalo::GetType(t->m_typeId)->RawToTemperature(t, out.data(), t->m_width, &all);
    return out;
}

// Loads through the dispatcher, with pixels. A caller that passes no error string still gets a
// local one handed to Load.
bool LoadFile(CThermo* t, const std::string& path, CString* error = nullptr)
{
    CString text;
    return CKalo::Load(t, path.c_str(), CKalo::lfPixels, error ? error : &text, nullptr) != FALSE;
}

// Items of the binary record stream.
struct Items
{
    // The calls append to one buffer and return the object, so a file reads as a chain. Nothing
    // checks that Begin and End balance or that a name is followed by a value; the caller is
    // responsible for the structure.
    test::ByteBuilder b;
    // An item is its kind and its length, 32 bits each with the low byte first, then the data.
    // Int("width", 2) thus takes 26 bytes: 8 + 6 for the name and 8 + 4 for the value.
    Items& Item(int kind, const void* data, size_t length)
    {
        b.U32LE(static_cast<uint32_t>(kind)).U32LE(static_cast<uint32_t>(length));
        if (length)
            b.Raw(data, length);
        return *this;
    }
    // The length counts the terminating zero, so "width" is stored with length 6. Str below does
    // the same.
    Items& Name(const std::string& n) { return Item(IStream::e_RecordName, n.c_str(), n.size() + 1); }
    Items& Begin() { return Item(IStream::e_CompositeBegin, nullptr, 0); }
    Items& End() { return Item(IStream::e_CompositeEnd, nullptr, 0); }
    Items& Int(const std::string& n, int32_t v) { return Name(n).Item(IStream::e_Int, &v, 4); }
    Items& Dbl(const std::string& n, double v) { return Name(n).Item(IStream::e_Double, &v, 8); }
    Items& Str(const std::string& n, const std::string& v)
    {
        return Name(n).Item(IStream::e_String, v.c_str(), v.size() + 1);
    }
};

// A universal file written by hand: converter composites as given, then the end.
std::vector<uint8_t> HandMadeUniversal(int32_t width, int32_t height, const std::vector<std::string>& converters,
                                       size_t pixelBytes, const char* originalType = "Linear")
{
    // The pixel block's size comes from the caller and is not derived from width and height, which
    // lets a test write a block that does not fit the image.
    Items f;
    f.Name("zvk_universal").Begin().Str("original_type", originalType).Int("width", width).Int("height", height);
    f.Name("converter").Begin();
    // Every byte is 0x10, so a 16-bit pixel reads as 0x1010 = 4112 in either byte order. With the
    // base and resolution below it decodes to 250 + 0.01 * 4112 = 291.12 K.
    const std::vector<uint8_t> pixels(pixelBytes, 0x10);
    for (const std::string& name : converters)
    {
        f.Name(name).Begin().Dbl("temp_base_k", 250).Dbl("resolution_k", 0.01).Dbl("digit_range", 65534);
        f.Name("imagebits").Item(IStream::e_Binary, pixels.data(), pixels.size()).End();
    }
    f.End().End();
    return f.b.Bytes();
}

// The composite of a universal thermogram whose "width" and "height" records come both before the
// converter (the size the pixels are read for) and after it (the size the file ends with).
void UniversalBodyResizedAfterPixels(Items& f, int32_t width, int32_t height, int32_t finalWidth, int32_t finalHeight)
{
    // The composite starts without a name. The caller writes the name first, which lets the same
    // body serve as a whole universal file or as one frame of a super frame.
    f.Begin().Str("original_type", "Linear").Int("width", width).Int("height", height);
    f.Dbl("fullmin_k", 250).Dbl("fullmax_k", 900);
    // Stored rows are padded to an even width and a pixel takes two bytes: width 3 is stored as 4,
    // and a 2 x 2 image needs 8 bytes. The block fits the first size, not the final one.
    const std::vector<uint8_t> pixels(static_cast<size_t>((width + 1) / 2 * 2) * height * 2, 0x10);
    f.Name("converter").Begin().Name("TCONV_T1").Begin();
    f.Dbl("temp_base_k", 250).Dbl("resolution_k", 0.01).Dbl("digit_range", 65534);
    f.Name("imagebits").Item(IStream::e_Binary, pixels.data(), pixels.size()).End().End();
    f.Int("width", finalWidth).Int("height", finalHeight).End();
}

class UniversalFormatTest : public testing::Test
{
protected:
    // The framework builds a new fixture for each test, so file names may repeat between tests
    // without meeting.
    test::TempDir m_dir;
};

// The header is filled with distinct values, then the saved file gets an extension that says
// nothing about its format, so the dispatcher has to go by the content. A second save of the
// loaded image then checks that encoding it again loses nothing.
TEST_F(UniversalFormatTest, SavedRenamedAndLoadedByContentKeepsHeaderAndTemperatures)
{
    auto source = Gradient(320, 240, 2500, 3);
    source->m_emissivity = 0.93;
    source->m_ambient = 21.5;
    source->m_fullMin = -20, source->m_fullMax = 120;
    source->m_currentMin = 0, source->m_currentMax = 60;
    source->m_roiMin = 5, source->m_roiMax = 50;
    source->m_dateTime = 45123.25;
    source->m_sensitivity = 0.05;
    // Transmission and humidity differ from the 1.0 and 0.5 expected after loading, and their
    // presence flags are set below, so a value that was carried over would show.
    source->m_transmission = 0.4;
    source->m_humidity = 0.8;
    source->m_valueFlags |= CThermo::vfValueDifference;
    CopyTextField("hot joint", source->m_message, CThermo::kMessageSize);
    CopyTextField("K", source->m_unit, CThermo::kUnitSize);
    // Ten different coefficients, 1.5 to 5.5 and -2.5 to -6.5, so an exchanged or shifted index
    // cannot go unnoticed.
    for (int i = 0; i < 5; ++i)
        source->m_A[i] = 1.5f + i, source->m_B[i] = -2.5f - i;
    source->m_presence |= CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfFullRange | CThermo::pfCurrentRange |
                          CThermo::pfDateTime | CThermo::pfSensitivity | CThermo::pfMessage | CThermo::pfUnitText |
                          CThermo::pfTransmission | CThermo::pfHumidity;

    const std::string saved = m_dir.File("image.irsu");
    ASSERT_TRUE(GetKaloTypeDrastic().Save(source, saved.c_str(), nullptr)) << GetKaloTypeDrastic().GetLastError();
    const std::string renamed = m_dir.File("image.dat");
    ASSERT_EQ(0, std::rename(saved.c_str(), renamed.c_str()));
    test::SaveFuzzSeed(kCorpus, "universal_gradient.irsu", ReadAll(renamed));

    auto loaded = CThermo::Create();
    ASSERT_TRUE(LoadFile(loaded, renamed));
    EXPECT_EQ(kTypeUniversal, loaded->m_typeId);
    EXPECT_EQ(test::kLinearCameraId, loaded->m_cameraId);
    EXPECT_EQ("Lin7", GetKaloTypeDrastic().GetCameraName(loaded));
    EXPECT_EQ(320, loaded->m_width);
    EXPECT_DOUBLE_EQ(0.93, loaded->m_emissivity);
    EXPECT_NEAR(21.5, loaded->m_ambient, 1e-9);
    // Temperatures are compared with a tolerance because converting to another unit and back can
    // round in the last digits.
    EXPECT_NEAR(-20, loaded->m_fullMin, 1e-9);
    EXPECT_NEAR(120, loaded->m_fullMax, 1e-9);
    EXPECT_NEAR(0, loaded->m_currentMin, 1e-9);
    EXPECT_NEAR(60, loaded->m_currentMax, 1e-9);
    EXPECT_NEAR(5, loaded->m_roiMin, 1e-9);
    EXPECT_NEAR(50, loaded->m_roiMax, 1e-9);
    EXPECT_DOUBLE_EQ(45123.25, loaded->m_dateTime);
    EXPECT_NEAR(0.05, loaded->m_sensitivity, 1e-12);
    EXPECT_STREQ("hot joint", loaded->m_message);
    EXPECT_STREQ("K", loaded->m_unit);
    EXPECT_TRUE(loaded->m_valueFlags & CThermo::vfTemperatureMetric);
    EXPECT_TRUE(loaded->m_valueFlags & CThermo::vfValueDifference);
    // A1 and A2 carry the encoding's resolution and digit range; the other coefficients come back.
    for (int i : {0, 3, 4})
        EXPECT_FLOAT_EQ(source->m_A[i], loaded->m_A[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(source->m_B[i], loaded->m_B[i]);
    // Valid temperatures use the codes 0 to 65534; 65535 is kept as the marker of an invalid
    // pixel.
    EXPECT_FLOAT_EQ(65534.0f, loaded->m_A[2]);
    // The current range becomes the preset display range.
    EXPECT_TRUE(loaded->m_presence & CThermo::pfDisplayRange);
    EXPECT_NEAR(60, loaded->D2T(loaded->m_displayMax), 1e-6);
    // Transmission and humidity are not taken over by a universal load.
    EXPECT_FALSE(loaded->m_presence & (CThermo::pfTransmission | CThermo::pfHumidity));
    EXPECT_DOUBLE_EQ(1.0, loaded->m_transmission);
    EXPECT_DOUBLE_EQ(0.5, loaded->m_humidity);

    // Rounding to the nearest code loses at most half a resolution step. The gradient runs from
    // 250.0 K to 345.7 K, so a step is 95.7 / 65534, about 0.0015 K, and the allowed error about
    // 0.0007 K. The small addend covers the arithmetic itself.
    const double halfStep = loaded->m_A[1] / 2 + 1e-9;
    const auto before = Temperatures(source);
    const auto after = Temperatures(loaded);
    // The step of 97 shares no factor with the width of 320, so the samples move through the
    // columns instead of staying in a few of them.
    for (size_t i = 0; i < before.size(); i += 97)
        ASSERT_NEAR(before[i], after[i], halfStep) << i;

    // Saved again unchanged, its own encoding is kept bit for bit.
    const std::string again = m_dir.File("again.irsu");
    ASSERT_TRUE(GetKaloTypeDrastic().Save(loaded, again.c_str(), nullptr));
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(LoadFile(reloaded, again));
    // Base, resolution and codes are compared for equality, not closeness: a fresh encoding that
    // drifted by one digit would fail here. The width is even, so 320 * 240 values cover the
    // buffer without padding.
    EXPECT_EQ(loaded->m_signalBase, reloaded->m_signalBase);
    EXPECT_EQ(loaded->m_A[1], reloaded->m_A[1]);
    EXPECT_TRUE(std::equal(loaded->m_raw, loaded->m_raw + 320 * 240, reloaded->m_raw));
}

TEST_F(UniversalFormatTest, EncodingOfInvalidUniformAndGivenTemperatures)
{
    // A uniform image has no resolution and decodes to its base whatever the stored value.
    auto uniform = Gradient(3, 2, 3000, 0);
    auto encoded = CThermo::Create();
    encoded->m_typeId = kTypeUniversal;
    CDrasticConverterT1 t1;
    // The third argument supplies temperatures to encode; null takes them from the source's
    // pixels. With 300.0 K as both minimum and maximum the step is 0 / 65534 = 0.
    t1.Encode(encoded, uniform, nullptr, nullptr);
    EXPECT_EQ(0.0f, encoded->m_A[1]);
    EXPECT_DOUBLE_EQ(300.0, encoded->m_signalBase);
    // The width of 3 is padded to 4 in the raw buffer, which is why the second row begins at index
    // 4 further down.
    EXPECT_EQ(4, encoded->RawDataWidth());
    EXPECT_NEAR(uniform->I2T(3000), encoded->I2T(1234), 1e-9);

    // Given temperatures with an invalid pixel: the marker is stored as 65535 and comes back.
    const double given[6] = {10, 20, InvalidTemperature(), 30, 40, 50};
    // The same target is encoded a second time, so the earlier base and resolution must be
    // replaced. The valid values span 10 to 50: the step is 40 / 65534, 10 gets code 0 and 50 gets
    // code 65534. The invalid entry must not take part in the range.
    t1.Encode(encoded, uniform, given, nullptr);
    EXPECT_EQ(65535, encoded->m_raw[2]);
    EXPECT_EQ(0, encoded->m_raw[0]);
    EXPECT_EQ(65534, encoded->m_raw[6]); // second row starts at the even width
    const auto back = Temperatures(encoded);
    EXPECT_TRUE(IsInvalidTemperature(back[2]));
    EXPECT_NEAR(50, back[5], encoded->m_A[1]); // row 1, column 2 (output stride is the width)
    EXPECT_NEAR(10, back[0], encoded->m_A[1]);
}

TEST_F(UniversalFormatTest, EveryPixelIsCodedByTheRuleWhateverTheSpreadOfItsRawValues)
{
    // Frames whose raw values span fewer values than they have pixels are coded value by value;
    // the others pixel by pixel. Either way each stored code is the rule's for its pixel.
    struct Case
    {
        const char* name;
        int width, height;
        // Raw values stay within low to low + spread. The camera-like frame has 19200 pixels but
        // at most 401 values, and the odd-width one 297 pixels and at most 251 values; the 15
        // pixels of the wide one lie far further apart than their number.
        int low, spread;
    } cases[] = {{"camera-like frame", 160, 120, 2900, 400},
                 {"one value", 7, 5, 3100, 0},
                 {"wide spread", 5, 3, 100, 60000},
                 {"odd width", 33, 9, 2000, 250}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = Gradient(c.width, c.height, 0, 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // The product of sine and cosine lies in -1 to 1, so the wave lies in 0 to 1 and
                // the largest raw value, 60100, still fits a WORD.
                const double wave = 0.5 + 0.5 * std::sin(0.37 * x) * std::cos(0.21 * y);
                source->m_raw[y * c.width + x] = static_cast<WORD>(c.low + std::lround(c.spread * wave));
            }
        auto encoded = CThermo::Create();
        encoded->m_typeId = kTypeUniversal;
        CDrasticConverterT1().Encode(encoded, source, nullptr, nullptr);
        // The expected codes are computed from the base and resolution the encoder stored, so the
        // test checks that pixels and header agree. In a frame from 290.0 K to 330.0 K the step is
        // 40 / 65534, and 310.0 K gets code 32767.
        const double resolution = encoded->m_A[1];
        const int stride = encoded->RawDataWidth();
        WORD smallest = 65535, largest = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                double t = source->I2T(source->m_raw[y * c.width + x]);
                // I2T answers in the current unit while the base is in Kelvin, so the value is
                // converted back before the base is subtracted.
                t = CurrentTemperatureUnit().ToKelvin(&t);
                // A uniform frame has resolution 0. Its pixels get code 0 without a division.
                const double code = resolution != 0 ? std::round((t - encoded->m_signalBase) / resolution) : 0.0;
                const WORD expected = static_cast<WORD>(std::clamp(code, 0.0, 65535.0));
                // Source rows are as wide as the image, encoded rows are padded: for width 33 the
                // second encoded row starts at 34.
                ASSERT_EQ(expected, encoded->m_raw[y * stride + x]) << x << "," << y;
                smallest = std::min(smallest, expected);
                largest = std::max(largest, expected);
            }
        EXPECT_EQ(smallest, encoded->m_rawMin);
        EXPECT_EQ(largest, encoded->m_rawMax);
        // A uniform frame holds only code 0, so the upper end of the digit range is reached only
        // when there is a spread.
        if (c.spread > 0)
        {
            EXPECT_EQ(65534, largest) << "the range is the frame's own";
        }
    }
}

TEST_F(UniversalFormatTest, ConverterChoiceAndWidthModulo)
{
    // An unknown converter is skipped; "width" 65537 is read as 1.
    auto bytes = HandMadeUniversal(65537, 1, {"TCONV_X9", "TCONV_T1"}, 4);
    // The block of 4 bytes fits the reduced size: width 65537 keeps its low 16 bits, which is 1,
    // and one row of 1 pixel is padded to 2 pixels of 2 bytes.
    WriteBytes(m_dir.File("mixed.irsu"), bytes);
    test::SaveFuzzSeed(kCorpus, "universal_two_converters.irsu", bytes);
    auto t = CThermo::Create();
    ASSERT_TRUE(LoadFile(t, m_dir.File("mixed.irsu")));
    EXPECT_EQ(1, t->m_width);
    EXPECT_EQ(0x1010, t->m_raw[0]);
    const double celsiusOrKelvin = Temperatures(t)[0];
    // The pixel is worth 291.12 K. The tolerance leaves room for the resolution, which is held as
    // a float that cannot represent 0.01 exactly.
    EXPECT_NEAR(250 + 0.01 * 0x1010, CurrentTemperatureUnit().ToKelvin(&celsiusOrKelvin), 1e-4);
}

TEST_F(UniversalFormatTest, ConvertsThroughTheSharedTableCache)
{
    // A resolution no other test uses, so the table is this test's own.
    auto thermo = CThermo::Create();
    thermo->m_typeId = kTypeUniversal;
    thermo->m_width = 301;
    thermo->m_height = 3;
    thermo->m_valueFlags = CThermo::vfEvenRawWidth | CThermo::vfTemperatureMetric;
    thermo->m_A[1] = 0.0123f;
    thermo->m_A[2] = 65534;
    thermo->m_signalBase = 250;
    ASSERT_TRUE(thermo->AllocRawData());
    // Width 301 gives a stride of 302, so using the wrong one of the two shifts the second and
    // third rows and the comparisons below fail.
    const int stride = thermo->RawDataWidth();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < stride; ++x)
            thermo->m_raw[y * stride + x] = static_cast<WORD>(1000 * y + x);
    // The invalid marker replaces what would be 1007 at column 7 of row 1.
    thermo->m_raw[stride + 7] = 65535;
    // The reference value uses the resolution as rounded to float, since that is what m_A holds.
    // Calculating with the double 0.0123 could be off by about a millionth of a degree at raw
    // 2300, well beyond the tolerance of 1e-9.
    auto expected = [&](const CThermo* t, WORD raw)
    {
        double kelvin = 250 + raw * static_cast<double>(0.0123f);
        return (t->m_valueFlags & CThermo::vfTemperatureMetric) ? CurrentTemperatureUnit().FromKelvin(&kelvin) : kelvin;
    };

    CConversionTableCache& cache = UniversalConversionCache();
    const ConversionKey key = ConversionKey::FromThermo(thermo);
    // The key must be absent first, or finding it after the conversion would prove nothing.
    ASSERT_FALSE(cache.Contains(key));
    const std::vector<double> all = Temperatures(thermo);
    EXPECT_TRUE(cache.Contains(key)) << "the type's conversion goes through the shared cache";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 301; ++x)
        {
            if (y == 1 && x == 7)
                EXPECT_TRUE(IsInvalidTemperature(all[y * 301 + x]));
            else
                EXPECT_NEAR(all[y * 301 + x], expected(thermo, static_cast<WORD>(1000 * y + x)), 1e-9) << x << "," << y;
        }

    // A rectangle away from the corner, from the type's own pixels and from a given buffer;
    // the output starts at the rectangle's corner.
    CKaloType* universal = CKalo::GetType(kTypeUniversal);
    ASSERT_NE(universal, nullptr);
    // Right and bottom are exclusive: columns 5 to 8 of rows 1 and 2, four values per output row.
    // So out[0] is raw 1005, out[2] is the marker at column 7, and out[4 + 3] is column 8 of row
    // 2, raw 2008.
    const RECT part{5, 1, 9, 3};
    double out[2 * 4] = {};
    universal->RawToTemperature(thermo, out, 4, &part);
    EXPECT_NEAR(out[0], expected(thermo, 1005), 1e-9);
    EXPECT_TRUE(IsInvalidTemperature(out[2]));
    EXPECT_NEAR(out[4 + 3], expected(thermo, 2008), 1e-9);
    // Ten columns and three rows are enough to hold the rectangle at its image position. The value
    // 40 decodes to about 250.492 K, far from the result for 2008 that out[7] held before.
    const std::vector<WORD> given(10 * 3, 40);
    universal->RawBufferToTemperature(thermo, given.data(), 10, out, 4, &part);
    EXPECT_NEAR(out[7], expected(thermo, 40), 1e-9);

    // The same parameters with values that are not temperatures get a table of their own.
    auto plain = CThermo::Create();
    plain->CopyHeader(thermo);
    plain->m_valueFlags &= ~uint32_t(CThermo::vfTemperatureMetric);
    ASSERT_TRUE(plain->AllocRawData());
    std::copy(thermo->m_raw, thermo->m_raw + stride * 3, plain->m_raw);
    // The order matters: the second image is converted while the first one's table may still be
    // cached, then the first is converted again. A key without the value flag would hand one of
    // them the other's table.
    EXPECT_NEAR(Temperatures(plain)[2], expected(plain, 2), 1e-9);
    EXPECT_NEAR(Temperatures(thermo)[2], expected(thermo, 2), 1e-9);

    // Signal values in the 64-bit buffer follow the same rule.
    double signals[301 * 3];
    // Rows of the 64-bit buffer are 301 wide, without the padding of the raw rows. Pixel (5, 1) is
    // therefore at index 306 and holds 153.0, which gives about 251.88 K. Other entries are
    // fractions such as 0.5, which no table of 16-bit codes contains.
    for (int i = 0; i < 301 * 3; ++i)
        signals[i] = i * 0.5;
    thermo->m_signal = signals;
    universal->RawToTemperature(thermo, out, 4, &part);
    // The pointer refers to an array on the stack, so it is taken out again before the
    // thermogram's lifetime ends.
    thermo->m_signal = nullptr;
    double kelvin = 250 + (301 + 5) * 0.5 * static_cast<double>(0.0123f);
    EXPECT_NEAR(out[0], CurrentTemperatureUnit().FromKelvin(&kelvin), 1e-9);
}

TEST_F(UniversalFormatTest, HostileFilesFailWithAText)
{
    auto source = Gradient(5, 3, 100, 7);
    ASSERT_TRUE(GetKaloTypeDrastic().Save(source, m_dir.File("good.irsu").c_str(), nullptr));
    const auto good = ReadAll(m_dir.File("good.irsu"));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Two files are cut short and the rest are complete record streams with one fault. A 3 x 2
    // image needs 16 bytes and gets 10; a 2 x 1 image needs 4 and gets 6. The size 65535 x 65535
    // would need about 8.6 billion bytes, more than 32 bits can count, and comes with 4.
    const std::vector<Case> cases = {
        {"truncated_in_pixels", {good.begin(), good.end() - 40}},
        {"truncated_before_pixels", {good.begin(), good.begin() + good.size() / 2}},
        {"only_unknown_converter", HandMadeUniversal(2, 1, {"TCONV_X9"}, 4)},
        {"pixels_too_short", HandMadeUniversal(3, 2, {"TCONV_T1"}, 10)},
        {"pixels_too_long", HandMadeUniversal(2, 1, {"TCONV_T1"}, 6)},
        {"huge_size_small_pixels", HandMadeUniversal(65535, 65535, {"TCONV_T1"}, 4)},
        {"unknown_original_type", HandMadeUniversal(2, 1, {"TCONV_T1"}, 4, "NoSuchType")},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_dir.File(std::string(c.name) + ".irsu");
        WriteBytes(path, c.bytes);
        test::SaveFuzzSeed(kCorpus, std::string("universal_") + c.name + ".irsu", c.bytes);
        auto t = CThermo::Create();
        CString error;
        EXPECT_FALSE(LoadFile(t, path, &error)) << c.name;
        // The second load goes straight to the type, so the text checked next is the type's own
        // and not one set by the dispatcher. It also reuses a thermogram that has already been
        // through a failed load.
        EXPECT_FALSE(GetKaloTypeDrastic().Load(t, CString(path.c_str()), CKalo::lfPixels)) << c.name;
        EXPECT_FALSE(GetKaloTypeDrastic().GetLastError().IsEmpty()) << c.name;
    }
}

TEST_F(UniversalFormatTest, SizeRecordsAfterThePixelsMustMatchThem)
{
    struct Case
    {
        const char* name;
        int32_t finalWidth, finalHeight;
        bool loads;
    };
    // 2 x 2 pixels: a file that names the same size again after them loads (65538 is read as 2),
    // one that names another size (4000 x 4000, or fewer pixels than were read) does not.
    for (const Case& c : {Case{"same_size_again", 2, 2, true}, Case{"size_after_pixels", 4000, 4000, false},
                          Case{"smaller_after_pixels", 1, 2, false}, Case{"same_width_modulo", 65538, 2, true}})
    {
        // The body helper writes no name, so the root record's name has to come first.
        Items f;
        f.Name("zvk_universal");
        UniversalBodyResizedAfterPixels(f, 2, 2, c.finalWidth, c.finalHeight);
        const std::string path = m_dir.File(std::string(c.name) + ".irsu");
        WriteBytes(path, f.b.Bytes());
        if (!c.loads)
            test::SaveFuzzSeed(kCorpus, std::string("universal_") + c.name + ".irsu", f.b.Bytes());
        auto t = CThermo::Create();
        CString error;
        EXPECT_EQ(c.loads, LoadFile(t, path, &error)) << c.name;
        if (c.loads)
        {
            EXPECT_EQ(2, t->m_width);
            EXPECT_EQ(2, t->m_height);
            // Index 3 is the last of the 2 x 2 pixels; an even width needs no padding.
            EXPECT_EQ(0x1010, t->m_raw[3]);
        }
        else
        {
            EXPECT_FALSE(error.IsEmpty()) << c.name;
            // Whatever the failed load left behind holds no pixels to read past.
            EXPECT_EQ(nullptr, t->m_raw) << c.name;
        }
    }
}

TEST_F(UniversalFormatTest, FineEncodingDrawsOnAWideCustomRange)
{
    // Temperatures 293.1 K and 293.2 K encode with r = 0.1 K / 65534: the ends of a 0..40 degC
    // range lie about 13 million digits on either side of the pixels.
    auto source = Gradient(4, 1, 2931, 0);
    // The two left pixels stay at 293.1 K and the two right ones become 293.2 K, which encode as
    // the two ends of the digit range, 0 and 65534.
    source->m_raw[2] = source->m_raw[3] = 2932;
    const std::string path = m_dir.File("fine.irsu");
    ASSERT_TRUE(GetKaloTypeDrastic().Save(source, path.c_str(), nullptr));
    auto t = CThermo::Create();
    ASSERT_TRUE(LoadFile(t, path));
    ASSERT_NEAR(0.1 / 65534, t->m_A[1], 1e-9);

    CKaloImage image;
    image.SetThermo(t);
    const auto& unit = CurrentTemperatureUnit();
    const double lo = 273.15, hi = 313.15;
    // The scale takes its limits in the current unit, so the Kelvin values are converted first.
    image.GetPalScale().SetCustomMinMax(unit.FromKelvin(&lo), unit.FromKelvin(&hi));
    image.GetPalScale().SetRangeType(range_custom);
    CDIBWrapper* dib = image.UpdateDisplayBitmap();
    ASSERT_NE(nullptr, dib);
    // Bitmap pixels are compared as bytes, so the highest index used is 255 at most. With 255 the
    // formula below gives 255 * 19.95 / 40 = 127.2 and 255 * 20.05 / 40 = 127.8, both near the
    // middle. If the limits were cut to the 16-bit digits, the pixels would land at opposite ends
    // of the palette.
    const int top = std::min(image.GetPalScale().GetPaletteSize(), 256) - 1;
    for (int x = 0; x < 4; ++x)
    {
        const double kelvin = x < 2 ? 293.1 : 293.2;
        const int expected = static_cast<int>(top * (kelvin - lo) / (hi - lo));
        EXPECT_NEAR(expected, dib->GetBits()[x], 1) << x;
    }
}

// --- super frames ---

TEST(SuperFrameWeightTest, WeightsAndCombination)
{
    struct Case
    {
        double t, expected;
    };
    // The expected values follow 10^(2 - 2d), where d is the distance from the middle of the range
    // in half widths. The middle gives 100, 25 has d = 0.5 and gives 10, the ends give 1, and -100
    // and 200 have d = 3 and give 0.0001.
    for (const Case& c : {Case{50, 100}, Case{0, 1}, Case{100, 1}, Case{-100, 1e-4}, Case{200, 1e-4}, Case{25, 10}})
        EXPECT_NEAR(c.expected, SuperFrameWeight(c.t, 0, 100), c.expected * 1e-12) << c.t;
    EXPECT_NEAR(100, SuperFrameWeight(50, 100, 0), 1e-12); // a range given upside down
    // A zero-width range does not divide by zero.
    EXPECT_EQ(1.0, SuperFrameWeight(20, 20, 20));
    EXPECT_EQ(0.0, SuperFrameWeight(21, 20, 20));

    const double t[2] = {40, 44}, lo[2] = {0, 30}, hi[2] = {100, 130};
    // 40 lies 0.2 half widths from the middle of 0 to 100 and weighs about 39.8; 44 lies 0.72 from
    // the middle of 30 to 130 and weighs about 3.6. The mean is about 40.33, close to the better
    // placed value.
    const double w0 = SuperFrameWeight(40, 0, 100), w1 = SuperFrameWeight(44, 30, 130);
    EXPECT_NEAR((w0 * 40 + w1 * 44) / (w0 + w1), CombineSuperFrameTemperatures(t, lo, hi, 2), 1e-12);
    // Only zero-width ranges away from the values: the plain mean, never a division by zero.
    const double zlo[2] = {0, 0}, zhi[2] = {0, 0};
    EXPECT_NEAR(42, CombineSuperFrameTemperatures(t, zlo, zhi, 2), 1e-12);
    const double invalid[2] = {InvalidTemperature(), 44};
    // An invalid temperature is left out of the mean altogether, so the one valid value comes back
    // exactly.
    EXPECT_EQ(44, CombineSuperFrameTemperatures(invalid, lo, hi, 2));
}

TEST(SuperFrameCameraTest, NearestResolutionWhenNoDefault)
{
    struct NoDefault : test::StubKaloType<>
    {
        void EnumCameras(std::set<ECameraId>& cameras, ECameraId*) override
        {
            // The pointer for the default camera is left unused, so the guess has to compare
            // resolutions. The set also contains kCameraAny, which must not be the answer.
            cameras = {test::kLinearCameraId, kCameraAny};
        }
    } type;
    // Every test camera has 320 x 240: the lowest identifier wins.
    EXPECT_EQ(test::kLinearCameraId, GuessCameraByResolution(&type, 320, 240));
    // No test camera has 640 x 480. They are equally far from it, so the tie is settled as for an
    // exact match.
    EXPECT_EQ(test::kLinearCameraId, GuessCameraByResolution(&type, 640, 480));
    EXPECT_EQ(test::kLinearCameraId, GuessCameraByResolution(&test::LinearType(), 1, 1)); // its default
}

class SuperFrameTest : public testing::Test
{
protected:
    // Two frames of the linear type: full ranges [lo1, hi1] and [lo2, hi2] in the current unit.
    CRefcountPtr<CThermo> Super(double lo1, double hi1, double lo2, double hi2, ECameraId secondCamera)
    {
        // Both frames hold the same gradient, 290.0 K to 293.0 K; they differ only in their ranges
        // and, if asked for, in their camera.
        auto f1 = Gradient(4, 3, 2900, 10);
        auto f2 = Gradient(4, 3, 2900, 10);
        f2->m_cameraId = secondCamera;
        f1->m_fullMin = lo1, f1->m_fullMax = hi1;
        f2->m_fullMin = lo2, f2->m_fullMax = hi2;
        f1->m_presence |= CThermo::pfFullRange;
        f2->m_presence |= CThermo::pfFullRange;
        auto s = CThermo::Create();
        s->m_typeId = kTypeSuperFrame;
        s->m_cameraId = test::kLinearCameraId;
        s->m_width = 4;
        s->m_height = 3;
        s->m_emissivity = 0.95;
        // The frames are attached directly instead of through LoadFromKaloImages, so no check of
        // camera or ranges runs. That is how the tests obtain super frames that must be refused on
        // loading. The super frame gets no full range of its own.
        s->m_userData = new CSuperFrameUserData({f1, f2});
        return s;
    }
    test::TempDir m_dir;
};

TEST_F(SuperFrameTest, SavedAndLoadedPixelIsTheWeightedMeanOfItsFrames)
{
    auto super = Super(0, 40, 20, 80, test::kLinearCameraId);
    const std::string path = m_dir.File("pair.irsf");
    ASSERT_TRUE(GetKaloTypeSuperFrame().Save(super, path.c_str(), nullptr)) << GetKaloTypeSuperFrame().GetLastError();
    test::SaveFuzzSeed(kCorpus, "superframe_pair.irsf", ReadAll(path));

    auto loaded = CThermo::Create();
    ASSERT_TRUE(LoadFile(loaded, path));
    EXPECT_EQ(kTypeSuperFrame, loaded->m_typeId);
    EXPECT_EQ(test::kLinearCameraId, loaded->m_cameraId);
    EXPECT_DOUBLE_EQ(0.95, loaded->m_emissivity);
    EXPECT_NEAR(0, loaded->m_fullMin, 1e-9);
    // The range 0 to 80 was not set on the saved super frame. It is joined from the frames' 0 to
    // 40 and 20 to 80, which overlap.
    EXPECT_NEAR(80, loaded->m_fullMax, 1e-9);

    const auto* data = dynamic_cast<CSuperFrameUserData*>(loaded->m_userData);
    ASSERT_TRUE(data);
    ASSERT_EQ(2u, data->m_frames.size());
    const auto combined = Temperatures(loaded);
    const auto t1 = Temperatures(data->m_frames[0]);
    const auto t2 = Temperatures(data->m_frames[1]);
    for (size_t i = 0; i < combined.size(); ++i)
    {
        const double w1 = SuperFrameWeight(t1[i], 0, 40), w2 = SuperFrameWeight(t2[i], 20, 80);
        EXPECT_NEAR((w1 * t1[i] + w2 * t2[i]) / (w1 + w2), combined[i], 1e-9) << i;
    }
    // The packed pixel converts to the same combined temperature.
    EXPECT_NEAR(combined[5], loaded->I2T(loaded->m_signal[5]), 1e-9);

    // A copy converting with other parameters leaves the frames it shares untouched.
    auto copy = CThermo::Create();
    copy->Assign(loaded);
    copy->m_emissivity = 0.5;
    copy->m_ambient = 99;
    // The result is dropped; the conversion is run for the effect it might have on the shared
    // frames.
    Temperatures(copy);
    // 1.0 is neither the copy's 0.5 nor the super frame's 0.95, so a value written through from
    // either would be caught.
    EXPECT_DOUBLE_EQ(1.0, data->m_frames[0]->m_emissivity);
    EXPECT_NE(99, data->m_frames[1]->m_ambient);
}

TEST_F(SuperFrameTest, FramesThatDoNotFitFailToLoad)
{
    struct Case
    {
        const char* name;
        CRefcountPtr<CThermo> super;
    };
    // The first pair leaves a gap between 10 and 20. In the second the ranges join, but one frame
    // has a camera other than the super frame's.
    const Case cases[] = {{"disjoint_ranges", Super(0, 10, 20, 30, test::kLinearCameraId)},
                          {"other_camera", Super(0, 40, 20, 80, kCameraAny)}};
    for (const Case& c : cases)
    {
        const std::string path = m_dir.File(std::string(c.name) + ".irsf");
        // Saving accepts both misfits; the refusal is expected from the load.
        ASSERT_TRUE(GetKaloTypeSuperFrame().Save(c.super, path.c_str(), nullptr)) << c.name;
        auto t = CThermo::Create();
        CString error;
        EXPECT_FALSE(LoadFile(t, path, &error)) << c.name;
        EXPECT_FALSE(GetKaloTypeSuperFrame().Load(t, CString(path.c_str()), CKalo::lfPixels)) << c.name;
        EXPECT_FALSE(GetKaloTypeSuperFrame().GetLastError().IsEmpty()) << c.name;
    }

    // A frame whose size records after its pixels name a larger image is refused; the frames are
    // never combined past the end of its pixels.
    {
        Items f;
        // The super frame names the same 4000 x 4000 that its frame ends with, so comparing those
        // two sizes finds nothing wrong. Only the frame's 8 bytes of pixels, read for 2 x 2, give
        // the mismatch away.
        f.Name("zvk_superframe").Begin().Str("original_type", "Universal").Int("width", 4000).Int("height", 4000);
        f.Int("frame_count", 1).Name("frame_1");
        UniversalBodyResizedAfterPixels(f, 2, 2, 4000, 4000);
        f.End();
        const std::string path = m_dir.File("frame_size_after_pixels.irsf");
        WriteBytes(path, f.b.Bytes());
        test::SaveFuzzSeed(kCorpus, "superframe_frame_size_after_pixels.irsf", f.b.Bytes());
        auto t = CThermo::Create();
        CString error;
        EXPECT_FALSE(LoadFile(t, path, &error));
        EXPECT_FALSE(error.IsEmpty());
    }

    // Super frames whose frames are super frames, nested as deep as the file goes: refused
    // without loading one inside the other until the stack runs out.
    {
        Items f;
        f.Name("zvk_superframe");
        const int depth = 50000;
        // Each level opens a composite whose only frame is the next level. A level takes 105 bytes
        // with its end item, so 50000 of them make a file of only about 5 MB.
        for (int i = 0; i < depth; ++i)
            f.Begin().Str("original_type", "SuperFrame").Int("frame_count", 1).Name("frame_1");
        // The innermost frame is an empty composite. With the matching ends below the stream is
        // well formed, so the load has to fail because of the nesting or the frames' content, not
        // because of a cut-off file.
        f.Begin().End();
        for (int i = 0; i < depth; ++i)
            f.End();
        const std::string path = m_dir.File("nested.irsf");
        WriteBytes(path, f.b.Bytes());
        auto t = CThermo::Create();
        CString error;
        EXPECT_FALSE(LoadFile(t, path, &error));
        EXPECT_FALSE(error.IsEmpty());
    }

    // Truncated files and a frame count beyond four.
    auto super = Super(0, 40, 20, 80, test::kLinearCameraId);
    ASSERT_TRUE(GetKaloTypeSuperFrame().Save(super, m_dir.File("good.irsf").c_str(), nullptr));
    const auto good = ReadAll(m_dir.File("good.irsf"));
    Items many;
    many.Name("zvk_superframe").Begin().Str("original_type", "Universal").Int("width", 4).Int("height", 3);
    // The count and the frame number are both far beyond the four frames allowed, while the file
    // holds a single empty frame. Neither number may be used to reserve or index storage before it
    // is checked.
    many.Int("frame_count", 1000000).Name("frame_999999").Begin().End().End();
    for (const auto& [name, bytes] :
         {std::pair{std::string("cut_half"), std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
          std::pair{std::string("cut_end"), std::vector<uint8_t>(good.begin(), good.end() - 30)},
          std::pair{std::string("many_frames"), many.b.Bytes()}})
    {
        const std::string path = m_dir.File(name + ".irsf");
        WriteBytes(path, bytes);
        test::SaveFuzzSeed(kCorpus, "superframe_" + name + ".irsf", bytes);
        auto t = CThermo::Create();
        EXPECT_FALSE(GetKaloTypeSuperFrame().Load(t, CString(path.c_str()), CKalo::lfPixels)) << name;
        EXPECT_FALSE(GetKaloTypeSuperFrame().GetLastError().IsEmpty()) << name;
    }
}

} // namespace
} // namespace quarnet
