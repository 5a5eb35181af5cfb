// Viroka pictures: the message wire format, the ZIP container's parts and texts, the radiometric
// conversion with its table cache, and the image type's load, save, photo, placement and
// annotations.
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "basalt/ZipContainer.h"
#include "gdi/Picture.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRViroka.h"
#include "kalo/formats/tcr/VirokaContainer.h"
#include "kalo/formats/tcr/VirokaConversion.h"
#include "kalo/formats/tcr/VirokaUserData.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/tests/vendor/SavedExtras.h"
#include "kalo/tests/vendor/TcrTestSupport.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "kalo/types/KaloRegistry.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <VL_IMAGE_METADATA_VGPB.pb.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace quarnet::test
{
namespace
{
using namespace tcr;
namespace v = viroka;

// Builds Viroka pictures as protobuf messages in a ZIP archive, loads them through one shared
// image type and checks fields, pixels, photo and annotations, often again after a save and
// reload. VirokaFile keeps the messages as plain members, so a test changes a value or replaces or
// drops a part before Build packs the archive. The type object and the conversion cache outlive
// the single test: LastError belongs right after the call that failed, and a test that counts
// tables clears the cache first. Most expected numbers follow from the curve 1000 + 50 T + 0.1 T²,
// which gives 2040 at 20 °C.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/tcr_viroka";

// The object is made on the first call and lives until the program ends, so the pointer the
// environment registers stays valid for the whole run.
CKaloTypeTCRViroka& Viroka()
{
    static CKaloTypeTCRViroka type;
    return type;
}

class VirokaEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Static because its address is handed to the registry, which goes on being used after
        // SetUp has returned.
        static CKaloCameraTCROstrane camera;
        RegisterObject(&Viroka());
        RegisterObject(&camera);
    }
};
// The initializer runs before main, early enough for the environment to be known when the tests
// start. Google Test takes ownership of the object, so nothing here deletes it; the variable
// exists for the side effect of the call.
[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new VirokaEnvironment);

