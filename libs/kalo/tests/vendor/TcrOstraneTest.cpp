// The Ostrane TC2 files: their segments, the calibration record and the table sampled from its
// rational function, and the image type (recognition, load, save, update, photo placement,
// camera 42's model text).
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/TCRImageOstraneFile.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/vendor/SavedExtras.h"
#include "kalo/tests/vendor/TcrOstraneDelcaroFixtures.h"
#include "kalo/tests/vendor/TcrTestSupport.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{
using namespace tcr;

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/tcr_ostrane";

// One instance serves all the tests, so GetLastError after a failed load or save asks the same
// object that failed. The error text must be read before the next call on it.
CKaloTypeTCROstrane& Ostrane()
{
    static CKaloTypeTCROstrane type;
    return type;
}

// The object comes back even after a failed load. Tests that expect failure pass false and then
// look at the error text of the shared type.
CRefcountPtr<CThermo> LoadOstrane(const std::string& path, bool expectSuccess = true)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    const BOOL ok = Ostrane().Load(thermo, CString(path.c_str()), CKaloType::lfPixels);
    EXPECT_EQ(ok != FALSE, expectSuccess) << Ostrane().GetLastError().GetString();
    return thermo;
}

// An Ostrane reader on a file holding the segments.
std::unique_ptr<CTCRImageOstraneFile> OpenOstrane(const TempDir& dir, const std::vector<TcrSegment>& segments,
                                                  Endian endian = Endian::Little)
{
    // The file name is fixed, so a second call with the same directory overwrites the file behind
    // an earlier reader. Finish with one reader before opening the next.
    const std::string path = dir.File("segments.tc2");
    WriteTcrFile(path, BuildTcrNative(segments, endian, 1, 2));
    return std::make_unique<CTCRImageOstraneFile>(CString(path.c_str()));
}

double Celsius(double value)
{
    // Temperatures in a CThermo are in the currently selected unit. Going through kelvin keeps the
    // expected Celsius numbers valid whichever unit that is.
    return CurrentUnitToKelvin(value) - 273.15;
}

std::vector<int> TableKeys(const CTCRTempTransformerOstrane& t)
{
    // Iteration runs on a local table, because the transformer is const and hands out its table by
    // reference.
    CConversionTable table = t.GetTable();
    std::vector<int> keys;
    for (table.Begin(CConversionTable::e_Forward); !table.AtEnd(); table.Next())
    {
        double key = 0, value = 0;
        table.GetPoint(&key, &value);
        keys.push_back(static_cast<int>(key));
    }
    return keys;
}

// A calibration segment holding the record (no validation).
CRefcountPtr<CDataSegmentOstraneCalibrationData> CalibrationOf(const OstraneCalibration& c)
{
    const std::vector<uint8_t> bytes = OstraneCalibrationPayload(c);
    std::array<uint8_t, CDataSegmentOstraneCalibrationData::kSize> record{};
    // std::copy checks no bounds, so the fixture's 5364 bytes must not exceed kSize. Skipping
    // validation is intended: it lets a test build transformers from records of its choice.
    std::copy(bytes.begin(), bytes.end(), record.begin());
    CRefcountPtr<CDataSegmentOstraneCalibrationData> segment(new CDataSegmentOstraneCalibrationData());
    segment->SetRecord(record);
    return segment;
}

