// VarioCAM radiometry and the IRB image type: the Planck model over the file's table, cached
// tables and their keys, loading (window, transmission, date fallback, GPS, refusals), saving to
// files and document streams, the in-place update, recognition and the enhanced files without
// their library.
#include "kalo/tests/irb/IrbFixtures.h"

#include "basalt/CheckedReader.h"
#include "basalt/GPSFrame.h"
#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "basalt/OleDate.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/VarioCamRadiometry.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/types/KaloSq.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quarnet::test
{
CKaloTypeJenoptikIRB& Irb();

namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/irb";
// Header fields are single precision.
constexpr double kFloat = 1e-3;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes unchanged, which the offset and size comparisons need. A file
    // that can't be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CRefcountPtr<CThermo> Load(const std::string& path, const std::vector<uint8_t>& bytes,
                           unsigned flags = CKaloType::lfPixels)
{
    // The file is replaced on each call, so a test may use one path for many variants.
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    // Clearing the error first means that a message found after a null result comes from this load
    // and not from an earlier one.
    Irb().SetLastError(CString());
    if (!LoadWith(Irb(), thermo, path, flags))
        return nullptr;
    return thermo;
}

double Celsius(double currentUnit)
{
    // Temperatures travel in the current unit, so the tests go through kelvin to get the same
    // numbers whatever unit is set.
    return CurrentUnitToKelvin(currentUnit) - 273.15;
}

std::vector<uint8_t> SingleImage(const VarioCamImageHeader& h, const std::vector<uint16_t>& values)
{
    // Compression and enhancement keep their defaults, 1 and 0, so the pixels are packed and the
    // container has one index block with one entry.
    return IrbContainer({{irbImage, IrbImageBlock(h, values)}});
}

TEST(VarioCamRadiometry, PlanckModelOverTheFileTable)
{
    VarioCamImageHeader h = IrbHeader(4, 4);
    VarioCamCalibration c(h);
    // T[100] = 300 K with emissivity 1 and no path: the object is the black body.
    EXPECT_NEAR(Celsius(VarioCamRawToTemperature(c, 25600)), 26.85, 1e-9);
    // Raw 0 is the first table point, T[0] = 250 K.
    EXPECT_NEAR(CurrentUnitToKelvin(VarioCamRawToTemperature(c, 0)), 250, 1e-9);
    // 65535 lies in the last segment, beyond the table it is extended.
    EXPECT_NEAR(CurrentUnitToKelvin(VarioCamRawToTemperature(c, 65535)), 250 + 0.5 * 65535 / 256, 1e-6);
    // The raw argument is not held to 16 bits: 70000 / 256 = 273.4 steps give 250 + 136.7 = 386.7
    // K, on the line of the last segment.
    EXPECT_NEAR(CurrentUnitToKelvin(VarioCamRawToTemperature(c, 70000)), 250 + 0.5 * 70000 / 256, 1e-6);
    // The three temperatures, 263.15, 293.15 and 353.65 K, lie within the table's 250..378 K, so
    // the way to raw and back must be exact but for rounding.
    for (double t : {-10.0, 20.0, 80.5})
    {
        const double raw = VarioCamTemperatureToRaw(c, KelvinToCurrentUnit(t + 273.15));
        EXPECT_NEAR(Celsius(VarioCamRawToTemperature(c, raw)), t, 1e-6) << t;
    }

    // A table below 4 K counts as 4 K; an object signal below 1e-8 is 0 K.
    VarioCamImageHeader cold = h;
    for (size_t k = 0; k < vch::TablePoints; ++k)
        cold.SetF32(vch::Table + 4 * k, 1);
    // The signal offset and the 4 K floor together leave no usable object signal, and the
    // resulting 0 K reads as -273.15 degrees.
    cold.SetF32(vch::SignalOffset, 1);
    EXPECT_NEAR(Celsius(VarioCamRawToTemperature(VarioCamCalibration(cold), 100)), -273.15, 1e-9);

    // Emissivity 0.5 with a reflected 20 degrees: a black body of 300 K is a warmer object.
    VarioCamImageHeader grey = h;
    grey.SetF32(vch::Emissivity, 0.5f);
    // Half of the measured signal now comes from surroundings at 293.15 K, which give less than a
    // 300 K body, so the object must be above 300 K to make up the sum.
    const double object = Celsius(VarioCamRawToTemperature(VarioCamCalibration(grey), 25600));
    EXPECT_GT(object, 26.85);
    EXPECT_NEAR(Celsius(VarioCamRawToTemperature(
                    VarioCamCalibration(grey),
                    VarioCamTemperatureToRaw(VarioCamCalibration(grey), KelvinToCurrentUnit(object + 273.15)))),
                object, 1e-6);
}

