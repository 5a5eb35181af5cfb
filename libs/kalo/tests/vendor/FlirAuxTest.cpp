// The extras of FFF data: photo (YCbCr plain or PNG, JPEG), text annotations, picture in picture,
// GPS positions; the FLIR user data with its private copy, and the camera records.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/DIBWrapper.h"
#include "basalt/GPSFrame.h"
#include "basalt/Utils.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/FlirData.h"
#include "kalo/formats/flir_nec/FlirUserData.h"
#include "kalo/formats/flir_nec/KaloCameraFLIR.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/vendor/SavedExtras.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloNotationsLoader.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <tuple>

namespace quarnet::test
{
namespace
{

FffSpec Small()
{
    FffSpec spec;
    spec.pixels.assign(12, 15000);
    return spec;
}

bool Exists(const CString& path)
{
    struct stat st;
    return ::stat(path.GetString(), &st) == 0;
}

TEST(FlirAux, YCbCrExamples)
{
    const struct
    {
        uint8_t in[3];
        uint8_t bgr[3];
    } cases[] = {
        {{128, 128, 128}, {128, 128, 128}}, {{255, 255, 255}, {255, 123, 255}}, {{100, 60, 200}, {0, 72, 198}}};
    for (const auto& c : cases)
    {
        uint8_t out[3];
        YCbCrToBgr(c.in, out);
        EXPECT_EQ(out[0], c.bgr[0]) << int(c.in[0]);
        EXPECT_EQ(out[1], c.bgr[1]) << int(c.in[0]);
        EXPECT_EQ(out[2], c.bgr[2]) << int(c.in[0]);
    }
}

TEST(FlirAux, PlainAndPngPhotosAreConvertedAndTurnedBottomUp)
{
    TempDir dir;
    // Two rows: the three examples on top, a grey row below.
    const std::vector<uint8_t> ycbcr = {128, 128, 128, 255, 255, 255, 100, 60,  200,
                                        50,  128, 128, 50,  128, 128, 50,  128, 128};
    for (int subtype : {2, 3})
    {
        FffSpec spec = Small();
        spec.photoWidth = 3;
        spec.photoHeight = 2;
        spec.photoSubtype = subtype;
        spec.photo = subtype == 3 ? PngRgbWithStoredBytes(3, 2, ycbcr) : ycbcr;
        const std::string path = dir.File("photo.fff");
        const std::vector<uint8_t> bytes = BuildFff(spec);
        WriteBytes(path, bytes);
        if (subtype == 3)
            SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_fff", "png_photo", bytes);
        SaveFuzzSeed("libs/kalo/fuzz/corpus/visual_photo", "fff_photo_subtype" + std::to_string(subtype), bytes);
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(FlirFFF().GetFileVisualCapabilities(file), 5);
        file.SeekToBegin();
        std::unique_ptr<CDIBWrapper> photo(FlirFFF().LoadVisualImage(file));
        ASSERT_TRUE(photo) << subtype << FlirFFF().GetLastError().GetString();
        ASSERT_EQ(photo->GetWidth(), 3);
        const BYTE* top = photo->GetBits() + photo->m_stride; // bottom-up: the last stored row is the top
        const uint8_t expected[] = {128, 128, 128, 255, 123, 255, 0, 72, 198};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(top[i], expected[i]) << subtype << " byte " << i;
        EXPECT_EQ(photo->GetBits()[0], 50);
    }
}

TEST(FlirAux, JpegPhotoDecodesAndAWrongSizeIsAFault)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.photo = JpegOfColour(64, 48, 200, 100, 50);
    spec.photoSubtype = 5;
    spec.photoWidth = 64;
    spec.photoHeight = 48;
    const std::string path = dir.File("jpeg.fff");
    WriteBytes(path, BuildFff(spec));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/visual_photo", "fff_jpeg_photo", BuildFff(spec));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/preload_image", "fff_jpeg_photo", BuildFff(spec));
    {
        CFile file(path.c_str(), CFile::modeRead);
        std::unique_ptr<CDIBWrapper> photo(FlirFFF().LoadVisualImage(file));
        ASSERT_TRUE(photo) << FlirFFF().GetLastError().GetString();
        EXPECT_EQ(photo->GetWidth(), 64);
        EXPECT_EQ(photo->GetHeight(), 48);
        EXPECT_NEAR(photo->GetBits()[2], 200, 3); // R of a B, G, R pixel
    }
    // A JPEG of another size, and huge sizes over little data, are faults (no bitmap is made).
    for (const auto& [subtype, w, h] : std::vector<std::tuple<int, uint16_t, uint16_t>>{
             {5, 63, 48}, {2, 8000, 8000}, {3, 8000, 8000}, {5, 8000, 8000}})
    {
        FffSpec bad = spec;
        bad.photoSubtype = subtype;
        bad.photoWidth = w;
        bad.photoHeight = h;
        if (subtype == 3)
            bad.photo = PngRgbWithStoredBytes(2, 2, std::vector<uint8_t>(12, 9));
        WriteBytes(path, BuildFff(bad));
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(FlirFFF().LoadVisualImage(file), nullptr) << subtype << " " << w;
    }
}

