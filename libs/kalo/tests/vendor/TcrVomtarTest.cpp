// The Vomtar family of TC2 files: its segments in either byte order, the family check, the
// calibration curve, and the image type's load, save, update, photo and placement.
#include "basalt/DIBWrapper.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRVomtar.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRImageVomtarFile.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/vendor/SavedExtras.h"
#include "kalo/tests/vendor/TcrFamilyFixtures.h"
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

// Directory handed to SaveFuzzSeed by the load test and the battery, so that files built for a
// check can also serve as fuzzing inputs.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/tcr_vomtar";

CKaloTypeTCRVomtar& Vomtar()
{
    // One instance serves all the tests in this file, so the last error it holds is shared state.
    // LastError must be read straight after the call it should explain, before another load or
    // save replaces the text.
    static CKaloTypeTCRVomtar type;
    return type;
}

// Loads through the shared type object and checks the outcome against expectSuccess. The check is
// an EXPECT, so the thermogram comes back even after a failed load; callers assert its width
// before they index m_raw.
CRefcountPtr<CThermo> LoadFile(const std::string& path, bool expectSuccess = true)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    const BOOL ok = Vomtar().Load(thermo, CString(path.c_str()), CKaloType::lfPixels);
    EXPECT_EQ(ok != FALSE, expectSuccess) << Vomtar().GetLastError().GetString();
    return thermo;
}

std::string LastError()
{
    return Vomtar().GetLastError().GetString();
}

double Celsius(double value)
{
    // Going through kelvin makes the expected values independent of the temperature unit that
    // happens to be current: a value equal to 293.15 K gives 20 under any setting.
    return CurrentUnitToKelvin(value) - 273.15;
}

// The sample curve S = 0.1 T^2 + 100 T inverted, and the model with emissivity and ambient.
double SampleCurve(double t)
{
    return 0.1 * t * t + 100 * t;
}
double SampleInverse(double s)
{
    // Root of 0.1 T^2 + 100 T - s = 0 on the branch where signal 0 gives 0 degrees; 0.4 is 4 * 0.1
    // and 0.2 is 2 * 0.1. For s = 3000 it is (-100 + sqrt(11200)) / 0.2, about 29.15 degrees. The
    // square root needs s to be at least -25000.
    return (-100 + std::sqrt(10000 + 0.4 * s)) / 0.2;
}
double SampleTemperature(double signal, double emissivity, double ambient)
{
    // The ambient share of the signal is taken out before dividing by the emissivity. For signal
    // 3000, emissivity 0.8 and ambient 20, sa is 2040, the object signal is 960 / 0.8 + 2040 =
    // 3240, and the result is about 31.4 degrees.
    const double sa = SampleCurve(ambient);
    return SampleInverse((signal - sa) / emissivity + sa);
}

// A calibration segment read from a file holding it.
CRefcountPtr<CDataSegmentImageCoefficientsVomtar> Coefficients(const TempDir& dir,
                                                               const std::vector<VomtarSection>& sections)
{
    // Each call overwrites the same file in dir. That is harmless for two calls in one expression,
    // since a call has read its own sections back before it returns.
    const std::string path = dir.File("coefficients.tc2");
    WriteTcrFile(path, BuildTcrNative({{68, VomtarCoefficientsPayload(Endian::Big, 5, sections)}}, Endian::Big));
    CTCRImageVomtarFile reader{CString(path.c_str())};
    reader.LoadSegments(68, 68);
    // The reader is local, so the returned pointer must hold its own reference for the segment to
    // outlive it. Indexing [0] relies on the payload being valid; the tests pass good version 5
    // payloads here and build broken ones themselves.
    return CRefcountPtr<CDataSegmentImageCoefficientsVomtar>(dynamic_cast<CDataSegmentImageCoefficientsVomtar*>(
        static_cast<IDataSegment*>(reader.GetLoadedSegments(68)[0])));
}

// Loads one segment type and returns its first segment as T, or null when there is none or it is
// of another class. The pointer is borrowed from the reader: use it while the reader lives, or
// wrap it in a counted pointer.
template <class T> T* FirstOf(CTCRSegmentFile& reader, int type)
{
    reader.LoadSegments(type, type);
    const SegmentList list = reader.GetLoadedSegments(type);
    return list.empty() ? nullptr : dynamic_cast<T*>(static_cast<IDataSegment*>(list.front()));
}