TEST(VarioCamRadiometry, CalibrationNumbersFollowTheTable)
{
    VarioCamImageHeader a = IrbHeader(2, 2), b = a, c = a;
    b.SetF32(vch::Emissivity, 0.5f); // not part of the calibration
    // One changed table point is enough to need a number of its own.
    c.SetF32(vch::Table + 4 * 17, 999);
    const uint64_t na = VarioCamCalibrationNumber(a);
    // Table numbers start at 1, so a valid one differs from 0.
    EXPECT_GE(na, 1u);
    EXPECT_EQ(VarioCamCalibrationNumber(b), na);
    EXPECT_NE(VarioCamCalibrationNumber(c), na);
}

TEST(VarioCamRadiometry, TablesAreKeyedByEveryParameterOfThePath)
{
    TempDir dir;
    VarioCamImageHeader h = IrbHeader(4, 4);
    // Attenuation acts over the path, so a distance is needed for the step from 1 to 3 to change
    // any temperature.
    h.SetF32(vch::Distance, 100);
    h.SetF32(vch::Attenuation, 1);
    auto a = Load(dir.File("a.irb"), SingleImage(h, IrbRamp(4, 4)));
    h.SetF32(vch::Attenuation, 3);
    auto b = Load(dir.File("b.irb"), SingleImage(h, IrbRamp(4, 4)));
    ASSERT_TRUE(a && b) << Irb().GetLastError().GetString();
    // Right and bottom are exclusive: the rectangle covers all 16 pixels, and the 4 passed with it
    // is the row length of the output array.
    const RECT all = {0, 0, 4, 4};
    double ta[16], tb[16];
    Irb().RawToTemperature(a, ta, 4, &all);
    Irb().RawToTemperature(b, tb, 4, &all);
    // Files that differ only in the attenuation get tables of their own.
    EXPECT_GT(tb[0], ta[0] + 0.1);
    // Pixel 0 of the ramp is 25600, so converting that single value must agree with the
    // whole-image result. The temporary array lives until the end of the full expression, which
    // covers the call.
    const double single = Irb().GetSignalToTemperature(b)(b, std::array<double, 1>{25600.0}.data());
    EXPECT_NEAR(tb[0], single, 1e-9);

    // A change of transmission gives another table; the stored header keeps the file's values.
    const auto* user = dynamic_cast<const CVariocamUserData*>(b->m_userData);
    ASSERT_TRUE(user);
    // A copy, not a reference, since the live header is compared with it after the parameters have
    // changed.
    const VarioCamImageHeader stored = user->m_header;
    b->m_transmission = 0.5;
    b->m_emissivity = 0.9;
    double tc[16];
    Irb().RawToTemperature(b, tc, 4, &all);
    // The parameters of the thermogram, not those in the stored header, must choose the table. A
    // lookup keyed by the header alone would return the old values here.
    EXPECT_NE(tc[0], tb[0]);
    EXPECT_TRUE(std::memcmp(stored.bytes.data(), user->m_header.bytes.data(), kVarioCamHeaderSize) == 0);

    // Raw counts pass through without a table.
    b->m_valueKind = CThermo::vkPlainValue;
    Irb().RawToTemperature(b, tc, 4, &all);
    // Pixel 5 of the ramp is 25600 + 5, returned as the count itself.
    EXPECT_EQ(tc[5], 25605);
}