TEST(FlirAux, AnnotationLinesAndEscapes)
{
    const std::string text = "0.label = \"Room\"\n0.value = \"Kitchen \\00e9\"\n#1.label = x\n100.value = y\n"
                             "3.value : a\\\\b\\12\n";
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_notations", "annotation_text", text);
    CFlirData data(nullptr);
    data.ParseTextAnnotations(text);
    ASSERT_EQ(data.m_annotations.size(), 4u);
    EXPECT_EQ(data.m_annotations[0].first, "Room");
    EXPECT_EQ(data.m_annotations[0].second, "Kitchen \xC3\xA9");
    EXPECT_EQ(data.m_annotations[1].first, "");
    EXPECT_EQ(data.m_annotations[3].second, "a\\b\\12");

    CFlirData single(nullptr);
    single.ParseTextAnnotations("2.value = x");
    ASSERT_EQ(single.m_annotations.size(), 3u);
    EXPECT_EQ(single.m_annotations[2].second, "x");
    EXPECT_EQ(UnescapeAnnotationText("  \"\"  "), "");
    EXPECT_EQ(UnescapeAnnotationText("\""), "\"");
}

TEST(FlirAux, GpsFromExifElseFromTheAnnotations)
{
    TempDir dir;
    FffSpec spec = Small();
    spec.annotations = "0.label = GPS\n0.value = 48.5,11.25\n";
    const std::vector<uint8_t> withExif = WrapFffInJpeg(BuildFff(spec), 1000, ExifGpsSegment(-33.5, 151.25));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_fff", "jpeg_exif_gps", withExif);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_notations", "jpeg_exif_gps", withExif);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/preload_image", "jpeg_exif_gps", withExif);
    const std::string path = dir.File("gps.jpg");
    WriteBytes(path, withExif);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(LoadWith(FlirFFF(), thermo, path)) << FlirFFF().GetLastError().GetString();
    ASSERT_TRUE(thermo->m_gps);
    EXPECT_NEAR(thermo->m_gps->m_latitude, -33.5, 1e-4);
    EXPECT_NEAR(thermo->m_gps->m_longitude, 151.25, 1e-4);

    // A position of (0, 0) in the Exif data counts as none: the annotation serves.
    WriteBytes(path, WrapFffInJpeg(BuildFff(spec), 1000, ExifGpsSegment(0, 0)));
    ASSERT_TRUE(LoadWith(FlirFFF(), thermo, path));
    ASSERT_TRUE(thermo->m_gps);
    EXPECT_DOUBLE_EQ(thermo->m_gps->m_latitude, 48.5);
    EXPECT_DOUBLE_EQ(thermo->m_gps->m_longitude, 11.25);
}