TEST(TcrVomtarFile, SegmentsReadAndWriteInEitherByteOrder)
{
    TempDir dir;
    // Both orders go through the same checks. Loading segments does not depend on the family
    // check, which refuses little-endian files of platform 1 and 2 in the next test.
    for (Endian endian : {Endian::Big, Endian::Little})
    {
        SCOPED_TRACE(endian == Endian::Big ? "big" : "little");
        VomtarFile f;
        f.endian = endian;
        f.blendSteps = 3;
        // A negative shift shows that the field is read back as a signed number; -7 taken as
        // unsigned 16 bits would be 65529.
        f.dx = -7;
        f.dy = 9;
        // The four bytes of each value differ, so a swap that is missed or done twice changes the
        // payload and shows in the byte comparison below.
        f.trailing = {0x01020304, 0xA0B0C0D0};
        const std::string path = dir.File("segments.tc2");
        const std::vector<uint8_t> bytes = BuildTcrNative(f.Segments(), endian, 1, 0);
        WriteTcrFile(path, bytes);

        CTCRImageVomtarFile reader{CString(path.c_str())};
        auto* camera = FirstOf<CDataSegmentVomtarCameraInfo>(reader, 3);
        auto* pixels = FirstOf<CDataSegmentVomtarPPixelData>(reader, 23);
        auto* info = FirstOf<CDataSegmentVomtarSimpleImageInfo>(reader, 66);
        auto* coefficients = FirstOf<CDataSegmentImageCoefficientsVomtar>(reader, 68);
        auto* palette = FirstOf<CDataSegmentVomtarPalette>(reader, 264);
        ASSERT_TRUE(camera && pixels && info && coefficients && palette);
        EXPECT_EQ(camera->GetModel(), CString("VT-640 Pro"));
        EXPECT_EQ(camera->GetText(2), CString("SN 4711"));
        EXPECT_EQ(pixels->GetStored(1, 2), 2000 + 10 * 8);
        // Raw values are the stored signed 16-bit values with the top bit flipped, which moves
        // them into the unsigned range in the same order: 2080 stored becomes 34848 raw.
        EXPECT_EQ(pixels->GetRaw(1, 2), (2000 + 10 * 8) ^ 0x8000);
        EXPECT_FLOAT_EQ(info->GetEmissivity(), 0.95f);
        EXPECT_FLOAT_EQ(info->GetReflected(), 20.0f);
        EXPECT_EQ(info->GetCaptureTime(), f.time);
        EXPECT_EQ(info->GetBlendSteps(), 3);
        EXPECT_EQ(info->GetShiftX(), -7);
        EXPECT_EQ(info->GetShiftY(), 9);
        ASSERT_EQ(coefficients->GetSections().size(), 1u);
        // Section bounds are kept in thirty-seconds of a degree, so 4800 stands for 150 degrees,
        // the same upper limit the load test finds in m_fullMax.
        EXPECT_EQ(coefficients->GetSections()[0].high, 150 * 32);
        EXPECT_FLOAT_EQ(palette->GetRangeMax(), 40.0f);

        // Written back in the same order, every payload is byte for byte what was read; the sizes
        // are what the writer writes.
        SegmentList list{SegmentPtr(camera), SegmentPtr(pixels), SegmentPtr(info), SegmentPtr(coefficients),
                         SegmentPtr(palette)};
        // The writer targets memory and a second reader is opened on the same memory file, so the
        // directory it parses is the one just written, not that of the original.
        CMemFile out;
        CTCRImageVomtarFileWriter writer(out, 1, endian == Endian::Big);
        writer.Write(list);
        out.SeekToBegin();
        CTCRImageVomtarFile back(out);
        const auto segments = f.Segments();
        // Entry i is compared with fixture segment i, so the list above must keep the fixture's
        // order: camera, pixels, image info, calibration, palette.
        for (size_t i = 0; i < 5; ++i)
        {
            const auto& entry = back.GetEntries()[i];
            EXPECT_EQ(entry.type, static_cast<int>(segments[i].type));
            // This has to be an ASSERT: the buffer below is sized from entry.length, and a wrong
            // length would make the payload comparison meaningless.
            ASSERT_EQ(entry.length, segments[i].payload.size()) << entry.type;
            std::vector<uint8_t> payload(entry.length);
            out.Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
            out.Read(payload.data(), static_cast<UINT>(payload.size()));
            EXPECT_EQ(payload, segments[i].payload) << entry.type;
        }
    }

    // The camera texts are big-endian in a little-endian file too.
    const std::vector<uint8_t> camera = VomtarCameraInfoPayload(Endian::Little, {u"A", u"B", u"", u""});
    // The letter A is the 16-bit value 0x0041. High byte first gives 0 and then 'A' at offsets 22
    // and 23, although the payload was asked for in little-endian order.
    EXPECT_EQ(camera[22], 0);
    EXPECT_EQ(camera[23], 'A');
}