TEST(TcrOstraneSegments, ImageDescriptionSizes)
{
    TempDir dir;
    // The two refused cases fail for different reasons: 355 is too small a stated size although
    // 372 bytes are present, and 372 is a proper size with just 370 bytes behind it.
    const struct
    {
        uint32_t size, payload;
        bool valid;
    } cases[] = {{372, 372, true}, {356, 356, true}, {400, 400, true}, {355, 372, false}, {372, 370, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        OstraneImageInfo info;
        info.size = c.size;
        info.payloadLength = c.payload;
        auto reader = OpenOstrane(dir, {{66, OstraneImageInfoPayload(info)}});
        const std::string error = ErrorOf([&] { reader->LoadSegments(66, 66); });
        if (!c.valid)
        {
            EXPECT_NE(error.find("invalid TC2 segment"), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        auto* segment = dynamic_cast<CDataSegmentOstraneImageInfo*>(
            static_cast<IDataSegment*>(reader->GetLoadedSegments(66).front()));
        ASSERT_TRUE(segment);
        EXPECT_NEAR(segment->GetEmissivity(), 0.95, 1e-7);
        // A longer record is held as its first 372 bytes, and written back as exactly those, its
        // size field saying so.
        const uint32_t held = std::min<uint32_t>(c.size, 372);
        // A stated 400 is held as 372, while 356 stays 356 and is not padded.
        EXPECT_EQ(segment->GetSize(), held);
        CMemFile memory;
        CTCRSegmentFileWriter writer(memory, 2, 0);
        // Measuring from this position counts the segment alone, even if the writer has already
        // put something into the file.
        const ULONGLONG before = memory.GetPosition();
        segment->Write(writer);
        EXPECT_EQ(memory.GetPosition() - before, held);
    }
}

TEST(TcrOstraneSegments, PixelValuesFollowTheirHeadersByteOrder)
{
    TempDir dir;
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        // The container's order plays no part for the values.
        auto reader = OpenOstrane(dir, {{23, OstranePixelPayload(2, 1, {0x1234, 0xABCD}, big)}}, Endian::Big);
        reader->LoadSegments(23, 23);
        auto* pixels =
            dynamic_cast<CDataSegmentOstranePPixelData*>(static_cast<IDataSegment*>(reader->GetLoadedSegments(23)[0]));
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->GetValues(), (std::vector<uint16_t>{0x1234, 0xABCD}));
        EXPECT_EQ(pixels->IsBigEndianValues(), big);
        CMemFile memory;
        CTCRSegmentFileWriter writer(memory, 2, 0);
        pixels->Write(writer);
        const ULONGLONG length = memory.GetLength();
        std::vector<uint8_t> written(static_cast<size_t>(length));
        memory.SeekToBegin();
        memory.Read(written.data(), static_cast<UINT>(length));
        // Comparing all bytes covers the header's flag together with the values, so a write that
        // converted the values but kept the flag would be noticed.
        EXPECT_EQ(written, OstranePixelPayload(2, 1, {0x1234, 0xABCD}, big));
    }
}

TEST(TcrOstraneSegments, PixelCountBeyondThePayloadIsRefused)
{
    // 2 w h wraps round to 65536 in 64 bits: the values must still be checked against the payload
    // before anything is allocated for them.
    const uint32_t w = 0x80008000u, h = 0xFFFF0001u;
    // The product is 2^63 + 2^15, and doubling it gives 2^64 + 65536, of which 64 bits keep 65536.
    // The payload holds exactly that many bytes, 32768 values of two, so a plain size comparison
    // would accept these dimensions.
    ASSERT_EQ(2 * (static_cast<uint64_t>(w) * h), 65536u);
    TempDir dir;
    auto reader = OpenOstrane(dir, {{23, OstranePixelPayload(w, h, std::vector<uint16_t>(32768, 7))}});
    EXPECT_NE(ErrorOf([&] { reader->LoadSegments(23, 23); }).find("invalid TC2 segment"), std::string::npos);
}

TEST(TcrOstraneSegments, PhotoAndPaletteSizes)
{
    TempDir dir;
    std::vector<uint8_t> photo = OstranePhotoPayload(0, 0, 400, 300);
    // The photo payload must have its exact length: one byte less and one byte more are both
    // refused.
    for (int delta : {-1, 0, 1})
    {
        SCOPED_TRACE(delta);
        std::vector<uint8_t> payload = photo;
        // Adding -1 to the unsigned size wraps round and gives one less, as wanted.
        payload.resize(payload.size() + delta);
        auto reader = OpenOstrane(dir, {{24, payload}});
        const std::string error = ErrorOf([&] { reader->LoadSegments(24, 24); });
        EXPECT_EQ(error.empty(), delta == 0) << error;
    }
    // A palette range shorter than its record is refused rather than read from the next segment.
    std::vector<uint8_t> palette = OstranePalettePayload(1, 2);
    // The stated size remains 76 with 70 bytes present. Segment 700 is added so that other data
    // exists in the file for an overlong read to pick up.
    palette.resize(70);
    auto reader = OpenOstrane(dir, {{25, palette}, {700, std::vector<uint8_t>(16, 1)}});
    EXPECT_NE(ErrorOf([&] { reader->LoadSegments(25, 25); }).find("invalid TC2 segment"), std::string::npos);
}

TEST(TcrOstraneCalibration, Validation)
{
    EXPECT_TRUE(CDataSegmentOstraneCalibrationData::Validate(OstraneCalibrationPayload({}).data()));
    // Each change is meant to break one rule while the others hold. The narrow range moves the fit
    // limits along, and the range below -250 moves the object limit too; otherwise the refusal
    // could come from a different check.
    const struct
    {
        const char* what;
        void (*change)(OstraneCalibration&);
    } invalid[] = {
        {"range 4.9 wide", [](OstraneCalibration& c)
         { c.calibratedHigh = c.calibratedLow + 4.9f, c.fitHigh = c.calibratedHigh, c.fitLow = c.calibratedLow; }},
        {"range below -250",
         [](OstraneCalibration& c) { c.calibratedLow = -251, c.objectLow = -260, c.fitLow = -251; }},
        {"no sections", [](OstraneCalibration& c) { c.sectionCount = 0; }},
        {"four sections", [](OstraneCalibration& c) { c.sectionCount = 4; }},
        {"section not finite", [](OstraneCalibration& c) { c.sections[0][3] = NAN; }},
        {"coefficient not finite", [](OstraneCalibration& c) { c.q[3] = INFINITY; }},
        {"fit outside the range", [](OstraneCalibration& c) { c.fitHigh = 301; }},
        {"raw bounds reversed", [](OstraneCalibration& c) { c.rawLow = 10, c.rawHigh = 9; }},
        {"raw bound beyond 16 bits", [](OstraneCalibration& c) { c.rawHigh = 65536; }},
    };
    TempDir dir;
    for (const auto& c : invalid)
    {
        SCOPED_TRACE(c.what);
        // A fresh valid record for each case keeps the changes from adding up.
        OstraneCalibration calibration;
        c.change(calibration);
        EXPECT_FALSE(CDataSegmentOstraneCalibrationData::Validate(OstraneCalibrationPayload(calibration).data()));
        // The same record goes through the file as well, which shows that loading applies the
        // validation and does not merely offer it.
        auto reader = OpenOstrane(dir, {{85, OstraneCalibrationPayload(calibration)}});
        EXPECT_NE(ErrorOf([&] { reader->LoadSegments(85, 85); }).find("invalid TC2 segment"), std::string::npos);
    }
}

// With p = {0, p1} and q = {1} the function is p1 x - 273.15 over raw 0 to 10. The expected keys
// are what halving gives, with midpoints rounded down, until neighbours lie at most one degree
// apart. For 0.5 that adds 5, then 2 and 7, then 3 and 8, and a gap of two raw values is already
// fine.
TEST(TcrOstraneCalibration, RationalFunctionIsSampledAdaptively)
{
    const struct
    {
        float p1;
        std::vector<int> keys;
    } cases[] = {{1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                 {0.5f, {0, 2, 3, 5, 7, 8, 10}},
                 // Steeper than the tolerance between neighbouring raw values: every raw value, and
                 // the sampling ends.
                 {10.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.p1);
        OstraneCalibration calibration;
        calibration.p = {0, c.p1, 0, 0, 0};
        calibration.rawHigh = 10;
        CTCRTempTransformerOstrane t(*CalibrationOf(calibration), 1.0);
        EXPECT_EQ(TableKeys(t), c.keys);
        // For a slope of 0.5 this is 2 - 273.15 = -271.15.
        EXPECT_DOUBLE_EQ(t.Rational(4), 4 * c.p1 - 273.15);
        // With emissivity and transmission 1 the reflected temperature plays no part.
        for (double ambient : {-10.0, 35.0})
            EXPECT_NEAR(t.SignalToTemperature(t.RawToSignal(6), 1, ambient), 6 * c.p1 - 273.15, 1e-9);
        // The limits are those of the calibrated range, -20 and 300, and not the wider object
        // range of -40 to 500.
        EXPECT_EQ(t.GetTMin(), -20);
        EXPECT_EQ(t.GetTMax(), 300);
    }

    // A record whose raw bounds are equal gives an empty transformer, which is not registered.
    OstraneCalibration flat;
    flat.rawLow = flat.rawHigh = 5;
    EXPECT_EQ(CreateOstraneTransformerIndex(*CalibrationOf(flat), 1.0), -1);
    // Equal records and transmissions share one registry entry.
    const int64_t a = CreateOstraneTransformerIndex(*CalibrationOf({}), 0.9);
    // Index 0 is a valid entry; a negative one means that nothing was registered.
    EXPECT_GE(a, 0);
    EXPECT_EQ(CreateOstraneTransformerIndex(*CalibrationOf({}), 0.9), a);
    EXPECT_NE(CreateOstraneTransformerIndex(*CalibrationOf({}), 0.8), a);
}

TEST(TcrOstraneCalibration, TransmissionsShareOneSampledTable)
{
    // The table is the heavy part of a transformer and does not depend on the transmission: the
    // transformers kept for each transmission of one record hold one table between them.
    const auto calibration = CalibrationOf({});
    const CTCRTempTransformerOstrane a(*calibration, 0.9), b(*calibration, 0.8), c(*calibration, 0.9);
    // The addresses are compared, not the contents: two equal tables built separately would fail
    // here.
    EXPECT_EQ(&a.GetTable(), &b.GetTable());
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(c));
    EXPECT_NE(a.SignalToTemperature(30000, 1, 20), b.SignalToTemperature(30000, 1, 20));
    OstraneCalibration steeper;
    steeper.p = {0, 2.0f, 0, 0, 0};
    const CTCRTempTransformerOstrane d(*CalibrationOf(steeper), 0.9);
    EXPECT_NE(&a.GetTable(), &d.GetTable());
    // The transmission is the same as for a, so the difference comes from the record alone.
    EXPECT_FALSE(a.Equals(d));

    const int64_t i9 = CreateOstraneTransformerIndex(*calibration, 0.9);
    const int64_t i8 = CreateOstraneTransformerIndex(*calibration, 0.8);
    ASSERT_NE(i9, i8);
    // The same sharing is checked for transformers fetched from the registry, where two indices
    // must lead to one table.
    const auto* t9 = dynamic_cast<const CTCRTempTransformerOstrane*>(&GetTransformer(i9)->Impl());
    const auto* t8 = dynamic_cast<const CTCRTempTransformerOstrane*>(&GetTransformer(i8)->Impl());
    ASSERT_TRUE(t9 && t8);
    EXPECT_EQ(&t9->GetTable(), &t8->GetTable());
}

TEST(TcrOstraneType, SmallPictureLoadsEnlargedAndReadsTheCalibration)
{
    TempDir dir;
    OstraneFileOptions o;
    o.width = 160;
    o.height = 120;
    o.values.resize(160 * 120);
    // The values run from 12000 to 13947 without wrapping. A step right adds 10 and a step down
    // adds 3, so swapped axes or a row slip change the numbers.
    for (size_t i = 0; i < o.values.size(); ++i)
        o.values[i] = static_cast<uint16_t>(12000 + (i % 160) * 10 + (i / 160) * 3);
    o.info.emissivity = 1;
    o.info.transmission = 1;
    // 43200000 milliseconds are twelve hours, hence the half day added to the expected date below.
    o.info.captureTime = CaptureTime(2024, 12, 31, 43200000);
    o.photo = true;
    const std::string path = dir.File("small.tc2");
    const std::vector<uint8_t> bytes = BuildOstraneFile(o);
    WriteTcrFile(path, bytes);

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Ostrane().IsThermoPicture(file, 0), 42);
    file.Close();

    CRefcountPtr<CThermo> thermo = LoadOstrane(path);
    ASSERT_EQ(thermo->m_width, 320);
    ASSERT_EQ(thermo->m_height, 240);
    EXPECT_EQ(thermo->m_typeId, 28);
    EXPECT_EQ(thermo->m_cameraId, 42);
    // Ambient comes from the reflected temperature of the image information, the current minimum
    // from the palette's 10 to 40, and the full maximum from the calibrated range.
    EXPECT_NEAR(Celsius(thermo->m_ambient), 20, 1e-4);
    EXPECT_NEAR(Celsius(thermo->m_currentMin), 10, 1e-9);
    EXPECT_NEAR(Celsius(thermo->m_fullMax), 300, 1e-9);
    // The 31st of December loads, at noon.
    double expected = 0;
    ASSERT_TRUE(OleDayNumber(2024, 12, 31, &expected));
    EXPECT_DOUBLE_EQ(thermo->m_dateTime, expected + 0.5);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfDateTime);
    EXPECT_EQ(CKaloCameraTCROstrane().GetModel(thermo), CString("OST-640"));

    // Rows are addressed by the raw data's own width, which need not equal the picture's width.
    const int stride = thermo->RawDataWidth();
    // Doubling the picture must leave each original value untouched at the even coordinates; the
    // values in between are not checked here.
    for (int y : {0, 7, 119})
        for (int x : {0, 33, 159})
            EXPECT_EQ(thermo->m_raw[static_cast<size_t>(2 * y) * stride + 2 * x], o.values[y * 160 + x]);
    // With emissivity and transmission 1 a pixel reads R(raw) = (raw - 10000) / 100.
    double t = 0;
    // Pixel (66, 14) of the doubled picture is source pixel (33, 7) with raw 12000 + 330 + 21 =
    // 12351, which reads 23.51 degrees Celsius.
    const RECT pixel{66, 14, 67, 15};
    Ostrane().RawToTemperature(thermo, &t, 1, &pixel);
    EXPECT_NEAR(Celsius(t), (o.values[7 * 160 + 33] - 10000) / 100.0, 1e-4);

    // The photo and its placement.
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Ostrane().GetFileVisualCapabilities(file), 5);
    // One open file serves all three photo queries, so it is rewound between them.
    file.SeekToBegin();
    std::unique_ptr<CDIBWrapper> photo(Ostrane().LoadVisualImage(file));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetWidth(), 640);
    EXPECT_EQ(photo->GetHeight(), 480);
    file.SeekToBegin();
    CKaloVisualLayerInfo info;
    ASSERT_TRUE(Ostrane().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 640);
    // A 400 x 300 area centred on the 640 x 480 photo starts at (120, 90). The horizontal offset
    // 10 moves it right, and the vertical offset -5 moves it down, so vertical offsets count
    // upwards.
    EXPECT_EQ(info.m_kaloRectLeft, 120 + 10);
    EXPECT_EQ(info.m_kaloRectTop, 90 + 5);
    EXPECT_EQ(info.m_kaloRectRight, 530);
    EXPECT_EQ(info.m_kaloRectBottom, 395);
    EXPECT_EQ(info.m_alphaLevel, 128);
    file.Close();

    // A save keeps the other segments and the photo, and keeps the displayed size.
    const std::string saved = dir.File("saved.tc2");
    // Null stands for no new temperatures, and the raw values must then come back bit for bit.
    ASSERT_TRUE(Ostrane().Save(thermo, CString(saved.c_str()), nullptr)) << Ostrane().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadOstrane(saved);
    ASSERT_EQ(again->m_width, 320);
    ASSERT_EQ(again->m_height, 240);
    for (size_t i = 0; i < static_cast<size_t>(stride) * 240; ++i)
        ASSERT_EQ(again->m_raw[i], thermo->m_raw[i]) << i;
    EXPECT_EQ(CKaloCameraTCROstrane().GetModel(again), CString("OST-640"));
    CTCRImageOstraneFile reader(CString(saved.c_str()));
    reader.CheckFamily();
    EXPECT_EQ(reader.GetPlatform(), 2);
    EXPECT_FALSE(reader.IsBigEndian());
    // Type 32511 was not in the source file, so the save adds the extension segment itself. The
    // rest, including the unrelated 700, has to be carried over.
    for (int type : {3, 24, 25, 66, 81, 85, 700, 32511})
        EXPECT_TRUE(reader.HasSegment(type)) << type;
    const PhotoPixels kept = PhotoOf(Ostrane(), saved);
    EXPECT_EQ(kept.width, 640);
    EXPECT_TRUE(kept == PhotoOf(Ostrane(), path));
}

