// The Delcaro TC2 files: their segments, the radiometric model of scaled apparent temperatures,
// and the image type (recognition, load in either pixel order, save, update, photo placement).
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/TCRImageDelcaroFile.h"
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

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/tcr_delcaro";

// One type object serves all tests here and keeps its last error, so GetLastError has to be read
// before the next call on it.
CKaloTypeTCRDelcaro& Delcaro()
{
    static CKaloTypeTCRDelcaro type;
    return type;
}

// Returns the picture whatever the outcome. After an unexpected failure the caller goes on with a
// picture that was not loaded, since EXPECT_EQ does not stop the test.
CRefcountPtr<CThermo> LoadDelcaro(const std::string& path, bool expectSuccess = true)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    const BOOL ok = Delcaro().Load(thermo, CString(path.c_str()), CKaloType::lfPixels);
    EXPECT_EQ(ok != FALSE, expectSuccess) << Delcaro().GetLastError().GetString();
    return thermo;
}

// Writes a little-endian version 1 file of platform 3 under one fixed name. A second call in the
// same directory overwrites it, so the reader before must be finished with; the loops below drop
// theirs at the end of each pass.
std::unique_ptr<CTCRImageDelcaroFile> OpenDelcaro(const TempDir& dir, const std::vector<TcrSegment>& segments)
{
    const std::string path = dir.File("segments.tc2");
    WriteTcrFile(path, BuildTcrNative(segments, Endian::Little, 1, 3));
    return std::make_unique<CTCRImageDelcaroFile>(CString(path.c_str()));
}