TEST(TcrVomtarFile, FamilyCheck)
{
    TempDir dir;
    // Each failing row changes the byte order, platform, pixel version or width of an otherwise
    // plain file, so a wrong verdict points at one condition.
    const struct
    {
        const char* name;
        Endian endian;
        uint32_t platform;
        uint16_t version;
        int columns;
        bool passes;
    } cases[] = {{"big, platform 0", Endian::Big, 0, 1, 6, true},
                 {"big, platform 1", Endian::Big, 1, 1, 6, true},
                 {"little, platform 1", Endian::Little, 1, 1, 6, false},
                 {"little, platform 2", Endian::Little, 2, 1, 6, false},
                 {"big, platform 3", Endian::Big, 3, 1, 6, false},
                 {"pixel version 2", Endian::Big, 1, 2, 6, false},
                 {"width 0", Endian::Big, 1, 1, 0, false}};
    for (const auto& c : cases)
    {
        VomtarFile f;
        f.endian = c.endian;
        f.platform = c.platform;
        f.pixelVersion = c.version;
        f.columns = c.columns;
        const std::string path = dir.File("check.tc2");
        WriteTcrFile(path, f.Build());
        CTCRImageVomtarFile reader{CString(path.c_str())};
        const std::string error = ErrorOf([&] { reader.CheckFamily(); });
        EXPECT_EQ(error.empty(), c.passes) << c.name << ": " << error;
        if (c.passes)
        {
            // A file that carries platform 0 also reports 1 once it has passed, so code after the
            // check sees a single platform number for both accepted forms.
            EXPECT_EQ(reader.GetPlatform(), 1) << c.name;
            EXPECT_EQ(reader.GetImageWidth(), 6);
            EXPECT_EQ(reader.GetImageHeight(), 4);
        }
        else
            EXPECT_NE(error.find("not a valid TC2 image"), std::string::npos) << c.name;
    }

    // Without raw pixels there is no picture size.
    auto segments = VomtarFile().Segments();
    // The raw pixels are the second segment the fixture builds, so this line depends on the order
    // in which Segments() returns them.
    segments.erase(segments.begin() + 1);
    const std::string path = dir.File("nopixels.tc2");
    WriteTcrFile(path, BuildTcrNative(segments, Endian::Big, 1, 1));
    CTCRImageVomtarFile reader{CString(path.c_str())};
    EXPECT_NE(ErrorOf([&] { reader.CheckFamily(); }).find("not a valid TC2 image"), std::string::npos);
}