TEST(FlirAux, PictureInPictureGeometry)
{
    TempDir dir;
    FffSpec spec = Small();
    const std::string path = dir.File("pip.fff");
    WriteBytes(path, BuildFff(spec));
    CKaloVisualLayerInfo info;
    {
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_TRUE(FlirFFF().GetVisualLayerInfo(file, &info));
    }
    EXPECT_EQ(info.m_sourceWidth, 1024);
    EXPECT_EQ(info.m_kaloRectLeft, 272);
    EXPECT_EQ(info.m_kaloRectBottom, 564);

    spec.photo.assign(40 * 30 * 3, 128);
    spec.photoWidth = 40;
    spec.photoHeight = 30;
    ByteBuilder pip;
    pip.F32(2.0f).I16(-3).I16(5).PadTo(19).U8(1).PadTo(24).F32(0.5f).PadTo(52).U16(15500).PadTo(56).U16(200).PadTo(64);
    spec.pip = pip.Bytes();
    WriteBytes(path, BuildFff(spec));
    CFile file(path.c_str(), CFile::modeRead);
    ASSERT_TRUE(FlirFFF().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 40);
    EXPECT_EQ(info.m_sourceHeight, 30);
    EXPECT_DOUBLE_EQ(info.m_extraZoom, 40.0 / 4 / 2);
    EXPECT_EQ(info.m_extraOffsetX, -3);
    EXPECT_EQ(info.m_extraOffsetY, 5);
    EXPECT_EQ(info.m_kaloRectLeft, 18);
    EXPECT_EQ(info.m_kaloRectTop, 13);
    EXPECT_EQ(info.m_kaloRectRight, 22);
    EXPECT_EQ(info.m_alphaLevel, 127);
    EXPECT_EQ(info.m_opaqueRangeType, 3);
}

