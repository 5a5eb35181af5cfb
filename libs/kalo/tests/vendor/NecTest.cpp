// NEC SIT and NEC JPEG files through the NEC image type: header fields, pixel windows and tiles,
// the save that keeps or rebases the pixels, updates in place, the extra blocks, and document
// streams that carry each calibration table once.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/DIBWrapper.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/OleDate.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloCameraNEC.h"
#include "kalo/formats/flir_nec/NecCalibration.h"
#include "kalo/formats/flir_nec/NecReader.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/NecFixtures.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSqCandid.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

// Writes built SIT and JPEG files to a temporary directory, loads them through the shared Nec()
// object and compares the thermogram with the values put in. Load returns recognition, success and
// thermogram for a built file; LoadedCopy rereads a file that a save or an update has written. A
// file value v is held as the raw word v + 8192 and, with the usual scale, means v / 64 + 20
// degrees. Nec() keeps its last error between calls, so Load clears it before reading. In the
// stream tests the calibration record must be read before the images that refer to it.
constexpr const char* kSitCorpus = "libs/kalo/fuzz/corpus/nec_sit";
constexpr const char* kJpegCorpus = "libs/kalo/fuzz/corpus/nec_jpeg";

// Binary mode matters because the tests compare sizes and byte offsets, which a change of line
// ends would shift.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The defaults stand for failure: ok is FALSE and camera 0 means not recognized. The thermogram
// exists even after a failed load, so a test has to check ok before it relies on the fields.
struct Loaded
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    BOOL ok = FALSE;
    ECameraId camera = 0;
};

// Recognition runs on a file object of its own, closed by the inner scope before the loader opens
// the path again. The load is tried even when recognition gives 0, so a test can check both
// answers for the same bytes.
Loaded Load(const std::string& path, const std::vector<uint8_t>& bytes, unsigned flags = CKaloType::lfPixels)
{
    Loaded result;
    WriteBytes(path, bytes);
    {
        CFile file(path.c_str(), CFile::modeRead);
        result.camera = Nec().IsThermoPicture(file, 0);
    }
    Nec().SetLastError(CString());
    result.ok = LoadWith(Nec(), result.thermo, path, flags);
    return result;
}

double Temperature(CThermo* thermo, int x, int y)
{
    return Nec().GetPixelTemperature(thermo, x, y);
}

// A 4 x 3 SIT whose file values are (y * 4 + x) * 64 - 200 inside the window.
SitSpec SmallSit()
{
    // The window corners x1 and y1 are inclusive, 3 and 2 here, hence the loops with <=. Rows in
    // the block are rowLength values apart, not 4. Pixel (0, 0) gets -200, which is 16.875
    // degrees, and pixel (3, 2) gets 11 * 64 - 200 = 504, which is 27.875 degrees.
    SitSpec spec;
    const auto [rowLength, rows] = SitBlockSize(spec);
    spec.block.assign(static_cast<size_t>(rowLength) * rows, 0);
    for (int y = 0; y <= spec.y1; ++y)
        for (int x = 0; x <= spec.x1; ++x)
            spec.block[static_cast<size_t>(y) * rowLength + x] = static_cast<int16_t>((y * 4 + x) * 64 - 200);
    return spec;
}

TEST(NecSit, FileValuesAreTemperaturesOnTheHeadersScale)
{
    TempDir dir;
    SitSpec spec = SmallSit();
    spec.magic = 0; // older files leave the magic out
    // This is the lowest value the raw form can hold: -8192 + 8192 = 0. It stands for -8192 / 64 +
    // 20 = -108 degrees.
    spec.block[1] = -8192;
    spec.message = "  roof, north side  ";
    const std::vector<uint8_t> bytes = BuildSit(spec);
    SaveFuzzSeed(kSitCorpus, "model_9100_4x3", bytes);
    Loaded loaded = Load(dir.File("image.sit"), bytes);
    ASSERT_TRUE(loaded.ok) << Nec().GetLastError().GetString();
    EXPECT_EQ(loaded.camera, 28);
    CThermo* t = loaded.thermo;
    EXPECT_EQ(t->m_typeId, 17);
    EXPECT_EQ(t->m_cameraId, 28);
    ASSERT_EQ(t->m_width, 4);
    ASSERT_EQ(t->m_height, 3);
    EXPECT_EQ(t->RawDataWidth(), 4);
    EXPECT_EQ(t->m_signalBase, 20);
    EXPECT_EQ(t->m_sensitivity, 1.0 / 64);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The file's rows are 320 values apart while the loaded image is packed to rows of 4,
            // so the same pixel has a different index on each side.
            const int v = spec.block[static_cast<size_t>(y) * 320 + x];
            EXPECT_EQ(t->m_raw[y * 4 + x], static_cast<WORD>(v + 8192));
            EXPECT_NEAR(Temperature(t, x, y), v / 64.0 + 20, 1e-9) << x << "," << y;
        }
    EXPECT_EQ(t->m_raw[1], 0) << "file value -8192 is raw 0";
    // The span 22 to 38 is not taken from the pixels, which run from -108 to 27.875 degrees here.
    EXPECT_NEAR(t->m_currentMin, 22, 1e-9);
    EXPECT_NEAR(t->m_currentMax, 38, 1e-9);
    EXPECT_NEAR(t->m_fullMin, -20, 1e-9);
    // The blanks around the message are trimmed; those inside it stay.
    EXPECT_STREQ(t->m_message, "roof, north side");
    double expected = 0;
    MakeOleDate(&expected, 2013, 7, 4, 8, 15, 30, 0);
    EXPECT_NEAR(t->m_dateTime, expected, 1e-9);
    EXPECT_EQ(Nec().GetCameraName(t), "NEC TH91XX");

    // The whole image through the type agrees with the single pixels.
    std::vector<double> all(12);
    // The right and bottom edges are exclusive, so this rectangle covers 4 x 3 pixels and element
    // 11 is pixel (3, 2).
    const RECT rect{0, 0, 4, 3};
    Nec().RawToTemperature(t, all.data(), 4, &rect);
    EXPECT_NEAR(all[11], Temperature(t, 3, 2), 1e-9);
}