// A malformed segment must make LoadSegments fail with an error, and nothing of it may stay in the
// reader's list. Each case is a file holding just the one broken segment, so no other segment can
// cause the error.
TEST(TcrVomtarFile, BrokenSegmentsAreInvalid)
{
    TempDir dir;
    const struct
    {
        const char* name;
        TcrSegment segment;
    } cases[] = {{"calibration of version 4", {68, VomtarCoefficientsPayload(Endian::Big, 4, VomtarSampleSections())}},
                 {"1000 calibration sections",
                  {68, VomtarCoefficientsPayload(Endian::Big, 5,
                                                 std::vector<VomtarSection>(1000, VomtarSection{0, 32, 0, 1, 0}))}},
                 {"calibration shorter than 40 bytes", {68, std::vector<uint8_t>(39, 0)}},
                 {"pixels cut short",
                  {23,
                   []
                   {
                       auto p = VomtarPixelPayload(Endian::Big, 1, 4, 6, VomtarSampleStored(4, 6));
                       // Removing the last byte leaves the header still announcing 4 rows of 6
                       // columns, with half a pixel missing at the end.
                       p.pop_back();
                       return p;
                   }()}},
                 {"photo one byte short", {22, VomtarPhotoPayload(Endian::Big, 4, 1)}},
                 {"photo of 320 columns",
                  {22, []
                   {
                       auto p = VomtarPhotoPayload(Endian::Big, 0);
                       // Bytes 4 and 5 hold the photo's width, high byte first: 0x0140 is 320. The
                       // pixel data is left alone, so the width is what gets refused.
                       p[4] = 0x01, p[5] = 0x40;
                       return p;
                   }()}}};
    for (const auto& c : cases)
    {
        const TcrSegment& segment = c.segment;
        const std::string path = dir.File("broken.tc2");
        WriteTcrFile(path, BuildTcrNative({segment}, Endian::Big));
        CTCRImageVomtarFile reader{CString(path.c_str())};
        // The range takes in every type used in the cases, 22, 23 and 68, so one call serves them
        // all.
        const std::string error = ErrorOf([&] { reader.LoadSegments(0, 1000); });
        EXPECT_NE(error.find("invalid TC2 segment"), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(reader.GetLoadedSegments(static_cast<int>(segment.type)).empty()) << c.name;
    }
}

TEST(TcrVomtarTransformer, CurveFromSectionsInThirtySecondsOfADegree)
{
    TempDir dir;
    // 320/32 = 10 and 3200/32 = 100 degrees; a section with equal bounds is dropped.
    CTCRTempTransformerVomtar single(*Coefficients(dir, {{320, 3200, 0, 2, 5}, {640, 640, 1, 1, 1}}));
    ASSERT_TRUE(single.IsValid());
    ASSERT_EQ(single.GetSections().size(), 1u);
    // Bounds are divided by 32 when the curve is built. The dropped section at 640, which is 20
    // degrees, would lie inside the range, so the section count above is what proves it gone.
    EXPECT_DOUBLE_EQ(single.GetTMin(), 10);
    EXPECT_DOUBLE_EQ(single.GetTMax(), 100);
    EXPECT_DOUBLE_EQ(single.RawToSignal(0x8000), 0);
    EXPECT_DOUBLE_EQ(single.SignalToRaw(-32768), 0);

    // Two sections in reverse file order: the curve keeps them by upper bound; beyond 120 the
    // second continues along its tangent.
    CTCRTempTransformerVomtar two(*Coefficients(dir, {{50 * 32, 120 * 32, 0.5f, 1, 0}, {0, 50 * 32, 0, 10, 0}}));
    ASSERT_EQ(two.GetSections().size(), 2u);
    EXPECT_DOUBLE_EQ(two.GetSections()[0].tHigh, 50);
    EXPECT_DOUBLE_EQ(two.GetTMin(), 0);
    EXPECT_DOUBLE_EQ(two.GetTMax(), 120);
    // Continuing along the tangent means value and slope are both taken at 120: 7200 + 120 = 7320
    // and a slope of 121, so 130 degrees must give 7320 + 1210 = 8530. Evaluating the parabola
    // itself at 130 would give 8580.
    const double atMax = 0.5 * 120 * 120 + 120;
    const double slope = 2 * 0.5 * 120 + 1;
    EXPECT_NEAR(two.TemperatureToSignal(130, 1, 20), atMax + 10 * slope, 1e-9);

    // With emissivity 1 the conversion is the curve's inversion whatever the ambient.
    CTCRTempTransformerVomtar sample(*Coefficients(dir, VomtarSampleSections()));
    // With emissivity 1 the ambient signal is subtracted and added back in full, so three very
    // different ambients must give the same temperature of about 29.15 degrees.
    for (double ambient : {-10.0, 20.0, 80.0})
        EXPECT_NEAR(sample.SignalToTemperature(3000, 1, ambient), SampleInverse(3000), 1e-6) << ambient;
    EXPECT_NEAR(sample.SignalToTemperature(3000, 0.8, 20), SampleTemperature(3000, 0.8, 20), 1e-6);
    // Converting there and back with the same emissivity and ambient must return the starting
    // signal, which ties the two directions to each other and not just to the formula above.
    EXPECT_NEAR(sample.TemperatureToSignal(sample.SignalToTemperature(3000, 0.8, 20), 0.8, 20), 3000, 1e-6);

    // Equal curves share one registry entry; a curve without a usable section has none.
    EXPECT_EQ(CreateVomtarTransformerIndex(*Coefficients(dir, VomtarSampleSections())),
              CreateVomtarTransformerIndex(*Coefficients(dir, VomtarSampleSections())));
    // The lower bound of 640 lies above the upper bound of 320, so the section is dropped, no
    // curve remains and the index is -1.
    EXPECT_EQ(CreateVomtarTransformerIndex(*Coefficients(dir, {{640, 320, 1, 1, 1}})), -1);
}

TEST(TcrVomtarType, LoadsTheFileIntoAThermogram)
{
    TempDir dir;
    VomtarFile f;
    f.rows = 2;
    f.columns = 2;
    // The four values sit at the edges of the signed range. With the top bit flipped they become
    // 65535, 0, 32768 and 32767, so a wrong sign conversion shows up in at least one pixel.
    f.stored = {0x7FFF, 0x8000, 0x0000, 0xFFFF};
    f.annotations = true;
    const std::string path = dir.File("v.tc2");
    WriteTcrFile(path, f.Build());
    SaveFuzzSeed(kCorpus, "small_annotated", f.Build());

    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    // The recognised camera number is the same 36 that the load below puts into m_cameraId.
    EXPECT_EQ(Vomtar().IsThermoPicture(file, 1), 36);
    file.Close();

    CRefcountPtr<CThermo> thermo = LoadFile(path);
    EXPECT_EQ(thermo->m_typeId, 25);
    EXPECT_EQ(thermo->m_cameraId, 36);
    ASSERT_EQ(thermo->m_width, 4); // a small picture is shown at twice its size
    ASSERT_EQ(thermo->m_height, 4);
    // Rows of m_raw are RawDataWidth() apart, so rows are reached by the stride and not by
    // m_width.
    const int stride = thermo->RawDataWidth();
    EXPECT_EQ(thermo->m_raw[0], 65535);
    // Each stored pixel fills a 2 by 2 block in the enlarged picture, so the second stored column
    // starts at index 2 and the second stored row at 2 * stride.
    EXPECT_EQ(thermo->m_raw[2], 0);
    EXPECT_EQ(thermo->m_raw[2 * stride], 32768);
    EXPECT_EQ(thermo->m_raw[2 * stride + 2], 32767);
    EXPECT_EQ(thermo->m_rawMin, 0);
    EXPECT_EQ(thermo->m_rawMax, 65535);

    EXPECT_FLOAT_EQ(static_cast<float>(thermo->m_emissivity), 0.95f);
    EXPECT_NEAR(CurrentUnitToKelvin(thermo->m_ambient), 293.15, 1e-4);
    EXPECT_NEAR(Celsius(thermo->m_currentMin), 10, 1e-9);
    EXPECT_NEAR(Celsius(thermo->m_currentMax), 40, 1e-9);
    EXPECT_NEAR(Celsius(thermo->m_fullMin), -20, 1e-9);
    EXPECT_NEAR(Celsius(thermo->m_fullMax), 150, 1e-9);
    // Masking with the expected flags checks that all of these are set and leaves further flags
    // free.
    const unsigned expected = CThermo::pfEmissivity | CThermo::pfAmbient | CThermo::pfDateTime |
                              CThermo::pfCurrentRange | CThermo::pfFullRange | CThermo::pfDisplayRange |
                              CThermo::pfMessage | CThermo::pfRawMinMax;
    EXPECT_EQ(thermo->m_presence & expected, expected);
    EXPECT_STRNE(thermo->m_message, "");
    double date = 0;
    ASSERT_TRUE(MakeOleDate(&date, 2026, 12, 31, 1, 0, 0, 0));
    EXPECT_NEAR(thermo->m_dateTime, date, 1e-9);
    EXPECT_EQ(CKaloCameraTCRVomtar().GetModel(thermo), CString("VT-640 Pro"));
    // Without a thermogram the camera class still has to give a name, the family's own instead of
    // the model text from the file.
    EXPECT_EQ(CKaloCameraTCRVomtar().GetModel(nullptr), CString("Vomtar"));

    // The display range is the current range as signals; a pixel's temperature follows the curve
    // with the file's emissivity and reflected temperature.
    EXPECT_NEAR(thermo->m_displayMin, (SampleCurve(10) - SampleCurve(20)) * 0.95 + SampleCurve(20), 1e-3);
    double t = 0;
    // The rectangle covers column 2, row 2, the first pixel of the last block. Its raw value 32767
    // is signal -1, hence the -1 in the expected temperature of about -1.08 degrees.
    const RECT pixel{2, 2, 3, 3};
    Vomtar().RawToTemperature(thermo, &t, 1, &pixel);
    EXPECT_NEAR(Celsius(t), SampleTemperature(-1, 0.95f, 20), 1e-6);

    // A save without temperatures writes the stored values back unchanged.
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Vomtar().Save(thermo, CString(saved.c_str()), nullptr)) << LastError();
    CRefcountPtr<CThermo> again = LoadFile(saved);
    ASSERT_EQ(again->m_width, 4);
    for (int i = 0; i < 4 * stride; ++i)
        ASSERT_EQ(again->m_raw[i], thermo->m_raw[i]) << i;
}