TEST(IrbType, LoadsTheWindowWithTheFileParameters)
{
    TempDir dir;
    VarioCamImageHeader h = IrbHeader(5, 4);
    // Both ends are inclusive: columns 1..3 and rows 2..3 leave a window of 3 x 2 from the 5 x 4
    // grid.
    h.SetU16(vch::FirstColumn, 1);
    h.SetU16(vch::LastColumn, 3);
    h.SetU16(vch::FirstRow, 2);
    h.SetU16(vch::LastRow, 3);
    h.SetF32(vch::Emissivity, 0.95f);
    h.SetF32(vch::Distance, 2.5f);
    h.SetF32(vch::Transmission, 0.8f);
    // Filling the whole field makes the reader find the end by the field size. A plain string copy
    // would run on into the next field.
    std::memset(h.bytes.data() + vch::Serial, 'S', vch::SerialSize); // 16 characters, no terminator
    const std::vector<uint8_t> bytes = IrbContainer(
        {{irbImage, IrbImageBlock(h, IrbRamp(5, 4))}, {irbExtraData, IrbGpsBlock(47.5, 8.25, "12:00:00")}});
    SaveFuzzSeed(kCorpus, "window_gps", bytes);
    auto thermo = Load(dir.File("w.irb"), bytes);
    ASSERT_TRUE(thermo) << Irb().GetLastError().GetString();
    EXPECT_EQ(thermo->m_typeId, 23);
    EXPECT_EQ(thermo->m_cameraId, 34);
    EXPECT_EQ(thermo->m_width, 3);
    EXPECT_EQ(thermo->m_height, 2);
    EXPECT_EQ(thermo->m_raw[0], 25600 + 2 * 5 + 1) << "the first pixel is the stored (first row, first column)";
    // The second row starts at index 4, not 3, because rows are padded to an even number of
    // values. Stored row 3, column 1 holds 25600 + 16.
    EXPECT_EQ(thermo->m_raw[4], 25600 + 3 * 5 + 1);
    EXPECT_NEAR(thermo->m_emissivity, 0.95, 1e-6);
    EXPECT_NEAR(thermo->m_distance, 2.5, 1e-6);
    EXPECT_NEAR(thermo->m_transmission, 0.8, 1e-6) << "saves write it, so loads take it back";
    // The ambient temperature comes from the header's reflected temperature, 293.15 K.
    EXPECT_NEAR(Celsius(thermo->m_ambient), 20, kFloat);
    // Level 300 K and span 20 K give 290..310 K, half the span on either side, which is
    // 16.85..36.85 degrees.
    EXPECT_NEAR(Celsius(thermo->m_currentMin), 16.85, kFloat);
    EXPECT_NEAR(Celsius(thermo->m_currentMax), 36.85, kFloat);
    const VarioCamCalibration c(h);
    // The display limits are kept as raw values, so they are compared with the raw of the current
    // minimum under the same header.
    EXPECT_NEAR(thermo->m_displayMin, VarioCamTemperatureToRaw(c, thermo->m_currentMin), 1e-9);
    EXPECT_STREQ(thermo->m_serial, "SSSSSSSSSSSSSSSS");
    EXPECT_STREQ(thermo->m_message, "roof");
    ASSERT_TRUE(thermo->m_gps);
    EXPECT_DOUBLE_EQ(thermo->m_gps->m_latitude, 47.5);
    // Pixel 0, 0 of the window is raw 25611, and the image type must give the same temperature as
    // a calibration built straight from the header.
    EXPECT_NEAR(Irb().GetPixelTemperature(thermo, 0, 0), VarioCamRawToTemperature(c, 25611), 1e-9);

    // A transmission of 0 (or above 1) leaves the default.
    h.SetF32(vch::Transmission, 0);
    auto plain = Load(dir.File("t.irb"), SingleImage(h, IrbRamp(5, 4)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->m_transmission, 1.0);
    // The cleared flag tells this default of 1.0 from a transmission that was read from a file.
    EXPECT_EQ(plain->m_presence & CThermo::pfTransmission, 0u);
}

TEST(IrbType, DatesBefore1990TakeTheFileTime)
{
    TempDir dir;
    // The last day of 1989 is the closest date that must be rejected, and the same day a year
    // later must be kept.
    for (int year : {1989, 1990})
    {
        VarioCamImageHeader h = IrbHeader(2, 2);
        double date = 0;
        OleDayNumber(year, 12, 31, &date);
        h.SetF64(vch::Date, date);
        auto thermo = Load(dir.File("d.irb"), SingleImage(h, IrbRamp(2, 2)));
        ASSERT_TRUE(thermo);
        int y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0, ms = 0;
        SplitOleDate(&thermo->m_dateTime, &y, &mo, &d, &hh, &mi, &s, &ms);
        if (year == 1990)
        {
            // The header holds the date in double precision, so it comes back exactly and needs no
            // tolerance.
            EXPECT_EQ(thermo->m_dateTime, date);
        }
        else
        {
            // Load has just written the file, so its modification time is the present. Only the
            // year is checked, as the exact time can't be known.
            EXPECT_GE(y, 2020) << "the file's modification time";
        }
    }
}

TEST(IrbType, DamagedFilesAreRefusedWithAReason)
{
    TempDir dir;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text; // part of the error text, or null for any
    };
    VarioCamImageHeader wide = IrbHeader(4, 4);
    wide.SetU16(vch::LastColumn, 4); // beyond the stored grid
    VarioCamImageHeader inverted = IrbHeader(4, 4);
    inverted.SetU16(vch::FirstRow, 3);
    inverted.SetU16(vch::LastRow, 1);
    VarioCamImageHeader bytePixels = IrbHeader(4, 4);
    // 0x8001 is 32769, and the expected message shows the whole unsigned field, not just its low
    // byte.
    bytePixels.SetU16(vch::PixelFormat, 0x8001);
    std::vector<uint8_t> shortPixels = SingleImage(IrbHeader(4, 4), IrbRamp(4, 4));
    // The pixel data ends the file, so the cut hits only the pixels while the index entry still
    // states the full size.
    shortPixels.erase(shortPixels.end() - 3, shortPixels.end());
    const Case cases[] = {
        {"no image block", IrbContainer({}), nullptr},
        {"window beyond the grid", SingleImage(wide, IrbRamp(4, 4)), nullptr},
        {"window turned round", SingleImage(inverted, IrbRamp(4, 4)), nullptr},
        {"one byte per pixel", SingleImage(bytePixels, IrbRamp(4, 4)), "Unsupported VarioCAM Pixel Format: 32769."},
        {"pixels cut short", shortPixels, nullptr},
    };
    for (const Case& c : cases)
    {
        // A null pointer means refused. The same path serves all cases because Load rewrites it.
        EXPECT_FALSE(Load(dir.File("bad.irb"), c.bytes)) << c.what;
        const CString error = Irb().GetLastError();
        EXPECT_FALSE(error.IsEmpty()) << c.what;
        if (c.text)
        {
            EXPECT_STREQ(error.GetString(), c.text) << c.what;
        }
    }
    // 300 identical bytes carry no IRB signature, so the refusal must come from recognition and
    // not from a damaged structure.
    ExpectForeignFileRefused(Irb(), std::vector<uint8_t>(300, 'z'), dir.File("foreign.irb"));
    // A complete file is the base for the truncations, so the only fault in each shortened copy is
    // the cut.
    const std::vector<uint8_t> good = SingleImage(IrbHeader(4, 4), IrbRamp(4, 4));
    SaveFuzzSeed(kCorpus, "single", good);
    ExpectTruncationsRefused(Irb(), good, dir.File("cut.irb"));
}