std::vector<uint8_t> Bytes(const google::protobuf::Message& message)
{
    std::string text;
    // The partial form skips the check for required fields, so a message that a test left
    // incomplete still gives bytes.
    message.SerializePartialToString(&text);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One segment over 0 to 100 °C with signal u0 + u1 T + u2 T². The defaults give 1000 at 0, 1000 +
// 1000 + 40 = 2040 at 20 and 7000 at 100.
v::CALIBRATION_RANGE_INFO_VGPB OneCurve(float u0 = 1000, float u1 = 50, float u2 = 0.1f)
{
    v::CALIBRATION_RANGE_INFO_VGPB range;
    auto* curve = range.add_virokauinversecurves();
    curve->set_starttempc(0);
    curve->set_endtempc(100);
    curve->set_u0(u0);
    curve->set_u1(u1);
    curve->set_u2(u2);
    return range;
}

// A test-built Viroka picture: one curve over 0..100 °C (signal 2040 at 20 °C), 320 x 243 file
// rows with 2 header rows and 1 footer row, and file row 12, column 5 holding 2040.
struct VirokaFile
{
    v::THERMAL_IMAGER_INFO_DATA_GPB camera;
    v::CALIBRATION_DATA_VGPB calibration;
    v::THERMAL_IMAGE_INFO_DATA_VGPB image;
    std::vector<uint16_t> rows;                        // irDataHeight rows of irDataWidth values
    std::map<std::string, std::vector<uint8_t>> parts; // replaces or adds parts by name
    std::vector<std::string> dropped;

    // The defaults leave 243 - 2 - 1 = 240 picture rows. Width and height count the stored values,
    // header and footer included.
    VirokaFile(int width = 320, int height = 243, int header = 2, int footer = 1)
    {
        camera.set_camerafamily(v::QM_FAMILY_VIROKA);
        camera.set_cameraserialnumber32chars("QX-1234");
        calibration.set_cameracalibrationmethod(v::QM_CAL_METHOD_VIROKA_20130306);
        auto* range = calibration.add_calrangesinfo();
        range->CopyFrom(OneCurve());
        // Wider than the curve's 0 to 100, so a test can tell that the full range is taken from
        // these two fields and not from the segment ends.
        range->set_calrangemintempc(-20);
        range->set_calrangemaxtempc(150);
        image.set_irdatawidth(width);
        image.set_irdataheight(height);
        image.set_numheaderrows(header);
        image.set_numfooterrows(footer);
        image.set_irdataformat(v::IR_DATA_FORMAT_TOP_DOWN_PDATA_U16);
        image.set_irscalefactor(1);
        image.set_capturedemissivity(1);
        image.set_capturedtransmissionfactor(1);
        image.set_capturedbackgroundtempc(20);
        auto* when = image.mutable_imagedatetime();
        when->set_year4digits(2014);
        when->set_month(2);
        when->set_day(3);
        // 12:34:56.789 as milliseconds since midnight, 45296789.
        when->set_millisecondssincestartoftheday(((12 * 60 + 34) * 60 + 56) * 1000 + 789);
        image.mutable_irpalettesetup()->set_paletterangemintempc(10);
        image.mutable_irpalettesetup()->set_paletterangemaxtempc(40);
        rows.resize(static_cast<size_t>(width) * height);
        // Values run from 1500 to 4499, inside the curve's signals of 1000 to 7000, so with
        // emissivity and transmission 1 they invert to temperatures within the segment.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<uint16_t>(1500 + i % 3000);
        // Small pictures have no such pixel and are left with the plain pattern. With two header
        // rows, file row 12 is picture row 10.
        if (height > 12 && width > 5)
            rows[12 * static_cast<size_t>(width) + 5] = 2040;
    }

    std::vector<uint8_t> Pixels() const
    {
        std::vector<uint8_t> bytes;
        for (uint16_t value : rows)
        {
            // Low byte first whatever the host's byte order: 2040 is 0x07F8 and is stored as F8
            // 07.
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
        return bytes;
    }

    std::vector<uint8_t> Build(const TempDir& dir) const
    {
        // The four standard parts come first, then the test's own parts replace or join them by
        // name, and the dropped names go last. A name that is both in parts and in dropped is
        // therefore absent from the archive.
        std::map<std::string, std::vector<uint8_t>> all = {{kVirokaCameraPart, Bytes(camera)},
                                                           {kVirokaCalibrationPart, Bytes(calibration)},
                                                           {kVirokaImageInfoPart, Bytes(image)},
                                                           {kVirokaPixelsPart, Pixels()}};
        for (const auto& [name, bytes] : parts)
            all[name] = bytes;
        for (const auto& name : dropped)
            all.erase(name);
        const std::string path = dir.File("built.zip");
        {
            CFile file;
            EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
            CZipContainer zip(&file, 2);
            for (const auto& [name, bytes] : all)
                zip.AddFile(name.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()));
            // A ZIP archive ends with its directory, so the container has to be closed while the
            // file is still open, and both have to be closed before the bytes are read back.
            zip.Close();
            file.Close();
        }
        return ReadTcrFile(path);
    }

    std::string Write(const TempDir& dir, const std::string& name) const
    {
        // Build leaves its built.zip in the same folder, so the folder holds that file besides the
        // one named here.
        const std::string path = dir.File(name);
        WriteTcrFile(path, Build(dir));
        return path;
    }
};

// The part names of an archive, with their bytes.
std::map<std::string, std::vector<uint8_t>> Parts(const std::string& path)
{
    // Looks up six fixed names and gives an entry to those it finds, so the size of the map tells
    // how many of the six are there. Other parts, such as a photo, are not counted.
    std::map<std::string, std::vector<uint8_t>> parts;
    CFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    CZipContainer zip(&file, 0);
    for (const char* name : {kVirokaCameraPart, kVirokaCalibrationPart, kVirokaImageInfoPart, kVirokaPixelsPart,
                             kVirokaVisualInfoPart, kVirokaNotationsPart})
    {
        const int index = zip.FindFile(name);
        if (index >= 0)
            zip.ReadFile(index, &parts[name]);
    }
    return parts;
}

std::string LastError()
{
    return Viroka().GetLastError().GetString();
}

// Sets the temperature units up anew on entry and again on exit, so the Celsius numbers a test
// expects do not depend on units left by another test, nor the next test on this one.
struct CelsiusScope
{
    CelsiusScope() { InitTemperatureUnits(); }
    ~CelsiusScope() { InitTemperatureUnits(); }
};

// Converts a rectangle of one pixel, whose right and bottom edges are exclusive, into a buffer
// with a row length of 1. The call goes through the shared table cache, so reading a pixel also
// creates or refreshes the table for the thermogram's current parameters; the cache test relies on
// that.
double PixelTemperature(CThermo* thermo, int x, int y)
{
    double t = 0;
    const RECT one{x, y, x + 1, y + 1};
    Viroka().RawToTemperature(thermo, &t, 1, &one);
    return t;
}

// ---- message schemas ----

TEST(VirokaSchemas, FieldsAreWrittenWithTheirNumbersAndWireTypes)
{
    v::THERMAL_IMAGE_INFO_DATA_VGPB image;
    image.set_capturedemissivity(0.95f);
    const float e = 0.95f;
    uint8_t le[4];
    // The wire holds a float low byte first, and copying the memory gives that order on a
    // little-endian host. The tag 0x55 is 10 * 8 + 5: field 10, fixed 32 bits.
    std::memcpy(le, &e, 4);
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{0x55, le[0], le[1], le[2], le[3]}));

    image.Clear();
    image.set_irdatawidth(320);
    // Tag 0x20 is field 4 as a varint. The value is zigzag coded, as for a signed sint type: 320
    // becomes 640 = 5 * 128 + 0, hence 80 05. A plain int32 would give C0 02.
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{0x20, 0x80, 0x05}));

    image.Clear();
    image.set_irdataencoding(v::T_ENCODING_LITTLE_ENDIAN);
    // The tag 16 * 8 + 0 = 128 needs two bytes, 80 01. The value 0 is written too, because the
    // field was set explicitly.
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{0x80, 0x01, 0x00}));

    v::THERMAL_IMAGER_INFO_DATA_GPB camera;
    camera.mutable_cameraaudiocapability();
    // The tag is 25 * 8 + 2 = 202, written CA 01, followed by length 0. Asking for the mutable
    // submessage is enough to make it present, even though nothing in it is set.
    EXPECT_EQ(Bytes(camera), (std::vector<uint8_t>{0xCA, 0x01, 0x00}));

    // Files carry the enum numbers and not the names, so a changed number would alter the meaning
    // of stored pictures.
    EXPECT_EQ(v::PSCC_CUSTOM, 153);
    EXPECT_EQ(v::QM_CAL_METHOD_VIROKA_20130306, 20130306);
    EXPECT_EQ(v::QM_CAL_METHOD_INVALID, -1);
}