TEST(TcrVomtarType, SmallPictureStaysEnlargedAfterSaveAndKeepsItsSegments)
{
    TempDir dir;
    VomtarFile f;
    f.rows = 120;
    f.columns = 160;
    f.photo = true;
    const std::string path = dir.File("small.tc2");
    WriteTcrFile(path, f.Build());
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    ASSERT_EQ(thermo->m_width, 320);
    ASSERT_EQ(thermo->m_height, 240);
    const std::vector<uint16_t> stored = VomtarSampleStored(120, 160);
    const int stride = thermo->RawDataWidth();
    // Row 7, column 33 of the stored picture must appear at row 14, column 66 of the enlarged one.
    EXPECT_EQ(thermo->m_raw[static_cast<size_t>(2 * 7) * stride + 2 * 33], stored[7 * 160 + 33] ^ 0x8000);

    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Vomtar().Save(thermo, CString(saved.c_str()), nullptr)) << LastError();
    CRefcountPtr<CThermo> again = LoadFile(saved);
    // The reload must give 320 by 240 again. Saving the enlarged pixels and enlarging them once
    // more on loading would give 640 by 480.
    ASSERT_EQ(again->m_width, 320);
    ASSERT_EQ(again->m_height, 240);
    for (size_t i = 0; i < static_cast<size_t>(stride) * 240; ++i)
        ASSERT_EQ(again->m_raw[i], thermo->m_raw[i]) << i;

    // Big-endian with platform 1; the camera description, image description, palette, calibration,
    // the unknown segment and the photo are kept.
    const std::vector<uint8_t> bytes = ReadTcrFile(saved);
    // Guards the fixed indexes below. A 1 written high byte first has its 1 in the last byte of
    // the field, which is where offsets 1 and 7 look.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[7], 1);
    CTCRImageVomtarFile reader{CString(saved.c_str())};
    for (int type : {3, 22, 23, 66, 68, 264, 900, 32511})
        EXPECT_TRUE(reader.HasSegment(type)) << type;
    const PhotoPixels kept = PhotoOf(Vomtar(), saved);
    // Two missing photos might compare equal, so the photo is first shown to exist.
    EXPECT_GT(kept.width, 0);
    EXPECT_TRUE(kept == PhotoOf(Vomtar(), path));
}