TEST(NecSit, HeaderFieldsAsCamerasWriteThem)
{
    TempDir dir;
    const std::string path = dir.File("image.six");
    struct Model
    {
        const char* text;
        ECameraId camera;
    };
    // The name has to match as a whole: "F30" is camera 39, but "F300" and "F10" are refused.
    // Numbers are sorted by range, so 2650 and 9999 both give 37 while 6999 gives nothing, and a
    // leading blank spoils " 915".
    for (const Model& m :
         {Model{"F30", 39}, Model{"G120", 40}, Model{"R300", 40}, Model{"7102", 27}, Model{"9150", 28},
          Model{" 915", 0}, Model{"2650", 37}, Model{"9999", 37}, Model{"F10", 0}, Model{"6999", 0}, Model{"F300", 0}})
    {
        SitSpec spec = SmallSit();
        spec.model = m.text;
        EXPECT_EQ(Load(path, BuildSit(spec)).camera, m.camera) << m.text;
    }
    SitSpec badMagic = SmallSit();
    // The magic may be 0, as the test above shows, but another wrong value makes the file
    // unrecognized.
    badMagic.magic = 4423;
    EXPECT_EQ(Load(path, BuildSit(badMagic)).camera, 0);

    // 7716 doubles the window: 0..159 x 0..119 is a 320 x 240 image in rows of 320.
    SitSpec doubled;
    // The corners give 160 x 120 and doubling makes 320 x 240. The mark sits in the last pixel,
    // 239 * 320 + 319, so it is found only when the doubled window is read to its end.
    doubled.model = "7716";
    doubled.x1 = 159, doubled.y1 = 119;
    doubled.block.assign(320 * 240, 0);
    doubled.block[239 * 320 + 319] = 640;
    Loaded big = Load(path, BuildSit(doubled));
    ASSERT_TRUE(big.ok) << Nec().GetLastError().GetString();
    EXPECT_EQ(big.thermo->m_width, 320);
    EXPECT_EQ(big.thermo->m_height, 240);
    EXPECT_EQ(big.thermo->m_raw[239 * 320 + 319], 640 + 8192);

    // Resolutions of 10 or more switch the halves of every fixed-point field.
    SitSpec exchanged = SmallSit();
    // Fixed-point fields normally keep the integer in the high half, so this one reads as 10.0 and
    // triggers the exchange. After it the same field is 10 / 65536, and the base, written as a
    // plain 20, becomes 20.0.
    exchanged.resolution = 10u << 16;
    exchanged.base = 20; // integer half low
    Loaded swapped = Load(path, BuildSit(exchanged));
    ASSERT_TRUE(swapped.ok);
    EXPECT_EQ(swapped.thermo->m_signalBase, 20);
    EXPECT_EQ(swapped.thermo->m_sensitivity, 10 / 65536.0);
    SitSpec tiny = SmallSit();
    // The smallest resolution above 0 stays below the limit of 10 and is read without an exchange.
    tiny.resolution = 1;
    EXPECT_EQ(Load(path, BuildSit(tiny)).thermo->m_sensitivity, 1 / 65536.0);

    struct Dated
    {
        const char* date;
        int year, month, day;
    };
    // Two-digit years are split between the centuries: 99 is 1999 but 80 is 2080. "130004" has
    // month 0 and gives the date 0, yet the presence flag is set.
    for (const Dated& d : {Dated{"991231", 1999, 12, 31}, Dated{"800101", 2080, 1, 1}, Dated{"130004", 0, 0, 0}})
    {
        SitSpec spec = SmallSit();
        spec.date = d.date;
        // Midnight makes the date a whole number of days, so it can be compared exactly.
        spec.time = "000000";
        Loaded l = Load(path, BuildSit(spec));
        double expected = 0;
        if (d.year)
            MakeOleDate(&expected, d.year, d.month, d.day, 0, 0, 0, 0);
        EXPECT_EQ(l.thermo->m_dateTime, expected) << d.date;
        EXPECT_TRUE(l.thermo->m_presence & CThermo::pfDateTime);
    }

    // The correction mode counts only with its flag set.
    struct Correction
    {
        // With the flag at 0 the mode is ignored and the result is 0. With the flag at 1, file
        // mode 0 becomes 2, file mode 1 stays 1 and the unknown 7 becomes 0.
        uint16_t flag, mode;
        int expected;
    };
    for (const Correction& c : {Correction{0, 1, 0}, Correction{1, 0, 2}, Correction{1, 1, 1}, Correction{1, 7, 0}})
    {
        SitSpec spec = SmallSit();
        spec.correctionFlag = c.flag, spec.correctionMode = c.mode;
        spec.transmission100 = 80, spec.humidity100 = 60, spec.distance = 12, spec.atmosphere = -5;
        Loaded l = Load(path, BuildSit(spec));
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.thermo->m_correctionMode, c.expected) << c.flag << "/" << c.mode;
        EXPECT_EQ(NecCameraMode(l.thermo), c.expected);
        // The parameters are read in each of these cases, also when the resulting mode is 0 and
        // they are not in use.
        EXPECT_NEAR(l.thermo->m_transmission, 0.8, 1e-12);
        EXPECT_NEAR(l.thermo->m_atmosphere, -5, 1e-9);
    }
}