TEST(IrbType, RecognisesSinglePicturesAndLeavesSequences)
{
    TempDir dir;
    struct Case
    {
        int images;
        uint8_t enhancement;
        bool picture;
    };
    // In these rows several images count as one picture only when there are at least four and the
    // enhancement byte is not below their number: 4/4 and 6/9 pass, while 3/4 and 5/4 remain
    // sequences.
    const Case cases[] = {{0, 0, true}, {1, 9, true},  {2, 0, false}, {3, 4, false}, {4, 0, false},
                          {4, 4, true}, {5, 4, false}, {5, 5, true},  {6, 9, true}};
    // The factory is looked up among the registered objects, so the test also fails if the IRB
    // sequence reader is not registered.
    CKaloSq::factory* sequences = nullptr;
    for (super_base* object : GetRegisteredObjects())
        if (auto* f = dynamic_cast<CKaloSq::factory*>(object); f && f->GetExtension() == "irb")
            sequences = f;
    ASSERT_TRUE(sequences);
    for (const Case& c : cases)
    {
        const std::string path = dir.File("r.irb");
        WriteBytes(path, IrbImages(c.images, 2, 2, c.enhancement));
        // The file object closes at the end of each pass, before WriteBytes replaces the same
        // path.
        CFile file(path.c_str(), CFile::modeRead);
        // Recognition answers with the camera id, 34, the same one a load puts in m_cameraId, and
        // with 0 for a file it leaves alone.
        EXPECT_EQ(Irb().IsThermoPicture(file, 1), c.picture ? 34 : 0) << c.images << "/" << int(c.enhancement);
        // The two recognisers must not both claim a file. With no image or one image the sequence
        // reader declines too, hence the lower bound of 2.
        EXPECT_EQ(sequences->IsSequenceFile(path.c_str()) != FALSE, c.images >= 2 && !c.picture)
            << c.images << "/" << int(c.enhancement);
    }
}