TEST(VirokaSchemas, EmptyBytesParseIntoDefaultsAndUnknownFieldsSurvive)
{
    v::CALIBRATION_DATA_VGPB calibration;
    ASSERT_TRUE(calibration.ParsePartialFromArray("", 0));
    // An absent enum field reads as its declared default, which here is not 0. Code that reads an
    // empty part depends on these defaults.
    EXPECT_EQ(calibration.cameracalibrationmethod(), v::QM_CAL_METHOD_INVALID);
    v::THERMAL_IMAGER_INFO_DATA_GPB camera;
    EXPECT_EQ(camera.thermalimagerendianness(), v::T_ENCODING_ENDIANNESS_THERMAL_IMAGER);
    v::THERMAL_IMAGE_INFO_DATA_VGPB image;
    EXPECT_EQ(image.irdataencoding(), v::T_ENCODING_ENDIANNESS_THERMAL_IMAGER);
    // Reading a submessage that was never set gives its default instance, so the chain needs no
    // presence check.
    EXPECT_EQ(image.basicpresentationflags().presentationtempunits(), v::DEFAULT);
    EXPECT_EQ(v::VL_IMAGE_METADATA_VGPB().vlorientation(), v::DATA_ORIENT_NO_CHANGE);

    // Field 99 (varint 7) and an undeclared enum number stay with the message.
    const std::vector<uint8_t> wire = {0x98, 0x06, 0x07, 0x40, 0x09};
    ASSERT_TRUE(image.ParsePartialFromArray(wire.data(), static_cast<int>(wire.size())));
    // 40 09 is field 8, irdataformat, with the number 9. The enum does not declare it, so the
    // parser puts it with the unknown fields and the field itself counts as absent.
    EXPECT_FALSE(image.has_irdataformat());
    // Unknown fields are written back in the order they arrived, so 99 stays ahead of 8 and the
    // bytes are the same.
    EXPECT_EQ(Bytes(image), wire);
}

// ---- container ----

TEST(VirokaContainer, PhotoPartNames)
{
    struct Case
    {
        int width, height, format;
        const char* name;
    } cases[] = {{640, 480, 2, "Images\\Main\\028001e0.jpg"},
                 {640, 480, 1, "Images\\Main\\028001e0.data"},
                 {640, 480, 3, "Images\\Main\\028001e0.data"},
                 {0x12345, 7, 0, "Images\\Main\\123450007"}};
    // Width and height are written as at least four hex digits: 640 x 480 gives 0280 and 01e0. A
    // larger number is not cut, so 0x12345 takes five. Format 2 gives .jpg, 1 and 3 give .data,
    // and 0 gives no extension.
    for (const Case& c : cases)
        EXPECT_STREQ(VirokaVisualPartName(c.width, c.height, c.format).GetString(), c.name);
}

TEST(VirokaContainer, MissingOrBrokenPartsAreNamed)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    struct Case
    {
        const char* part;
        bool drop;
        const char* error;
    } cases[] = {{kVirokaCameraPart, true, "Not a Viroka zip."},
                 {kVirokaPixelsPart, true, "Not a Viroka zip."},
                 {kVirokaCameraPart, false, "Bad protobuf data: CameraInfo.gpbenc."},
                 {kVirokaImageInfoPart, false, "Bad protobuf data: Images\\Main\\IRImageInfo.gpbenc."}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        VirokaFile f;
        if (c.drop)
            f.dropped.push_back(c.part);
        else
            f.parts[c.part] = {0x0A, 0x05, 0x01}; // a length beyond the end
        const std::string path = f.Write(dir, "broken.tc2");
        EXPECT_FALSE(LoadWith(Viroka(), thermo, path));
        EXPECT_EQ(LastError(), c.error);
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        // Recognition depends on the parts being there and not on their content: a picture with an
        // unreadable description is still taken for a Viroka file, and the failure comes when it
        // is loaded.
        EXPECT_EQ(Viroka().IsThermoPicture(file, 0), c.drop ? kNoCamera : CKaloTypeTCRViroka::kCamera);
    }
}

TEST(VirokaContainer, PartsStoredWithSlashesAndEmptyDescriptionsAreFound)
{
    TempDir dir;
    VirokaFile f;
    // The names with backslashes have to go, or the load would find those and the lookup under the
    // other spelling would not be tested.
    f.dropped = {kVirokaImageInfoPart, kVirokaPixelsPart};
    // Differs from the usual name in letter case as well as in the separators, so the lookup has
    // to disregard both.
    f.parts["images/main/irimageinfo.gpbenc"] = Bytes(f.image);
    f.parts["Images/Main/IR.data"] = f.Pixels();
    // Zero bytes are a valid message with no fields, so the load must succeed and leave the serial
    // empty; a missing camera part would be refused.
    f.parts[kVirokaCameraPart] = {}; // empty: every field absent
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, f.Write(dir, "slashes.tc2"))) << LastError();
    EXPECT_EQ(thermo->m_width, 320);
    EXPECT_STREQ(thermo->m_serial, "");
}

TEST(VirokaContainer, ShortPixelPartIsRefusedAfterTheHeader)
{
    TempDir dir;
    VirokaFile f;
    std::vector<uint8_t> pixels = f.Pixels();
    // 243 rows of 320 values need 155520 bytes; one fewer makes the last value incomplete.
    pixels.pop_back();
    f.parts[kVirokaPixelsPart] = pixels;
    const std::string path = f.Write(dir, "short.tc2");
    auto thermo = CThermo::Create();
    EXPECT_FALSE(LoadWith(Viroka(), thermo, path));
    EXPECT_NE(LastError().find("short.tc2"), std::string::npos) << LastError();
    // The description has already been copied into the thermogram when the pixel part is refused,
    // so a failed load does not leave it untouched.
    EXPECT_EQ(thermo->m_width, 320);
    EXPECT_TRUE(LoadWith(Viroka(), thermo, path, 0)) << "the description alone still loads";
}

// ---- conversion ----

