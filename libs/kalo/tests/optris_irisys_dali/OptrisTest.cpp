// Optris files, TIFF pictures and their radiometry: the two-point Planck model against known
// calibration points, the header fields and their encodings, saving from pixels or from
// temperatures, document streams, and refusals of damaged or foreign input.
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/OptrisFrame.h"
#include "kalo/formats/other/OptrisRadiometry.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/optris";
constexpr const char* kTiffCorpus = "libs/kalo/fuzz/corpus/optris_tiff";

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The type is a parameter because native files and TIFF pictures go through the same steps. Its
// last error is cleared before the load, so a message checked afterwards was set by this load;
// null means refused.
CRefcountPtr<CThermo> LoadBytes(CKaloType& type, const std::string& path, const std::vector<uint8_t>& bytes,
                                unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    type.SetLastError(CString());
    if (!LoadWith(type, thermo, path, flags))
        return nullptr;
    return thermo;
}

double PixelTemperature(CThermo* thermo, int x, int y)
{
    return Optris().GetPixelTemperature(thermo, x, y);
}

// The cast gives null when the picture has no metadata or metadata of another kind. The conversion
// operator is called by name because dynamic_cast needs a plain pointer and not the smart pointer.
const OptrisKaloMetadata* Metadata(const CThermo* thermo)
{
    return dynamic_cast<const OptrisKaloMetadata*>(thermo->m_metadata.operator IRefCounterBase*());
}

TEST(Optris, CalibrationPointsGiveTheirTemperaturesAndSurviveASave)
{
    TempDir dir;
    OptrisFileSpec spec;
    // A raw word is the signal plus 32768, so the first two pixels are the signals 1000 and 0, the
    // header's two calibration points.
    spec.pixels = {33768, 32768, 32868, 34768, 32768, 32768, 32768, 32768, 32768, 32768, 32768, 32768};
    const std::vector<uint8_t> bytes = OptrisFile(spec);
    SaveFuzzSeed(kCorpus, "planck", bytes);
    auto thermo = LoadBytes(Optris(), dir.File("a.optris"), bytes);
    ASSERT_TRUE(thermo) << Optris().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 33);
    EXPECT_EQ(thermo->m_cameraId, 46);
    // The header words are tenths of a degree Celsius shifted by 1000: 1000 is 0 degrees and 2000
    // is 100 degrees. The wavelength word 8000000 becomes 8.0.
    EXPECT_NEAR(thermo->m_A[0], 273.15, 1e-4);
    EXPECT_NEAR(thermo->m_A[1], 373.15, 1e-4);
    EXPECT_DOUBLE_EQ(thermo->m_signalBase, 8.0);
    // Signal 1000 is A3, measured at A1 = 373.15 K; signal 0 is A2 at A0 (both kept as floats).
    EXPECT_NEAR(PixelTemperature(thermo, 0, 0), KelvinToCurrentUnit(373.15), 1e-5);
    EXPECT_NEAR(PixelTemperature(thermo, 1, 0), KelvinToCurrentUnit(273.15), 1e-5);
    EXPECT_STREQ(thermo->m_serial, "123456");

    ExpectSaveLoadSame(Optris(), *thermo, dir.File("again.optris"), 1e-9);
    // The saved file is loaded once more to show that the calibration itself was written: the same
    // raw word must still give 373.15 K.
    auto again = LoadBytes(Optris(), dir.File("again.optris"), ReadAll(dir.File("again.optris")));
    ASSERT_TRUE(again);
    EXPECT_NEAR(PixelTemperature(again, 0, 0), KelvinToCurrentUnit(373.15), 1e-5);
    EXPECT_EQ(again->m_emissivity, 1.0);
    EXPECT_EQ(again->m_transmission, 1.0);
    EXPECT_STREQ(again->m_serial, "123456");
}

TEST(Optris, WithoutWavelengthTheSignalIsTheTemperatureInKelvin)
{
    TempDir dir;
    OptrisFileSpec spec;
    // A wavelength of 0 switches the Planck model off. Raw 32868 is then signal 100 and is read
    // directly as 100 K, and the temperature metric flag stays clear.
    spec.header.wavelength = 0;
    spec.pixels.assign(12, 32868);
    auto thermo = LoadBytes(Optris(), dir.File("k.optris"), OptrisFile(spec));
    ASSERT_TRUE(thermo);
    EXPECT_FALSE(thermo->m_valueFlags & CThermo::vfTemperatureMetric);
    EXPECT_NEAR(PixelTemperature(thermo, 2, 1), KelvinToCurrentUnit(100), 1e-9);
}