TEST(NecSit, DamagedFilesAreRefusedWithAText)
{
    TempDir dir;
    const std::string path = dir.File("image.sit");
    const std::vector<uint8_t> bytes = BuildSit(SmallSit());
    ExpectForeignFileRefused(Nec(), JpegOfColour(8, 8, 1, 2, 3), dir.File("other.sit"));
    // The header ends at 1024 and the pixel block at 1024 + 153600 = 154624. The last cut leaves
    // 100 of the table's 1040 bytes, so a file with complete pixels but a partial table is refused
    // too.
    ExpectTruncationsRefused(Nec(), bytes, path, {0, 10, 1023, 1024, 5000, 1024 + 320 * 240 * 2 + 100});

    // Entry 2 stays an intact description, because its damage is made in the finished bytes inside
    // the loop.
    std::vector<SitSpec> refused(4, SmallSit());
    refused[0].x0 = 5;                                 // window upside down
    refused[1].table = NecTable({{10, 100}, {0, 50}}); // table out of order
    refused[3].model = "F100x";                        // no terminator after a known name
    for (size_t i = 0; i < refused.size(); ++i)
    {
        std::vector<uint8_t> file = BuildSit(refused[i]);
        if (i == 2)
            std::fill(file.begin() + 20, file.begin() + 24, 0xFF); // a pixel block far beyond the file
        Loaded l = Load(path, file);
        EXPECT_FALSE(l.ok) << i;
        EXPECT_FALSE(Nec().GetLastError().IsEmpty()) << i;
    }
}

// EXPECT is used because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a failed load the caller still gets a thermogram, with the failure
// already recorded.
CRefcountPtr<CThermo> LoadedCopy(const std::string& path)
{
    auto thermo = CThermo::Create();
    EXPECT_TRUE(LoadWith(Nec(), thermo, path)) << Nec().GetLastError().GetString();
    return thermo;
}

TEST(NecSit, SavedFilesReadBackTheSame)
{
    TempDir dir;
    // The header fields get values unlike one another, so that two fields exchanged by the save
    // would show when the file is read back.
    SitSpec spec = SmallSit();
    spec.model = "G100";
    spec.emissivity100 = 95;
    spec.correctionFlag = 1, spec.correctionMode = 1;
    spec.transmission100 = 87, spec.atmosphere = 21, spec.humidity100 = 45, spec.distance = 12;
    spec.level = (25u << 16) | 0x8000; // 25.5
    spec.sensitivity = 1u << 15;       // 0.5
    spec.message = "pump 3";
    const std::string path = dir.File("source.sit");
    Loaded loaded = Load(path, BuildSit(spec));
    ASSERT_TRUE(loaded.ok) << Nec().GetLastError().GetString();
    EXPECT_EQ(Nec().GetCameraName(loaded.thermo), "G100");
    ExpectSaveLoadSame(Nec(), *loaded.thermo, dir.File("battery.sit"), 1e-9);

    const std::string again = dir.File("again.sit");
    ASSERT_TRUE(Nec().Save(loaded.thermo, CString(again.c_str()), nullptr)) << Nec().GetLastError().GetString();
    const std::vector<uint8_t> written = ReadAll(again);
    // The image is 4 x 3, but the pixel block is written at the full 320 x 240, followed by the
    // 1040-byte table: 155664 bytes in all.
    ASSERT_EQ(written.size(), 1024u + 320 * 240 * 2 + 1040);
    // The length 5 is given on both sides so that the zero byte after the name is compared as
    // well; without it the literal would end at "G100".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()), 5), std::string("G100\0", 5));
    CRefcountPtr<CThermo> back = LoadedCopy(again);
    const CThermo& a = *loaded.thermo;
    EXPECT_EQ(back->m_cameraId, 40);
    EXPECT_EQ(back->m_emissivity, a.m_emissivity);
    EXPECT_EQ(back->m_correctionMode, 1);
    EXPECT_NEAR(back->m_transmission, 0.87, 1e-12);
    EXPECT_EQ(back->m_atmosphere, a.m_atmosphere);
    EXPECT_EQ(back->m_humidity, a.m_humidity);
    EXPECT_EQ(back->m_distance, 12);
    EXPECT_EQ(back->m_currentMin, a.m_currentMin);
    EXPECT_EQ(back->m_currentMax, a.m_currentMax);
    EXPECT_EQ(back->m_fullMin, a.m_fullMin);
    EXPECT_EQ(back->m_fullMax, a.m_fullMax);
    // Nothing was changed since the load, so the scale stays at base 20 and resolution 1/64 and
    // the raw words below come back identical. The next test changes the correction and gets a new
    // scale.
    EXPECT_EQ(back->m_signalBase, 20);
    EXPECT_EQ(back->m_sensitivity, 1.0 / 64);
    EXPECT_STREQ(back->m_message, "pump 3");
    EXPECT_NEAR(back->m_dateTime, a.m_dateTime, 1e-9);
    EXPECT_EQ(back->m_calibrationTable, a.m_calibrationTable);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back->m_raw[i], a.m_raw[i]) << i;
}