double Celsius(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

// The temperature (current unit) of the pixel at (x, y).
double PixelTemperature(const CThermo* thermo, int x, int y)
{
    double t = 0;
    const RECT pixel{x, y, x + 1, y + 1};
    Delcaro().RawToTemperature(thermo, &t, 1, &pixel);
    return t;
}

TEST(TcrDelcaroSegments, HeaderChecks)
{
    TempDir dir;
    DelcaroPhoto wide;
    wide.width = 2001;
    DelcaroTemperatures zeroScale;
    zeroScale.scale = 0;
    DelcaroTemperatures shortValues;
    // 60 bytes of header and six 16-bit values for the default 3 by 2 picture make 72; 71 cuts the
    // last value in half.
    shortValues.payloadLength = 60 + 2 * 6 - 1;
    const struct
    {
        const char* what;
        TcrSegment segment;
    } invalid[] = {
        {"photo wider than 2000", {24, DelcaroPhotoPayload(wide)}},
        {"scale 0", {48, DelcaroTemperaturePayload(zeroScale)}},
        {"values cut short", {48, DelcaroTemperaturePayload(shortValues)}},
        {"image description of 331 bytes", {66, DelcaroImageInfoPayload(0, 331)}},
        {"image description of 10000 bytes", {66, DelcaroImageInfoPayload(0, 10000)}},
        {"calibration of 567 bytes", {85, DelcaroCalibrationPayload(0, 1, 567)}},
    };
    for (const auto& c : invalid)
    {
        SCOPED_TRACE(c.what);
        auto reader = OpenDelcaro(dir, {c.segment});
        const int type = static_cast<int>(c.segment.type);
        // OpenDelcaro stands outside ErrorOf: opening succeeds, and the segment is checked only
        // when it is loaded.
        EXPECT_NE(ErrorOf([&] { reader->LoadSegments(type, type); }).find("invalid TC2 segment"), std::string::npos);
    }
    // The edges that pass.
    for (const TcrSegment& segment : std::vector<TcrSegment>{{66, DelcaroImageInfoPayload(0, 332)},
                                                             {66, DelcaroImageInfoPayload(0, 9999)},
                                                             {48, DelcaroTemperaturePayload({})}})
    {
        auto reader = OpenDelcaro(dir, {segment});
        const int type = static_cast<int>(segment.type);
        // 332 and 9999 are the smallest and largest sizes accepted for segment 66; 331 and 10000
        // fail above.
        EXPECT_EQ(ErrorOf([&] { reader->LoadSegments(type, type); }), "") << type;
        EXPECT_EQ(reader->GetLoadedSegments(type).front()->GetSize(), segment.payload.size());
    }
}

TEST(TcrDelcaroSegments, PhotoDecodesAndPlacesTheInfraredArea)
{
    TempDir dir;
    const struct
    {
        const char* what;
        // After the photo's size come left and bottom, a reference size, two indicators and an
        // area size. With the indicators at 0 the area size counts. At 1 the reference size does,
        // without its sign, so -30 by 20 at left 2 reaches from 2 to 32.
        DelcaroPhoto photo;
        // The rectangle counts from the top, the photo's offset from the bottom: with height 48,
        // offset 3 and an area of 20 by 10 at left 5, bottom is 45, top 35 and right 25. An area
        // wider than the photo gives way to a centred one of half the photo's size, 32 by 24 at
        // (16, 12).
        RECT expected;
    } cases[] = {
        // No area and no reference size: the reference is the photo itself, so with both edges at 0
        // the area is the whole photo.
        {"whole photo", {}, {0, 0, 64, 48}},
        {"area from the bottom", {64, 48, 5, 3, 0, 0, 0, 0, 20, 10}, {5, 35, 25, 45}},
        {"area as the reference", {64, 48, 2, 4, -30, 20, 1, 1, 64, 48}, {2, 24, 32, 44}},
        {"area larger than the photo", {64, 48, 0, 0, 0, 0, 0, 0, 65, 10}, {16, 12, 48, 36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto reader = OpenDelcaro(dir, {{24, DelcaroPhotoPayload(c.photo)}});
        reader->LoadSegments(24, 24);
        auto* photo =
            dynamic_cast<CDataSegmentDelcaroVLData*>(static_cast<IDataSegment*>(reader->GetLoadedSegments(24)[0]));
        ASSERT_TRUE(photo);
        RECT area{};
        photo->GetInfraredArea(&area);
        EXPECT_EQ(area.left, c.expected.left);
        EXPECT_EQ(area.top, c.expected.top);
        EXPECT_EQ(area.right, c.expected.right);
        EXPECT_EQ(area.bottom, c.expected.bottom);
        std::unique_ptr<CDIBWrapper> bitmap = photo->TakeBitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 64);
        EXPECT_EQ(bitmap->GetHeight(), 48);
    }
    // A picture the decoder cannot read is an invalid segment.
    std::vector<uint8_t> broken = DelcaroPhotoPayload({});
    broken.resize(90);
    auto reader = OpenDelcaro(dir, {{24, broken}});
    // The picture is decoded during LoadSegments, so the damage shows there and not first in
    // TakeBitmap.
    EXPECT_NE(ErrorOf([&] { reader->LoadSegments(24, 24); }).find("invalid TC2 segment"), std::string::npos);
}

TEST(TcrDelcaroRadiometry, ApparentTemperatureComesBackUnderTheCamerasParameters)
{
    // At 295.15 K the exponent is about 4.875 and the signal about 769.5; the signal grows with
    // the temperature.
    EXPECT_NEAR(DelcaroSignal(295.15), 100000 / (std::exp(1438.8 / 295.15) - 1), 1e-9);
    EXPECT_NEAR(DelcaroInverseSignal(DelcaroSignal(310)), 310, 1e-9);

    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // m_A holds the camera's parameters: scale, emissivity, transmission and ambient temperature
    // in kelvin. m_ambient is in the current unit, hence the conversion. With the object's
    // parameters equal to the camera's the corrections cancel, so the apparent temperature must
    // come back.
    thermo->m_A[0] = 100;
    thermo->m_A[1] = 0.9f;
    thermo->m_A[2] = 0.8f;
    thermo->m_A[3] = static_cast<float>(15 + 273.15);
    thermo->m_emissivity = thermo->m_A[1];
    thermo->m_transmission = thermo->m_A[2];
    thermo->m_ambient = KelvinToCurrentUnit(thermo->m_A[3]);
    const DelcaroConversionContext context(*thermo);
    // 0 stands for 0 C apparent; 2000 with scale 100 for 20 C.
    for (double value : {0.0, 2000.0, 4550.0})
        EXPECT_NEAR(context.SignalToKelvin(context.RawToSignal(value)) - 273.15, value / 100, 1e-3) << value;
    const double raw = 2000;
    const double signal = DelcaroRawToSignal(thermo, &raw);
    EXPECT_NEAR(Celsius(DelcaroSignalToTemperature(thermo, &signal)), 20, 1e-3);
    // The way back gives the unrounded raw value.
    const double temperature = DelcaroSignalToTemperature(thermo, &signal);
    const double back = DelcaroTemperatureToSignal(thermo, &temperature);
    EXPECT_NEAR(DelcaroSignalToRaw(thermo, &back), 2000, 1e-6);

    // A lower emissivity of the object reads a warmer object than the apparent temperature.
    thermo->m_emissivity = 0.5;
    // The signal is unchanged and the surroundings are at 15 C, colder than the object. A smaller
    // emitted share then needs a warmer object for the same signal; with surroundings above 20 C
    // the comparison would turn round.
    EXPECT_GT(Celsius(DelcaroSignalToTemperature(thermo, &signal)), 20.5);
    // With transmission 1 the atmosphere term vanishes: the model is the plain emissivity split.
    thermo->m_A[2] = 1;
    thermo->m_transmission = 1;
    const DelcaroConversionContext open(*thermo);
    // Raw 3000 is 30 C or 303.15 K, and the reflected part is at 15 C or 288.15 K. The weight is
    // the camera's 0.9 from m_A although m_emissivity is still 0.5, so RawToSignal does not use
    // the object's emissivity.
    const double s = open.RawToSignal(3000);
    EXPECT_NEAR(s, 0.9 * DelcaroSignal(303.15) + 0.1 * DelcaroSignal(288.15), 1e-3);

    // Stored values: rounded, then held to 0 and 65535.
    thermo->m_emissivity = thermo->m_A[1];
    // 20.004 C times 100 is 2000.4 and rounds down; 20.006 C gives 2000.6 and rounds up. Setting
    // m_emissivity back to the camera's value keeps the correction out of these numbers.
    EXPECT_EQ(DelcaroStoredValue(thermo, KelvinToCurrentUnit(273.15 + 20.004)), 2000);
    EXPECT_EQ(DelcaroStoredValue(thermo, KelvinToCurrentUnit(273.15 + 20.006)), 2001);
    EXPECT_EQ(DelcaroStoredValue(thermo, KelvinToCurrentUnit(273.15 + 700)), 65535); // 70000
    EXPECT_EQ(DelcaroStoredValue(thermo, KelvinToCurrentUnit(273.15 - 10)), 0);
}

TEST(TcrDelcaroType, PixelOrderAndTemperatures)
{
    // Both calls ask for column 0 of row 1 in a 3 by 2 picture. Turned, column 0 comes last, at (3
    // - 1 - 0) * 2 + 1 = 5; row by row it is 1 * 3 + 0 = 3.
    EXPECT_EQ(CDataSegmentDelcaroTemperatureData::ValueIndex(1, 3, 2, 0, 1), 5u);
    EXPECT_EQ(CDataSegmentDelcaroTemperatureData::ValueIndex(0, 3, 2, 0, 1), 3u);

    TempDir dir;
    const std::vector<uint16_t> stored{2000, 2100, 2200, 2300, 2400, 2500};
    CRefcountPtr<CThermo> loaded[2];
    for (uint32_t orientation : {0u, 1u})
    {
        SCOPED_TRACE(orientation);
        DelcaroFileOptions o;
        o.temperatures.orientation = orientation;
        o.temperatures.values = stored;
        // Without this flag a picture this small is doubled on loading, and the checks for 3 by 2
        // would fail.
        o.noEnlargement = 1;
        // The extension repeats the camera's own parameters, so that nothing is corrected.
        auto segments = DelcaroSegments(o);
        for (auto& s : segments)
            if (s.type == 32511)
                s.payload = ExtensionPayload(Endian::Little, 1, 15, 0.9f, 0, 10, 40, 0.8f);
        const std::string path = dir.File("d" + std::to_string(orientation) + ".tc2");
        WriteTcrFile(path, BuildTcrNative(segments, Endian::Little, 1, 3));
        CRefcountPtr<CThermo> thermo = LoadDelcaro(path);
        ASSERT_EQ(thermo->m_width, 3);
        ASSERT_EQ(thermo->m_height, 2);
        EXPECT_EQ(thermo->m_typeId, 31);
        EXPECT_EQ(thermo->m_cameraId, 42);
        EXPECT_FLOAT_EQ(thermo->m_A[0], 100);
        EXPECT_NEAR(thermo->m_A[3], 288.15, 1e-4);
        // Column 0 of row 1 is stored at index 5 (turned) or 3 (row by row).
        EXPECT_EQ(thermo->m_raw[thermo->RawDataWidth()], stored[orientation == 1 ? 5 : 3]);
        EXPECT_EQ(thermo->m_raw[0], stored[orientation == 1 ? 4 : 0]);
        // With the camera's own parameters a value reads its apparent temperature.
        EXPECT_NEAR(Celsius(PixelTemperature(thermo, 0, 1)), stored[orientation == 1 ? 5 : 3] / 100.0, 1e-3);
        // Index 0 keeps the picture stored row by row, index 1 the turned one; both are saved
        // again below.
        loaded[orientation] = thermo;
    }

    // Saved, a picture loaded row by row comes back turned, and loads the same.
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Delcaro().Save(loaded[0], CString(saved.c_str()), nullptr)) << Delcaro().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadDelcaro(saved);
    for (int i : {0, 1, 2})
    {
        EXPECT_EQ(again->m_raw[i], loaded[0]->m_raw[i]);
        // Row 1 starts at RawDataWidth, which need not be m_width, so each picture uses its own
        // value.
        EXPECT_EQ(again->m_raw[again->RawDataWidth() + i], loaded[0]->m_raw[loaded[0]->RawDataWidth() + i]);
    }
    CTCRImageDelcaroFile reader(CString(saved.c_str()));
    reader.CheckFamily();
    EXPECT_EQ(reader.GetPlatform(), 3);
    const SegmentPtr segment = reader.FindSegment(48);
    const auto* data = dynamic_cast<const CDataSegmentDelcaroTemperatureData*>(static_cast<IDataSegment*>(segment));
    ASSERT_TRUE(data);
    // The writer uses orientation 1 although the source had 0, which is why the pixels above are
    // compared by position in the loaded pictures.
    EXPECT_EQ(data->GetOrientation(), 1u);
    EXPECT_EQ(data->GetScale(), 100);
    EXPECT_NEAR(data->GetReflectedTemperature(), 15, 1e-4);
    SaveFuzzSeed(kCorpus, "delcaro_3x2_saved", ReadTcrFile(saved));

    // Temperatures far beyond the 16 bits are held to 0 and 65535.
    const double values[] = {KelvinToCurrentUnit(273.15 + 20), KelvinToCurrentUnit(273.15 + 700),
                             KelvinToCurrentUnit(273.15 - 50), KelvinToCurrentUnit(273.15 + 21),
                             KelvinToCurrentUnit(273.15 + 22), KelvinToCurrentUnit(273.15 + 23)};
    const std::string hot = dir.File("hot.tc2");
    ASSERT_TRUE(Delcaro().Save(loaded[1], CString(hot.c_str()), values)) << Delcaro().GetLastError().GetString();
    CRefcountPtr<CThermo> clamped = LoadDelcaro(hot);
    EXPECT_EQ(clamped->m_raw[0], 2000);
    EXPECT_EQ(clamped->m_raw[1], 65535);
    EXPECT_EQ(clamped->m_raw[2], 0);
}

TEST(TcrDelcaroType, SmallPictureDateModelAndPhoto)
{
    TempDir dir;
    DelcaroFileOptions o;
    // 80 by 60 is small enough to be doubled on loading, and no flag forbids it here; hence the
    // 160 by 120 further down.
    o.temperatures.width = 80;
    o.temperatures.height = 60;
    o.captureTime = CaptureTime(2021, 12, 31, 0);
    o.photo = true;
    // Indicators of 1 make the reference size, 32 by 24, the size of the infrared area on the
    // photo.
    o.photoFields.indicator1 = 1;
    o.photoFields.indicator2 = 1;
    o.photoFields.referenceWidth = 32;
    o.photoFields.referenceHeight = 24;
    o.photoFields.left = 8;
    o.photoFields.bottom = 4;
    const std::string path = dir.File("small.tc2");
    const auto bytes = BuildDelcaroFile(o);
    WriteTcrFile(path, bytes);

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Delcaro().IsThermoPicture(file, 0), 42);
    // The calls share one open file, so it is rewound between them; the next one must not start
    // where the last stopped.
    file.SeekToBegin();
    CKaloTypeTCROstrane ostrane;
    EXPECT_EQ(ostrane.IsThermoPicture(file, 0), kNoCamera);
    file.SeekToBegin();
    EXPECT_EQ(Delcaro().GetFileVisualCapabilities(file), 5);
    file.SeekToBegin();
    std::unique_ptr<CDIBWrapper> photo(Delcaro().LoadVisualImage(file));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetWidth(), 64);
    file.SeekToBegin();
    CKaloVisualLayerInfo info;
    ASSERT_TRUE(Delcaro().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 64);
    EXPECT_EQ(info.m_sourceHeight, 48);
    EXPECT_EQ(info.m_kaloRectLeft, 8);
    // The lower edge is 48 - 4 = 44, and 24 rows above it is 20. The right edge is 8 + 32 = 40.
    EXPECT_EQ(info.m_kaloRectTop, 48 - 4 - 24);
    EXPECT_EQ(info.m_kaloRectRight, 40);
    EXPECT_EQ(info.m_kaloRectBottom, 44);
    EXPECT_EQ(info.m_alphaLevel, 100);
    // Closed here because the same path is loaded and then rewritten by name below.
    file.Close();

    CRefcountPtr<CThermo> thermo = LoadDelcaro(path);
    EXPECT_EQ(thermo->m_width, 160);
    EXPECT_EQ(thermo->m_height, 120);
    double expected = 0;
    ASSERT_TRUE(OleDayNumber(2021, 12, 31, &expected));
    EXPECT_DOUBLE_EQ(thermo->m_dateTime, expected);
    EXPECT_NEAR(Celsius(thermo->m_fullMin), -20, 1e-9);
    EXPECT_EQ(CKaloCameraTCROstrane().GetModel(thermo), CString("DEL-320"));
    SaveFuzzSeed(kCorpus, "delcaro_80x60_photo", bytes);

    // The update keeps platform 3 and every segment but the extension byte for byte.
    thermo->m_emissivity = 0.6;
    ASSERT_TRUE(Delcaro().UpdateFileParameters(thermo, CString(path.c_str()))) << Delcaro().GetLastError().GetString();
    CRefcountPtr<CThermo> updated = LoadDelcaro(path);
    EXPECT_NEAR(updated->m_emissivity, 0.6, 1e-6);
    // Still 160 and not 320: the update must not lead to a picture that is doubled twice.
    EXPECT_EQ(updated->m_width, 160);
    CTCRImageDelcaroFile reader(CString(path.c_str()));
    reader.CheckFamily();
    EXPECT_EQ(reader.GetPlatform(), 3);
    EXPECT_TRUE(reader.HasSegment(24));

    // A save keeps the photo and its placement.
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Delcaro().Save(thermo, CString(saved.c_str()), nullptr)) << Delcaro().GetLastError().GetString();
    const PhotoPixels kept = PhotoOf(Delcaro(), saved);
    EXPECT_EQ(kept.width, 64);
    EXPECT_TRUE(kept == PhotoOf(Delcaro(), path));
    CFile savedFile;
    ASSERT_TRUE(savedFile.Open(saved.c_str(), CFile::modeRead | CFile::typeBinary));
    CKaloVisualLayerInfo again;
    ASSERT_TRUE(Delcaro().GetVisualLayerInfo(savedFile, &again));
    EXPECT_EQ(again.m_kaloRectLeft, 8);
    EXPECT_EQ(again.m_kaloRectBottom, 44);
}

