// The thermogram: defaults, buffers and their caches, header copies, text fields and the raw-buffer
// helpers of the format readers.
#include "kalo/core/Thermo.h"
#include "basalt/DIBWrapper.h"
#include "basalt/GPSFrame.h"
#include "basalt/UserData.h"
#include "kalo/core/CalibrationTableRegistry.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/ThermoConversion.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "kalo/tests/ThermoImageSupport.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

// Carries one value through Clone, so a test can tell a real copy (other address, same value) from
// a shared pointer.
struct CountingUserData : public IUserData
{
    explicit CountingUserData(int v) : value(v) {}
    IUserData* Clone() const override { return new CountingUserData(value); }
    int value;
};

// Counts by the row width of the buffer, so padding columns are included. The raw buffer must
// exist.
std::vector<WORD> Pixels(const CThermo* thermo)
{
    return std::vector<WORD>(thermo->m_raw, thermo->m_raw + thermo->RawDataWidth() * thermo->m_height);
}

TEST(ThermoTest, FreshThermogramHasTheDocumentedDefaults)
{
    auto thermo = CThermo::Create();
    EXPECT_EQ(thermo->m_emissivity, 1.0);
    EXPECT_EQ(thermo->m_transmission, 1.0);
    EXPECT_EQ(thermo->m_extOptTransmission, 1.0);
    EXPECT_EQ(thermo->m_humidity, 0.5);
    EXPECT_EQ(thermo->m_valueKind, CThermo::vkTemperature);
    // -1 means no table; it is also what RegisterCalibrationTable returns for a null table.
    EXPECT_EQ(thermo->m_calibrationTable, -1);
    // A maximum below the minimum marks the range as empty, so 0 to -1 differs from a real range
    // that starts at 0. The automatic limits below start the same way.
    EXPECT_EQ(thermo->m_roiMin, 0);
    EXPECT_EQ(thermo->m_roiMax, -1);
    EXPECT_EQ(thermo->m_autoLow, 0);
    EXPECT_EQ(thermo->m_autoHigh, -1);
    EXPECT_EQ(thermo->m_presence, 0u);
    EXPECT_EQ(thermo->m_allocator, &CThermo::DefaultAllocator());
    EXPECT_EQ(thermo->m_rawHistogram.m_bins, 128);
    EXPECT_EQ(thermo->m_tempHistogram.m_bins, 128);
}

TEST(ThermoTest, RawRowsArePaddedToEvenWidthOnlyWhenFlagged)
{
    struct Case
    {
        int width;
        bool even;
        int rowWidth;
    };
    // With the flag an odd width is rounded up (5 to 6, 1 to 2) and an even one is kept; without
    // it 5 stays 5.
    for (const Case c : {Case{5, true, 6}, Case{4, true, 4}, Case{5, false, 5}, Case{1, true, 2}})
    {
        auto thermo = CThermo::Create();
        thermo->m_width = c.width;
        thermo->m_height = 3;
        if (c.even)
            thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
        EXPECT_EQ(thermo->RawDataWidth(), c.rowWidth) << c.width;
        ASSERT_TRUE(thermo->AllocRawData());
        // The whole padded buffer is writable (the sanitizer build checks the extent).
        std::memset(thermo->m_raw, 0xAB, sizeof(WORD) * c.rowWidth * 3);
    }
    // With width and height still 0 the allocation reports failure and leaves the pointer null.
    auto empty = CThermo::Create();
    EXPECT_FALSE(empty->AllocRawData());
    EXPECT_EQ(empty->m_raw, nullptr);
}

TEST(ThermoTest, ReleasingOrReplacingPixelsEmptiesTheHistogramCaches)
{
    // A fresh thermogram without pixels; only the two copying operations use it. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    auto source = CThermo::Create();
    const std::vector<std::pair<const char*, void (*)(CThermo*, CThermo*)>> operations = {
        {"FreeBuffers", [](CThermo* t, CThermo*) { t->FreeBuffers(); }},
        {"AllocRawData", [](CThermo* t, CThermo*) { EXPECT_TRUE(t->AllocRawData()); }},
        {"Assign", [](CThermo* t, CThermo* s) { t->Assign(s); }},
        {"CopyHeader", [](CThermo* t, CThermo* s) { t->CopyHeader(s); }},
    };
    for (const auto& [name, operation] : operations)
    {
        auto thermo = CThermo::Create();
        thermo->m_width = thermo->m_height = 2;
        ASSERT_TRUE(thermo->AllocRawData());
        // The counts are set by hand rather than by computing histograms; any value other than 0
        // shows whether the operation resets the cache.
        thermo->m_rawHistogram.m_count = 4;
        thermo->m_tempHistogram.m_count = 4;
        operation(thermo, source);
        EXPECT_EQ(thermo->m_rawHistogram.m_count, 0) << name;
        EXPECT_EQ(thermo->m_tempHistogram.m_count, 0) << name;
    }
}