TEST(IrbType, EnhancedFilesWithoutTheLibraryLoadTheirFirstImage)
{
    TempDir dir;
    for (int images : {4, 6})
    {
        // The enhancement byte equals the image count, which makes the file a picture and not a
        // sequence.
        const std::vector<uint8_t> bytes = IrbImages(images, 3, 2, static_cast<uint8_t>(images));
        SaveFuzzSeed(kCorpus, "enhanced" + std::to_string(images), bytes);
        auto full = Load(dir.File("e.irb"), bytes);
        ASSERT_TRUE(full) << Irb().GetLastError().GetString();
        EXPECT_EQ(full->m_width, 3);
        // 25600 belongs to image 0; the second image would start at 26600.
        EXPECT_EQ(full->m_raw[0], 25600);
        // A header-only load reports what a full load gives.
        auto header = Load(dir.File("e.irb"), bytes, 0);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->m_width, 3);
        EXPECT_EQ(header->m_height, 2);
    }
}

CRefcountPtr<CThermo> Reload(const std::string& path)
{
    // Unlike Load, this reads the file as it lies on disk, so it sees what a save wrote. It also
    // leaves the last error as it was.
    auto thermo = CThermo::Create();
    if (!LoadWith(Irb(), thermo, path))
        return nullptr;
    return thermo;
}