TEST(Optris, RadiometryModel)
{
    auto thermo = CThermo::Create();
    thermo->m_A[0] = 273.15f;
    thermo->m_A[1] = 373.15f;
    thermo->m_A[2] = -200;
    thermo->m_A[3] = 1500;
    thermo->m_signalBase = 9.5;
    const OptrisRadiometry r = OptrisRadiometry::FromCalibration(thermo);
    // The model has to pass through both points it was built from. They are given as the stored
    // floats, since 273.15 as a double differs slightly from the value the model used.
    EXPECT_NEAR(r.ToSignal(thermo->m_A[0]), -200, 1e-9);
    EXPECT_NEAR(r.ToSignal(thermo->m_A[1]), 1500, 1e-9);
    EXPECT_NEAR(r.ToTemperature(r.ToSignal(310)), 310, 1e-9);
    // Far below the model's reach the temperature is that of a = 1e-8, never an infinity.
    const double floor = OptrisRadiometry::kC / (9.5 * std::log(1 / 1e-8 + 1));
    EXPECT_NEAR(r.ToTemperature(-1e9), floor, 1e-9);

    // Raw values from temperatures: rounded, and held inside 0..65535 (identity model).
    thermo->m_signalBase = 0;
    // With a signal base of 0 signal and kelvin are the same number, so rounding and limits can be
    // checked without the Planck curve.
    const OptrisRadiometry identity = OptrisRadiometry::FromThermo(thermo);
    const double kelvin[] = {0.4 - 32768, 65534.6 - 32768, -3 - 32768, 99.5};
    double temperatures[4];
    for (int i = 0; i < 4; ++i)
        temperatures[i] = KelvinToCurrentUnit(kelvin[i]);
    // The words start at 1, a value that none of the results has, so a pixel left unwritten would
    // fail.
    WORD raw[4] = {1, 1, 1, 1};
    const RECT row{0, 0, 4, 1};
    OptrisTemperaturesToRaw(4, 4, row, temperatures, raw, identity);
    // The inputs stand for raw 0.4, 65534.6, -3 and 32867.5. They round to 0 and 65535, are held
    // at 0, and round up to 32868.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 65535);
    EXPECT_EQ(raw[2], 0);
    EXPECT_EQ(raw[3], 32768 + 100);
}

TEST(Optris, SceneParametersEnterTheConversionAndTheTableKey)
{
    auto thermo = CThermo::Create();
    thermo->m_A[0] = 273.15f;
    thermo->m_A[1] = 373.15f;
    thermo->m_A[3] = 1000;
    thermo->m_signalBase = 8;
    thermo->m_emissivity = 0.8;
    thermo->m_transmission = 0.9;
    // The ambient is kept in the current display unit, unlike the calibration temperatures above,
    // which are in kelvin.
    thermo->m_ambient = KelvinToCurrentUnit(290);
    // Temperature to signal and back is the identity for any scene.
    const double t = KelvinToCurrentUnit(330);
    const double s = OptrisTemperatureToSignal(thermo, &t);
    EXPECT_NEAR(OptrisSignalToTemperature(thermo, &s), t, 1e-9);
    // The table agrees with the single-value conversion.
    std::vector<double> table(65536);
    BuildOptrisTable(65536, thermo, table.data());
    // The table has one entry per raw word, and entry i belongs to signal i - 32768. The signal is
    // therefore rounded to a whole number before it is looked up and before it is converted
    // singly.
    const double rounded = std::round(s);
    EXPECT_NEAR(table[static_cast<size_t>(rounded + 32768)], OptrisSignalToTemperature(thermo, &rounded), 1e-9);

    // The cache is shared by the whole test program, so it is emptied first and the count below
    // covers the tables of this test alone.
    OptrisTableCache().ClearForTests();
    {
        // Both tables are fetched while the lock is held, and it is released before they are
        // counted.
        CConversionTableCache::Lock lock(OptrisTableCache());
        GetOptrisTable(thermo);
        // Nothing but the sensitivity changes between the two calls. A second table shows that it
        // belongs to the key; were it left out, the first table would be handed back for a
        // different scene.
        thermo->m_sensitivity = 0.1;
        GetOptrisTable(thermo);
    }
    EXPECT_EQ(OptrisTableCache().GetTableCount(), 2u);
}

