// The IR-Brisavo image type: recognition by model text, the load of a TC2 file into a thermogram
// (enlargement of small pictures, parameters, calibration) and the save that writes it back.
#include "basalt/DIBWrapper.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/KaloCameraTCR.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/TCRTempTransformer.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/TcrFixtures.h"
#include "kalo/tests/vendor/SavedExtras.h"
#include "kalo/tests/vendor/TcrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{

// All tests share this one instance and its last error, so GetLastError has to be read before the
// next call that may change it.
CKaloTypeTCR& Brisavo()
{
    static CKaloTypeTCR type;
    return type;
}

// The temperature (current unit) the fixture's calibration gives a raw value.
double ExpectedTemperature(double raw, double emissivity, double ambientCelsius)
{
    // Goes from raw value to signal to Celsius, then through Kelvin to the current unit. It uses
    // the same transformer class as the product, so the tests that call it check that the right
    // raw value and parameters reach the formula, not the formula itself.
    tcr::CTCRTempTransformerBrisavo t;
    t.Build(3, SampleCoefficients());
    return KelvinToCurrentUnit(t.SignalToTemperature(t.RawToSignal(raw), emissivity, ambientCelsius) + 273.15);
}

// A wrong outcome is recorded without ending the test, and the thermogram is returned even when
// the load failed. Callers that expect a failure ignore the result and read the last error
// instead.
CRefcountPtr<CThermo> LoadFile(const std::string& path, bool expectSuccess = true)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    const BOOL ok = Brisavo().Load(thermo, CString(path.c_str()), CKaloType::lfPixels);
    EXPECT_EQ(ok != FALSE, expectSuccess) << Brisavo().GetLastError().GetString();
    return thermo;
}

TEST(TcrBrisavoType, ModelTextChoosesTheCamera)
{
    // The table shows that case does not matter, that text may follow the known part, and that an
    // unknown or empty model falls back to camera 10 instead of being refused.
    const struct
    {
        const char* model;
        ECameraId camera;
    } cases[] = {{"brvp320f-x", 31}, {"BRVP320", 31}, {"BRVG 2", 10},  {"BRVT", 12}, {"bz7", 12}, {"Qm40", 12},
                 {"QM45", 10},       {"Qm55a", 31},   {"LQZR320", 31}, {"XYZ", 10},  {"", 10}};
    for (const auto& c : cases)
        EXPECT_EQ(CKaloTypeTCR::ModelToCamera(CString(c.model)), c.camera) << c.model;

    // Recognition reads the camera info of the file itself.
    TempDir dir;
    const std::string path = dir.File("a.tc2");
    WriteTcrFile(path, BuildBrisavoFile(Endian::Big, 4, 6, u"brvp320f"));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Brisavo().IsThermoPicture(file, 1), 31);

    // The JPEG form too; a JPEG whose marker after the first is not ours, or is cut short, is not
    // recognised.
    const std::vector<uint8_t> form = BuildTcrJpeg(BrisavoSegments(Endian::Big, 6, 8, u"brvp320f", -1));
    // Finds the second marker. A JPEG opens with a 2-byte start marker and the first segment's
    // 2-byte marker, so that segment's length, high byte first, is at offset 4. The length counts
    // its own two bytes, so a length of 16 puts the next marker at offset 20.
    const size_t second = 4 + (size_t{form[4]} << 8 | form[5]);
    // Proves that the offset is right before the copies are altered there; otherwise the foreign
    // and cut files could be refused for another reason.
    ASSERT_EQ(form[second + 1], 0xE3);
    std::vector<uint8_t> foreign = form, cut(form.begin(), form.begin() + second + 20);
    foreign[second + 1] = 0xE1;
    const struct
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        ECameraId camera;
    } forms[] = {{"form.jpg", &form, 31}, {"foreign.jpg", &foreign, kNoCamera}, {"cut.jpg", &cut, kNoCamera}};
    for (const auto& c : forms)
    {
        WriteTcrFile(dir.File(c.name), *c.bytes);
        CFile jpeg;
        ASSERT_TRUE(jpeg.Open(dir.File(c.name).c_str(), CFile::modeRead | CFile::typeBinary));
        EXPECT_EQ(Brisavo().IsThermoPicture(jpeg, 1), c.camera) << c.name;
    }
}