TEST(VirokaConversion, CurveSignalAndItsInversion)
{
    const v::CALIBRATION_RANGE_INFO_VGPB range = OneCurve();
    EXPECT_NEAR(VirokaSignalOfTemperature(range, 20), 2040, 1e-5);
    // Inverts by the quadratic formula: the root of 2500 - 0.4 * (1000 - 2040) = 2916 is 54, and
    // (54 - 50) / 0.2 = 20.
    EXPECT_NEAR(VirokaTemperatureOfSignal(range, 2040), 20, 1e-6);
    EXPECT_EQ(VirokaSignalOfTemperature(range, 100.5), 0) << "outside every segment";
    EXPECT_EQ(VirokaTemperatureOfSignal(v::CALIBRATION_RANGE_INFO_VGPB(), 5), 0) << "no segments";
    // Below the first segment's start signal: the quadratic goes on until its discriminant turns
    // negative, and then answers the start temperature.
    EXPECT_NEAR(VirokaTemperatureOfSignal(range, 900), (std::sqrt(2500 - 400 + 0.4 * 900) - 50) / 0.2, 1e-6);
    // The discriminant 2500 - 0.4 * (1000 + 6000) is -300, so there is no real root and the start
    // temperature 0 is the answer. The change comes at signal -5250.
    EXPECT_EQ(VirokaTemperatureOfSignal(range, -6000), 0);

    // Two segments: above every end signal the last quadratic extrapolates.
    v::CALIBRATION_RANGE_INFO_VGPB two = OneCurve();
    // This segment runs from signal 9000 at 100 °C to 20000 at 200 °C, while the first one ends at
    // 7000, so the two do not join.
    auto* second = two.add_virokauinversecurves();
    second->set_starttempc(100);
    second->set_endtempc(200);
    second->set_u0(-2000);
    second->set_u1(110);
    second->set_u2(0);
    EXPECT_DOUBLE_EQ(VirokaSignalOfTemperature(two, 150), 14500);
    EXPECT_NEAR(VirokaTemperatureOfSignal(two, 14500), 150, 1e-6) << "a linear segment is inverted linearly";
    EXPECT_NEAR(VirokaTemperatureOfSignal(two, 2040), 20, 1e-6);
    // 31000 lies above the end signal 20000, and (31000 + 2000) / 110 = 300 goes past the
    // segment's end temperature without being held there.
    EXPECT_NEAR(VirokaTemperatureOfSignal(two, 31000), 300, 1e-6);

    // With u1 and u2 both 0 there is no slope to divide by, whatever the signal is.
    EXPECT_EQ(VirokaTemperatureOfSignal(OneCurve(5, 0, 0), 7), 0) << "a flat segment answers its start";
}

TEST(VirokaConversion, MeasurementModelAndSaveRounding)
{
    CelsiusScope celsius;
    TempDir dir;
    VirokaFile f;
    f.image.set_capturedemissivity(0.8f);
    f.image.set_capturedtransmissionfactor(0.9f);
    f.image.set_capturedbackgroundtempc(10);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, f.Write(dir, "model.tc2")));
    // The curve's signal for the background temperature of 10 °C, 1510.
    const double ua = 1000 + 500 + 10;
    // The reflected part has weight (1 - 0.8) * 0.9 = 0.18, the object 0.8 * 0.9 = 0.72 and the
    // transmission path 1 - 0.9 = 0.1. The weights add up to 1, and the sum is 271.8 + 1468.8 +
    // 151 = 1891.6.
    const double measured = 0.2 * 0.9 * ua + 0.8 * 0.9 * 2040 + 0.1 * ua;
    KaloConversion toSignal = Viroka().GetTemperatureToSignal(thermo);
    KaloConversion toTemperature = Viroka().GetSignalToTemperature(thermo);
    const double twenty = 20;
    EXPECT_NEAR(toSignal(thermo, &twenty), measured, 1e-3);
    EXPECT_NEAR(toTemperature(thermo, &measured), 20, 1e-4);
    // For this type the raw value is the signal, so the conversion hands it back unchanged.
    EXPECT_EQ(Viroka().GetRawToSignal(thermo)(thermo, &measured), measured);

    // With emissivity and transmission 1 the ambient has no influence.
    thermo->m_emissivity = thermo->m_transmission = 1;
    const double signal = 2040;
    for (double ambient : {-10.0, 35.0})
    {
        thermo->m_ambient = ambient;
        EXPECT_NEAR(toTemperature(thermo, &signal), 20, 1e-6);
    }
    // Nothing of the object reaches the camera: no temperature rather than a division by zero.
    thermo->m_emissivity = 0;
    EXPECT_TRUE(IsInvalidTemperature(toTemperature(thermo, &signal)));

    thermo->m_emissivity = 1;
    // A value on the curve, one far below it, one far above it, and one just under the segment's
    // end. The last gives about 6999.93, so it shows that the result is rounded to 7000 and not
    // cut to 6999.
    const double temperatures[4] = {20, -500, 1e9, 99.999};
    WORD raw[4] = {};
    VirokaTemperaturesToRaw(thermo, temperatures, 4, raw, 4, RECT{0, 0, 4, 1});
    EXPECT_EQ(raw[0], 2040);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[2], 0) << "far above every segment the curve gives no signal";
    EXPECT_EQ(raw[3], static_cast<WORD>(std::lround(1000 + 50 * 99.999 + 0.1 * 99.999 * 99.999)));
    VirokaFile big;
    big.calibration.mutable_calrangesinfo(0)->mutable_virokauinversecurves(0)->set_u0(70000);
    ASSERT_TRUE(LoadWith(Viroka(), thermo, big.Write(dir, "big.tc2")));
    VirokaTemperaturesToRaw(thermo, temperatures, 4, raw, 4, RECT{0, 0, 1, 1});
    // The signal at 20 °C is 70000 + 1000 + 40 = 71040, more than a WORD holds. It is held at
    // 65535; plain truncation to 16 bits would give 5504.
    EXPECT_EQ(raw[0], 65535);
}