// The words stand as the file stores them, followed by the values that loading must give. The
// temperature is expected in kelvin.
struct HeaderCase
{
    const char* name;
    uint16_t version;
    uint16_t transmissionWord;
    uint16_t emissivityWord;
    int16_t referenceWord;
    double transmission;
    double emissivity;
    double referenceKelvin; // -1000: not available
};

TEST(Optris, HeaderFieldsByVersion)
{
    // Transmission and emissivity are thousandths held between 0.01 and 1: 5000 gives 1.0 and 3
    // gives 0.01. Version 1002 keeps a transmission of 1 whatever its word says. Version 1003
    // stores tenths shifted by 1000, so 1250 is 25 degrees Celsius; version 1007 stores signed
    // hundredths, so 2500 is 25 degrees and -500 is -5. Word 0 means that there is no reading.
    const HeaderCase cases[] = {
        {"old version ignores transmission", 1002, 500, 1000, 0, 1.0, 1.0, -1000},
        {"transmission 0 is held at 0.01", 1003, 0, 1000, 0, 0.01, 1.0, -1000},
        {"emissivity above 1", 1007, 1000, 5000, 0, 1.0, 1.0, -1000},
        {"emissivity near 0", 1007, 1000, 3, 0, 1.0, 0.01, -1000},
        {"tenths encoding", 1003, 1000, 1000, 1250, 1.0, 1.0, 298.15},
        {"hundredths encoding", 1007, 1000, 1000, 2500, 1.0, 1.0, 298.15},
        {"negative hundredths", 1007, 1000, 1000, -500, 1.0, 1.0, 268.15},
    };
    TempDir dir;
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OptrisFileSpec spec;
        spec.header.version = c.version;
        spec.header.transmission = c.transmissionWord;
        spec.header.emissivity = c.emissivityWord;
        spec.header.reference = c.referenceWord;
        auto thermo = LoadBytes(Optris(), dir.File("h.optris"), OptrisFile(spec), 0);
        ASSERT_TRUE(thermo);
        EXPECT_DOUBLE_EQ(thermo->m_transmission, c.transmission);
        EXPECT_DOUBLE_EQ(thermo->m_emissivity, c.emissivity);
        ASSERT_TRUE(Metadata(thermo));
        EXPECT_NEAR(Metadata(thermo)->m_reference, c.referenceKelvin, 1e-9);
        // The chip word is left at 0 in each case, so it has to come out as not available in both
        // encodings.
        EXPECT_EQ(Metadata(thermo)->m_chip, -1000);
    }
}

TEST(Optris, CameraTemperaturesRoundTripAndZeroCelsiusStaysAReading)
{
    TempDir dir;
    auto thermo = LoadBytes(Optris(), dir.File("m.optris"), OptrisFile({}));
    ASSERT_TRUE(thermo);
    CRefcountPtr<OptrisKaloMetadata> metadata(new OptrisKaloMetadata);
    metadata->m_reference = 273.15;  // 0.00 degrees Celsius: a real reading
    metadata->m_chip = 400 + 273.15; // beyond what the word holds
    metadata->m_internal = -1000;
    // Replaces the metadata from the load, so the header built next takes its camera temperatures
    // from these three values.
    thermo->m_metadata = metadata.operator OptrisKaloMetadata*();
    uint8_t header[98];
    BuildOptrisHeader(thermo, header);
    // Word 0 is reserved for a missing reading, so 0.00 degrees is written as 1, one hundredth
    // higher. 400 degrees would be 40000 and is held at 32767, the largest signed word. The
    // missing internal temperature is written as 0.
    EXPECT_EQ(LoadU16(header + 16, false), 1);
    EXPECT_EQ(LoadU16(header + 18, false), 32767);
    EXPECT_EQ(LoadU16(header + 20, false), 0);

    ASSERT_TRUE(Optris().Save(thermo, CString(dir.File("m2.optris").c_str()), nullptr));
    auto again = LoadBytes(Optris(), dir.File("m2.optris"), ReadAll(dir.File("m2.optris")));
    ASSERT_TRUE(again);
    // What comes back is what the words can hold: 0.01 degrees is 273.16 K, and the chip reads
    // 327.67 degrees and not 400. The missing value stays -1000.
    EXPECT_NEAR(Metadata(again)->m_reference, 273.16, 1e-9);
    EXPECT_NEAR(Metadata(again)->m_chip, 327.67 + 273.15, 1e-9);
    EXPECT_EQ(Metadata(again)->m_internal, -1000);
    CString label, value;
    Metadata(again)->GetLabel(1, label);
    // A field without a reading is shown as a dash, so the marker -1000 does not reach the user as
    // a temperature.
    Metadata(again)->GetValue(0, value);
    EXPECT_EQ(label, "Chip temp.");
    EXPECT_EQ(value, "-");
}