TEST(NecSit, ChangedCorrectionRebasesThePixelsOnTheImagesSpan)
{
    TempDir dir;
    const std::string path = dir.File("source.sit");
    Loaded loaded = Load(path, BuildSit(SmallSit()));
    ASSERT_TRUE(loaded.ok);
    // Another emissivity gives the same raw words other temperatures. The expected values are
    // taken before the save, since these are what the new file has to reproduce.
    loaded.thermo->m_emissivity = 0.8;
    std::vector<double> expected(12);
    const RECT all{0, 0, 4, 3};
    Nec().RawToTemperature(loaded.thermo, expected.data(), 4, &all);

    const std::string saved = dir.File("saved.sit");
    ASSERT_TRUE(Nec().Save(loaded.thermo, CString(saved.c_str()), nullptr));
    CRefcountPtr<CThermo> back = LoadedCopy(saved);
    const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
    // The new base is the middle of the span, and the span is divided into 16384 = 2 * 8192 steps.
    // A span of 10 to 42 degrees would give the base 26 and the resolution 32 / 16384 = 1/512.
    // Both are stored in units of 1/65536, hence the tolerances.
    EXPECT_NEAR(back->m_signalBase, (*lo + *hi) / 2, 1.0 / 65536);
    EXPECT_NEAR(back->m_sensitivity, (*hi - *lo) / 16384, 1.0 / 65536);
    EXPECT_EQ(back->m_emissivity, 0.8);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(Temperature(back, i % 4, i / 4), expected[i], back->m_sensitivity) << i;

    // Camera 39 without a model name is written as "F30" and reads back with that name.
    loaded.thermo->m_cameraId = 39;
    // The thermogram still comes from a file of another model; the changed camera number alone
    // decides the name that is written.
    ASSERT_TRUE(Nec().Save(loaded.thermo, CString(saved.c_str()), nullptr));
    CRefcountPtr<CThermo> f30 = LoadedCopy(saved);
    EXPECT_EQ(f30->m_cameraId, 39);
    EXPECT_EQ(Nec().GetCameraName(f30), "F30");
    // A camera-27 file of model 7102 is saved as "7000".
    SitSpec old = SmallSit();
    old.model = "7102";
    Loaded l27 = Load(path, BuildSit(old));
    ASSERT_TRUE(Nec().Save(l27.thermo, CString(saved.c_str()), nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadAll(saved).data()), 5), std::string("7000\0", 5));
}

TEST(NecSit, UpdateWritesTheParametersAndKeepsEverythingBehindTheTable)
{
    TempDir dir;
    SitSpec spec = SmallSit();
    // The photo block lies behind the table, so it would be lost or moved if the update wrote the
    // file anew without it.
    spec.extras = {{2, JpegOfColour(16, 8, 200, 10, 10)}};
    spec.extrasFlag = 2;
    const std::string path = dir.File("update.sit");
    Loaded loaded = Load(path, BuildSit(spec));
    ASSERT_TRUE(loaded.ok);
    const std::vector<uint8_t> before = ReadAll(path);

    CThermo* t = loaded.thermo;
    t->m_correctionMode = 1;
    t->m_transmission = 0.75;
    t->m_atmosphere = 10;
    t->m_ambient = 30;
    // The flag goes with the value: it marks the ambient temperature as present.
    t->m_presence |= CThermo::pfAmbient;
    CopyTextField("checked", t->m_message, CThermo::kMessageSize);
    ASSERT_TRUE(Nec().UpdateFileParameters(t, CString(path.c_str()))) << Nec().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    // The header, pixels and table, 155664 bytes in all, may change in an update. The bytes from
    // here on are compared with the old file.
    const size_t tableEnd = 1024 + 320 * 240 * 2 + 1040;
    EXPECT_TRUE(std::equal(before.begin() + tableEnd, before.end(), after.begin() + tableEnd)) << "the photo block";

    CRefcountPtr<CThermo> back = LoadedCopy(path);
    EXPECT_EQ(back->m_correctionMode, 1) << "the user's correction mode is written with its parameters";
    EXPECT_NEAR(back->m_transmission, 0.75, 1e-12);
    EXPECT_EQ(back->m_atmosphere, 10);
    EXPECT_NEAR(back->m_ambient, 30, 3e-3);
    EXPECT_STREQ(back->m_message, "checked");
    // The pixels were rebased, so the temperatures the user saw stay.
    EXPECT_NEAR(Temperature(back, 3, 2), Temperature(t, 3, 2), 2 * back->m_sensitivity);

    // Reading the photo again shows that the header still leads to the block, which the byte
    // comparison alone would not.
    CFile file(path.c_str(), CFile::modeRead);
    std::unique_ptr<CDIBWrapper> photo(Nec().LoadVisualImage(file));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetWidth(), 16);
}