TEST(VirokaConversion, CacheKeepsTenTablesAndEvictsTheLeastRecentlyUsed)
{
    CelsiusScope celsius;
    TempDir dir;
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, VirokaFile().Write(dir, "cache.tc2")));
    VirokaConversionCache& cache = GetVirokaConversionCache();
    // Earlier tests have converted pixels through the same cache, and their tables would upset the
    // count and the order of eviction.
    cache.Clear();
    auto use = [&](double emissivity)
    {
        // Emissivity is part of the key, so a new value makes the pixel read build a new table,
        // and a known value marks its table as recently used.
        thermo->m_emissivity = emissivity;
        return PixelTemperature(thermo, 5, 10);
    };
    for (int i = 1; i <= 10; ++i)
        use(0.5 + i / 100.0);
    EXPECT_EQ(cache.GetTableCount(), 10u);
    use(0.51); // the oldest becomes the most recent
    use(0.99); // the eleventh evicts 0.52
    EXPECT_EQ(cache.GetTableCount(), 10u);
    // Makes the key without converting anything, so asking for a table cannot create the one that
    // is being looked for. It does change the thermogram's emissivity.
    auto keyOf = [&](double emissivity)
    {
        thermo->m_emissivity = emissivity;
        return VirokaConversionKey::FromThermo(thermo);
    };
    EXPECT_TRUE(cache.Contains(keyOf(0.51)));
    EXPECT_FALSE(cache.Contains(keyOf(0.52)));
    EXPECT_TRUE(cache.Contains(keyOf(0.53)));

    // A table and the per-value conversion agree; segments are part of the key.
    thermo->m_emissivity = 1;
    EXPECT_NEAR(PixelTemperature(thermo, 5, 10), 20, 1e-6);
    VirokaConversionKey other = keyOf(1);
    other.range.mutable_virokauinversecurves(0)->set_u0(1001);
    const VirokaConversionKey same = keyOf(1);
    // Keys that differ in one curve coefficient alone must be ordered one way or the other. If
    // neither were less, an ordered lookup would take them for equal and use the table of another
    // calibration.
    EXPECT_TRUE(same < other || other < same);
    cache.Clear();
}

// ---- image type ----

TEST(VirokaImage, LoadsTheTestPicture)
{
    CelsiusScope celsius;
    TempDir dir;
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, VirokaFile().Write(dir, "picture.tc2"))) << LastError();
    EXPECT_EQ(thermo->m_typeId, 36);
    EXPECT_EQ(thermo->m_cameraId, 42);
    EXPECT_EQ(thermo->m_valueFlags, 0x105u);
    EXPECT_EQ(thermo->m_width, 320);
    EXPECT_EQ(thermo->m_height, 240);
    // File row 12 less the two header rows is picture row 10. The row length comes from
    // RawDataWidth, which need not be the picture's width.
    EXPECT_EQ(thermo->m_raw[10 * thermo->RawDataWidth() + 5], 2040);
    EXPECT_NEAR(PixelTemperature(thermo, 5, 10), 20, 1e-6);
    EXPECT_EQ(thermo->m_raw[0], 1500 + 2 * 320) << "the picture starts after the header rows";
    EXPECT_NEAR(thermo->m_ambient, 20, 1e-6);
    EXPECT_NEAR(thermo->m_fullMin, -20, 1e-6);
    EXPECT_NEAR(thermo->m_fullMax, 150, 1e-6);
    EXPECT_NEAR(thermo->m_currentMax, 40, 1e-6);
    // The upper palette temperature of 40 °C expressed as a signal, 3160; the display range is
    // kept in signals, the current range in temperatures.
    EXPECT_NEAR(thermo->m_displayMax, 1000 + 2000 + 160, 1e-4);
    EXPECT_STREQ(thermo->m_serial, "QX-1234");
    double day = 0;
    ASSERT_TRUE(OleDayNumber(2014, 2, 3, &day));
    // The time of day as a share of the 86400000 milliseconds in a day, added to the whole day
    // number.
    EXPECT_NEAR(thermo->m_dateTime, day + 45296789 / 86400000.0, 1e-6);
    const uint32_t expected = CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfTransmission |
                              CThermo::pfDateTime | CThermo::pfSerial | CThermo::pfCurrentRange |
                              CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfRawMinMax;
    // Compared as a whole, so an extra presence bit fails the test just as a missing one does.
    EXPECT_EQ(thermo->m_presence, expected);

    CKaloCameraTCROstrane camera;
    // The model is the part of the serial number before the dash.
    EXPECT_STREQ(camera.GetModel(thermo).GetString(), "QX");
}

TEST(VirokaImage, HeaderFieldEdgeCases)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    CKaloCameraTCROstrane camera;

    VirokaFile badDate;
    // 30 February does not exist. The load goes on with the date 0, and the presence bit is set
    // all the same, so that bit alone does not prove a usable date.
    badDate.image.mutable_imagedatetime()->set_day(30);
    ASSERT_TRUE(LoadWith(Viroka(), thermo, badDate.Write(dir, "date.tc2"), 0));
    EXPECT_EQ(thermo->m_dateTime, 0);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfDateTime);
    EXPECT_EQ(thermo->m_raw, nullptr) << "no pixels were asked for";

    VirokaFile longSerial;
    longSerial.camera.set_cameraserialnumber32chars("  " + std::string(50, 'S'));
    ASSERT_TRUE(LoadWith(Viroka(), thermo, longSerial.Write(dir, "serial.tc2"), 0));
    // The two leading blanks are removed before the text is cut to 38 characters; in the other
    // order just 36 letters would be left.
    EXPECT_EQ(std::string(thermo->m_serial), std::string(38, 'S'));
    // A serial number without a dash gives no model prefix, so the general name is used.
    EXPECT_STREQ(camera.GetModel(thermo).GetString(), "Viroka");

    struct Refused
    {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*change)(VirokaFile&);
    } refused[] = {
        {"no range", [](VirokaFile& f) { f.calibration.clear_calrangesinfo(); }},
        {"fixed point",
         [](VirokaFile& f) { f.image.set_irdataformat(v::IR_DATA_FORMAT_TOP_DOWN_FIXEDPOINTTEMPERATURE); }},
        {"NaN emissivity", [](VirokaFile& f) { f.image.set_capturedemissivity(NAN); }},
        {"infinite ambient", [](VirokaFile& f) { f.image.set_capturedbackgroundtempc(INFINITY); }},
        {"NaN transmission", [](VirokaFile& f) { f.image.set_capturedtransmissionfactor(NAN); }},
        {"no picture rows", [](VirokaFile& f) { f.image.set_numfooterrows(241); }},
        {"negative header", [](VirokaFile& f) { f.image.set_numheaderrows(-1); }},
        {"huge width", [](VirokaFile& f) { f.image.set_irdatawidth(1 << 30); }},
    };
    // A footer of 241 with the 2 header rows uses up all 243 rows. The huge width changes the
    // description and not the pixel part, so the file stays small while its claimed size is over
    // 500 GB; it has to be refused before memory is requested for it.
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.what);
        VirokaFile f;
        r.change(f);
        EXPECT_FALSE(LoadWith(Viroka(), thermo, f.Write(dir, "refused.tc2")));
        EXPECT_NE(LastError().find("refused.tc2"), std::string::npos) << LastError();
    }
}