// Saving an image in its own format keeps what the source file carried beside the pixels: the
// photo, the annotations, the photo placement and the parameter list (with the image's values),
// whether the source was a plain FFF file or FFF data spread over the segments of a JPEG picture.
TEST(FlirAux, SaveKeepsThePhotoAnnotationsAndPlacementOfTheSource)
{
    TempDir dir;
    auto item = [](uint32_t quantity, uint16_t unit, double value)
    {
        std::array<uint8_t, 100> bytes{};
        bytes[18] = static_cast<uint8_t>(unit);
        bytes[20] = static_cast<uint8_t>(quantity);
        std::memcpy(&bytes[88], &value, 8);
        return bytes;
    };
    std::vector<uint8_t> ycbcr(40 * 30 * 3);
    for (size_t i = 0; i < ycbcr.size(); ++i)
        ycbcr[i] = static_cast<uint8_t>(i * 7 % 251);
    ByteBuilder pip;
    pip.F32(2.0f).I16(-3).I16(5).PadTo(19).U8(1).PadTo(24).F32(0.5f).PadTo(64);

    const struct
    {
        const char* name;
        bool jpeg;
        int photoSubtype;
    } cases[] = {{"plain.fff", false, 2}, {"camera.jpg", true, 2}, {"jpeg_photo.jpg", true, 5}};
    for (const auto& c : cases)
    {
        FffSpec spec;
        spec.width = 8;
        spec.height = 6;
        for (int i = 0; i < 48; ++i)
            spec.pixels.push_back(static_cast<uint16_t>(14000 + 37 * i));
        spec.photoWidth = 40;
        spec.photoHeight = 30;
        spec.photoSubtype = c.photoSubtype;
        spec.photo = c.photoSubtype == 5 ? JpegOfColour(40, 30, 200, 100, 50) : ycbcr;
        spec.annotations = "0.label = Room\n0.value = \"Kitchen \\00e9\"\n1.label = Wall\n1.value = north\n";
        spec.pip = pip.Bytes();
        spec.parameterRecord = true;
        spec.parameters = {item(8, 13, 280.0), item(0, 27, 40.0)};
        const std::vector<uint8_t> fff = BuildFff(spec);
        const std::string source = dir.File(c.name);
        WriteBytes(source, c.jpeg ? WrapFffInJpeg(fff, 1000) : fff);

        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(FlirFFF(), thermo, source)) << c.name << FlirFFF().GetLastError().GetString();
        thermo->m_atmosphere = 12.5; // edited after loading: the parameter list must not undo it
        const std::string saved = dir.File(std::string("saved_") + c.name + ".fff");
        ASSERT_TRUE(FlirFFF().Save(thermo, CString(saved.c_str()), nullptr)) << FlirFFF().GetLastError().GetString();

        auto again = CThermo::Create();
        ASSERT_TRUE(LoadWith(FlirFFF(), again, saved)) << c.name << FlirFFF().GetLastError().GetString();
        ASSERT_EQ(again->m_width, 8);
        for (int i = 0; i < 48; ++i)
        {
            const WORD raw = thermo->m_raw[static_cast<size_t>(i / 8) * thermo->RawDataWidth() + i % 8];
            EXPECT_NEAR(again->I2T(again->m_raw[static_cast<size_t>(i / 8) * again->RawDataWidth() + i % 8]),
                        thermo->I2T(raw), 1e-9)
                << c.name << " pixel " << i;
        }
        EXPECT_NEAR(again->m_atmosphere, 12.5, 1e-9) << c.name;
        EXPECT_NEAR(again->m_humidity, 0.4, 1e-9) << c.name;

        const PhotoPixels photo = PhotoOf(FlirFFF(), source);
        ASSERT_EQ(photo.width, 40) << c.name;
        EXPECT_TRUE(PhotoOf(FlirFFF(), saved) == photo) << c.name;
        const auto notes = NotationsOf(FlirFFF(), source);
        ASSERT_EQ(notes.size(), 2u) << c.name;
        EXPECT_EQ(NotationsOf(FlirFFF(), saved), notes) << c.name;
        CKaloVisualLayerInfo before, after;
        {
            CFile file(source.c_str(), CFile::modeRead);
            ASSERT_TRUE(FlirFFF().GetVisualLayerInfo(file, &before));
        }
        CFile file(saved.c_str(), CFile::modeRead);
        ASSERT_TRUE(FlirFFF().GetVisualLayerInfo(file, &after));
        EXPECT_EQ(after.m_sourceWidth, 40) << c.name;
        EXPECT_DOUBLE_EQ(after.m_extraZoom, before.m_extraZoom) << c.name;
        EXPECT_EQ(after.m_extraOffsetX, -3) << c.name;
        EXPECT_EQ(after.m_alphaLevel, before.m_alphaLevel) << c.name;
    }
}

TEST(FlirAux, PrivateCopyOfATemporarySourceLivesWithItsLastUser)
{
    TempDir dir;
    const CString temp = GetFlirTempFolder();
    const CString source = temp + "/flir_private_copy_source.fff";
    WriteBytes(source.GetString(), {1, 2, 3});
    CString copy;
    {
        auto* first = new CKaloTypeFlirUserData(source);
        ASSERT_TRUE(first->m_copy);
        copy = first->GetSourcePath();
        EXPECT_NE(copy, source);
        EXPECT_TRUE(Exists(copy));
        std::unique_ptr<IUserData> clone(first->Clone());
        delete first;
        EXPECT_TRUE(Exists(copy)) << "the clone still uses the copy";
        EXPECT_EQ(static_cast<CKaloTypeFlirUserData*>(clone.get())->GetSourcePath(), copy);
    }
    EXPECT_FALSE(Exists(copy));
    ::unlink(source.GetString());

    CKaloTypeFlirUserData elsewhere("/nonexistent-folder/x.fff");
    EXPECT_FALSE(elsewhere.m_copy);
    EXPECT_EQ(elsewhere.GetSourcePath(), "/nonexistent-folder/x.fff");
}