TEST(TcrBrisavoType, SmallPictureLoadsEnlargedAndStaysSoAfterSave)
{
    TempDir dir;
    const std::string path = dir.File("small.tc2");
    // The size is given as height, then width. Without an extension segment, a picture of 160 x
    // 120 is doubled on load to 320 x 240.
    WriteTcrFile(path, BuildBrisavoFile(Endian::Big, 120, 160, u"BRV-A"));
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    ASSERT_EQ(thermo->m_width, 320);
    ASSERT_EQ(thermo->m_height, 240);
    EXPECT_EQ(thermo->m_cameraId, 10);
    EXPECT_NEAR(thermo->m_emissivity, 0.95, 1e-6);
    EXPECT_NEAR(CurrentUnitToKelvin(thermo->m_ambient) - 273.15, 21.5, 1e-4);
    EXPECT_EQ(CKaloCameraTCR_Brisavo().GetModel(thermo), CString("BRV-A"));

    const std::vector<uint16_t> stored = SampleRaw(120, 160);
    // Rows of m_raw are this far apart, so indexes use it rather than m_width.
    const int stride = thermo->RawDataWidth();
    // Measured pixels land unchanged on even rows and columns: stored row 7, column 33 is found at
    // row 14, column 66.
    for (int i : {0, 7, 119})
        for (int j : {0, 33, 159})
            EXPECT_EQ(thermo->m_raw[static_cast<size_t>(2 * i) * stride + 2 * j], stored[i * 160 + j]) << i << "," << j;
    // An interpolated pixel lies between its measured neighbours.
    const WORD between = thermo->m_raw[static_cast<size_t>(2) * stride + 3];
    // Columns 2 and 4 of this row are measured and column 3 is filled in. The order of the bounds
    // relies on the sample values not falling from left to right here.
    EXPECT_GE(between, thermo->m_raw[static_cast<size_t>(2) * stride + 2]);
    EXPECT_LE(between, thermo->m_raw[static_cast<size_t>(2) * stride + 4]);

    double t = 0;
    // Right and bottom are exclusive, so this is the single pixel at column 66, row 14, which
    // holds the measured value of stored row 7, column 33.
    const RECT pixel{66, 14, 67, 15};
    Brisavo().RawToTemperature(thermo, &t, 1, &pixel);
    EXPECT_NEAR(t,
                ExpectedTemperature(stored[7 * 160 + 33], thermo->m_emissivity,
                                    CurrentUnitToKelvin(thermo->m_ambient) - 273.15),
                1e-9);

    const std::string saved = dir.File("saved.tc2");
    ASSERT_TRUE(Brisavo().Save(thermo, CString(saved.c_str()), nullptr)) << Brisavo().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadFile(saved);
    // The saved file must not be enlarged a second time, to 640 x 480.
    ASSERT_EQ(again->m_width, 320);
    ASSERT_EQ(again->m_height, 240);
    // Raw values are compared exactly, the interpolated ones included, so saving and loading may
    // not compute them anew with a different result.
    for (size_t i = 0; i < static_cast<size_t>(stride) * 240; ++i)
        ASSERT_EQ(again->m_raw[i], thermo->m_raw[i]) << i;
    EXPECT_EQ(CKaloCameraTCR_Brisavo().GetModel(again), CString("BRV-A"));
}

// Saving an image in its own format keeps the photo and the annotations of the source file, from a
// native file and from the JPEG form.
TEST(TcrBrisavoType, SaveKeepsThePhotoAndAnnotationsOfTheSource)
{
    TempDir dir;
    const struct
    {
        const char* name;
        Endian endian;
        bool jpeg;
    } cases[] = {{"native.tc2", Endian::Big, false}, {"form.jpg", Endian::Big, true}};
    for (const auto& c : cases)
    {
        // The JPEG form's two-character type texts cannot name the extension segment.
        auto segments = BrisavoSegments(c.endian, 6, 8, u"BRVG", c.jpeg ? -1 : 1);
        // A photo of 6 x 4 pixels, a size that differs from the thermogram's, so the two cannot be
        // mistaken for each other.
        segments.push_back({19, ControlImage(6, 4, 0, 0, {}, c.endian)});
        segments.push_back(
            {81, TextPayload(c.endian, u"UserAnnotations",
                             u"<annotations><anncat><name>Wall</name><it>north</it><it>damp</it>"
                             u"</anncat><anncat><name>Room</name><it>cellar</it></anncat></annotations>")});
        // Shares segment type 81 with the annotations above; the two are told apart by the name in
        // the payload.
        segments.push_back({81, TextPayload(c.endian, u"Comments", u"checked twice")});
        const std::string source = dir.File(c.name);
        WriteTcrFile(source, c.jpeg ? BuildTcrJpeg(segments) : BuildTcrNative(segments, c.endian));
        CRefcountPtr<CThermo> thermo = LoadFile(source);
        const int width = thermo->m_width, height = thermo->m_height;
        // Both files store 8 columns. The native one has the extension segment, which keeps that
        // size, while the JPEG form has none and is doubled to 16.
        ASSERT_EQ(width, c.jpeg ? 16 : 8) << c.name;

        const std::string saved = dir.File(std::string("saved_") + c.name + ".tc2");
        ASSERT_TRUE(Brisavo().Save(thermo, CString(saved.c_str()), nullptr)) << Brisavo().GetLastError().GetString();
        CRefcountPtr<CThermo> again = LoadFile(saved);
        ASSERT_EQ(again->m_width, width) << c.name;
        ASSERT_EQ(again->m_height, height) << c.name;
        // Temperatures are compared rather than raw values, so a parameter lost in the save would
        // show as well as a changed pixel.
        std::vector<double> before(static_cast<size_t>(width) * height), after(before.size());
        const RECT all{0, 0, width, height};
        Brisavo().RawToTemperature(thermo, before.data(), width, &all);
        Brisavo().RawToTemperature(again, after.data(), width, &all);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i], before[i], 1e-9) << c.name << " pixel " << i;

        const PhotoPixels photo = PhotoOf(Brisavo(), source);
        // PhotoOf returns an empty result when it cannot read a photo, and two empty results
        // compare equal. Checking the source's width first keeps the next line from passing on
        // nothing.
        ASSERT_EQ(photo.width, 6) << c.name;
        EXPECT_TRUE(PhotoOf(Brisavo(), saved) == photo) << c.name;
        const auto notes = NotationsOf(Brisavo(), source);
        // For the same reason the count is checked first: two empty lists would be equal too.
        ASSERT_EQ(notes.size(), 2u) << c.name;
        EXPECT_EQ(notes[0].second, "north|damp") << c.name;
        EXPECT_EQ(NotationsOf(Brisavo(), saved), notes) << c.name;
        // NotationsOf does not return the comment text, so the loader is fetched once more. The
        // caller owns the reference it receives and must release it.
        IKaloNotationsLoader* loader = nullptr;
        ASSERT_TRUE(Brisavo().LoadNotations(CString(saved.c_str()), &loader)) << c.name;
        EXPECT_STREQ(loader->GetSource(), "checked twice") << c.name;
        loader->Release();
    }
}