TEST(TcrVomtarType, SaveFromTemperaturesRoundsAndHoldsTheRange)
{
    TempDir dir;
    VomtarFile f;
    f.rows = 2;
    f.columns = 3;
    // The flag turns off the doubling of small pictures, so the six temperatures below match the
    // six stored pixels one to one.
    f.noEnlargement = 1;
    const std::string path = dir.File("t.tc2");
    WriteTcrFile(path, f.Build());
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    ASSERT_EQ(thermo->m_width, 3);
    const double emissivity = thermo->m_emissivity;
    const double ambient = Celsius(thermo->m_ambient);
    // Builds the temperature that belongs to a raw value, which may lie between two whole numbers:
    // 35000.6 is signal 2232.6. It uses the emissivity and ambient taken from the loaded
    // thermogram, since the save converts back with those.
    auto temperatureOfRaw = [&](double raw)
    { return KelvinToCurrentUnit(SampleTemperature(raw - 32768, emissivity, ambient) + 273.15); };
    // Just above and below the halves; far beyond the range the raw value is held to 0 and 65535
    // (stored 0x8000 and 0x7FFF) instead of wrapping round.
    const double values[] = {temperatureOfRaw(35000.6), temperatureOfRaw(35000.4), -1e6, 1e6,
                             temperatureOfRaw(33000),   temperatureOfRaw(34000)};
    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Vomtar().Save(thermo, CString(saved.c_str()), values)) << LastError();
    CRefcountPtr<CThermo> again = LoadFile(saved);
    const int stride = again->RawDataWidth();
    EXPECT_EQ(again->m_raw[0], 35001);
    EXPECT_EQ(again->m_raw[1], 35000);
    EXPECT_EQ(again->m_raw[2], 0);
    // The values run row by row, three to a row, so the fourth, the far too hot one, is the first
    // pixel of the second row.
    EXPECT_EQ(again->m_raw[stride], 65535);
    EXPECT_EQ(again->m_raw[stride + 1], 33000);
    EXPECT_EQ(again->m_raw[stride + 2], 34000);
    // Reloaded, the temperatures are those saved.
    double t = 0;
    // Column 2, row 1 is the last of the six values, the one built from raw 34000. A whole raw
    // value loses nothing to rounding, which allows the tight tolerance.
    const RECT pixel{2, 1, 3, 2};
    Vomtar().RawToTemperature(again, &t, 1, &pixel);
    EXPECT_NEAR(t, values[5], 1e-6);

    CTCRImageVomtarFile reader{CString(saved.c_str())};
    auto* pixels = FirstOf<CDataSegmentVomtarPPixelData>(reader, 23);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetStored(0, 2), 0x8000);
    EXPECT_EQ(pixels->GetStored(1, 0), 0x7FFF);
}