TEST(VirokaImage, ScaleFactorDoublesThePicture)
{
    TempDir dir;
    struct Case
    {
        // Factors below 2, negative ones included, leave the size as it is; from 2 upwards the
        // picture is doubled, so 10 does not mean ten times.
        int factor, scale;
    } cases[] = {{0, 1}, {1, 1}, {-3, 1}, {2, 2}, {3, 2}, {10, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.factor);
        VirokaFile f(160, 120, 0, 0);
        f.image.set_irscalefactor(c.factor);
        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(Viroka(), thermo, f.Write(dir, "scaled.tc2"))) << LastError();
        EXPECT_EQ(thermo->m_width, 160 * c.scale);
        EXPECT_EQ(thermo->m_height, 120 * c.scale);
        const int stride = thermo->RawDataWidth();
        // A stored pixel lands on the even coordinates: column 5 of row 12 goes to column 10 of
        // row 24 when doubled.
        EXPECT_EQ(thermo->m_raw[(12 * c.scale) * stride + 5 * c.scale], 2040);
        EXPECT_EQ(thermo->m_raw[(7 * c.scale) * stride + 9 * c.scale], f.rows[7 * 160 + 9]);
        if (c.scale == 2)
        {
            // Row 14 is file row 7, and column 19 lies between file columns 9 and 10, so an
            // interpolated value must stay between those two neighbours.
            const int between = thermo->m_raw[(14) * stride + 19];
            EXPECT_GE(between, std::min(f.rows[7 * 160 + 9], f.rows[7 * 160 + 10]));
            EXPECT_LE(between, std::max(f.rows[7 * 160 + 9], f.rows[7 * 160 + 10]));
        }
    }
}

TEST(VirokaImage, SaveWritesFourPartsKeepsTheSourcesOthersAndReloadsTheSame)
{
    CelsiusScope celsius;
    TempDir dir;
    VirokaFile f;
    f.parts[kVirokaNotationsPart] = {'<', 'a', '>'};
    // Compared byte for byte after the save, so the part has to be copied and not rebuilt.
    f.parts[kVirokaVisualInfoPart] = {0x08, 0x02};
    f.image.mutable_basicpresentationflags()->set_languagecode(7);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, f.Write(dir, "source.tc2"))) << LastError();
    thermo->m_emissivity = 0.75;
    thermo->m_ambient = 23.5;
    thermo->m_currentMin = 12;

    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Viroka().Save(thermo, CString(saved.c_str()), nullptr)) << LastError();
    const auto parts = Parts(saved);
    // The four parts the save writes, plus the annotations and the visual description taken over
    // from the source.
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts.at(kVirokaNotationsPart), f.parts.at(kVirokaNotationsPart));
    EXPECT_EQ(parts.at(kVirokaVisualInfoPart), f.parts.at(kVirokaVisualInfoPart));
    // Header and footer rows are not written back: 240 rows remain of the 243, which is why the
    // description must now say 240 rows and no header.
    EXPECT_EQ(parts.at(kVirokaPixelsPart).size(), 320u * 240 * 2);
    v::THERMAL_IMAGE_INFO_DATA_VGPB written;
    const auto& info = parts.at(kVirokaImageInfoPart);
    ASSERT_TRUE(written.ParsePartialFromArray(info.data(), static_cast<int>(info.size())));
    EXPECT_EQ(written.irdataheight(), 240);
    EXPECT_EQ(written.numheaderrows(), 0);
    EXPECT_EQ(written.basicpresentationflags().languagecode(), 7) << "fields not interpreted are kept";
    EXPECT_EQ(parts.at(kVirokaCameraPart), Bytes(f.camera));

    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), again, saved)) << LastError();
    EXPECT_EQ(again->m_width, 320);
    EXPECT_EQ(again->m_height, 240);
    EXPECT_NEAR(again->m_emissivity, 0.75, 1e-6);
    EXPECT_NEAR(again->m_ambient, 23.5, 1e-5);
    EXPECT_NEAR(again->m_transmission, 1, 1e-6);
    EXPECT_NEAR(again->m_currentMin, 12, 1e-5);
    EXPECT_NEAR(again->m_currentMax, 40, 1e-5);
    // The file holds whole milliseconds, so half of one is the largest rounding error to expect.
    EXPECT_NEAR(again->m_dateTime, thermo->m_dateTime, 0.5 / 86400000.0);
    EXPECT_EQ(std::memcmp(again->m_raw, thermo->m_raw, 320 * 240 * 2), 0);

    // Temperatures in place of the raw pixels (emissivity 1: the ambient plays no part).
    thermo->m_emissivity = 1;
    std::vector<double> temperatures(320 * 240, 20.0);
    // A second value at the next position shows that the temperatures are converted one by one, in
    // row order.
    temperatures[1] = 50;
    ASSERT_TRUE(Viroka().Save(thermo, CString(saved.c_str()), temperatures.data())) << LastError();
    const auto pixels = Parts(saved).at(kVirokaPixelsPart);
    EXPECT_EQ(pixels[0] | pixels[1] << 8, 2040);
    EXPECT_EQ(pixels[2] | pixels[3] << 8, 1000 + 2500 + 250);
}