TEST(NecSit, PhotoAndVoiceBlocks)
{
    TempDir dir;
    SitSpec spec = SmallSit();
    // Blocks of kind 1 hold voice and blocks of kind 2 a photo. The three voice words are chosen
    // to show the shift by 3 bits: two have many bits set and one is small.
    spec.extras = {{1, NecVoiceData(8000, {0x1238, 0xFFF8, 0x0010})}, {2, JpegOfColour(16, 8, 0, 0, 250)}};
    spec.extrasFlag = 3;
    const std::string path = dir.File("extras.sit");
    const std::vector<uint8_t> bytes = BuildSit(spec);
    SaveFuzzSeed(kSitCorpus, "voice_and_photo", bytes);
    WriteBytes(path, bytes);
    CFile file(path.c_str(), CFile::modeRead);
    EXPECT_EQ(Nec().GetFileVisualCapabilities(file), 7);
    // The calls share one file object and leave its position where they stopped, so it is set back
    // to the start before the next one.
    file.SeekToBegin();
    std::unique_ptr<CDIBWrapper> photo(Nec().LoadVisualImage(file));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetWidth(), 16);
    EXPECT_EQ(photo->GetHeight(), 8);
    file.SeekToBegin();
    std::unique_ptr<CNecSoundRecord> voice(Nec().LoadVoiceComment(file));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->format.wFormatTag, 1);
    EXPECT_EQ(voice->format.nSamplesPerSec, 8000u);
    // 8000 samples a second at 2 bytes each make 16000 bytes a second, which means a single
    // channel. Three samples fill the 6 bytes checked next.
    EXPECT_EQ(voice->format.nAvgBytesPerSec, 16000u);
    ASSERT_EQ(voice->samples.size(), 6u);
    // Samples come out low byte first, shifted right by 3: 0x1238 becomes 0x0247.
    EXPECT_EQ(voice->samples[0] | voice->samples[1] << 8, 0x1238 >> 3);
    // The shift is done on an unsigned word, so 0xFFF8 becomes 0x1FFF; no sign bits are filled in
    // from the left.
    EXPECT_EQ(voice->samples[2] | voice->samples[3] << 8, 0xFFF8 >> 3);
    file.SeekToBegin();
    CKaloVisualLayerInfo info;
    EXPECT_TRUE(Nec().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 752);
    EXPECT_EQ(info.m_kaloRectRight, 696);

    // No extra blocks, a chain that does not grow, one beyond the end, a voice count beyond the
    // file: each raises the archive exception.
    std::vector<SitSpec> broken(4, SmallSit());
    // Entry 0 keeps no blocks at all. In entry 1 a voice block does follow, but the first block's
    // link is turned back to offset 1024, where the pixels begin, so the chain must be given up
    // before the voice is reached.
    broken[1].extras = {{3, {1, 2, 3}, 0}, {1, NecVoiceData(8000, {1})}};
    broken[1].extras[0].nextOverride = 1024; // points back
    broken[2].extras = {{3, {1, 2, 3}, 1u << 30}};
    std::vector<uint8_t> longVoice = NecVoiceData(8000, {1, 2});
    longVoice[38] = 0x10; // 2^28 samples
    broken[3].extras = {{1, longVoice}};
    for (size_t i = 0; i < broken.size(); ++i)
    {
        WriteBytes(path, BuildSit(broken[i]));
        CFile f(path.c_str(), CFile::modeRead);
        // Voice and photo are both asked for. Entry 3 has only a voice block, so its photo request
        // fails for want of a photo and its voice request because of the count.
        for (int operation = 0; operation < 2; ++operation)
        {
            f.SeekToBegin();
            bool thrown = false;
            // The result is deleted at once, so a call that wrongly succeeds fails the check below
            // without leaking its object.
            try
            {
                if (operation == 0)
                    delete Nec().LoadVoiceComment(f);
                else
                    delete Nec().LoadVisualImage(f);
            }
            catch (CArchiveException* e)
            {
                thrown = true;
                e->Delete();
            }
            EXPECT_TRUE(thrown) << i << " " << operation;
        }
    }
}

NecJpegSpec TiledJpeg()
{
    NecJpegSpec spec;
    spec.layout = '2';
    spec.frameWidth = 320, spec.frameHeight = 240, spec.imageWidth = 320, spec.imageHeight = 240;
    // Ten tiles of 320 x 24 make up the 240 rows. A value is tile * 100 + x / 8, so it names its
    // tile and rises from 0 to 39 along a row: tile 3 ends its rows with 339.
    for (int tile = 0; tile < 10; ++tile)
    {
        std::vector<int16_t> values(320 * 24);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<int16_t>(tile * 100 + static_cast<int>(i % 320) / 8);
        spec.segments.push_back(values);
    }
    return spec;
}