TEST(Optris, HeaderOnlyLoadSetsRangesWithoutPixels)
{
    TempDir dir;
    auto thermo = LoadBytes(Optris(), dir.File("h.optris"), OptrisFile({}), 0);
    ASSERT_TRUE(thermo);
    EXPECT_EQ(thermo->m_raw, nullptr);
    // The raw minimum and maximum need pixels, so their flag must stay clear; a caller that
    // trusted them here would use values nobody computed.
    EXPECT_FALSE(thermo->m_presence & CThermo::pfRawMinMax);
    // The range comes from the file's own 10 and 90 degrees Celsius, so it is known without any
    // pixels.
    EXPECT_NEAR(thermo->m_currentMin, KelvinToCurrentUnit(283.15), 1e-9);
    EXPECT_NEAR(thermo->m_currentMax, KelvinToCurrentUnit(363.15), 1e-9);
    EXPECT_TRUE(thermo->m_presence & CThermo::pfDisplayRange);
    // The display limits are kept as signals and have to be converted before they can be compared
    // with the temperature range.
    EXPECT_NEAR(thermo->D2T(thermo->m_displayMax), thermo->m_currentMax, 1e-6);
    EXPECT_NEAR(thermo->m_atmosphere, KelvinToCurrentUnit(293.15), 1e-9);
}

TEST(Optris, OddWidthSavedFromTemperaturesKeepsItsPadWordZero)
{
    TempDir dir;
    OptrisFileSpec spec;
    spec.header.width = 5;
    spec.header.height = 2;
    auto thermo = LoadBytes(Optris(), dir.File("odd.optris"), OptrisFile(spec));
    ASSERT_TRUE(thermo);
    ASSERT_EQ(thermo->RawDataWidth(), 6);
    // The temperatures are packed 5 to a row, while rows in memory and in the file take 6 words.
    // The save has to step through the two with different row lengths.
    std::vector<double> temperatures(10);
    const RECT all{0, 0, 5, 2};
    Optris().RawToTemperature(thermo, temperatures.data(), 5, &all);
    ASSERT_TRUE(Optris().Save(thermo, CString(dir.File("t.optris").c_str()), temperatures.data()));
    const std::vector<uint8_t> bytes = ReadAll(dir.File("t.optris"));
    ASSERT_EQ(bytes.size(), 132u + 6 * 2 * 2);
    for (int y = 0; y < 2; ++y)
    {
        // No temperature belongs to the sixth word of a row, so it is written as 0 and not as
        // whatever the memory held. The pixels start at byte 132.
        EXPECT_EQ(LoadU16(bytes.data() + 132 + (y * 6 + 5) * 2, false), 0);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(LoadU16(bytes.data() + 132 + (y * 6 + x) * 2, false), thermo->m_raw[y * 6 + x]);
    }
}

TEST(Optris, RefusedFiles)
{
    TempDir dir;
    OptrisFileSpec spec;
    spec.version = 2;
    const std::vector<uint8_t> version2 = OptrisFile(spec);
    WriteBytes(dir.File("v2.optris"), version2);
    {
        CFile file(dir.File("v2.optris").c_str(), CFile::modeRead);
        // Recognition does not look at the version, so a file can be recognised and still be
        // refused by the load, which reports invalid data.
        EXPECT_EQ(Optris().IsThermoPicture(file, 0), 46); // seven bytes decide
    }
    EXPECT_FALSE(LoadBytes(Optris(), dir.File("v2.optris"), version2));
    EXPECT_EQ(Optris().GetLastError(), "Invalid infrared data.");

    OptrisFileSpec wide;
    wide.header.width = 16001;
    wide.header.height = 1;
    // Rows are padded to an even length, so 16001 columns need 16002 words. The file is complete,
    // and the refusal comes from the width alone, even for a header-only load.
    wide.pixels.assign(16002, 0);
    EXPECT_FALSE(LoadBytes(Optris(), dir.File("w.optris"), OptrisFile(wide), 0));
    EXPECT_EQ(Optris().GetLastError(), "Invalid infrared data.");

    OptrisFileSpec flat;
    flat.header.width = 0;
    flat.header.height = 5;
    uint8_t header[98];
    const std::vector<uint8_t> flatHeader = OptrisHeader(flat.header);
    std::copy(flatHeader.begin(), flatHeader.end(), header);
    auto thermo = CThermo::Create();
    // The header parser accepts a width of 0. The check for an empty image belongs to the file
    // load, so callers of the parser have to test the size themselves.
    EXPECT_TRUE(ParseOptrisHeader(header, thermo));
    // ... but an image without columns is no picture to open.
    EXPECT_FALSE(LoadBytes(Optris(), dir.File("flat.optris"), OptrisFile(flat)));

    const std::vector<uint8_t> good = OptrisFile({});
    // The cuts fall on both sides of byte 132, where the pixels start, and inside them at 150; the
    // whole file has 156 bytes.
    ExpectTruncationsRefused(Optris(), good, dir.File("cut.optris"), {0, 7, 8, 50, 105, 106, 131, 132, 150});
    ExpectForeignFileRefused(Optris(), IrisysFile({}), dir.File("other.optris"));
}