TEST(FlirAux, FailedPrivateCopyLoadsButASaveNamesIt)
{
    TempDir dir;
    auto thermo = CThermo::Create();
    thermo->m_width = 2;
    thermo->m_height = 2;
    ASSERT_TRUE(thermo->AllocRawData());
    const CString missing = GetFlirTempFolder() + "/flir_missing_source.fff";
    auto* user = new CKaloTypeFlirUserData(missing);
    ASSERT_TRUE(user->m_copy);
    EXPECT_TRUE(user->m_copy->Failed());
    thermo->m_userData = user;
    EXPECT_FALSE(FlirFFF().Save(thermo, CString(dir.File("out.fff").c_str()), nullptr));
    EXPECT_NE(FlirFFF().GetLastError().Find("flir_missing_source.fff"), -1) << FlirFFF().GetLastError().GetString();
}

TEST(FlirAux, CameraModelsWithoutTheFamilyNames)
{
    CKaloCameraFLIR camera;
    EXPECT_EQ(camera.GetModel(nullptr), "FLIR");
    const struct
    {
        const char* stored;
        const char* shown;
    } cases[] = {{"ThermaCAM P65 PAL", "P65"}, {"ThermoVision A20", "A20"}, {"", ""}, {"T640", "T640"}};
    auto thermo = CThermo::Create();
    for (const auto& c : cases)
    {
        auto* user = new CKaloTypeFlirUserData("/data/x.fff");
        user->m_model = c.stored;
        delete thermo->m_userData;
        thermo->m_userData = user;
        EXPECT_EQ(camera.GetModel(thermo), c.shown) << c.stored;
    }
    CKaloCameraFLIR_OCX component;
    EXPECT_EQ(component.GetModel(nullptr), "FLIRX");
    EXPECT_EQ(component.GetId(), 33);
    EXPECT_EQ(CKalo::GetCamera(32, FALSE), FindCameraByKey("CAMERA_FLIR"));
}

} // namespace
} // namespace quarnet::test

namespace quarnet::test
{
namespace
{

TEST(FlirAux, AnnotationsAreServedAsNotations)
{
    TempDir dir;
    FffSpec spec = Small();
    const std::string plain = dir.File("plain.fff");
    WriteBytes(plain, BuildFff(spec));
    IKaloNotationsLoader* loader = nullptr;
    EXPECT_FALSE(FlirFFF().LoadNotations(plain.c_str(), &loader));
    EXPECT_EQ(loader, nullptr);
    EXPECT_FALSE(FlirFFF().LoadNotations(dir.File("missing.fff").c_str(), &loader));

    spec.annotations = "0.label = \" Room \"\n0.value = Kitchen\n1.value = 21\n";
    const std::string path = dir.File("notes.fff");
    WriteBytes(path, BuildFff(spec));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_notations", "notes", BuildFff(spec));
    ASSERT_TRUE(FlirFFF().LoadNotations(path.c_str(), &loader));
    CRefcountPtr<IKaloNotationsLoader> held = loader;
    loader->Release();
    EXPECT_FALSE(held->IsEmpty());
    CString text;
    int kind = -1;
    ASSERT_TRUE(held->GetItem(0, &text, &kind));
    EXPECT_EQ(text, "Room");
    EXPECT_EQ(kind, 0);
    ASSERT_TRUE(held->GetItemValue(1, 0, &text, &kind));
    EXPECT_EQ(text, "21");
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(held->GetItemValue(0, 1, &text, &kind));
    EXPECT_FALSE(held->GetItem(2, &text, &kind));
    EXPECT_TRUE(held->GetSource().IsEmpty());
}

} // namespace
} // namespace quarnet::test