TEST(ThermoTest, AssignCopiesTheHeaderAndClonesOwnedBlocksButNoPixels)
{
    auto source = CThermo::Create();
    source->m_width = 3;
    source->m_height = 2;
    source->m_emissivity = 0.93;
    source->m_presence = CThermo::pfEmissivity | CThermo::pfSerial;
    std::strcpy(source->m_serial, "X-1");
    // The thermogram owns the user data and the GPS frame, so both are created with new and not
    // deleted here.
    source->m_userData = new CountingUserData(42);
    source->m_gps = new CGPSFrame(48.1, 11.5);
    source->m_texts.insert("note");
    ASSERT_TRUE(source->AllocRawData());

    auto target = CThermo::Create();
    // The target starts with a 4 x 4 buffer of its own. Assign has to drop it, since it would no
    // longer match the 3 x 2 size taken from the source.
    target->m_width = target->m_height = 4;
    ASSERT_TRUE(target->AllocRawData());
    target->Assign(source);

    EXPECT_EQ(target->m_raw, nullptr);
    EXPECT_EQ(target->m_width, 3);
    EXPECT_EQ(target->m_emissivity, 0.93);
    EXPECT_EQ(target->m_presence, source->m_presence);
    EXPECT_STREQ(target->m_serial, "X-1");
    EXPECT_EQ(target->m_texts, source->m_texts);
    ASSERT_NE(target->m_userData, nullptr);
    // The addresses must differ: with a shared pointer both thermograms would release the same
    // object.
    EXPECT_NE(target->m_userData, source->m_userData);
    EXPECT_EQ(static_cast<CountingUserData*>(target->m_userData)->value, 42);
    ASSERT_NE(target->m_gps, nullptr);
    EXPECT_NE(target->m_gps, source->m_gps);
    EXPECT_EQ(target->m_gps->m_latitude, 48.1);
}

TEST(ThermoTest, AssigningAThermogramToItselfChangesNothing)
{
    auto thermo = CThermo::Create();
    thermo->m_width = thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    std::fill_n(thermo->m_raw, 4, WORD(9));
    thermo->m_userData = new CountingUserData(1);
    thermo->m_emissivity = 0.5;
    // Assigning from another thermogram drops the target's pixels, so the self-assignment has to
    // be recognised before anything is released. CopyHeader has to do the same.
    thermo->Assign(thermo);
    thermo->CopyHeader(thermo);
    ASSERT_NE(thermo->m_raw, nullptr);
    EXPECT_EQ(Pixels(thermo), std::vector<WORD>(4, 9));
    EXPECT_EQ(thermo->m_emissivity, 0.5);
    EXPECT_NE(thermo->m_userData, nullptr);
}

TEST(ThermoTest, ConversionsGoThroughTheImageTypeOrFallBack)
{
    // The conversions look up the image type by its id, so the linear type must be registered for
    // the first half of the test.
    ASSERT_NE(CKalo::GetType(kLinearTypeId), nullptr);
    auto thermo = CThermo::Create();
    thermo->m_typeId = kLinearTypeId;
    // Linear: a raw value is tenths of a Kelvin; results are in the current unit.
    const double kelvin = 300.0;
    const double t = CurrentTemperatureUnit().FromKelvin(&kelvin);
    // 3000 tenths are 300 K, which is 26.85 when the unit is Celsius.
    EXPECT_DOUBLE_EQ(thermo->I2T(3000), t);
    EXPECT_DOUBLE_EQ(thermo->D2T(3000), t);
    EXPECT_DOUBLE_EQ(thermo->T2D(t), 3000);
    EXPECT_DOUBLE_EQ(thermo->T2I(t), 3000);

    // Without a type, conversions to a temperature give 0, and T2I falls back to the smallest raw
    // value, here 17.
    thermo->m_typeId = 4242; // not registered
    thermo->m_rawMin = 17;
    EXPECT_EQ(thermo->I2T(3000), 0);
    EXPECT_EQ(thermo->D2T(3000), 0);
    EXPECT_EQ(thermo->T2I(t), 17);
}