TEST(Optris, SaveWithoutPixelsIsRefusedBeforeWriting)
{
    TempDir dir;
    auto thermo = LoadBytes(Optris(), dir.File("h.optris"), OptrisFile({}), 0);
    ASSERT_TRUE(thermo);
    Optris().SetLastError(CString());
    EXPECT_FALSE(Optris().Save(thermo, CString(dir.File("none.optris").c_str()), nullptr));
    EXPECT_FALSE(Optris().GetLastError().IsEmpty());
    // A file that had been created and then left empty would open here. Failing to open shows that
    // the refusal came before the target was touched.
    EXPECT_FALSE(std::ifstream(dir.File("none.optris")).good());
    // Parameters cannot be changed in an existing file, and the type says so with a fixed message.
    EXPECT_FALSE(Optris().UpdateFileParameters(thermo, CString(dir.File("h.optris").c_str())));
    EXPECT_EQ(Optris().GetLastError(), "Not implemented.");
}

TEST(Optris, DocumentStreamKeepsHeaderAndPixels)
{
    TempDir dir;
    OptrisFileSpec spec;
    spec.header.width = 5;
    auto thermo = LoadBytes(Optris(), dir.File("s.optris"), OptrisFile(spec));
    ASSERT_TRUE(thermo);
    std::vector<double> temperatures(15);
    const RECT all{0, 0, 5, 3};
    Optris().RawToTemperature(thermo, temperatures.data(), 5, &all);
    const std::string path = dir.File("doc.bin");
    {
        // The inner scope ends the output stream before the same path is opened for reading, so
        // nothing is left in a buffer.
        COStreamBinary out(path.c_str());
        ASSERT_TRUE(Optris().Save(thermo, &out, temperatures.data())) << Optris().GetLastError().GetString();
    }
    auto again = CThermo::Create();
    {
        CIStreamBinary in(path.c_str());
        ASSERT_TRUE(Optris().Load(again, &in, CKaloType::lfPixels)) << Optris().GetLastError().GetString();
    }
    ASSERT_EQ(again->m_width, 5);
    ASSERT_TRUE(again->m_raw);
    // The sixth word of a row is padding and is not compared. The pixels were saved from
    // temperatures, so equal words also show that the conversion to raw values undoes the one to
    // temperatures.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(again->m_raw[y * 6 + x], thermo->m_raw[y * 6 + x]);
    EXPECT_NEAR(again->m_currentMax, thermo->m_currentMax, 1e-9);
    EXPECT_STREQ(again->m_serial, thermo->m_serial);
}

// --- TIFF ---

std::vector<uint8_t> MakerNote(uint16_t first, const OptrisHeaderSpec& spec = {})
{
    // The first word of the header is its record size, low byte first, and is overwritten with the
    // size to announce. Above 98 the note really grows, with filler bytes that a reader has to
    // skip. Below 98 the note keeps its 98 bytes and merely announces fewer, so a refusal must
    // come from the announced size.
    std::vector<uint8_t> note = OptrisHeader(spec);
    note[0] = static_cast<uint8_t>(first);
    note[1] = static_cast<uint8_t>(first >> 8);
    if (first > 98)
        note.resize(first, 0xEE);
    return note;
}

OptrisTiffPage Page(uint32_t width, uint32_t height, uint16_t bits, uint32_t seed)
{
    OptrisTiffPage page;
    page.width = width;
    page.height = height;
    page.bits = bits;
    for (uint32_t i = 0; i < width * height; ++i)
        page.values.push_back(seed + i);
    return page;
}