TEST(VirokaImage, SaveOfADoubledPictureKeepsItsSize)
{
    TempDir dir;
    VirokaFile f(160, 120, 0, 0);
    f.image.set_irscalefactor(2);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, f.Write(dir, "doubled.tc2")));
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Viroka().Save(thermo, CString(saved.c_str()), nullptr)) << LastError();
    auto again = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), again, saved));
    // The saved pixels are already doubled. If the factor 2 were kept with them, the reload would
    // double again and give 640 x 480.
    EXPECT_EQ(again->m_width, 320);
    EXPECT_EQ(again->m_height, 240);
}

TEST(VirokaImage, SaveRefusesWhatItCannotWrite)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    // The last argument 0 loads the description alone, so there are neither pixels nor, in the
    // call below, temperatures to write.
    ASSERT_TRUE(LoadWith(Viroka(), thermo, VirokaFile().Write(dir, "header.tc2"), 0));
    const std::string target = dir.File("target.tc2");
    EXPECT_FALSE(Viroka().Save(thermo, CString(target.c_str()), nullptr));
    EXPECT_EQ(LastError(), "The thermogram has no pixels.");

    // This thermogram did not come from a Viroka file. Passing temperatures does not help, and the
    // save must refuse and leave a message.
    auto foreign = CThermo::Create();
    foreign->m_width = 4;
    foreign->m_height = 3;
    std::vector<double> temperatures(12, 20.0);
    EXPECT_FALSE(Viroka().Save(foreign, CString(target.c_str()), temperatures.data()));
    EXPECT_FALSE(LastError().empty());
}

TEST(VirokaImage, PhotoPlacementAndAnnotations)
{
    TempDir dir;
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(16, 8, gdi::PictureFormat::Bgr24));
    // Bgr24 puts red third. A row takes 48 bytes, a multiple of four, so steps of 3 stay on red
    // even where rows are padded to four bytes.
    for (size_t i = 0; i < picture.pixels.size(); i += 3)
        picture.pixels[i + 2] = 200; // red
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Jpeg, jpeg));

    v::VL_IMAGE_METADATA_VGPB visual;
    visual.set_vldataformat(v::VL_DATA_FORMAT_JPEG);
    // The first photo name comes from this size, 028001e0, and the second from the FOV size, where
    // 16 x 8 gives 00100008.
    visual.set_vldatawidth(640);
    visual.set_vldataheight(480);
    visual.set_fovimagewidth(16);
    visual.set_fovimageheight(8);
    VirokaFile f;
    f.parts[kVirokaVisualInfoPart] = Bytes(visual);
    f.parts["Images\\Main\\00100008.jpg"] = jpeg; // only under the second name
    f.parts[kVirokaNotationsPart] = {};
    const std::string xml = "<annotations><anncat><name>Damage</name><select>MANY</select><it>Roof</it><it>Crack</it>"
                            "</anncat></annotations>";
    f.parts[kVirokaNotationsPart].assign(xml.begin(), xml.end());
    const std::string path = f.Write(dir, "photo.tc2");

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Viroka().GetFileVisualCapabilities(file), 5);
    std::unique_ptr<CDIBWrapper> photo(Viroka().LoadVisualImage(file));
    ASSERT_TRUE(photo);
    // JPEG is lossy, so the red value 200 is checked with a margin.
    EXPECT_GT(photo->GetBits()[2], 150);
    CKaloVisualLayerInfo info;
    ASSERT_TRUE(Viroka().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 16);
    EXPECT_EQ(info.m_kaloRectLeft, 8 - 5);
    EXPECT_EQ(info.m_kaloRectRight, 8 - 5 + 10);

    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, path, 0));
    EXPECT_STREQ(thermo->m_message, "Roof; Crack");
    IKaloNotationsLoader* notations = nullptr;
    ASSERT_TRUE(Viroka().LoadNotations(CString(path.c_str()), &notations));
    EXPECT_FALSE(notations->IsEmpty());
    // LoadNotations hands out a reference that the caller has to release.
    notations->Release();
    // Asking only whether the file has notations hands nothing out.
    EXPECT_TRUE(Viroka().LoadNotations(CString(path.c_str()), nullptr));

    // The first name wins; the rectangle of a FOV of 640 x 480 is centred.
    visual.set_fovimagewidth(640);
    visual.set_fovimageheight(480);
    f.parts[kVirokaVisualInfoPart] = Bytes(visual);
    f.parts["Images\\Main\\028001e0.jpg"] = jpeg;
    f.parts.erase("Images\\Main\\00100008.jpg");
    const std::string first = f.Write(dir, "first.tc2");
    CFile firstFile;
    ASSERT_TRUE(firstFile.Open(first.c_str(), CFile::modeRead | CFile::typeBinary));
    photo.reset(Viroka().LoadVisualImage(firstFile));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(Viroka().GetVisualLayerInfo(firstFile, &info));
    // The rectangle covers 5/8 of the FOV in each direction, 400 of 640 and 300 of 480, which
    // leaves margins of 120 and 90. The same share gave 10 of 16 above.
    EXPECT_EQ(info.m_kaloRectLeft, 120);
    EXPECT_EQ(info.m_kaloRectTop, 90);
    EXPECT_EQ(info.m_kaloRectRight, 520);
    EXPECT_EQ(info.m_kaloRectBottom, 390);

    visual.set_vldataformat(v::VL_DATA_FORMAT_TOP_DOWN_RGB565);
    f.parts[kVirokaVisualInfoPart] = Bytes(visual);
    const std::string raw = f.Write(dir, "raw.tc2");
    CFile rawFile;
    ASSERT_TRUE(rawFile.Open(raw.c_str(), CFile::modeRead | CFile::typeBinary));
    // An unsupported format throws instead of returning null. The delete frees the picture if one
    // is returned after all, and deleting null does nothing.
    EXPECT_EQ(ErrorOf([&] { delete Viroka().LoadVisualImage(rawFile); }), "Not supported visual image format.");
}