TEST(TcrOstraneType, CaptureDateCountsMonthsAndDaysFromOne)
{
    TempDir dir;
    double february28 = 0, january1 = 0;
    ASSERT_TRUE(OleDayNumber(2023, 2, 28, &february28));
    ASSERT_TRUE(OleDayNumber(2023, 1, 1, &january1));
    // Month, day, year and time of day outside their ranges leave the picture without a date. 30
    // February passes those ranges and fails in the calendar, so the date counts as present with
    // value 0. 21600000 milliseconds are six hours, a quarter day.
    const struct
    {
        uint64_t value;
        bool dated;
        double date;
    } cases[] = {
        {CaptureTime(2023, 2, 28, 0), true, february28}, {CaptureTime(2023, 1, 1, 21600000), true, january1 + 0.25},
        {CaptureTime(2023, 2, 30, 0), true, 0}, // no such day: the date 0
        {CaptureTime(2023, 0, 5, 0), false, 0},          {CaptureTime(2023, 5, 0, 0), false, 0},
        {CaptureTime(2023, 13, 5, 0), false, 0},         {CaptureTime(2023, 5, 32, 0), false, 0},
        {CaptureTime(1989, 5, 5, 0), false, 0},          {CaptureTime(2023, 5, 5, 86400000), false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        OstraneFileOptions o;
        o.info.captureTime = c.value;
        const std::string path = dir.File("date.tc2");
        WriteTcrFile(path, BuildOstraneFile(o));
        CRefcountPtr<CThermo> thermo = LoadOstrane(path);
        EXPECT_EQ((thermo->m_presence & CThermo::pfDateTime) != 0, c.dated);
        // The date is left unchecked when the presence flag is clear.
        if (c.dated)
        {
            EXPECT_DOUBLE_EQ(thermo->m_dateTime, c.date);
        }
    }
}

TEST(TcrOstraneType, SaveFromTemperaturesClampsToTheFileRange)
{
    TempDir dir;
    OstraneFileOptions o;
    o.width = 2;
    o.height = 2;
    // The flag keeps the 2 x 2 picture at its size; the width check after loading depends on it.
    o.noEnlargement = 1;
    const std::string path = dir.File("t.tc2");
    WriteTcrFile(path, BuildOstraneFile(o));
    CRefcountPtr<CThermo> thermo = LoadOstrane(path);
    ASSERT_EQ(thermo->m_width, 2);
    // The extension's parameters: emissivity 0.8, ambient 25 C, transmission 0.7 (the file's 0.9
    // stays with the calibration).
    EXPECT_NEAR(thermo->m_emissivity, 0.8, 1e-6);
    // Turns a fractional raw value into a temperature with the loaded file's own parameters.
    // Saving must then invert exactly this conversion, so the test sees the rounding alone:
    // 30000.6 has to end as 30001 and 30000.4 as 30000.
    auto temperatureOfRaw = [&](double raw)
    {
        const double signal = raw;
        return Ostrane().GetSignalToTemperature(thermo)(thermo, &signal);
    };
    // Just above and below the halves; far beyond the calibration the value is held to 0 and
    // 65535 instead of wrapping around.
    const double values[] = {temperatureOfRaw(30000.6), temperatureOfRaw(30000.4), -1e6, 1e6};
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Ostrane().Save(thermo, CString(saved.c_str()), values)) << Ostrane().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadOstrane(saved);
    const int stride = again->RawDataWidth();
    EXPECT_EQ(again->m_raw[0], 30001);
    EXPECT_EQ(again->m_raw[1], 30000);
    EXPECT_EQ(again->m_raw[stride], 0);
    EXPECT_EQ(again->m_raw[stride + 1], 65535);
}