TEST(OptrisTiff, MakerNoteAndPagePixels)
{
    TempDir dir;
    OptrisTiffPage page = Page(4, 3, 32, 0);
    page.values[0] = 0xABCDFFFF; // -1 in the low word; the high word carries nothing
    page.values[1] = 0;
    // The first page is 2 x 2 and does not fit the header's 4 x 3, so the reader has to pick the
    // second page by its size and not simply take the first.
    const std::vector<uint8_t> bytes = OptrisTiffFile(MakerNote(120), {Page(2, 2, 32, 7), page});
    SaveFuzzSeed(kTiffCorpus, "two_pages", bytes);
    WriteBytes(dir.File("a.tiff"), bytes);
    {
        CFile file(dir.File("a.tiff").c_str(), CFile::modeRead);
        EXPECT_EQ(OptrisTiff().IsThermoPicture(file, 0), 46);
    }
    auto thermo = LoadBytes(OptrisTiff(), dir.File("a.tiff"), bytes);
    ASSERT_TRUE(thermo) << OptrisTiff().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 33); // saved as a native file
    // The low word is a signed value, and flipping its top bit gives the raw word: 0xFFFF, or -1,
    // becomes 0x7FFF, and 0 becomes 0x8000.
    EXPECT_EQ(thermo->m_raw[0], 0x7FFF);
    EXPECT_EQ(thermo->m_raw[1], 0x8000);
    EXPECT_EQ(thermo->m_raw[2], 0x8002);
    EXPECT_EQ(thermo->m_raw[4 * 2 + 3], 0x8000 + 11);
    CString extension;
    OptrisTiff().GetExtensions(thermo, nullptr, &extension);
    // The picture takes the native type and extension, because saving it does not produce a TIFF.
    EXPECT_EQ(extension, "optris");
}

TEST(OptrisTiff, SixteenBitSamplesAreRawValuesToo)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = OptrisTiffFile(MakerNote(98), {Page(4, 3, 16, 0xFFF0)});
    SaveFuzzSeed(kTiffCorpus, "sixteen_bits", bytes);
    auto thermo = LoadBytes(OptrisTiff(), dir.File("b.tiff"), bytes);
    ASSERT_TRUE(thermo) << OptrisTiff().GetLastError().GetString();
    // 0xFFF0 is -16 as a signed word and becomes 0x7FF0, the same rule as for the low word of
    // 32-bit samples.
    EXPECT_EQ(thermo->m_raw[0], static_cast<WORD>(0xFFF0 ^ 0x8000));
}

TEST(OptrisTiff, Refusals)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Recognition depends on the maker note and its header. A page of the wrong size or sample
        // format is found out by the load, so such files are recognised and refused later.
        bool recognised;
    };
    OptrisHeaderSpec oldVersion;
    oldVersion.version = 999;
    OptrisTiffPage rgba = Page(4, 3, 8, 0);
    rgba.samples = 4;
    // Four samples per pixel need 48 values. The page starts with 12, and the rest are filled with
    // 1.
    rgba.values.resize(4 * 3 * 4, 1);
    const Case cases[] = {
        {"maker note too short", OptrisTiffFile(MakerNote(65), {Page(4, 3, 32, 0)}), false},
        {"header version too old", OptrisTiffFile(MakerNote(98, oldVersion), {Page(4, 3, 32, 0)}), false},
        {"no page of the header's size", OptrisTiffFile(MakerNote(98), {Page(3, 3, 32, 0)}), true},
        {"pixels that are no raw values", OptrisTiffFile(MakerNote(98), {rgba}), true},
        {"no TIFF at all", OptrisFile({}), false},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("r.tiff"), c.bytes);
        {
            CFile file(dir.File("r.tiff").c_str(), CFile::modeRead);
            EXPECT_EQ(OptrisTiff().IsThermoPicture(file, 0), c.recognised ? 46 : 0);
        }
        EXPECT_FALSE(LoadBytes(OptrisTiff(), dir.File("r.tiff"), c.bytes));
        // The load gives the same short message for each cause, whether or not the file was
        // recognised.
        EXPECT_EQ(OptrisTiff().GetLastError(), "Failed.");
    }
    // The uncut file has a fitting note and page, so a refusal can only come from the missing
    // bytes.
    const std::vector<uint8_t> good = OptrisTiffFile(MakerNote(98), {Page(4, 3, 32, 0)});
    ExpectTruncationsRefused(OptrisTiff(), good, dir.File("cut.tiff"));
}

} // namespace
} // namespace quarnet::test