TEST(NecJpeg, TilesAndRowsFillTheImage)
{
    TempDir dir;
    const std::string path = dir.File("image.JPG");
    NecJpegSpec tiled = TiledJpeg();
    // This puts another segment in front of the pixel segments, which the reader has to pass over.
    tiled.segmentBeforePixels = true;
    Loaded loaded = Load(path, BuildNecJpeg(tiled));
    ASSERT_TRUE(loaded.ok) << Nec().GetLastError().GetString();
    EXPECT_EQ(loaded.camera, 40);
    CThermo* t = loaded.thermo;
    ASSERT_EQ(t->m_width, 320);
    ASSERT_EQ(t->m_height, 240);
    for (int tile = 0; tile < 10; ++tile)
    {
        // The first and the last pixel of a tile are checked. For tile 3 they are row 72, column 0
        // with 8192 + 300, and row 95, column 319 with 8192 + 339, so a tile placed one row off is
        // noticed.
        EXPECT_EQ(t->m_raw[static_cast<size_t>(tile * 24) * 320], 8192 + tile * 100) << tile;
        EXPECT_EQ(t->m_raw[static_cast<size_t>(tile * 24 + 23) * 320 + 319], 8192 + tile * 100 + 39) << tile;
    }
    EXPECT_EQ(Nec().GetCameraName(t), "G100");
    EXPECT_NEAR(t->m_emissivity, 0.95, 1e-12);
    EXPECT_NEAR(t->m_currentMin, 10, 1e-9);
    EXPECT_NEAR(Temperature(t, 0, 24), 100 / 64.0 + 20, 1e-6);
    double expected = 0;
    // Here the time carries milliseconds, 250 of them, while the SIT times above end at whole
    // seconds.
    MakeOleDate(&expected, 2013, 7, 4, 8, 15, 30, 250);
    EXPECT_NEAR(t->m_dateTime, expected, 1e-9);

    // The same values in rows of any length.
    NecJpegSpec rows;
    // Text after the blank is ignored: the camera is 39 and the name reads back as "F30".
    rows.model = "F30 extra";
    // The segments hold 5, 2 and 5 values, 12 in all for the 4 x 3 image. They are joined without
    // regard to rows, so pixel 5 is the first value of the second segment, 6, and pixel 11 is the
    // last, 12.
    rows.segments = {{1, 2, 3, 4, 5}, {6, 7}, {8, 9, 10, 11, 12}};
    const std::vector<uint8_t> bytes = BuildNecJpeg(rows);
    SaveFuzzSeed(kJpegCorpus, "rows_4x3", bytes);
    // A small tiled file is built just as a seed for fuzzing; it is not loaded here.
    NecJpegSpec small = TiledJpeg();
    small.frameWidth = 4, small.frameHeight = 3, small.imageWidth = 4, small.imageHeight = 3;
    small.segments = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12}};
    SaveFuzzSeed(kJpegCorpus, "tiles_4x3", BuildNecJpeg(small));
    Loaded r = Load(dir.File("rows.jpg"), bytes);
    ASSERT_TRUE(r.ok) << Nec().GetLastError().GetString();
    EXPECT_EQ(r.camera, 39);
    EXPECT_EQ(Nec().GetCameraName(r.thermo), "F30");
    EXPECT_EQ(r.thermo->RawDataWidth(), 4);
    EXPECT_EQ(r.thermo->m_raw[5], 8192 + 6);
    EXPECT_EQ(r.thermo->m_raw[11], 8192 + 12);
}

TEST(NecJpeg, SizesModelsAndDamage)
{
    TempDir dir;
    const std::string path = dir.File("image.jpg");
    NecJpegSpec larger;
    // The frame is 2 x 2 while the image size stays 4 x 3, and the 12 values fit the image, not
    // the frame.
    larger.frameWidth = 2, larger.frameHeight = 2;
    larger.segments = {std::vector<int16_t>(12, 5)};
    Loaded l = Load(path, BuildNecJpeg(larger));
    ASSERT_TRUE(l.ok) << "the image size wins over a smaller frame";
    EXPECT_EQ(l.thermo->m_width, 4);

    // The copies start from a file that loads, so one changed field is the reason for each
    // refusal. The image needs 12 values: entries 1 and 2 offer 11 and 14, and entry 4 offers 4
    // tiles of 4, which is 16. Entry 5 clears both widths, since one could stand in for the other.
    std::vector<NecJpegSpec> refused(6, larger);
    refused[0].model = "F10";
    refused[1].segments = {std::vector<int16_t>(11, 5)}; // too few values
    refused[2].segments = {std::vector<int16_t>(14, 5)}; // too many
    refused[3].table = NecTable({{10, 100}, {0, 50}});   // table out of order
    refused[4].layout = '1';                             // tiles of width 2 holding more than the 4 x 3 image
    refused[4].segments.assign(4, std::vector<int16_t>(4, 1));
    refused[5].imageWidth = 0, refused[5].frameWidth = 0;
    for (size_t i = 0; i < refused.size(); ++i)
    {
        Loaded bad = Load(path, BuildNecJpeg(refused[i]));
        EXPECT_FALSE(bad.ok) << i;
        EXPECT_FALSE(Nec().GetLastError().IsEmpty()) << i;
    }
    EXPECT_EQ(Load(path, BuildNecJpeg(refused[0])).camera, 0);

    // An odd byte count in a pixel segment.
    std::vector<uint8_t> odd = BuildNecJpeg(larger);
    // Counted from the end, the last 2 bytes close the JPEG. Before them stands the pixel segment:
    // 2 bytes of marker, 2 of length, a 54-byte head and 12 values of 2 bytes. The check for EB,
    // the APP11 marker, fails if the builder's layout changes.
    const size_t app11 = odd.size() - 2 - (2 + 2 + 54 + 24);
    ASSERT_EQ(odd[app11 + 1], 0xEB);
    // The byte count stands at offset 42 of the segment's head, behind the marker and the length.
    // It goes from 24 to 23, which would split the last pixel.
    odd[app11 + 4 + 42] = 23;
    EXPECT_FALSE(Load(path, odd).ok);
    ExpectTruncationsRefused(Nec(), BuildNecJpeg(larger), path);
    CFile file;
    WriteBytes(path, BuildNecJpeg(larger));
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    EXPECT_EQ(Nec().GetFileVisualCapabilities(file), 4);
    CKaloVisualLayerInfo info;
    file.SeekToBegin();
    EXPECT_TRUE(Nec().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 1280);
    file.SeekToBegin();
    // A JPEG without a photo gives a null pointer, whereas a SIT file without one raises an
    // exception.
    EXPECT_EQ(Nec().LoadVisualImage(file), nullptr);
}