TEST(TcrBrisavoType, ExtensionSegmentOverridesTheImageInfo)
{
    TempDir dir;
    const std::string path = dir.File("ext.tc2");
    // The same pixel size as in the test of the small picture, but the last argument adds the
    // extension segment. Without it the width would be 320, the emissivity 0.95 and the ambient
    // temperature 21.5 degrees.
    WriteTcrFile(path, BuildBrisavoFile(Endian::Big, 120, 160, u"BRV", 1));
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    EXPECT_EQ(thermo->m_width, 160); // the extension says the pixels have their displayed size
    EXPECT_NEAR(thermo->m_emissivity, 0.9, 1e-6);
    EXPECT_NEAR(CurrentUnitToKelvin(thermo->m_ambient) - 273.15, 25, 1e-4);
    EXPECT_NEAR(thermo->m_transmission, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(thermo->m_dateTime, 45000.5);
    EXPECT_NEAR(CurrentUnitToKelvin(thermo->m_currentMin) - 273.15, 12, 1e-9);
}

TEST(TcrBrisavoType, SaveFromTemperaturesRoundsToTheNearestRawValue)
{
    TempDir dir;
    const std::string path = dir.File("t.tc2");
    // The extension segment keeps the picture at 2 x 2, so each of the four temperatures below
    // belongs to exactly one stored pixel.
    WriteTcrFile(path, BuildBrisavoFile(Endian::Big, 2, 2, u"BRV", 1));
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    ASSERT_EQ(thermo->m_width, 2);
    const double ambient = CurrentUnitToKelvin(thermo->m_ambient) - 273.15;
    tcr::CTCRTempTransformerBrisavo t;
    t.Build(3, SampleCoefficients());
    // Turns a fractional raw value into a temperature, with the parameters of the loaded image, so
    // that the save has to find the way back and round.
    auto temperatureOfRaw = [&](double raw)
    { return KelvinToCurrentUnit(t.SignalToTemperature(t.RawToSignal(raw), thermo->m_emissivity, ambient) + 273.15); };
    // Just above and below the halves; far beyond the range the value is held to 0 and 65535.
    const double values[] = {temperatureOfRaw(40000.6), temperatureOfRaw(40000.4), -1e6, 1e6};
    const std::string saved = dir.File("saved.tc2");
    // The array replaces the image's own temperatures, row by row; the saves that pass nullptr
    // keep what was loaded.
    ASSERT_TRUE(Brisavo().Save(thermo, CString(saved.c_str()), values)) << Brisavo().GetLastError().GetString();
    CRefcountPtr<CThermo> again = LoadFile(saved);
    const int stride = again->RawDataWidth();
    // 40000.6 goes up to 40001 and 40000.4 down to 40000, so cutting off the fraction would fail
    // here.
    EXPECT_EQ(again->m_raw[0], 40001);
    EXPECT_EQ(again->m_raw[1], 40000);
    // The second row starts one stride on; its two values were far below and far above what 16
    // bits can hold.
    EXPECT_EQ(again->m_raw[stride], 0);
    EXPECT_EQ(again->m_raw[stride + 1], 65535);
}

TEST(TcrBrisavoType, VisualLayerPlacement)
{
    // 255 - (8 a + 7) for a > 0, modulo 256.
    EXPECT_EQ(TCRAlphaLevel(0), 255);
    // 8 * 3 + 7 is 31, and 255 - 31 is 224.
    EXPECT_EQ(TCRAlphaLevel(3), 224);
    // 8 * 40 + 7 is 327, and 255 - 327 is -72, which wraps to 184.
    EXPECT_EQ(TCRAlphaLevel(40), 184);

    // Without a control image and a colour alarm: the built-in area of a 160-column image centred
    // in a 1024 x 768 photo.
    TempDir dir;
    const std::string path = dir.File("novisual.tc2");
    WriteTcrFile(path, BuildBrisavoFile(Endian::Big, 120, 160));
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    // Only bit 4 is set: the photo bit, 1, and the voice comment bit, 2, must both be clear.
    EXPECT_EQ(Brisavo().GetFileVisualCapabilities(file), 4);
    // The same open file serves three calls, and each must start reading at its beginning.
    file.SeekToBegin();
    CKaloVisualLayerInfo info;
    EXPECT_TRUE(Brisavo().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 1024);
    EXPECT_EQ(info.m_sourceHeight, 768);
    // The area is 528 x 396 around the photo's centre at (512, 384), the 4:3 shape of the 160 x
    // 120 image: left 248, top 186, right 776, bottom 582.
    EXPECT_EQ(info.m_kaloRectLeft, 512 - 264);
    EXPECT_EQ(info.m_kaloRectTop, 384 - 198);
    EXPECT_EQ(info.m_kaloRectRight, 512 + 264);
    EXPECT_EQ(info.m_kaloRectBottom, 384 + 198);
    file.SeekToBegin();
    // The caller owns the returned image, so it is deleted in case the call returns one instead of
    // throwing.
    EXPECT_NE(ErrorOf([&] { delete Brisavo().LoadVisualImage(file); }).find("not a valid TC2 image"),
              std::string::npos);
}

TEST(TcrBrisavoType, BrokenFilesFailWithTheirReason)
{
    TempDir dir;
    auto segments = BrisavoSegments(Endian::Big, 4, 6, u"BRV", -1);
    // Swaps only the coefficients segment for one built with 2, where the calibration used
    // elsewhere in these tests is built with 3. The rest of the file stays as it was, so the error
    // must come from there.
    for (auto& s : segments)
        if (s.type == 65)
            s.payload = CoefficientsPayload(Endian::Big, 2, SampleCoefficients());
    const std::string path = dir.File("coeff.tc2");
    WriteTcrFile(path, BuildTcrNative(segments, Endian::Big));
    LoadFile(path, false);
    EXPECT_NE(std::string(Brisavo().GetLastError().GetString()).find("contains invalid temperature coefficients"),
              std::string::npos);

    // Without a camera info the file is no TC2 image.
    segments.erase(segments.begin());
    const std::string noCamera = dir.File("nocamera.tc2");
    WriteTcrFile(noCamera, BuildTcrNative(segments, Endian::Big));
    LoadFile(noCamera, false);
    // The bad coefficients are still in the segments, yet this is the error reported, so the
    // missing camera info takes precedence over them.
    EXPECT_NE(std::string(Brisavo().GetLastError().GetString()).find("not a valid TC2 image"), std::string::npos);

    // A save needs the segments of a loaded file.
    CRefcountPtr<CThermo> bare = CThermo::Create();
    // Nothing was loaded into this thermogram, so it has no segments to write back and the save
    // must return failure.
    EXPECT_FALSE(Brisavo().Save(bare, CString(dir.File("bare.tc2").c_str()), nullptr));
}

TEST(TcrBrisavoType, Battery)
{
    TempDir dir;
    // A complete binary PGM of 2 x 1 pixels: a well-formed image, so it has to be refused for its
    // format and not for being damaged.
    const std::vector<uint8_t> pgm{'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2};
    ExpectForeignFileRefused(Brisavo(), pgm, dir.File("other.tc2"));
    const auto bytes = BuildBrisavoFile(Endian::Big, 6, 8, u"BRVG");
    ExpectTruncationsRefused(Brisavo(), bytes, dir.File("cut.tc2"));
    const std::string path = dir.File("whole.tc2");
    WriteTcrFile(path, bytes);
    CRefcountPtr<CThermo> thermo = LoadFile(path);
    // Here the thermogram comes from an intact file, and 1e-9 is the tolerance for the comparison
    // after saving and loading again.
    ExpectSaveLoadSame(Brisavo(), *thermo, dir.File("again.tc2"), 1e-9);
}

} // namespace
} // namespace quarnet::test