TEST(IrbType, SavedFilesReloadWithTheirParametersAndPixels)
{
    TempDir dir;
    auto thermo = Load(dir.File("src.irb"), SingleImage(IrbHeader(3, 2), IrbRamp(3, 2)));
    ASSERT_TRUE(thermo);
    thermo->m_emissivity = 0.9;
    thermo->m_ambient = KelvinToCurrentUnit(300);
    thermo->m_atmosphere = KelvinToCurrentUnit(280);
    thermo->m_distance = 12;
    thermo->m_transmission = 0.7;
    thermo->m_currentMin = KelvinToCurrentUnit(290);
    thermo->m_currentMax = KelvinToCurrentUnit(310);
    // The message is made longer than the file's comment field on purpose, to show that saving
    // cuts it.
    std::memset(thermo->m_message, 'm', 100);
    thermo->m_gps = new CGPSFrame;
    thermo->m_gps->m_latitude = -33;
    thermo->m_gps->m_longitude = 151;
    thermo->m_gps->m_time = "08:00:00";
    // This writes again.irb, so it must come before the reload and the seed below.
    ExpectSaveLoadSame(Irb(), *thermo, dir.File("again.irb"), 1e-9);
    auto back = Reload(dir.File("again.irb"));
    ASSERT_TRUE(back);
    SaveFuzzSeed(kCorpus, "saved", ReadAll(dir.File("again.irb")));
    // 0.9 has no exact single-precision form, so the value comes back only to within a float's
    // rounding.
    EXPECT_NEAR(back->m_emissivity, 0.9, 1e-6);
    EXPECT_NEAR(CurrentUnitToKelvin(back->m_ambient), 300, kFloat);
    EXPECT_NEAR(CurrentUnitToKelvin(back->m_atmosphere), 280, kFloat);
    EXPECT_NEAR(back->m_distance, 12, 1e-5);
    EXPECT_NEAR(back->m_transmission, 0.7, 1e-6);
    EXPECT_NEAR(CurrentUnitToKelvin(back->m_currentMin), 290, kFloat);
    EXPECT_NEAR(CurrentUnitToKelvin(back->m_currentMax), 310, kFloat);
    // Of the 100 characters 79 come back.
    EXPECT_EQ(std::strlen(back->m_message), 79u);
    // Saving keeps the calibration table itself, and an equal table gets an equal number even
    // though emissivity and transmission have changed.
    EXPECT_EQ(back->m_calibrationTable, thermo->m_calibrationTable);
    EXPECT_STREQ(back->m_serial, "VC-0042");
    ASSERT_TRUE(back->m_gps);
    EXPECT_DOUBLE_EQ(back->m_gps->m_longitude, 151);
    // Raw 25600 of the file still reads 26.85 degrees under emissivity 1 and no path.
    back->m_emissivity = 1;
    back->m_transmission = 1;
    back->m_distance = 0;
    EXPECT_NEAR(Celsius(Irb().GetPixelTemperature(back, 0, 0)), 26.85, 1e-9);
}