TEST(NecJpeg, ImageSizeBeyondTheFilesPixelBytesIsRefusedBeforeTheBufferIsMade)
{
    // A 2 KB file whose header asks for a 4096 x 4096 image: the pixel segments cannot hold it, so
    // the file is refused without making (and clearing) a 32 MiB buffer first.
    TempDir dir;
    const std::string path = dir.File("huge.jpg");
    NecJpegSpec spec;
    // The pixels would take 4096 * 4096 * 2 bytes = 32 MiB, while the one segment brings 24 bytes.
    spec.frameWidth = spec.frameHeight = spec.imageWidth = spec.imageHeight = 4096;
    spec.segments = {std::vector<int16_t>(12, 5)};
    const std::vector<uint8_t> bytes = BuildNecJpeg(spec);
    SaveFuzzSeed(kJpegCorpus, "size_beyond_pixels", bytes);
    WriteBytes(path, bytes);
    // The probe starts after the file has been built and written, so that work does not count
    // towards the largest allocation.
    AllocationProbe probe;
    auto thermo = CThermo::Create();
    Nec().SetLastError(CString());
    EXPECT_FALSE(LoadWith(Nec(), thermo, path));
    EXPECT_FALSE(Nec().GetLastError().IsEmpty());
    // Where allocations cannot be measured the size check is left out, but the refusal and its
    // text are tested all the same.
    if (AllocationProbe::Available())
    {
        EXPECT_LT(probe.Largest(), size_t{1} << 20);
    }
}

TEST(NecJpeg, UpdateRewritesOnlyTheThermalHeader)
{
    TempDir dir;
    const std::string path = dir.File("update.jpg");
    // The tiled image makes the file large, with many bytes behind the header that must not move.
    Loaded loaded = Load(path, BuildNecJpeg(TiledJpeg()));
    ASSERT_TRUE(loaded.ok);
    const std::vector<uint8_t> before = ReadAll(path);
    CThermo* t = loaded.thermo;
    t->m_emissivity = 0.7;
    t->m_correctionMode = 2;
    t->m_humidity = 0.6, t->m_distance = 30, t->m_atmosphere = 12;
    t->m_currentMin = 5.5, t->m_currentMax = 45.25;
    // A leap day just before midnight, with milliseconds, would expose a date that is rounded or
    // carried over to the next day.
    MakeOleDate(&t->m_dateTime, 2020, 2, 29, 23, 59, 58, 125);
    CopyTextField("valve", t->m_message, CThermo::kMessageSize);
    ASSERT_TRUE(Nec().UpdateFileParameters(t, CString(path.c_str()))) << Nec().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    // The header starts at byte 15 and is 2118 bytes long. The bytes before 15 and from 2133 on
    // must equal the old file, which covers the table and the pixels.
    const size_t headerAt = 2 + 4 + 5 + 4; // SOI, APP0, APP10 head
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + headerAt, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + headerAt + 2118, before.end(), after.begin() + headerAt + 2118));

    CRefcountPtr<CThermo> back = LoadedCopy(path);
    EXPECT_EQ(back->m_emissivity, 0.7);
    EXPECT_EQ(back->m_correctionMode, 2) << "fields 342/344 carry the user's mode";
    EXPECT_EQ(back->m_humidity, 0.6);
    EXPECT_EQ(back->m_distance, 30);
    EXPECT_EQ(back->m_atmosphere, 12);
    EXPECT_EQ(back->m_currentMin, 5.5);
    EXPECT_EQ(back->m_currentMax, 45.25);
    EXPECT_NEAR(back->m_dateTime, t->m_dateTime, 1e-9);
    EXPECT_STREQ(back->m_message, "valve");
    // Unlike the SIT update, this one leaves the raw words as they are even though the correction
    // changed. The step of 997 samples 78 pixels in different columns instead of comparing all
    // 76800.
    for (size_t i = 0; i < 320 * 240; i += 997)
        EXPECT_EQ(back->m_raw[i], t->m_raw[i]);
}