TEST(TcrVomtarType, CaptureTimeBounds)
{
    TempDir dir;
    double newYear = 0;
    ASSERT_TRUE(MakeOleDate(&newYear, 2027, 1, 1, 0, 0, 0, 500));
    // The undated rows each break one field: month 0 or 13, day 0 or 32, the year 1989, or
    // 86400000 milliseconds, which is 24 hours and so one past the last of a day. February 30 has
    // month and day within their limits and therefore still counts as dated.
    const struct
    {
        uint64_t packed;
        bool dated;
        double date;
    } cases[] = {{PackCaptureTime(2027, 1, 1, 500), true, newYear},
                 {PackCaptureTime(2026, 2, 30, 0), true, 0.0}, // no calendar day: date 0
                 {PackCaptureTime(2026, 0, 5, 0), false, 0},
                 {PackCaptureTime(2026, 5, 0, 0), false, 0},
                 {PackCaptureTime(2026, 13, 1, 0), false, 0},
                 {PackCaptureTime(2026, 1, 32, 0), false, 0},
                 {PackCaptureTime(1989, 6, 1, 0), false, 0},
                 {PackCaptureTime(2026, 6, 1, 86400000), false, 0}};
    for (const auto& c : cases)
    {
        VomtarFile f;
        f.time = c.packed;
        const std::string path = dir.File("date.tc2");
        WriteTcrFile(path, f.Build());
        CRefcountPtr<CThermo> thermo = LoadFile(path);
        EXPECT_EQ((thermo->m_presence & CThermo::pfDateTime) != 0, c.dated) << std::hex << c.packed;
        if (c.dated)
        {
            // The tolerance of 1e-9 days is under a tenth of a millisecond, so the 500 ms of the
            // first case, about 5.8e-6 days, must really have been read.
            EXPECT_NEAR(thermo->m_dateTime, c.date, 1e-9) << std::hex << c.packed;
        }
    }
}

TEST(TcrVomtarType, PhotoAndItsPlacement)
{
    TempDir dir;
    // The thermal area is 320 by 240 inside a 640 by 480 photo, centred at left 160 and top 120,
    // and the shifts are subtracted. In the first row dx 200 becomes 160, giving left 0, and dy
    // -50 gives top 170. The limits keep the area inside the photo.
    const struct
    {
        uint16_t a;
        int16_t dx, dy;
        RECT area;
        int alpha;
    } cases[] = {{3, 200, -50, {0, 170, 320, 410}, 224}, // dx held to 160
                 {0, 0, 0, {160, 120, 480, 360}, 255},
                 {1, -170, 130, {320, 0, 640, 240}, 240}}; // dx held to -160, dy to 120
    for (const auto& c : cases)
    {
        VomtarFile f;
        f.photo = true;
        f.photoGap = 6;
        f.blendSteps = c.a;
        f.dx = c.dx;
        f.dy = c.dy;
        const std::string path = dir.File("photo.tc2");
        WriteTcrFile(path, f.Build());
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        CKaloVisualLayerInfo info;
        ASSERT_TRUE(Vomtar().GetVisualLayerInfo(file, &info));
        EXPECT_EQ(info.m_sourceWidth, 640);
        EXPECT_EQ(info.m_sourceHeight, 480);
        EXPECT_EQ(info.m_kaloRectLeft, c.area.left) << c.dx;
        EXPECT_EQ(info.m_kaloRectTop, c.area.top) << c.dy;
        EXPECT_EQ(info.m_kaloRectRight, c.area.right);
        EXPECT_EQ(info.m_kaloRectBottom, c.area.bottom);
        EXPECT_EQ(info.m_alphaLevel, c.alpha) << c.a;
        EXPECT_EQ(info.m_opaqueRangeType, 0);
    }

    // The photo after its gap, rows turned bottom-up as bitmaps are.
    CFile file;
    ASSERT_TRUE(file.Open(dir.File("photo.tc2").c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Vomtar().GetFileVisualCapabilities(file), 5);
    // The capability query reads from the same file object, so the position is put back before the
    // photo is loaded.
    file.SeekToBegin();
    // The caller owns the returned bitmap, hence the unique_ptr here and the delete in the failing
    // case further down.
    std::unique_ptr<CDIBWrapper> photo(Vomtar().LoadVisualImage(file));
    ASSERT_TRUE(photo && !photo->IsEmpty());
    ASSERT_EQ(photo->GetWidth(), 640);
    const BYTE* bits = photo->GetBits();
    // A row is 640 pixels of two bytes, 1280 in all, low byte first. Picture row y lies at 479 - y
    // because the bitmap starts with the bottom row.
    auto pixel = [&](int x, int y) { return bits[(479 - y) * 1280 + 2 * x] | bits[(479 - y) * 1280 + 2 * x + 1] << 8; };
    EXPECT_EQ(pixel(0, 0), 0);
    // The fixture's pixel value is x + 3 * y, so (5, 2) holds 11. Column and row weigh
    // differently, which makes a swapped axis, a flipped picture or a wrongly skipped gap visible.
    EXPECT_EQ(pixel(5, 2), 11);
    EXPECT_EQ(pixel(639, 479), (639 + 3 * 479) & 0xFFFF);

    // Without a photo: no placement, and the photo is not a valid TC2 image.
    const std::string plain = dir.File("plain.tc2");
    WriteTcrFile(plain, VomtarFile().Build());
    CFile other;
    ASSERT_TRUE(other.Open(plain.c_str(), CFile::modeRead | CFile::typeBinary));
    CKaloVisualLayerInfo info;
    EXPECT_FALSE(Vomtar().GetVisualLayerInfo(other, &info));
    other.SeekToBegin();
    EXPECT_NE(ErrorOf([&] { delete Vomtar().LoadVisualImage(other); }).find("not a valid TC2 image"),
              std::string::npos);
}

TEST(TcrVomtarType, UpdateWritesPlatformOneBigEndian)
{
    TempDir dir;
    VomtarFile f;
    // The file starts with platform 0, so the 1 found after the update can only come from the
    // rewrite.
    f.platform = 0;
    f.photo = true;
    const std::string path = dir.File("u.tc2");
    WriteTcrFile(path, f.Build());
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    thermo->m_emissivity = 0.5;
    // The update goes to the very file the thermogram was loaded from; the checks below then read
    // that path afresh, not the object in memory.
    ASSERT_TRUE(Vomtar().UpdateFileParameters(thermo, CString(path.c_str()))) << LastError();

    const std::vector<uint8_t> bytes = ReadTcrFile(path);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[7], 1);
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Vomtar().IsThermoPicture(file, 1), 36);
    file.SeekToBegin();
    EXPECT_EQ(Vomtar().GetFileVisualCapabilities(file), 5); // an update keeps the photo
    file.Close();
    CRefcountPtr<CThermo> again = LoadFile(path);
    EXPECT_NEAR(again->m_emissivity, 0.5, 1e-6);
}