TEST(IrbType, SavesOfTemperaturesRoundAndClampTheirRawValues)
{
    TempDir dir;
    // Odd width with padded rows.
    auto thermo = Load(dir.File("src.irb"), SingleImage(IrbHeader(3, 1), IrbRamp(3, 1)));
    ASSERT_TRUE(thermo);
    // A raw count is 0.5 / 256, about 0.002 K, so 300.0005 K is a quarter count above 25600 and
    // rounds to it. 200 K lies below the table and clamps to 0, and 5000 K clamps to 65535.
    const double temperatures[3] = {KelvinToCurrentUnit(300.0005), KelvinToCurrentUnit(200), KelvinToCurrentUnit(5000)};
    CFile out(dir.File("t.irb").c_str(), CFile::modeCreate | CFile::modeWrite);
    // With temperatures given, the raw values are computed from them and those held by the
    // thermogram are not written.
    ASSERT_TRUE(Irb().Save(thermo, out, temperatures)) << Irb().GetLastError().GetString();
    // Closing first makes sure that everything has reached the disk before the file is read back.
    out.Close();
    const std::vector<uint8_t> bytes = ReadAll(dir.File("t.irb"));
    EXPECT_EQ(LoadU16(bytes.data() + 224 + vch::StoredWidth, false), 3) << "a file stores the width itself";
    auto back = Reload(dir.File("t.irb"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_raw[0], 25600);
    EXPECT_EQ(back->m_raw[1], 0);
    EXPECT_EQ(back->m_raw[2], 65535);

    // A document stream stores the padded width, the row's last value repeated.
    CMemFile memory;
    {
        // The inner scope ends the writing stream before the memory file is rewound and read.
        COStreamBinary stream(&memory);
        ASSERT_TRUE(Irb().Save(thermo, &stream, temperatures)) << Irb().GetLastError().GetString();
    }
    // Saving leaves the position at the end, where a load would find nothing.
    memory.SeekToBegin();
    CIStreamBinary in(&memory);
    auto streamed = CThermo::Create();
    ASSERT_TRUE(Irb().Load(streamed, &in, CKaloType::lfPixels)) << Irb().GetLastError().GetString();
    EXPECT_EQ(streamed->m_width, 3);
    EXPECT_EQ(streamed->m_raw[2], 65535);
    EXPECT_EQ(streamed->m_raw[3], 65535);

    // A thermogram of another format has no VarioCAM header to save.
    auto foreign = CThermo::Create();
    foreign->m_width = 2;
    foreign->m_height = 2;
    // The raw buffer is sized from width and height, so both are set first.
    foreign->AllocRawData();
    CFile other(dir.File("o.irb").c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_FALSE(Irb().Save(foreign, other, nullptr));
    EXPECT_FALSE(Irb().GetLastError().IsEmpty());
}

TEST(IrbType, InPlaceUpdateChangesOnlyTheFirstHeader)
{
    TempDir dir;
    const std::string path = dir.File("four.irb");
    // Four images with enhancement 0 show that the later headers stay as they were.
    const std::vector<uint8_t> before = IrbImages(4, 2, 2, 0);
    auto thermo = Load(path, before);
    ASSERT_TRUE(thermo) << Irb().GetLastError().GetString();
    thermo->m_emissivity = 0.5;
    thermo->m_transmission = 0.6;
    std::strcpy(thermo->m_message, "updated");
    ASSERT_TRUE(Irb().UpdateFileParameters(thermo, path.c_str())) << Irb().GetLastError().GetString();
    const std::vector<uint8_t> after = ReadAll(path);
    // The sizes must match before the loop, which indexes both buffers up to the size of one.
    ASSERT_EQ(after.size(), before.size());
    // The first index entry is at 64 and holds its data offset at + 12. With four entries that
    // offset is 64 + 4 * 32 = 192.
    const size_t first = LoadU32(before.data() + 64 + 12, false);
    for (size_t i = 0; i < after.size(); ++i)
    {
        // Every byte outside the first image's header must be untouched, including the pixels
        // right behind it and the index.
        if (i < first || i >= first + kVarioCamHeaderSize)
        {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    VarioCamImageHeader h;
    std::memcpy(h.bytes.data(), after.data() + first, kVarioCamHeaderSize);
    EXPECT_FLOAT_EQ(h.F32(vch::Emissivity), 0.5f);
    EXPECT_FLOAT_EQ(h.F32(vch::Transmission), 0.6f);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.bytes.data() + vch::Comment), "updated");

    // A container with no entries has no header to update, so the call must report failure even
    // though the thermogram is valid.
    WriteBytes(path, IrbContainer({}));
    EXPECT_FALSE(Irb().UpdateFileParameters(thermo, path.c_str()));
}

TEST(IrbType, DocumentStreamsCarryHeaderPixelsAndPosition)
{
    // Declared outside the block so that it outlives the TempDir: the save below then works from
    // what the thermogram holds in memory.
    auto thermo = CThermo::Create();
    {
        TempDir dir;
        thermo = Load(dir.File("s.irb"), SingleImage(IrbHeader(3, 3), IrbRamp(3, 3)));
    }
    ASSERT_TRUE(thermo);
    thermo->m_gps = new CGPSFrame;
    thermo->m_gps->m_latitude = 10;
    thermo->m_gps->m_longitude = 20;
    thermo->m_gps->m_time = "10:00:00";
    CMemFile memory;
    {
        COStreamBinary stream(&memory);
        ASSERT_TRUE(Irb().Save(thermo, &stream, nullptr));
    }
    memory.SeekToBegin();
    CIStreamBinary in(&memory);
    auto back = CThermo::Create();
    ASSERT_TRUE(Irb().Load(back, &in, CKaloType::lfPixels)) << Irb().GetLastError().GetString();
    EXPECT_EQ(back->m_width, 3);
    EXPECT_EQ(back->RawDataWidth(), 4);
    // Rows of width 3 take 4 values, so pixels are found at y * 4 + x. The padding column is left
    // out of the comparison.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back->m_raw[y * 4 + x], thermo->m_raw[y * 4 + x]);
    ASSERT_TRUE(back->m_gps);
    EXPECT_DOUBLE_EQ(back->m_gps->m_latitude, 10);
    // The header travels in the stream, so its table is the same and maps to the same number.
    EXPECT_EQ(back->m_calibrationTable, thermo->m_calibrationTable);
}

} // namespace
} // namespace quarnet::test