TEST(ThermoTest, FullRangeLimitsApplyOnlyToTemperatures)
{
    struct Case
    {
        uint32_t presence;
        uint32_t valueFlags;
        bool limits;
    };
    // Limits need the presence flag and metric temperatures, and the values must not be
    // differences. Each of the last three cases breaks just one of these conditions.
    const Case cases[] = {
        {CThermo::pfFullRange, CThermo::vfTemperatureMetric, true},
        {CThermo::pfFullRange, CThermo::vfTemperatureMetric | CThermo::vfValueDifference, false},
        {CThermo::pfFullRange, 0, false},
        {0, CThermo::vfTemperatureMetric, false},
    };
    for (const Case& c : cases)
    {
        auto thermo = CThermo::Create();
        thermo->m_presence = c.presence;
        thermo->m_valueFlags = c.valueFlags;
        EXPECT_EQ(CThermo::HasFullRangeLimits(thermo), c.limits) << c.presence << "/" << c.valueFlags;
    }
    // A null thermogram is accepted and has no limits.
    EXPECT_FALSE(CThermo::HasFullRangeLimits(nullptr));
}

TEST(ThermoTest, SerialNumbersAreNormalised)
{
    struct Case
    {
        const char* serial;
        int count;
        const char* result;
    };
    // Letters, digits, blank, hyphen, underscore and parentheses are kept. One other character,
    // such as "/" or a non-ASCII letter, replaces the whole text by count zeros, and so does an
    // empty text. Asking for 50 gives fewer zeros, as many as the field takes.
    const Case cases[] = {
        {"AB-12 x_(3)", 8, "AB-12 x_(3)"},
        {"AB/12", 8, "00000000"},
        {"A\xC3\xA9", 12, "000000000000"},
        {"", 12, "000000000000"},
        {"", 50, "0000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases)
    {
        auto thermo = CThermo::Create();
        std::strcpy(thermo->m_serial, c.serial);
        // The call repairs the text in place and returns true even when it had to replace it.
        EXPECT_TRUE(thermo->IsValidSerialText(c.count));
        EXPECT_STREQ(thermo->m_serial, c.result) << c.serial;
        // Only a replaced text has to set the flag; for a kept one the flag is not checked.
        if (std::strcmp(c.serial, c.result) != 0)
        {
            EXPECT_TRUE(thermo->m_presence & CThermo::pfSerial) << c.serial;
        }
    }
}

TEST(ThermoTest, TextFieldsAreTrimmedCutAndTerminated)
{
    char field[9];
    // Filled with non-zero bytes, so a terminator that is not written cannot go unnoticed.
    std::memset(field, 'x', sizeof field);
    // The 8 counts text bytes without the terminator, so the field needs 9.
    CopyTrimmedText(field, "  ab cd  ", 8);
    EXPECT_STREQ(field, "ab cd");
    // The last byte is zero as well, although the text ends well before it.
    EXPECT_EQ(field[8], '\0');

    // A source field without terminator is read only up to n bytes; "é" is not split.
    const char unterminated[6] = {'a', 'b', 'c', 'd', '\xC3', '\xA9'};
    // The limit of 5 falls between the two bytes of the last character, so its first byte is
    // dropped too and four letters remain.
    CopyTrimmedText(field, unterminated, 5);
    EXPECT_STREQ(field, "abcd");

    char small[4];
    // Here the 4 is the size of the whole field including the terminator, unlike the count in
    // CopyTrimmedText, so three bytes of text fit.
    CopyTextField("abcdef", small, 4);
    EXPECT_STREQ(small, "abc");
    CopyTextField("\xE2\x82\xAC!", small, 4); // "€!": the euro sign fits, the "!" does not
    EXPECT_STREQ(small, "\xE2\x82\xAC");
    // One byte plus the three of the euro sign would need four, one more than there is room for.
    CopyTextField("a\xE2\x82\xAC", small, 4); // the euro sign would be cut: left out whole
    EXPECT_STREQ(small, "a");

    auto thermo = CThermo::Create();
    const std::string longText = "  " + std::string(300, 'm');
    // The text is cut first and trimmed afterwards. The other order would leave 255 characters
    // instead of 253.
    thermo->SetTrimmedText(longText.c_str(), static_cast<int>(longText.size()));
    EXPECT_EQ(std::strlen(thermo->m_message), 253u); // 255 characters, the two leading spaces trimmed
}

TEST(ThermoTest, FlippingExchangesRowsAroundAMiddleRow)
{
    // 2 x 5 pixels, stride 3 (a padding column that must stay untouched).
    std::vector<WORD> pixels = {0, 1, 99, 10, 11, 99, 20, 21, 99, 30, 31, 99, 40, 41, 99};
    // The stride counts pixels including the padding, and the right and bottom edges are
    // exclusive. Row 0 changes places with row 4 and row 1 with row 3, while row 2 stays.
    FlipRawRowsVertically(3, RECT{0, 0, 2, 5}, pixels.data());
    EXPECT_EQ(pixels, (std::vector<WORD>{40, 41, 99, 30, 31, 99, 20, 21, 99, 10, 11, 99, 0, 1, 99}));

    // RGB: 1 x 2 pixels of 3 bytes, only the second column flipped.
    std::vector<BYTE> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The stride is again in pixels, so a row is 2 * 3 = 6 bytes. Only column 1 lies in the
    // rectangle: 4, 5, 6 and 10, 11, 12 change places.
    FlipRgbRowsVertically(2, RECT{1, 0, 2, 2}, rgb.data());
    EXPECT_EQ(rgb, (std::vector<BYTE>{1, 2, 3, 10, 11, 12, 7, 8, 9, 4, 5, 6}));
}

TEST(ThermoTest, InterlacedImagesAreCompletedFromTheirMeasuredPixels)
{
    struct Case
    {
        int width, height, phase;
        std::vector<WORD> in, out;
    };
    // Phase 0 has its measured pixels in even rows and columns, phase 1 in odd ones. Gaps get the
    // mean of their two neighbours, first along the measured rows, then between rows. In the first
    // case row 0 becomes 10, (10 + 30) / 2 = 20, 30, and row 1 starts with (10 + 50) / 2 = 30. At
    // an edge with only one neighbour that neighbour is copied, as in the last column and row.
    const Case cases[] = {
        {4,
         4,
         0,
         {10, 0, 30, 0, /**/ 0, 0, 0, 0, /**/ 50, 0, 70, 0, /**/ 0, 0, 0, 0},
         {10, 20, 30, 30, /**/ 30, 40, 50, 50, /**/ 50, 60, 70, 70, /**/ 50, 60, 70, 70}},
        {4,
         4,
         1,
         {0, 0, 0, 0, /**/ 0, 10, 0, 30, /**/ 0, 0, 0, 0, /**/ 0, 50, 0, 70},
         {10, 10, 20, 30, /**/ 10, 10, 20, 30, /**/ 30, 30, 40, 50, /**/ 50, 50, 60, 70}},
        // Odd sizes: a measured last column or row keeps its value, a missing one is filled.
        {3, 3, 0, {10, 0, 30, /**/ 0, 0, 0, /**/ 50, 0, 70}, {10, 20, 30, /**/ 30, 40, 50, /**/ 50, 60, 70}},
        {3, 3, 1, {0, 0, 0, /**/ 0, 10, 0, /**/ 0, 0, 0}, {10, 10, 10, /**/ 10, 10, 10, /**/ 10, 10, 10}},
    };
    for (const Case& c : cases)
    {
        // The function works in place, so it gets a copy of the constant input.
        std::vector<WORD> pixels = c.in;
        InterpolateInterlacedRaw(pixels.data(), c.width, c.height, c.phase);
        EXPECT_EQ(pixels, c.out) << c.width << "x" << c.height << " phase " << c.phase;
    }
    std::vector<WORD> single = {5};
    InterpolateInterlacedRaw(single.data(), 1, 1, 0); // too small to interpolate: untouched
    EXPECT_EQ(single[0], 5);
}

TEST(ThermoTest, EqualCalibrationTablesShareOneIndex)
{
    // Builds a new table on each call, so equal indexes below can only come from comparing the
    // contents, not the addresses.
    auto table = [](double scale)
    {
        auto* t = new CConversionTable;
        for (int i = 0; i < 4; ++i)
            t->AddPoint(CConversionTable::e_Forward, i, i * scale);
        return t;
    };
    CCalibrationTableRegistry registry;
    // Registering hands the table over: the registry keeps it or the call destroys it, so the test
    // deletes none.
    EXPECT_EQ(RegisterCalibrationTable(registry, table(2)), 0);
    EXPECT_EQ(RegisterCalibrationTable(registry, table(3)), 1);
    EXPECT_EQ(RegisterCalibrationTable(registry, table(2)), 0); // the new copy is destroyed
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(RegisterCalibrationTable(registry, nullptr), -1);
}

} // namespace

namespace
{
// The rendered bitmap and the visual photo come from the thermogram's own allocator and go back
// to it when the pixels are released (the sanitizer build catches a leak or a mismatched free).
TEST(ThermoTest, BitmapsComeFromAndReturnToTheThermogramsHeap)
{
    auto thermo = CThermo::Create();
    ASSERT_NE(thermo->m_allocator, nullptr);
    // Both bitmaps must be created with the allocator of this very thermogram, because that is
    // where their memory is returned.
    CDIBAllocator* dibs = thermo->m_allocator->GetDIBAllocator();
    ASSERT_NE(dibs, nullptr);
    thermo->m_rendered = new CDIBWrapper(8, 4, 8, dibs);
    thermo->m_visual = new CDIBWrapper(4, 4, 24, dibs);
    EXPECT_EQ(thermo->m_rendered->GetWidth(), 8);
    thermo->FreeBuffers();
    EXPECT_EQ(thermo->m_rendered, nullptr);
    EXPECT_EQ(thermo->m_visual, nullptr);
}
} // namespace

TEST(ThermoTest, DisplayPlanesFollowTheRawValuesAndAreFreedWithTheBuffers)
{
    // Registers the linear type, which the conversions below depend on.
    RegisterTestTypes();
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    EXPECT_FALSE(thermo->IsValidImage());
    // Without a size there is nothing to allocate, so the call fails instead of making empty
    // planes.
    EXPECT_FALSE(thermo->AllocTemps(1, 1, nullptr)); // no size
    thermo->m_typeId = kLinearTypeId;
    thermo->m_width = 3;
    thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    for (int i = 0; i < 6; ++i)
        thermo->m_raw[i] = static_cast<WORD>(2900 + 10 * i);
    EXPECT_TRUE(thermo->IsValidImage());
    // Column 2 of row 1 is index 1 * 3 + 2 = 5, raw value 2950. No temperature plane exists yet,
    // so the value is converted from the raw pixel.
    const double before = thermo->GetPixelValueT_Work(2, 1);
    EXPECT_DOUBLE_EQ(before, thermo->I2T(2950));
    // Valid columns are 0 to 2; a position outside gives 0 rather than reading the start of the
    // next row.
    EXPECT_EQ(thermo->GetPixelValueT_Work(3, 0), 0.0); // outside

    // Besides allocating, the call converts the raw pixels; the filtered plane starts as a copy of
    // the temperatures.
    ASSERT_TRUE(thermo->AllocTemps(1, 1, nullptr));
    ASSERT_NE(thermo->m_temperatures, nullptr);
    ASSERT_NE(thermo->m_imageFiltered, nullptr);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_DOUBLE_EQ(thermo->m_temperatures[i], thermo->I2T(2900 + 10 * i));
        EXPECT_EQ(thermo->m_imageFiltered[i], thermo->m_temperatures[i]);
    }
    // The displayed plane answers once there is one.
    thermo->m_temperatures[5] = 1234;
    EXPECT_EQ(thermo->GetPixelValueT_Work(2, 1), 1234);

    // Set before the allocation, because the per-pixel records are filled with the thermogram's
    // values of that moment.
    thermo->m_emissivity = 0.93;
    ASSERT_TRUE(thermo->AllocPixelInfo());
    EXPECT_DOUBLE_EQ(thermo->m_pixelInfo[4].emissivity, 0.93);
    // The thermogram takes over the bitmap, and FreeBuffers releases it along with the planes.
    thermo->SetSolidDib(new CDIBWrapper(3, 2, 8, CThermo::DefaultAllocator().GetDIBAllocator()));
    EXPECT_NE(thermo->GetSolidDib(), nullptr);
    // FreeBuffers releases every plane (the sanitizer build sees a leak otherwise).
    thermo->FreeBuffers();
    EXPECT_EQ(thermo->m_imageFiltered, nullptr);
    EXPECT_EQ(thermo->m_pixelInfo, nullptr);
    EXPECT_EQ(thermo->GetSolidDib(), nullptr);
}