TEST(TcrDelcaroType, BrokenFilesFailWithTheirReason)
{
    TempDir dir;
    DelcaroFileOptions o;
    o.temperatures.scale = 0;
    const std::string path = dir.File("zero.tc2");
    WriteTcrFile(path, BuildDelcaroFile(o));
    // This load has to fail, and its error is read before IsThermoPicture uses the same type
    // object.
    LoadDelcaro(path, false);
    EXPECT_NE(std::string(Delcaro().GetLastError().GetString()).find("not a valid TC2 image"), std::string::npos);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Delcaro().IsThermoPicture(file, 0), kNoCamera);
    file.Close();

    // Without a camera description the file is not recognised.
    auto segments = DelcaroSegments({});
    // Only the segment of type 3 goes and the others stay as they were, so the refusal can be put
    // down to its absence.
    std::erase_if(segments, [](const TcrSegment& s) { return s.type == 3; });
    WriteTcrFile(path, BuildTcrNative(segments, Endian::Little, 1, 3));
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Delcaro().IsThermoPicture(file, 0), kNoCamera);
    file.Close();

    CRefcountPtr<CThermo> bare = CThermo::Create();
    // A newly created picture has no loaded file behind it; Save must return false for it.
    EXPECT_FALSE(Delcaro().Save(bare, CString(dir.File("bare.tc2").c_str()), nullptr));
}

TEST(TcrDelcaroType, Battery)
{
    TempDir dir;
    // A complete PGM picture of 2 by 1 pixels: valid in its own format, so it is refused for its
    // format and not for damage.
    const std::vector<uint8_t> pgm{'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2};
    ExpectForeignFileRefused(Delcaro(), pgm, dir.File("other.tc2"));
    DelcaroFileOptions o;
    // Unequal sides let a mix-up of rows and columns show in the round trip.
    o.temperatures.width = 7;
    o.temperatures.height = 5;
    const auto bytes = BuildDelcaroFile(o);
    ExpectTruncationsRefused(Delcaro(), bytes, dir.File("cut.tc2"));
    const std::string path = dir.File("whole.tc2");
    WriteTcrFile(path, bytes);
    SaveFuzzSeed(kCorpus, "delcaro_7x5", bytes);
    CRefcountPtr<CThermo> thermo = LoadDelcaro(path);
    // The tolerance of 1e-9 is far below the 0.01 C step of scale 100, so saving and loading must
    // not move a stored value by even one.
    ExpectSaveLoadSame(Delcaro(), *thermo, dir.File("again.tc2"), 1e-9);
}

} // namespace
} // namespace quarnet::test