TEST(TcrOstraneType, PhotoPlacementRules)
{
    // In the second case the centred 200 x 100 area starts at (220, 190), and the offsets 20 and
    // 10 move it to (240, 180). An area that is empty, wider than the photo or as large as the
    // photo falls back to the centred 400 x 300.
    const struct
    {
        int32_t dx, dy, w, h;
        RECT expected;
    } areas[] = {{0, 0, 400, 300, {120, 90, 520, 390}},
                 {20, 10, 200, 100, {240, 180, 440, 280}},
                 {0, 0, 640, 480, {120, 90, 520, 390}}, // the whole photo: the default instead
                 {0, 0, 0, 300, {120, 90, 520, 390}},
                 {0, 0, 700, 300, {120, 90, 520, 390}}};
    TempDir dir;
    for (const auto& a : areas)
    {
        SCOPED_TRACE(a.dx + 1000 * a.w);
        auto reader = OpenOstrane(dir, {{24, OstranePhotoPayload(a.dx, a.dy, a.w, a.h)}});
        const SegmentPtr segment = reader->FindSegment(24);
        const auto* photo = dynamic_cast<const CDataSegmentOstraneVLData*>(static_cast<IDataSegment*>(segment));
        ASSERT_TRUE(photo);
        RECT area{};
        photo->GetInfraredArea(&area);
        EXPECT_EQ(area.left, a.expected.left);
        EXPECT_EQ(area.top, a.expected.top);
        EXPECT_EQ(area.right, a.expected.right);
        EXPECT_EQ(area.bottom, a.expected.bottom);
    }
}