TEST(NecStream, TwoThermogramsOfOneCameraCarryOneTable)
{
    TempDir dir;
    Loaded first = Load(dir.File("a.sit"), BuildSit(SmallSit()));
    SitSpec other = SmallSit();
    // The first pixel is 777 instead of -200, so the two images can be told apart after reading.
    // The tables are equal and share one entry in the list, which the index check below confirms.
    other.block[0] = 777;
    Loaded second = Load(dir.File("b.sit"), BuildSit(other));
    ASSERT_TRUE(first.ok && second.ok);
    ASSERT_EQ(first.thermo->m_calibrationTable, second.thermo->m_calibrationTable);

    const std::string path = dir.File("doc.bin");
    {
        // The scope ends the stream before the file is read back. The table goes into the header
        // record, and both image records refer to it by number.
        COStreamBinary out(path.c_str());
        out.BeginRecordOut("header");
        ASSERT_TRUE(Nec().SaveCalibration(first.thermo, &out));
        out.BeginRecordOut("image");
        ASSERT_TRUE(Nec().Save(first.thermo, &out, nullptr)) << Nec().GetLastError().GetString();
        out.BeginRecordOut("image");
        ASSERT_TRUE(Nec().Save(second.thermo, &out, nullptr));
    }
    const std::vector<uint8_t> bytes = ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    size_t count = 0;
    // The record name is searched for in the raw bytes. Resuming one byte after a hit finds the
    // next one, so a second table in the file would raise the count to 2.
    for (size_t at = text.find("calibration_info"); at != std::string::npos; at = text.find("calibration_info", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);

    CIStreamBinary in(path.c_str());
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    // This must come before the images are loaded, because it connects the numbers used in the
    // stream with the tables in memory.
    ASSERT_TRUE(Nec().LoadCalibration(&in)) << Nec().GetLastError().GetString();
    CRefcountPtr<CThermo> a = CThermo::Create(), b = CThermo::Create();
    ASSERT_TRUE(in.BeginRecordIn(name));
    ASSERT_TRUE(Nec().Load(a, &in, CKaloType::lfPixels)) << Nec().GetLastError().GetString();
    ASSERT_TRUE(in.BeginRecordIn(name));
    ASSERT_TRUE(Nec().Load(b, &in, CKaloType::lfPixels)) << Nec().GetLastError().GetString();
    // The table read from the stream equals one already listed, so it gets the same index as
    // before and no second entry.
    EXPECT_EQ(a->m_calibrationTable, first.thermo->m_calibrationTable);
    EXPECT_EQ(b->m_calibrationTable, a->m_calibrationTable);
    EXPECT_EQ(a->m_cameraId, 28);
    EXPECT_EQ(b->m_raw[0], 777 + 8192);
    EXPECT_NEAR(Nec().GetPixelTemperature(a, 3, 2), Temperature(first.thermo, 3, 2), 1e-9);
    EXPECT_TRUE(a->m_presence & CThermo::pfValueKind);

    // A record whose index the stream never announced fails with the archive text.
    const std::string lone = dir.File("lone.bin");
    {
        COStreamBinary out(lone.c_str());
        out.BeginRecordOut("image");
        // The entry makes the stream look as if the table had been announced under number 0, so
        // Save writes the reference although no calibration record exists.
        out.SetData(FormatCalibrationKey(first.thermo->m_calibrationTable), new CNecCaliReindex(0));
        ASSERT_TRUE(Nec().Save(first.thermo, &out, nullptr));
    }
    CIStreamBinary loneIn(lone.c_str());
    ASSERT_TRUE(loneIn.BeginRecordIn(name));
    Nec().SetLastError(CString());
    // The unknown number ends in a FALSE result with an error text; no exception reaches the
    // caller.
    EXPECT_FALSE(Nec().Load(CThermo::Create(), &loneIn, CKaloType::lfPixels));
    EXPECT_FALSE(Nec().GetLastError().IsEmpty());
}

TEST(NecStream, ARecordedSequenceReadsBackEachFrameWithTheTableItsHeaderCarries)
{
    // A live camera's frames recorded into the program's own sequence: the table stands once, in
    // the header, and every frame reads back by itself, in any order.
    TempDir dir;
    // The two frames differ in their first pixel, -200 against 777, so a frame delivered under the
    // wrong number is noticed.
    Loaded first = Load(dir.File("a.sit"), BuildSit(SmallSit()));
    SitSpec other = SmallSit();
    other.block[0] = 777;
    Loaded second = Load(dir.File("b.sit"), BuildSit(other));
    ASSERT_TRUE(first.ok && second.ok);
    const std::string path = dir.File("recording.irs");
    {
        CRefcountPtr<CKaloSqWriter> writer = CKaloSqCandidWriter::factory().Create(path.c_str());
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->Append(first.thermo, nullptr)) << writer->GetLastError().GetString();
        ASSERT_TRUE(writer->Append(second.thermo, nullptr)) << writer->GetLastError().GetString();
        // Close is checked like the appends, since it can fail too, and the file is opened for
        // reading only after it.
        ASSERT_TRUE(writer->Close()) << writer->GetLastError().GetString();
    }
    CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(path.c_str());
    ASSERT_TRUE(sequence);
    ASSERT_EQ(2u, sequence->GetFrameCount());
    // Going back to 0 and then to 1 again shows that a frame does not depend on the one read
    // before it. A new thermogram is made each time, so nothing is carried over from the last
    // round.
    for (size_t i : {1, 0, 1})
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        ASSERT_TRUE(sequence->ReadFrame(i, frame, CKalo::lfPixels)) << i;
        const Loaded& written = i == 0 ? first : second;
        EXPECT_EQ(written.thermo->m_raw[0], frame->m_raw[0]) << i;
        EXPECT_NEAR(Temperature(written.thermo, 3, 2), Nec().GetPixelTemperature(frame, 3, 2), 1e-9) << i;
    }
}

} // namespace
} // namespace quarnet::test