// Saving an image in its own format keeps the photo (under either name a reader looks for), its
// placement and the annotations of the source file.
TEST(VirokaImage, SaveKeepsThePhotoAndAnnotationsOfTheSource)
{
    TempDir dir;
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(16, 8, gdi::PictureFormat::Bgr24));
    // The product wraps at 256 and gives a varied pattern, so a photo that was lost or replaced
    // does not compare equal by chance as a plain colour might.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<uint8_t>(i * 5);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Jpeg, jpeg));
    const std::string xml = "<annotations><anncat><name>Damage</name><select>MANY</select><it>Roof</it><it>Crack</it>"
                            "</anncat><anncat><name>Floor</name><it>2</it></anncat></annotations>";

    const struct
    {
        const char* name;
        // The FOV size decides the second photo name; the first case stores the photo under the
        // data size instead, so both lookups are covered.
        int fovWidth, fovHeight;
        const char* photoPart;
    } cases[] = {{"first.tc2", 640, 480, "Images\\Main\\028001e0.jpg"},
                 {"second.tc2", 16, 8, "Images\\Main\\00100008.jpg"}};
    for (const auto& c : cases)
    {
        v::VL_IMAGE_METADATA_VGPB visual;
        visual.set_vldataformat(v::VL_DATA_FORMAT_JPEG);
        visual.set_vldatawidth(640);
        visual.set_vldataheight(480);
        visual.set_fovimagewidth(c.fovWidth);
        visual.set_fovimageheight(c.fovHeight);
        // One header and one footer row leave 10 picture rows, so the save has to rewrite the
        // layout as well as carry the extras over.
        VirokaFile f(16, 12, 1, 1);
        f.parts[kVirokaVisualInfoPart] = Bytes(visual);
        f.parts[c.photoPart] = jpeg;
        f.parts[kVirokaNotationsPart].assign(xml.begin(), xml.end());
        const std::string source = f.Write(dir, c.name);

        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(Viroka(), thermo, source)) << c.name << LastError();
        const std::string saved = dir.File(std::string("saved_") + c.name);
        ASSERT_TRUE(Viroka().Save(thermo, CString(saved.c_str()), nullptr)) << c.name << LastError();
        auto again = CThermo::Create();
        ASSERT_TRUE(LoadWith(Viroka(), again, saved)) << c.name << LastError();
        ASSERT_EQ(again->m_width, 16);
        ASSERT_EQ(again->m_height, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_NEAR(PixelTemperature(again, x, y), PixelTemperature(thermo, x, y), 1e-9) << c.name;
        EXPECT_STREQ(again->m_message, thermo->m_message) << c.name;

        const PhotoPixels photo = PhotoOf(Viroka(), source);
        // Checked before the comparison, so that two photos that both failed to load cannot pass
        // as equal. The count of notes below serves the same purpose.
        ASSERT_EQ(photo.width, 16) << c.name;
        EXPECT_TRUE(PhotoOf(Viroka(), saved) == photo) << c.name;
        const auto notes = NotationsOf(Viroka(), source);
        ASSERT_EQ(notes.size(), 2u) << c.name;
        EXPECT_EQ(notes[0].second, "Roof|Crack") << c.name;
        EXPECT_EQ(NotationsOf(Viroka(), saved), notes) << c.name;
        CKaloVisualLayerInfo before, after;
        {
            CFile file(source.c_str(), CFile::modeRead);
            ASSERT_TRUE(Viroka().GetVisualLayerInfo(file, &before));
        }
        CFile file(saved.c_str(), CFile::modeRead);
        ASSERT_TRUE(Viroka().GetVisualLayerInfo(file, &after)) << c.name;
        EXPECT_EQ(after.m_sourceWidth, before.m_sourceWidth) << c.name;
        EXPECT_EQ(after.m_kaloRectLeft, before.m_kaloRectLeft) << c.name;
        EXPECT_EQ(after.m_kaloRectBottom, before.m_kaloRectBottom) << c.name;
    }
}

TEST(VirokaImage, BatteryOfEveryFormat)
{
    TempDir dir;
    VirokaFile small(16, 12, 1, 1);
    // Built once, so the seed, the truncated copies and the loaded file share the same bytes.
    const std::vector<uint8_t> bytes = small.Build(dir);
    SaveFuzzSeed(kCorpus, "picture", bytes);
    VirokaFile scaled(8, 6, 0, 0);
    scaled.image.set_irscalefactor(2);
    SaveFuzzSeed(kCorpus, "scaled", scaled.Build(dir));

    ExpectForeignFileRefused(Viroka(), LinearImage(4, 3, std::vector<uint16_t>(12, 5)), dir.File("other.tc2"));
    // A ZIP archive is read from the directory at its end, so a cut removes what the reader needs
    // first.
    ExpectTruncationsRefused(Viroka(), bytes, dir.File("cut.tc2"));
    const std::string path = dir.File("source.tc2");
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(Viroka(), thermo, path));
    // Saves the loaded thermogram and loads it again, with 1e-6 as the permitted difference.
    ExpectSaveLoadSame(Viroka(), *thermo, dir.File("again.tc2"), 1e-6);
}

} // namespace
} // namespace quarnet::test