TEST(TcrOstraneType, UpdateKeepsTheFilesOwnSegments)
{
    TempDir dir;
    OstraneFileOptions o;
    const std::string path = dir.File("update.tc2");
    const std::vector<uint8_t> original = BuildOstraneFile(o);
    WriteTcrFile(path, original);
    CRefcountPtr<CThermo> thermo = LoadOstrane(path);
    // The file was built with 0.95, so reading back 0.5 shows that the new value was stored and
    // wins over the image information.
    thermo->m_emissivity = 0.5;
    ASSERT_TRUE(Ostrane().UpdateFileParameters(thermo, CString(path.c_str()))) << Ostrane().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadOstrane(path);
    EXPECT_NEAR(again->m_emissivity, 0.5, 1e-6);
    CTCRImageOstraneFile reader(CString(path.c_str()));
    reader.CheckFamily();
    EXPECT_EQ(reader.GetPlatform(), 2);
    // The one segment more is accounted for by the extension, which the default options leave out;
    // an update that dropped or doubled a segment would change this count.
    EXPECT_EQ(reader.GetEntries().size(), OstraneSegments(o).size() + 1);
    SaveFuzzSeed(kCorpus, "ostrane_updated", ReadTcrFile(path));
}

TEST(TcrOstraneType, BrokenFilesFailWithTheirReason)
{
    TempDir dir;
    // A calibration whose raw bounds are equal validates but gives no transformer.
    OstraneFileOptions flat;
    // Equal bounds differ from reversed ones: the segment itself loads, and the failure comes
    // later, when no transformer can be made. The error text tells the two apart.
    flat.calibration.rawLow = flat.calibration.rawHigh = 7;
    const std::string path = dir.File("coeff.tc2");
    WriteTcrFile(path, BuildOstraneFile(flat));
    LoadOstrane(path, false);
    EXPECT_NE(std::string(Ostrane().GetLastError().GetString()).find("contains invalid temperature coefficients"),
              std::string::npos);

    // Without an image description, or on another platform, the file is no Ostrane image.
    auto segments = OstraneSegments({});
    // Everything but segment 66 stays, so the refusal can be put down to the missing image
    // description.
    std::erase_if(segments, [](const TcrSegment& s) { return s.type == 66; });
    WriteTcrFile(path, BuildTcrNative(segments, Endian::Little, 1, 2));
    LoadOstrane(path, false);
    EXPECT_NE(std::string(Ostrane().GetLastError().GetString()).find("not a valid TC2 image"), std::string::npos);
    // The segments are a full Ostrane set; the platform number 3 alone must be enough to refuse
    // the file.
    WriteTcrFile(path, BuildTcrNative(OstraneSegments({}), Endian::Little, 1, 3));
    LoadOstrane(path, false);

    // A save needs the segments of a loaded file.
    CRefcountPtr<CThermo> bare = CThermo::Create();
    // A fresh CThermo never went through a load, so it has no kept segments to write from.
    EXPECT_FALSE(Ostrane().Save(bare, CString(dir.File("bare.tc2").c_str()), nullptr));
}