// Opening a picture converts its pixels once; the document's first correction run then applies the
// image's own values, and repeating the conversion would change nothing. The repeat is skipped
// only while the plane is untouched and every input is the same.
TEST(ThermoTest, AWholeRecalculationIsSkippedOnlyWhileNothingChangedSinceTheConversion)
{
    RegisterTestTypes();
    struct Case
    {
        const char* what;
        std::function<void(CThermo&)> change;
        int conversions; // of the whole-image recalculation that follows
    };
    // Lives outside the lambda that fills it, so the other unit stays in force during the
    // recalculation that follows the change. It is declared before the cases because one of them
    // captures it by reference.
    std::unique_ptr<TemperatureSettingsScope> unit;
    // The counts include conversions made by the change itself. Inputs are compared exactly, so
    // even 1e-9 on the ambient temperature matters, and the raw contents count as well as the
    // buffer: flipping the lowest bit of the last pixel is enough.
    const Case cases[] = {
        {"nothing", [](CThermo&) {}, 0},
        {"the emissivity", [](CThermo& t) { t.m_emissivity = 0.93; }, 1},
        {"the ambient temperature", [](CThermo& t) { t.m_ambient += 1e-9; }, 1},
        {"the transmission", [](CThermo& t) { t.m_transmission = 0.8; }, 1},
        {"the reference offset", [](CThermo& t) { t.m_intensityOffset = 3; }, 1},
        {"the correction mode", [](CThermo& t) { t.m_correctionMode = 2; }, 1},
        {"the display unit", [&](CThermo&) { unit = std::make_unique<TemperatureSettingsScope>("F"); }, 1},
        {"the raw buffer", [](CThermo& t) { t.AllocRawData(); std::fill_n(t.m_raw, 12, WORD(3000)); }, 1},
        // A live source writes the next frame into the buffer it already has.
        {"the pixels in place", [](CThermo& t) { t.m_raw[11] ^= 1; }, 1},
        {"the plane, said", [](CThermo& t) { t.m_temperatures[0] = 5; ForgetThermoConversion(&t); }, 1},
        {"the histograms reset", [](CThermo& t) { t.ResetHistograms(); }, 1},
        {"a per-pixel plane", [](CThermo& t) { t.AllocPixelInfo(); }, 1},
        // A part recalculated (1) leaves the plane no plain conversion of one set of values.
        {"a part recalculated", [](CThermo& t) { t.Calculate(t.m_temperatures, RECT{1, 1, 2, 2}); }, 2},
        // The first repeat is skipped (0); a filter chain may then have written the plane.
        {"a repeat", [](CThermo& t) { t.Calculate(t.m_temperatures, t.GetImageRect()); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRefcountPtr<CThermo> thermo = RampThermo(4, 3, 2900, 7);
        // This does the first conversion, so the counter is read only afterwards.
        ASSERT_TRUE(thermo->AllocTemps(1, 0, nullptr));
        const int before = LinearTypeConversions();
        c.change(*thermo);
        ASSERT_TRUE(thermo->Calculate(thermo->m_temperatures, thermo->GetImageRect()));
        EXPECT_EQ(c.conversions, LinearTypeConversions() - before);
        // Whatever was skipped, the plane holds what a fresh conversion gives.
        std::vector<double> fresh(12, 0.0);
        // A separate buffer is never skipped and adds to the counter, so this comparison has to
        // come after the count has been checked.
        ASSERT_TRUE(thermo->Calculate(fresh.data(), thermo->GetImageRect()));
        EXPECT_EQ(fresh, std::vector<double>(thermo->m_temperatures, thermo->m_temperatures + 12));
        // Ends the temporary unit before the next case; for the other cases the pointer is empty
        // and nothing happens.
        unit.reset();
    }
    // Another buffer is always computed and leaves the kept conversion alone.
    CRefcountPtr<CThermo> thermo = RampThermo(4, 3, 2900, 7);
    ASSERT_TRUE(thermo->AllocTemps(1, 0, nullptr));
    // The plane was converted by AllocTemps. Computing into this buffer costs one conversion, and
    // the repeat into the plane costs none, so the total is 1.
    std::vector<double> other(12, 0.0);
    const int before = LinearTypeConversions();
    ASSERT_TRUE(thermo->Calculate(other.data(), thermo->GetImageRect()));
    ASSERT_TRUE(thermo->Calculate(thermo->m_temperatures, thermo->GetImageRect()));
    EXPECT_EQ(1, LinearTypeConversions() - before);
    // The first raw value is 2900 tenths, which is 290 K.
    EXPECT_DOUBLE_EQ(FromKelvin(290.0), other[0]);
}
