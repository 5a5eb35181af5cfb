// DIAS device strings, calibration files and records, image pairs, sequences and stream records.
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/DiasCalibration.h"
#include "kalo/formats/avio_dias/KaloSqDIAS.h"
#include "kalo/formats/avio_dias/KaloTypeDIAS.h"
#include "kalo/tests/dias_irdx/DiasTestEnvironment.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/Kalo.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quarnet
{
namespace
{

using test::DiasTkl;

// Checks how DIAS device names, calibration files, image/header pairs, streams and sequences turn
// into thermograms. The tests mostly share one route: write a calibration for a device and range,
// write a pair whose header names both, then load it through this type object and compare raw
// values or temperatures. The calibration folder, the record registry, the table cache, the last
// error and the temperature unit outlive a single test. Attached records are reused without
// reading their file again, so a test that needs a fresh calibration uses its own device name. The
// calibration must be written before the pair is recognised or loaded.
CKaloTypeDIAS& Dias()
{
    return *dynamic_cast<CKaloTypeDIAS*>(CKalo::GetType(CKaloTypeDIAS::kId));
}

// Three points: 0 °C reads 1000, 100 °C 2000, 200 °C 3000.
const std::vector<DiasTkl> kLinear = {{0, 1000}, {100, 2000}, {200, 3000}};

// Keeps the directory object together with the image path, so a test can put further files, such
// as a saved copy, beside the pair.
struct ImagePair
{
    test::TempDir dir;
    std::string path;
};

// A pair of W x H with the frames given and a header naming the device.
void MakePair(ImagePair& pair, const std::string& device, int width, int height,
              const std::vector<std::vector<uint16_t>>& frames, std::vector<std::string> extra = {})
{
    // Both writers take the image path; the header ends up beside the image as image.hdr, which is
    // where later tests read it back.
    pair.path = pair.dir.File("image.ird");
    test::WriteDiasImage(pair.path, width, height, frames);
    std::vector<std::string> lines = {
        "[FORMAT]", "XSize=" + std::to_string(width), "YSize=" + std::to_string(height), "[ID]", "KameraID=" + device,
        "T_Range=1"};
    // Extra lines follow T_Range, so they still belong to [ID] until one of them opens another
    // section. That is how a bare "KaliIndex=2" becomes an [ID] key while "[PARAM]" starts its own
    // section.
    lines.insert(lines.end(), extra.begin(), extra.end());
    test::WriteDiasHeader(pair.path, lines);
}

// Gives the camera id, 0 when recognition throws and -1 when the file cannot be opened. Keeping -1
// apart from 0 stops a test that expects a refusal from passing merely because its file is
// missing.
ECameraId Recognize(const std::string& path, size_t* count = nullptr)
{
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return -1;
    try
    {
        return RecognizeDiasFile(file, count);
    }
    catch (CException* e)
    {
        // MFC exceptions are caught by pointer, and the catcher has to release them with Delete.
        e->Delete();
        return 0;
    }
}

// Runs the callable, drops its result and tells whether it threw a CException. An exception of
// another kind is not caught here and fails the test instead of counting as a refusal.
template <class F> bool PathRefused(F&& f)
{
    try
    {
        f();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}

TEST(DiasDevice, DeviceStringsNameCameras)
{
    // The leading letter picks the camera and the rest must be digits: "y1234" fails on case and
    // "Y12A4" on the inner letter, while a bare "W" passes. "MIDAS-2" is matched as a word and
    // shares 19 with the letter S. In the last entry two labels compete, and the result is the 13
    // of W11, not the 14 of X1234.
    const struct
    {
        const char* text;
        int camera;
    } cases[] = {{"Y1234", 9},
                 {"X0001", 14},
                 {"L77", 16},
                 {"C77", 16},
                 {"S5", 19},
                 {"MIDAS-2", 19},
                 {"y1234", 0},
                 {"Y12A4", 0},
                 {"", 0},
                 {"W", 13},
                 {"K1", 15},
                 {"B2", 17},
                 {"G3", 18},
                 {"Q12", 0},
                 {"KAMERA-ID: X1234 more words", 14},
                 {"DEVICE-ID: W11 KAMERA-ID: X1234", 13}};
    for (const auto& c : cases)
        EXPECT_EQ(DiasCameraIdFromDeviceString(c.text), c.camera) << c.text;
    // The id ends at the first blank after the label, so trailing words do not become part of a
    // file name.
    EXPECT_EQ(ExtractDiasDeviceId("KAMERA-ID: X1234 and more"), "X1234");
}

TEST(DiasDevice, NamesThatCouldLeaveTheCalibrationFolderAreRefused)
{
    // The list covers both slash directions, the bare parent reference, and two dots inside an
    // otherwise ordinary name. Each string is tried as device and as range, because both become
    // part of the calibration path.
    for (const char* bad : {"MIDAS/../x", "1/../../x", "Y12\\x", "..", "Y1..2"})
    {
        EXPECT_FALSE(IsSafeDiasNamePart(bad)) << bad;
        EXPECT_TRUE(PathRefused([&] { DiasCalibrationPath(bad, "1"); })) << bad;
        EXPECT_TRUE(PathRefused([&] { DiasCalibrationPath("Y1", bad); })) << bad;
        EXPECT_TRUE(PathRefused([&] { DiasDeviceDescriptionPath(bad); })) << bad;
    }
    // The two lengths pin the limit: 255 characters pass and 256 do not.
    EXPECT_FALSE(IsSafeDiasNamePart(CString(std::string(256, 'Y').c_str())));
    EXPECT_TRUE(IsSafeDiasNamePart(CString(std::string(255, 'Y').c_str())));
    // The explicit length 3 keeps the zero character in the string. C file functions stop at a
    // zero, so the name that was checked and the name that was opened could otherwise differ.
    EXPECT_FALSE(IsSafeDiasNamePart(CString(std::string("Y1\0", 3))));
    // The range is appended to the extension: device Y1234 with range 1 gives Y1234.tk1. A range
    // holding separators would therefore change the folder just as a device name would.
    EXPECT_EQ(DiasCalibrationPath("Y1234", "1"), CString((test::DiasCalibrationFolder() + "/Y1234.tk1").c_str()));
}

TEST(DiasDevice, CraftedDeviceOrRangeNeverReachesAFileOutsideTheFolder)
{
    // Calibration files that a traversal would reach: beside and above the calibration folder.
    test::WriteText(test::DiasRootFolder() + "/x.tk1", {"[TKL]", "0=1000", "100=2000", "200=3000"});
    test::WriteText(test::DiasRootFolder() + "/MIDAS.tkx", {"[TKL]", "0=1000", "100=2000", "200=3000"});
    std::filesystem::create_directories(test::DiasCalibrationFolder() + "/MIDAS");
    // With a valid MIDAS calibration for range 1 in place, the cases that use the plain device
    // name can fail only because of their range.
    test::WriteDiasCalibration("MIDAS", "1", kLinear);
    for (auto [device, range] : {std::pair<std::string, std::string>{"MIDAS/../x", "1"},
                                 {"MIDAS", "1/../../x"},
                                 {"MIDAS", "1/../../../MIDAS.tkx"}})
    {
        ImagePair pair;
        MakePair(pair, device, 2, 2, {{1, 2, 3, 4}});
        // MakePair writes T_Range=1 whatever the case, so the header is written again here with
        // the range under test.
        test::WriteDiasHeader(pair.path,
                              {"[FORMAT]", "XSize=2", "YSize=2", "[ID]", "KameraID=" + device, "T_Range=" + range});
        // Recognition, loading and direct attachment are checked one by one, since each of them
        // takes the device and range and must refuse by itself.
        EXPECT_EQ(Recognize(pair.path), 0) << device << " " << range;
        auto thermo = CThermo::Create();
        EXPECT_FALSE(Dias().Load(thermo, CString(pair.path.c_str()), CKaloType::lfPixels)) << device;
        EXPECT_FALSE(Dias().GetLastError().IsEmpty());
        EXPECT_FALSE(AttachDiasCalibration(&Dias(), thermo, device.c_str(), range.c_str(), ""));
    }
}

TEST(DiasDevice, DescriptionPresetsAndFile)
{
    const std::string folder = test::DiasCalibrationFolder();
    // No Y7001.cfg is written, so these numbers come from the presets of the device letter.
    DiasDeviceDescription preset = ParseDiasDeviceDescription("Y7001", 2);
    EXPECT_EQ(preset.orientation, 3);
    EXPECT_DOUBLE_EQ(preset.fovX, 43.0);
    EXPECT_DOUBLE_EQ(preset.frameRate, 15.0);

    // This file gives one of the two view angles. The angles replace the preset as a pair, so
    // FOV-X=12.5 is ignored, while Chopper still takes effect.
    test::WriteText(folder + "/Y7002.cfg", {"[Ausstattung]", "Chopper=30", "FOV-X=12.5"});
    DiasDeviceDescription halfFov = ParseDiasDeviceDescription("Y7002", 2);
    EXPECT_DOUBLE_EQ(halfFov.frameRate, 15.0); // 30 / 2
    EXPECT_DOUBLE_EQ(halfFov.fovX, 43.0);      // FOV-Y missing: neither replaces the preset
    // A second argument of 0 must still give a finite rate, not a division by zero.
    EXPECT_DOUBLE_EQ(ParseDiasDeviceDescription("Y7002", 0).frameRate, 15.0);

    // With both angles present they are taken over, and the rate is 100 / 4 = 25.
    test::WriteText(folder + "/W7003.cfg", {"[Ausstattung]", "Chopper=100", "Optiktyp=17", "FOV-X=10", "FOV-Y=8.5"});
    DiasDeviceDescription d = ParseDiasDeviceDescription("W7003", 4);
    EXPECT_EQ(d.orientation, 0);
    EXPECT_DOUBLE_EQ(d.frameRate, 25.0);
    EXPECT_DOUBLE_EQ(d.fovX, 10.0);
    EXPECT_DOUBLE_EQ(d.fovY, 8.5);
    // Both W devices share a letter but differ in Optiktyp, 17 giving orientation 0 and 13 giving
    // 3, so the file's value decides and not the letter alone.
    test::WriteText(folder + "/W7004.cfg", {"[Ausstattung]", "Optiktyp=13"});
    EXPECT_EQ(ParseDiasDeviceDescription("W7004", 0).orientation, 3);
}

TEST(DiasDevice, OrientationReversesRowsAndFlipsTheImage)
{
    const std::vector<WORD> source = {1, 2, 3, 4, 5, 6};
    // The source is two rows of three, 1 2 3 over 4 5 6. Orientation 1 reverses the pixels within
    // each row, 2 exchanges the rows, and 3 does both, which equals reading the image backwards.
    const struct
    {
        int orientation;
        std::vector<WORD> expected;
    } cases[] = {{0, {1, 2, 3, 4, 5, 6}}, {1, {3, 2, 1, 6, 5, 4}}, {2, {4, 5, 6, 1, 2, 3}}, {3, {6, 5, 4, 3, 2, 1}}};
    for (const auto& c : cases)
    {
        std::vector<WORD> p = source;
        ApplyDiasOrientation(c.orientation, 3, 2, p.data());
        EXPECT_EQ(p, c.expected) << c.orientation;
        // Each orientation is its own inverse: a second call with the same number restores the
        // file order, so no separate reverse operation is needed.
        ApplyDiasOrientation(c.orientation, 3, 2, p.data());
        EXPECT_EQ(p, source) << c.orientation;
    }
}

TEST(DiasCalibration, FilesBuildRecords)
{
    // K8001 stores its sections under index 3, with limits -10 to 150, equal radiation bounds of
    // 500 and the value 7 that is later found in m_A[1]. The other three files differ in their
    // points or limits to reach the acceptance rules.
    test::WriteDiasCalibration("K8001", "1", {{0, 1000}, {100, 2000}, {200, 3000}}, "3", -10, 150, 500, 500, 7);
    test::WriteDiasCalibration("K8002", "1", {{0, 1000}, {100, 2000}});
    test::WriteDiasCalibration("K8003", "1", {{0, 1000}, {50, 1500}, {100, 1500}});
    test::WriteDiasCalibration("K8004", "1", kLinear, "", 100, 50);
    auto thermo = CThermo::Create();

    // KaliIndex 3 reads START3, TKL3 and GRENZEN3; the plain sections do not exist there.
    EXPECT_FALSE(AttachDiasCalibration(&Dias(), thermo, "K8001", "1", ""));
    ASSERT_TRUE(AttachDiasCalibration(&Dias(), thermo, "K8001", "1", "3"));
    EXPECT_FLOAT_EQ(thermo->m_A[1], 7.0f);
    EXPECT_NEAR(thermo->m_fullMin, -10, 1e-9);
    EXPECT_NEAR(thermo->m_fullMax, 150, 1e-9);
    // The temperature span is 150 - (-10) = 160. Equal radiation bounds leave no raw span to
    // divide by, so 4096 steps are used in its place.
    EXPECT_NEAR(thermo->m_sensitivity, 160.0 / 4096, 1e-12); // RADMax = RADMin
    DiasCalibrationPtr record = DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kaliIndex, "3");

    // Two points are too few; three with a shared raw value pass and meet in the middle.
    EXPECT_FALSE(AttachDiasCalibration(&Dias(), thermo, "K8002", "1", ""));
    ASSERT_TRUE(AttachDiasCalibration(&Dias(), thermo, "K8003", "1", ""));
    // With emissivity and transmission at 1 the raw value passes through unstretched, so the
    // result below depends on the table alone. Raw 1500 belongs to both 50 and 100 °C, and their
    // middle is 75.
    thermo->m_emissivity = thermo->m_transmission = 1;
    thermo->m_ambient = 20;
    const double raw = 1500;
    EXPECT_NEAR(DiasSignalToTemperatureValue(thermo, DiasRawToSignal(thermo, &raw)), 75.0, 1e-9);
    EXPECT_FALSE(AttachDiasCalibration(&Dias(), thermo, "K8004", "1", "")); // TEMPmax below TEMPmin

    // A missing file stores its error; the failed attempts left no record behind.
    Dias().SetLastError(CString());
    EXPECT_FALSE(AttachDiasCalibration(&Dias(), thermo, "K8999", "1", ""));
    EXPECT_FALSE(Dias().GetLastError().IsEmpty());
    // Looks at the registry directly: the rejected two-point file must not have left a half-built
    // record that a later attach would pick up.
    EXPECT_FALSE(DiasCalibrationRegistry::Instance().Find("K8002", "1", ""));
}

TEST(DiasCalibration, RecordsSurviveAChangeOfUnit)
{
    // The limits span 100 °C over 1000 raw steps, which is 0.1 °C per step.
    test::WriteDiasCalibration("K8101", "1", kLinear, "", 0, 100, 1000, 2000);
    auto celsius = CThermo::Create();
    ASSERT_TRUE(AttachDiasCalibration(&Dias(), celsius, "K8101", "1", ""));
    // The unit is shared by the whole process. It has to go back to C at the end, because other
    // tests compare against plain °C numbers.
    test::UseUnit("F");
    auto fahrenheit = CThermo::Create();
    // This attach meets the record that was created under °C and must still fill the thermogram in
    // °F. The limits take factor and offset, 0 to 32 and 100 to 212, while the sensitivity is a
    // difference and takes the factor alone: 0.1 * 1.8 = 0.18.
    ASSERT_TRUE(AttachDiasCalibration(&Dias(), fahrenheit, "K8101", "1", ""));
    EXPECT_NEAR(fahrenheit->m_fullMin, 32, 1e-9);
    EXPECT_NEAR(fahrenheit->m_fullMax, 212, 1e-9);
    EXPECT_NEAR(fahrenheit->m_sensitivity, 0.18, 1e-12);
    test::UseUnit("C");
}

TEST(DiasCalibration, ConversionStretchesAwayFromTheReflectedLevel)
{
    test::WriteDiasCalibration("K8201", "1", kLinear);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(AttachDiasCalibration(&Dias(), thermo, "K8201", "1", ""));
    thermo->m_ambient = 20; // raw 1200
    thermo->m_emissivity = 0.5;
    thermo->m_transmission = 1;
    // Raw 1500: (1500 - 1200) / 0.5 + 1200 = 1800, which reads 80 °C.
    const double raw = 1500;
    const double signal = DiasRawToSignal(thermo, &raw);
    const double t = DiasSignalToTemperatureValue(thermo, signal);
    EXPECT_NEAR(t, 80.0, 1e-9);
    // The way back undoes the stretch: 80 °C is signal 1800, and (1800 - 1200) * 0.5 + 1200 =
    // 1500, the raw value it began with.
    const double back = DiasTemperatureToSignalValue(thermo, t);
    EXPECT_NEAR(DiasSignalToRaw(thermo, &back), 1500, 1e-9);

    // Whole images go through the cached table and agree with the single values.
    thermo->m_width = 2;
    thermo->m_height = 1;
    ASSERT_TRUE(thermo->AllocRawData());
    thermo->m_raw[0] = 1500;
    thermo->m_raw[1] = 1000;
    double out[2] = {};
    // Right and bottom are exclusive, so this rectangle covers both pixels of the single row.
    const RECT rect{0, 0, 2, 1};
    Dias().RawToTemperature(thermo, out, 2, &rect);
    EXPECT_NEAR(out[0], 80.0, 1e-9);
    EXPECT_NEAR(out[1], -20.0, 1e-9); // (1000 - 1200) / 0.5 + 1200 = 800, extrapolated
    // Counted after the first conversion, so the table it needed is already included and a repeat
    // with unchanged parameters must leave the number alone.
    const size_t tables = GetDiasTableCache().GetTableCount();
    Dias().RawToTemperature(thermo, out, 2, &rect);
    EXPECT_EQ(GetDiasTableCache().GetTableCount(), tables); // the same parameters build nothing

    // A thermogram naming no record converts to nothing.
    auto stranger = CThermo::Create();
    stranger->m_calibrationTable = 1 << 20;
    EXPECT_TRUE(IsInvalidTemperature(DiasSignalToTemperatureValue(stranger, 100)));
}

TEST(DiasImage, TwoFramePairLoadsRecognisesAndPlays)
{
    const std::string folder = test::DiasCalibrationFolder();
    // Chopper=25 here and AKK=1 in the image header give 25 frames per second, on which the time
    // check at the end relies.
    test::WriteText(folder + "/Y1234.cfg", {"[Ausstattung]", "Chopper=25"});
    test::WriteDiasCalibration("Y1234", "1", kLinear);
    ImagePair pair;
    const int w = 4, h = 3;
    // The frames are filled with different values so that reading the wrong one shows at once. The
    // single 1500 in the first frame marks a corner and reveals the orientation.
    std::vector<uint16_t> first(w * h, 1000), second(w * h, 2000);
    first[0] = 1500; // file pixel (0, 0)
    MakePair(pair, "Y1234", w, h, {first, second}, {"[PARAM]", "AKK=1"});

    size_t count = 0;
    EXPECT_EQ(Recognize(pair.path, &count), 9);
    EXPECT_EQ(count, 2u);

    auto thermo = CThermo::Create();
    ASSERT_TRUE(Dias().Load(thermo, CString(pair.path.c_str()), CKaloType::lfPixels)) << Dias().GetLastError();
    EXPECT_EQ(thermo->m_cameraId, 9);
    EXPECT_EQ(thermo->m_width, w);
    // Orientation 3 (the camera's preset) moves file pixel (0, 0) to (W-1, H-1).
    EXPECT_EQ(thermo->m_raw[(h - 1) * w + (w - 1)], 1500);
    EXPECT_EQ(thermo->m_raw[0], 1000);
    // Raw 1500 lies halfway between the points 1000 and 2000, hence 50 °C at the moved corner.
    EXPECT_NEAR(Dias().GetPixelTemperature(thermo, w - 1, h - 1), 50.0, 1e-9);
    EXPECT_EQ(Dias().GetCameraName(thermo), "PYROVIEW 256");

    // Attaching the same calibration again reads the file no more: it may even be gone.
    const int64_t index = thermo->m_calibrationTable;
    // With the file out of the way, the attach below can succeed only through the record already
    // in the registry, and the equal index confirms it is the same one.
    std::filesystem::rename(folder + "/Y1234.tk1", folder + "/Y1234.moved");
    auto again = CThermo::Create();
    EXPECT_TRUE(AttachDiasCalibration(&Dias(), again, "Y1234", "1", ""));
    EXPECT_EQ(again->m_calibrationTable, index);
    std::filesystem::rename(folder + "/Y1234.moved", folder + "/Y1234.tk1");

    CKaloSqDIAS::factory factory;
    EXPECT_TRUE(factory.IsSequenceFile(pair.path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(pair.path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 2u);
    auto frame = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(1, frame, CKaloType::lfPixels));
    EXPECT_EQ(frame->m_raw[0], 2000);
    auto zero = CThermo::Create();
    // Flag 0 asks for no pixels, as the time is all that is needed. m_dateTime counts in days, so
    // the difference is multiplied by 86400 to get seconds.
    ASSERT_TRUE(sequence->ReadFrame(0, zero, 0));
    // Frame rate 25: frame 1 is 40 ms after frame 0.
    EXPECT_NEAR((frame->m_dateTime - zero->m_dateTime) * 86400.0, 0.04, 1e-3);
}

TEST(DiasImage, RecognitionRefusals)
{
    test::WriteDiasCalibration("X2001", "1", kLinear);
    // A 2 x 2 image of 16-bit pixels takes 8 bytes. Eleven bytes still hold one whole frame and
    // are accepted, while 7 are one short. Each of the remaining entries spoils one thing, and the
    // last has a valid header and size, so its .LYT name alone must cause the refusal.
    const struct
    {
        const char* what;
        std::vector<std::string> header;
        size_t frameBytes;
        const char* name;
    } cases[] = {
        {"one frame plus spare bytes", {"XSize=2", "YSize=2", "[ID]", "KameraID=X2001", "T_Range=1"}, 8 + 3, "a.ird"},
        {"short of a frame", {"XSize=2", "YSize=2", "[ID]", "KameraID=X2001", "T_Range=1"}, 7, "a.ird"},
        {"no range", {"XSize=2", "YSize=2", "[ID]", "KameraID=X2001"}, 8, "a.ird"},
        {"unknown device", {"XSize=2", "YSize=2", "[ID]", "KameraID=Q2001", "T_Range=1"}, 8, "a.ird"},
        {"no calibration file", {"XSize=2", "YSize=2", "[ID]", "KameraID=X2002", "T_Range=1"}, 8, "a.ird"},
        {"zero width", {"XSize=0", "YSize=2", "[ID]", "KameraID=X2001", "T_Range=1"}, 8, "a.ird"},
        {"layout file", {"XSize=2", "YSize=2", "[ID]", "KameraID=X2001", "T_Range=1"}, 8, "a.LYT"},
    };
    for (const auto& c : cases)
    {
        test::TempDir dir;
        const std::string path = dir.File(c.name);
        test::WriteBytes(path, std::vector<uint8_t>(c.frameBytes, 1));
        std::vector<std::string> header = {"[FORMAT]"};
        header.insert(header.end(), c.header.begin(), c.header.end());
        test::WriteDiasHeader(path, header);
        // The description doubles as the key for the one accepted case, so changing its wording in
        // the table means changing it here too.
        const bool accepted = std::string(c.what) == "one frame plus spare bytes";
        EXPECT_EQ(Recognize(path), accepted ? 14 : 0) << c.what;
    }

    // A header without a range is not recognised, but loads with range "1".
    test::TempDir dir;
    const std::string path = dir.File("norange.ird");
    test::WriteBytes(path, std::vector<uint8_t>(8, 1));
    test::WriteDiasHeader(path, {"[FORMAT]", "XSize=2", "YSize=2", "[ID]", "KameraID=X2001"});
    auto thermo = CThermo::Create();
    EXPECT_TRUE(Dias().Load(thermo, CString(path.c_str()), CKaloType::lfPixels)) << Dias().GetLastError();
}

TEST(DiasImage, HeaderParametersAndSaving)
{
    // The calibration exists under index 2 alone, so the load below succeeds only if KaliIndex is
    // read from the header.
    test::WriteDiasCalibration("X3001", "1", kLinear, "2");
    ImagePair pair;
    // The lowest pixel falls below 0 °C. Ambient 25 °C is raw 1250, and with emissivity 0.9 and
    // full transmission raw 1000 becomes (1000 - 1250) / 0.9 + 1250, about 972. The range check
    // below depends on this, since TEMPmin=10 would give a higher minimum.
    std::vector<uint16_t> frame = {1000, 1500, 2000, 2500};
    MakePair(
        pair, "X3001", 2, 2, {frame, frame},
        {"KaliIndex=2", "Extra=kept", "[PE]", "Ambient=25", "Emissivity=0.9", "TEMPmin=10", "[VENDOR]", "Note=stays"});
    // Set before loading, because header temperatures are in °C and are converted on the way in:
    // 25 becomes 77.
    test::UseUnit("F");
    auto thermo = CThermo::Create();
    ASSERT_TRUE(Dias().Load(thermo, CString(pair.path.c_str()), CKaloType::lfPixels)) << Dias().GetLastError();
    EXPECT_NEAR(thermo->m_ambient, 77.0, 1e-9);
    EXPECT_NEAR(thermo->m_emissivity, 0.9, 1e-12);
    // TEMPmin without TEMPmax: the display range comes from the pixels (orientation 0).
    EXPECT_LT(thermo->m_currentMin, KelvinToCurrentUnit(273.15));

    // Saving under a new name writes one frame and a header that keeps the calibration index.
    const std::string copy = pair.dir.File("copy.ird");
    ASSERT_TRUE(Dias().Save(thermo, CString(copy.c_str()), nullptr)) << Dias().GetLastError();
    // Four pixels of two bytes: one frame is written although the source file held two.
    EXPECT_EQ(test::ReadBytes(copy).size(), 8u);
    const std::string header = test::ReadText(pair.dir.File("copy.hdr"));
    EXPECT_NE(header.find("KaliIndex = 2"), std::string::npos) << header;
    // The thermogram holds 77 °F at this point, yet the header must store 25, so saving converts
    // back to °C.
    EXPECT_NE(header.find("Ambient = 25.000000"), std::string::npos) << header;
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(Dias().Load(reloaded, CString(copy.c_str()), CKaloType::lfPixels)) << Dias().GetLastError();
    // An equal record index shows that the saved device, range and KaliIndex lead back to the same
    // calibration.
    EXPECT_EQ(reloaded->m_calibrationTable, thermo->m_calibrationTable);
    EXPECT_EQ(std::vector<WORD>(reloaded->m_raw, reloaded->m_raw + 4),
              std::vector<WORD>(thermo->m_raw, thermo->m_raw + 4));
    // Back to °C here so that the temperatures handed to the last save count as °C.
    test::UseUnit("C");

    // Saving over the original: one frame, other keys kept.
    ASSERT_TRUE(Dias().Save(thermo, CString(pair.path.c_str()), nullptr));
    EXPECT_EQ(test::ReadBytes(pair.path).size(), 8u);
    const std::string own = test::ReadText(pair.dir.File("image.hdr"));
    EXPECT_NE(own.find("Note = stays"), std::string::npos) << own;

    // Temperatures far outside the calibration are clamped into the 16-bit range.
    thermo->m_emissivity = 1;
    // At emissivity 1 the ambient level cancels out, so the table applies directly at 10 raw steps
    // per degree. -1000 °C would be 1000 - 10000 = -9000 and becomes 0, 50 °C gives 1500, and 1e7
    // °C is far above 65535 and stops there.
    const double temperatures[4] = {-1000, 50, 100, 1e7};
    const std::string clamped = pair.dir.File("clamped.ird");
    ASSERT_TRUE(Dias().Save(thermo, CString(clamped.c_str()), temperatures));
    const std::vector<uint8_t> bytes = test::ReadBytes(clamped);
    ASSERT_EQ(bytes.size(), 8u);
    // Pixels are stored low byte first, so the bytes are joined by hand and the check does not
    // depend on the host's byte order.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 1500);
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 65535);
}

TEST(DiasImage, FailedSaveLeavesBothFilesAsTheyWere)
{
    test::WriteDiasCalibration("X3101", "1", kLinear);
    ImagePair pair;
    MakePair(pair, "X3101", 2, 2, {{1000, 1100, 1200, 1300}, {1, 2, 3, 4}});
    auto thermo = CThermo::Create();
    // Flag 0 loads the header without pixels, which is what makes the save below impossible.
    ASSERT_TRUE(Dias().Load(thermo, CString(pair.path.c_str()), 0));
    const std::vector<uint8_t> image = test::ReadBytes(pair.path);
    const std::string header = test::ReadText(pair.dir.File("image.hdr"));
    // Changed on purpose before the failing save: had the header been written ahead of the image,
    // the new ambient value would show up in the comparison.
    thermo->m_ambient = 40;
    // No pixels and no temperatures: the image cannot be written.
    EXPECT_FALSE(Dias().Save(thermo, CString(pair.path.c_str()), nullptr));
    EXPECT_FALSE(Dias().GetLastError().IsEmpty());
    EXPECT_EQ(test::ReadBytes(pair.path), image);
    EXPECT_EQ(test::ReadText(pair.dir.File("image.hdr")), header);
    // The update rewrites the header alone.
    ASSERT_TRUE(Dias().UpdateFileParameters(thermo, CString(pair.path.c_str())));
    EXPECT_EQ(test::ReadBytes(pair.path), image);
    EXPECT_NE(test::ReadText(pair.dir.File("image.hdr")).find("Ambient = 40.000000"), std::string::npos);
    // A thermogram of no DIAS source writes nothing.
    auto foreign = CThermo::Create();
    // The size is filled in so that the missing DIAS source, not an empty image, is the reason for
    // the refusal.
    foreign->m_width = foreign->m_height = 2;
    EXPECT_FALSE(Dias().UpdateFileParameters(foreign, CString(pair.dir.File("other.ird").c_str())));
    EXPECT_FALSE(std::filesystem::exists(pair.dir.File("other.hdr")));
}

TEST(DiasImage, StreamRecordsAndCalibrationTravelThroughDocuments)
{
    test::WriteDiasCalibration("G4001", "1", kLinear);
    ImagePair pair;
    MakePair(pair, "G4001", 2, 2, {{1000, 1500, 2000, 2500}}, {"[PE]", "Ambient=30", "TEMPmin=10", "TEMPmax=90"});
    auto thermo = CThermo::Create();
    ASSERT_TRUE(Dias().Load(thermo, CString(pair.path.c_str()), CKaloType::lfPixels));
    const std::string doc = pair.dir.File("doc.bin");
    {
        // The inner block ends the writer's lifetime before the document is opened for reading.
        COStreamBinary out(doc.c_str());
        // The calibration goes ahead of the image, so that on reading it is taken in before the
        // image looks for its record.
        out.BeginRecordOut("calibration");
        ASSERT_TRUE(Dias().SaveCalibration(thermo, &out));
        out.BeginRecordOut("image");
        ASSERT_TRUE(Dias().Save(thermo, &out, nullptr)) << Dias().GetLastError();
    }
    CIStreamBinary in(doc.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    EXPECT_TRUE(Dias().LoadCalibration(&in));
    ASSERT_TRUE(in.BeginRecordIn(name));
    auto loaded = CThermo::Create();
    ASSERT_TRUE(Dias().Load(loaded, &in, CKaloType::lfPixels)) << Dias().GetLastError();
    // The image read from the document ends up at the same record as the one loaded from the pair.
    EXPECT_EQ(loaded->m_calibrationTable, thermo->m_calibrationTable);
    EXPECT_NEAR(loaded->m_ambient, 30, 1e-9);
    EXPECT_NEAR(loaded->m_currentMin, 10, 1e-6);
    EXPECT_NEAR(loaded->m_currentMax, 90, 1e-6);
    EXPECT_EQ(std::vector<WORD>(loaded->m_raw, loaded->m_raw + 4), std::vector<WORD>(thermo->m_raw, thermo->m_raw + 4));

    // Without a stored current range the full range shows; an unknown device is refused.
    const std::string partial = pair.dir.File("partial.bin");
    const struct
    {
        const char* device;
        bool ok;
    } cases[] = {{"G4001", true}, {"Q1", false}, {"", false}};
    for (const auto& c : cases)
    {
        {
            COStreamBinary out(partial.c_str());
            out.BeginRecordOut("image");
            // The record is written by hand with just size, device and range. The composite has to
            // be opened before its fields and closed after them.
            out.BeginCompositeOut();
            out.BeginRecordOut("width");
            out.WriteInt(2);
            out.BeginRecordOut("height");
            out.WriteInt(2);
            out.BeginRecordOut("kamera_id");
            out.WriteStr(c.device);
            out.BeginRecordOut("t_range");
            out.WriteStr("1");
            out.EndCompositeOut();
        }
        CIStreamBinary again(partial.c_str());
        ASSERT_TRUE(again.BeginRecordIn(name));
        auto header = CThermo::Create();
        // The record carries no pixels, so flag 0 loads the parameters alone. For the accepted
        // device the range then shown is 0 to 200, the span of kLinear.
        EXPECT_EQ(Dias().Load(header, &again, 0), c.ok ? TRUE : FALSE) << c.device;
        if (c.ok)
        {
            EXPECT_NEAR(header->m_currentMin, 0, 1e-9);
            EXPECT_NEAR(header->m_currentMax, 200, 1e-9);
        }
    }
}

// The pair works by path only: the shared battery's open-file operations are refused, so the
// cuts and the round trip are checked through the path operations.
TEST(DiasImage, CutImagesAreRefusedAndSavedPairsReloadTheSame)
{
    test::WriteDiasCalibration("B5001", "1", kLinear);
    ImagePair pair;
    std::vector<uint16_t> frame(6 * 4);
    // The values climb from 1000 to 1000 + 50 * 23 = 2150 and no two are equal, so a shifted or
    // mirrored pixel cannot go unnoticed.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(1000 + 50 * i);
    MakePair(pair, "B5001", 6, 4, {frame});
    const std::vector<uint8_t> bytes = test::ReadBytes(pair.path);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(Dias().Load(thermo, CString(pair.path.c_str()), CKaloType::lfPixels));
    EXPECT_FALSE(Dias().Load(thermo, *std::make_unique<CFile>(), CKaloType::lfPixels));

    const std::string again = pair.dir.File("again.ird");
    ASSERT_TRUE(Dias().Save(thermo, CString(again.c_str()), nullptr)) << Dias().GetLastError();
    auto reloaded = CThermo::Create();
    ASSERT_TRUE(Dias().Load(reloaded, CString(again.c_str()), CKaloType::lfPixels));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_NEAR(Dias().GetPixelTemperature(reloaded, x, y), Dias().GetPixelTemperature(thermo, x, y), 1e-9);

    // The header is written once and stays valid, so within the loop the image length is the sole
    // cause of failure. A whole image takes 6 * 4 * 2 = 48 bytes; the lengths cover an empty file,
    // half a pixel, a partial image and one byte too few.
    const std::string cut = pair.dir.File("cut.ird");
    test::WriteDiasHeader(cut, {"[FORMAT]", "XSize=6", "YSize=4", "[ID]", "KameraID=B5001", "T_Range=1"});
    for (size_t length : {0, 1, 20, 47})
    {
        test::WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        // Cleared in each round, since an error left by the previous length would satisfy the
        // check below.
        Dias().SetLastError(CString());
        EXPECT_FALSE(Dias().Load(reloaded, CString(cut.c_str()), CKaloType::lfPixels)) << length;
        EXPECT_FALSE(Dias().GetLastError().IsEmpty()) << length;
    }
}

// The fuzz target's seeds: pairs of the devices its calibration folder knows (the same calibration
// is written here), split from the seed's bytes as the target splits them, each loading whole with
// that calibration.
TEST(DiasImage, FuzzSeedsLoad)
{
    const struct
    {
        const char* name;
        const char* device;
        int width, height, frames;
        // Appended straight after T_Range, so text without a section heading continues [ID].
        // KaliIndex=0 must still find the calibration, which is written with an empty index.
        std::string extra;
    } cases[] = {
        {"y1_two_frames", "Y1", 4, 3, 2, "[PARAM]\r\nAKK=2\r\n"},
        {"x1_parameters", "X1", 3, 2, 1,
         "KaliIndex=0\r\n[PE]\r\nAmbient=25\r\nEmissivity=0.8\r\nTEMPmin=10\r\nTEMPmax=90\r\n"},
        {"midas_three_frames", "MIDAS", 2, 2, 3, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::WriteDiasCalibration(c.device, "1", kLinear, "", 0, 200, 1000, 3000, 5);
        const std::string header = std::string("[FORMAT]\r\nXSize=") + std::to_string(c.width) +
                                   "\r\nYSize=" + std::to_string(c.height) + "\r\n[ID]\r\nKameraID=" + c.device +
                                   "\r\nT_Range=1\r\n" + c.extra;
        std::vector<uint8_t> image;
        // All frames form one run of rising values, low byte first, with no gap or marker between
        // them; the frame count follows from the file size alone.
        for (int i = 0; i < c.width * c.height * c.frames; ++i)
        {
            const uint16_t v = static_cast<uint16_t>(900 + 37 * i);
            image.push_back(static_cast<uint8_t>(v & 0xFF));
            image.push_back(static_cast<uint8_t>(v >> 8));
        }
        // The first four bytes hold the header length, lowest byte first. A length of 300, for
        // example, is stored as 44, 1, 0, 0, as 300 = 1 * 256 + 44.
        std::vector<uint8_t> seed(4);
        const uint32_t length = static_cast<uint32_t>(header.size());
        for (int i = 0; i < 4; ++i)
            seed[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
        seed.insert(seed.end(), header.begin(), header.end());
        seed.insert(seed.end(), image.begin(), image.end());
        test::SaveFuzzSeed("libs/kalo/fuzz/corpus/dias", c.name, seed);

        // The pair as the fuzz target writes it: a little-endian header length, the header, the image.
        const size_t headerLength =
            std::min<size_t>(seed.size() - 4, seed[0] | (seed[1] << 8) | (seed[2] << 16) | (size_t{seed[3]} << 24));
        test::TempDir dir;
        const std::string path = dir.File("seed.ird");
        // Both files are cut from the seed bytes and not from the strings above, so a wrongly
        // stored length would break the load. The length is capped at the bytes after the prefix,
        // which keeps both ranges inside the seed.
        test::WriteBytes(dir.File("seed.hdr"), std::vector<uint8_t>(seed.begin() + 4, seed.begin() + 4 + headerLength));
        test::WriteBytes(path, std::vector<uint8_t>(seed.begin() + 4 + headerLength, seed.end()));

        auto thermo = CThermo::Create();
        ASSERT_TRUE(Dias().Load(thermo, CString(path.c_str()), CKaloType::lfPixels)) << Dias().GetLastError();
        EXPECT_EQ(thermo->m_width, c.width);
        EXPECT_EQ(thermo->m_height, c.height);
        ASSERT_TRUE(thermo->m_raw);
        EXPECT_TRUE(DiasCalibrationRegistry::Instance().Lookup(thermo->m_calibrationTable));
        // The calibration's limits, not a default range.
        EXPECT_NEAR(thermo->m_fullMin, 0, 1e-9);
        EXPECT_NEAR(thermo->m_fullMax, 200, 1e-9);
        // Opening the same path as a sequence checks the frame count, which the single-image load
        // above does not show.
        CRefcountPtr<CKaloSq> sequence = CKaloSqDIAS::factory().Create(path.c_str());
        EXPECT_EQ(sequence->GetFrameCount(), static_cast<size_t>(c.frames));
    }
}

} // namespace
} // namespace quarnet