TEST(TcrOstraneType, OnlyOstraneTakesOstraneFiles)
{
    TempDir dir;
    const std::string path = dir.File("o.tc2");
    // Recognition has to give the same answers in both container byte orders. Each type gets the
    // file rewound, so that a refusal does not stem from where the previous one stopped reading.
    for (bool big : {false, true})
    {
        OstraneFileOptions o;
        o.bigEndianContainer = big;
        WriteTcrFile(path, BuildOstraneFile(o));
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(Ostrane().IsThermoPicture(file, 0), 42) << big;
        file.SeekToBegin();
        // The other TC2 types must decline the file as well; if two types claimed it, the result
        // would depend on which one was asked first.
        CKaloTypeTCRDelcaro delcaro;
        EXPECT_EQ(delcaro.IsThermoPicture(file, 0), kNoCamera);
        file.SeekToBegin();
        CKaloTypeTCR brisavo;
        EXPECT_EQ(brisavo.IsThermoPicture(file, 0), kNoCamera);
    }
    // A Brisavo file is not an Ostrane file.
    WriteTcrFile(path, BuildBrisavoFile(Endian::Little, 4, 6));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Ostrane().IsThermoPicture(file, 0), kNoCamera);
    // Without any data the camera names every family that shares it.
    EXPECT_EQ(CKaloCameraTCROstrane().GetModel(nullptr), CString("Ostrane/Delcaro/Viroka"));
}

TEST(TcrOstraneType, Battery)
{
    TempDir dir;
    // A complete binary PGM picture of 2 x 1 pixels: valid data, but of a foreign format.
    const std::vector<uint8_t> pgm{'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2};
    ExpectForeignFileRefused(Ostrane(), pgm, dir.File("other.tc2"));
    OstraneFileOptions o;
    // A 6 x 5 picture keeps the file small, while its unequal sides still tell width from height.
    o.width = 6;
    o.height = 5;
    const auto bytes = BuildOstraneFile(o);
    ExpectTruncationsRefused(Ostrane(), bytes, dir.File("cut.tc2"));
    const std::string path = dir.File("whole.tc2");
    WriteTcrFile(path, bytes);
    SaveFuzzSeed(kCorpus, "ostrane_6x5", bytes);
    CRefcountPtr<CThermo> thermo = LoadOstrane(path);
    // Saves the loaded picture and loads it again, allowing a difference of 1e-9. The file is
    // written under a name of its own, so the source stays as it was.
    ExpectSaveLoadSame(Ostrane(), *thermo, dir.File("again.tc2"), 1e-9);
}

} // namespace
} // namespace quarnet::test