TEST(TcrVomtarType, FailuresSayWhy)
{
    TempDir dir;
    VomtarFile f;
    // A lower bound above the upper one leaves the calibration without a usable section, while the
    // segment itself can still be read, so the error names the coefficients and not the segment.
    f.sections = {{640, 320, 1, 1, 1}};
    const std::string path = dir.File("coeff.tc2");
    WriteTcrFile(path, f.Build());
    LoadFile(path, false);
    EXPECT_NE(LastError().find("contains invalid temperature coefficients"), std::string::npos) << LastError();

    // Without a palette range the file is no Vomtar image.
    auto segments = VomtarFile().Segments();
    // The palette is the fifth segment the fixture builds; the camera description removed below is
    // the first.
    segments.erase(segments.begin() + 4);
    const std::string noPalette = dir.File("nopalette.tc2");
    WriteTcrFile(noPalette, BuildTcrNative(segments, Endian::Big, 1, 1));
    LoadFile(noPalette, false);
    EXPECT_NE(LastError().find("not a valid TC2 image"), std::string::npos) << LastError();

    // Without a camera description it is not recognised.
    segments = VomtarFile().Segments();
    segments.erase(segments.begin());
    const std::string noCamera = dir.File("nocamera.tc2");
    WriteTcrFile(noCamera, BuildTcrNative(segments, Endian::Big, 1, 1));
    CFile file;
    ASSERT_TRUE(file.Open(noCamera.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Vomtar().IsThermoPicture(file, 1), kNoCamera);

    // A save needs the segments of a loaded file.
    CRefcountPtr<CThermo> bare = CThermo::Create();
    EXPECT_FALSE(Vomtar().Save(bare, CString(dir.File("bare.tc2").c_str()), nullptr));
}

TEST(TcrVomtarType, Battery)
{
    TempDir dir;
    // The other family's file is also TC2, so refusing it has to rest on the contents and not on
    // the container format.
    ExpectForeignFileRefused(Vomtar(), BuildBrisavoFile(Endian::Big, 4, 6), dir.File("other.tc2"));
    VomtarFile f;
    f.rows = 6;
    f.columns = 8;
    f.photo = true;
    f.annotations = true;
    const auto bytes = f.Build();
    // Photo and annotations are switched on so that the cuts also fall into these optional
    // segments.
    ExpectTruncationsRefused(Vomtar(), bytes, dir.File("cut.tc2"));
    const std::string path = dir.File("whole.tc2");
    WriteTcrFile(path, bytes);
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    ExpectSaveLoadSame(Vomtar(), *thermo, dir.File("again.tc2"), 1e-9);

    SaveFuzzSeed(kCorpus, "photo_annotations", bytes);
    // This little-endian file is written as a fuzzing input and is neither loaded nor checked
    // here.
    VomtarFile little;
    little.endian = Endian::Little;
    little.platform = 0;
    little.noEnlargement = 0;
    SaveFuzzSeed(kCorpus, "little_endian_extension", little.Build());
}

} // namespace
} // namespace quarnet::test
