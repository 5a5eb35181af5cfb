// The extras of FFF data: photo (YCbCr plain or PNG, JPEG), text annotations, picture in picture,
// GPS positions; the FLIR user data with its private copy, and the camera records.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/DIBWrapper.h"
#include "basalt/GPSFrame.h"
#include "basalt/Utils.h"
#include "gdi/Picture.h"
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <tuple>

namespace quarnet::test
{
namespace
{

// A thermogram with twelve equal values, for tests that look at what surrounds the pixels. The
// geometry test below relies on its size being 4 x 3.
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
    // Inputs are in the order Y, Cb, Cr and results in B, G, R. Chroma values of 128 leave a grey.
    // In the second case blue and red are held at 255 while green falls to 123; in the third a Cb
    // of 60 would take blue below zero, so it is held at 0.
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
    // Subtype 2 stores the bytes as they are; subtype 3 puts the same bytes into a PNG as if they
    // were RGB. Both must end in the same bitmap.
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
        // The first case is one column off the 64 x 48 JPEG. A bitmap of 8000 x 8000 at 3 bytes a
        // pixel would take 192,000,000 bytes, far more than these small photos can fill.
        FffSpec bad = spec;
        bad.photoSubtype = subtype;
        bad.photoWidth = w;
        bad.photoHeight = h;
        // Subtype 3 gets a real PNG of 2 x 2, so that the refusal comes from the size and not from
        // bytes that are no PNG.
        if (subtype == 3)
            bad.photo = PngRgbWithStoredBytes(2, 2, std::vector<uint8_t>(12, 9));
        WriteBytes(path, BuildFff(bad));
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(FlirFFF().LoadVisualImage(file), nullptr) << subtype << " " << w;
    }
}

// A JPEG photo of a camera's R-JPEG runs across many segments: it is decoded from the record's bytes
// across the seams straight into the bitmap, bottom row first, every pixel as the picture decoder
// gives it; bytes that do not decode give no photo.
TEST(FlirAux, JpegPhotoAcrossSegmentsDecodesBottomUpAndDamageGivesNone)
{
    TempDir dir;
    gdi::Picture picture;
    ASSERT_TRUE(picture.Allocate(96, 72, gdi::PictureFormat::Bgr24));
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 96; ++x)
        {
            uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * picture.stride + 3 * x;
            // Top half blue, bottom half red, with texture so that the data spans several segments.
            p[0] = static_cast<uint8_t>(y < 36 ? 220 - x % 7 : 20 + (x * y) % 13);
            p[1] = static_cast<uint8_t>((x * 5 + y * 3) % 61);
            p[2] = static_cast<uint8_t>(y < 36 ? 20 + x % 11 : 230 - (x + y) % 17);
        }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gdi::EncodePicture(picture, gdi::PictureType::Jpeg, jpeg, 95));
    ASSERT_GT(jpeg.size(), 3000u); // more than two segments of 1000 bytes
    gdi::Picture expected;
    // The reference is the decoded JPEG and not the picture drawn above, because the lossy
    // encoding has already changed the drawn values.
    ASSERT_TRUE(gdi::DecodePicture(jpeg.data(), jpeg.size(), expected));

    FffSpec spec = Small();
    spec.photo = jpeg;
    spec.photoSubtype = 5;
    spec.photoWidth = 96;
    spec.photoHeight = 72;
    const std::string path = dir.File("photo.jpg");
    WriteBytes(path, WrapFffInJpeg(BuildFff(spec), 1000));
    {
        CFile file(path.c_str(), CFile::modeRead);
        std::unique_ptr<CDIBWrapper> photo(FlirFFF().LoadVisualImage(file));
        ASSERT_TRUE(photo) << FlirFFF().GetLastError().GetString();
        ASSERT_EQ(photo->GetWidth(), 96);
        ASSERT_EQ(photo->GetHeight(), 72);
        ASSERT_GT(photo->GetInfo()->bmiHeader.biHeight, 0); // bottom-up
        // Picture row y is stored row 71 - y, so row 0 is compared with stored row 71. Both sides
        // step by their own stride and 96 * 3 = 288 bytes are compared, so padding at the end of a
        // row does not count.
        for (int y = 0; y < 72; ++y)
            ASSERT_EQ(std::memcmp(photo->GetBits() + static_cast<size_t>(71 - y) * photo->m_stride,
                                  expected.pixels.data() + static_cast<size_t>(y) * expected.stride, 96 * 3),
                      0)
                << "row " << y;
        // At x = 0, y = 71 the drawing gave red 230 - 71 % 17 = 227, against 20 at the top left,
        // so a limit of 150 tells the halves apart with room for JPEG loss.
        EXPECT_GT(photo->GetBits()[2], 150); // the stored first row is the picture's bottom: red
    }
    // The picture's frame header damaged (a component count no decoder takes): no photo, and the
    // load of the thermogram is not affected.
    std::vector<uint8_t> damaged = jpeg;
    // FF C0 opens a baseline frame header: marker 2 bytes, length 2, precision 1, height 2, width
    // 2, then the component count at offset 9. The search starts behind the two bytes of the start
    // marker, and the bound on i + 9 keeps the write inside the data.
    for (size_t i = 2; i + 9 < damaged.size(); ++i)
        if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0)
        {
            damaged[i + 9] = 0; // no components
            break;
        }
    spec.photo = damaged;
    WriteBytes(path, WrapFffInJpeg(BuildFff(spec), 1000));
    {
        CFile file(path.c_str(), CFile::modeRead);
        EXPECT_EQ(FlirFFF().LoadVisualImage(file), nullptr);
    }
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    CFile file(path.c_str(), CFile::modeRead);
    EXPECT_TRUE(FlirFFF().Load(thermo, file, CKalo::lfPixels)) << FlirFFF().GetLastError().GetString();
}

// Reads through the read-ahead buffer answer as the file does, wherever they fall against its blocks.
TEST(FlirAux, ReadAheadFileReadsAsTheFile)
{
    TempDir dir;
    const size_t block = CFlirReadAheadFile::kBlockSize;
    std::vector<uint8_t> bytes(block * 3 + 123);
    // i * 31 alone would repeat after 256 bytes; i / 251 shifts the pattern, so that bytes 0 and
    // 256 become 0 and 1. A read served from the wrong place in the buffer then shows in the data.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
    const std::string path = dir.File("bytes.bin");
    WriteBytes(path, bytes);
    CFile plain(path.c_str(), CFile::modeRead);
    CFile under(path.c_str(), CFile::modeRead);
    // The wrapper takes over from where the wrapped file stands, not from its start; plain is put
    // at the same position for the comparison.
    under.Seek(5, CFile::begin);
    CFlirReadAheadFile ahead(under);
    plain.Seek(5, CFile::begin);
    EXPECT_EQ(ahead.GetLength(), bytes.size());
    struct Step
    {
        LONGLONG offset;
        UINT from;
        UINT count;
    } steps[] = {
        {0, CFile::current, 10},                                    // from where the file stood
        {static_cast<LONGLONG>(block) - 4, CFile::begin, 8},        // across a block's end
        {-3, CFile::current, 2},                                    // back into the buffer
        {100, CFile::begin, static_cast<UINT>(block * 2)},          // larger than the buffer
        {-10, CFile::end, 40},                                      // short at the end
        {static_cast<LONGLONG>(bytes.size()) + 9, CFile::begin, 4}, // past the end
        {1, CFile::begin, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.offset);
        // A seek from the current position depends on the step before, so the steps must stay in
        // this order. After the read across the block's end the position is block + 4, and -3
        // leads back to block + 1.
        ASSERT_EQ(ahead.Seek(step.offset, step.from), plain.Seek(step.offset, step.from));
        std::vector<uint8_t> a(step.count), b(step.count);
        const UINT gotAhead = ahead.Read(a.data(), step.count), gotPlain = plain.Read(b.data(), step.count);
        ASSERT_EQ(gotAhead, gotPlain);
        // Both vectors start as zeros and are compared whole, so a short read must also leave the
        // rest alone: of the 40 bytes asked for near the end, 10 are read and 30 stay zero.
        EXPECT_EQ(a, b);
        EXPECT_EQ(ahead.GetPosition(), plain.GetPosition());
    }
    bool refused = false;
    try
    {
        ahead.Seek(-1, CFile::begin);
    }
    catch (CFileException* e)
    {
        refused = true;
        // The exception is thrown by pointer, as MFC does it, so the catcher has to free it.
        e->Delete();
    }
    EXPECT_TRUE(refused);
    // Reading ahead can leave the wrapped file further on than the caller has read. Sync puts it
    // where the reader stands, here at 2 after one byte read from 1; the refused seek has not
    // moved that position.
    ahead.Sync();
    EXPECT_EQ(under.GetPosition(), plain.GetPosition());
}

TEST(FlirAux, AnnotationLinesAndEscapes)
{
    // Index 3 is the highest one taken, so there are four entries. The line starting with # and
    // the index 100 add nothing, and a colon separates as well as an equals sign. The escape \00e9
    // becomes the UTF-8 bytes C3 A9, a doubled backslash becomes one, and \12 with its two digits
    // stays as written.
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
    // The text has no line end and no lower indexes; the list still grows to three entries to
    // reach index 2.
    single.ParseTextAnnotations("2.value = x");
    ASSERT_EQ(single.m_annotations.size(), 3u);
    EXPECT_EQ(single.m_annotations[2].second, "x");
    EXPECT_EQ(UnescapeAnnotationText("  \"\"  "), "");
    // A lone quote mark is no pair, so it is kept; the pair above is removed together with the
    // blanks around it.
    EXPECT_EQ(UnescapeAnnotationText("\""), "\"");
}

TEST(FlirAux, GpsFromExifElseFromTheAnnotations)
{
    TempDir dir;
    FffSpec spec = Small();
    // The annotation names another place than the Exif data, so the latitude shows which of the
    // two was used.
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
    // The load goes into the same thermogram, so the position from the first load has to be
    // replaced.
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
    // With no photo and no placement record the call still succeeds and gives a default layout.
    EXPECT_EQ(info.m_sourceWidth, 1024);
    EXPECT_EQ(info.m_kaloRectLeft, 272);
    EXPECT_EQ(info.m_kaloRectBottom, 564);

    spec.photo.assign(40 * 30 * 3, 128);
    spec.photoWidth = 40;
    spec.photoHeight = 30;
    ByteBuilder pip;
    // The placement record has 64 bytes: the factor 2.0 at offset 0, the x and y offsets at 4 and
    // 6, a byte at 19, the opacity 0.5 at 24 and two 16-bit values at 52 and 56.
    pip.F32(2.0f).I16(-3).I16(5).PadTo(19).U8(1).PadTo(24).F32(0.5f).PadTo(52).U16(15500).PadTo(56).U16(200).PadTo(64);
    spec.pip = pip.Bytes();
    WriteBytes(path, BuildFff(spec));
    CFile file(path.c_str(), CFile::modeRead);
    ASSERT_TRUE(FlirFFF().GetVisualLayerInfo(file, &info));
    EXPECT_EQ(info.m_sourceWidth, 40);
    EXPECT_EQ(info.m_sourceHeight, 30);
    // Photo width over thermogram width over the record's factor: 40 / 4 / 2 = 5.
    EXPECT_DOUBLE_EQ(info.m_extraZoom, 40.0 / 4 / 2);
    EXPECT_EQ(info.m_extraOffsetX, -3);
    EXPECT_EQ(info.m_extraOffsetY, 5);
    // The 4 x 3 pixels of the thermogram are centred in the photo of 40 x 30: (40 - 4) / 2 = 18
    // and 18 + 4 = 22, while (30 - 3) / 2 = 13.5 is cut to 13.
    EXPECT_EQ(info.m_kaloRectLeft, 18);
    EXPECT_EQ(info.m_kaloRectTop, 13);
    EXPECT_EQ(info.m_kaloRectRight, 22);
    // 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(info.m_alphaLevel, 127);
    EXPECT_EQ(info.m_opaqueRangeType, 3);
}

// Saving an image in its own format keeps what the source file carried beside the pixels: the
// photo, the annotations, the photo placement and the parameter list (with the image's values),
// whether the source was a plain FFF file or FFF data spread over the segments of a JPEG picture.
TEST(FlirAux, SaveKeepsThePhotoAnnotationsAndPlacementOfTheSource)
{
    TempDir dir;
    // Builds one entry of the parameter list, 100 bytes: unit at 18, quantity at 20, the value as
    // a double at 88, zeros elsewhere. One byte is written for the unit and one for the quantity,
    // so both must stay below 256.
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

    // A plain file, FFF data in a JPEG with an unpacked photo, and the same with a JPEG photo.
    // Each is saved as plain FFF, so data gathered from segments of 1000 bytes has to be written
    // in one piece.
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
            // Pixel i lies in row i / 8 and column i % 8, and the row is scaled by the stride, not
            // by the width. Temperatures are compared, with each image's own calibration, so the
            // test does not ask for the raw values to be kept.
            const WORD raw = thermo->m_raw[static_cast<size_t>(i / 8) * thermo->RawDataWidth() + i % 8];
            EXPECT_NEAR(again->I2T(again->m_raw[static_cast<size_t>(i / 8) * again->RawDataWidth() + i % 8]),
                        thermo->I2T(raw), 1e-9)
                << c.name << " pixel " << i;
        }
        EXPECT_NEAR(again->m_atmosphere, 12.5, 1e-9) << c.name;
        EXPECT_NEAR(again->m_humidity, 0.4, 1e-9) << c.name;

        const PhotoPixels photo = PhotoOf(FlirFFF(), source);
        // Checked first, since two photos that both failed to load could compare equal. The count
        // of the annotations below guards their comparison in the same way.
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

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JPEG picture cut into its segments (marker included) up to the scan: the FLIR segments, the
// others, and the rest of the file from the scan on.
struct JpegParts
{
    std::vector<std::vector<uint8_t>> flir, others;
    std::vector<uint8_t> rest;
};

JpegParts SplitJpeg(const std::vector<uint8_t>& bytes)
{
    JpegParts parts;
    // Starts behind the two bytes of the start marker. Asking for 8 bytes keeps the comparison of
    // the four name bytes at offset 4 inside the data. The walk ends at FF DA, the start of the
    // scan.
    size_t at = 2;
    while (at + 8 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA)
    {
        // The big-endian length counts itself but not the marker: the comment segment of the next
        // test has length 7 and takes 2 + 7 = 9 bytes. A length that runs past the end of the data
        // is cut there.
        const size_t end = std::min(bytes.size(), at + 2 + (bytes[at + 2] << 8 | bytes[at + 3]));
        // Exif data uses the marker E1 too, so the name has to decide.
        const bool flir = bytes[at + 1] == 0xE1 && std::memcmp(&bytes[at + 4], "FLIR", 4) == 0;
        (flir ? parts.flir : parts.others).emplace_back(bytes.begin() + at, bytes.begin() + end);
        at = end;
    }
    parts.rest.assign(bytes.begin() + at, bytes.end());
    return parts;
}

// A FLIR JPEG saved as a JPEG stays the picture every viewer shows: the source's segments and
// picture data as they were, its FLIR segments replaced by the new FFF data, which fills as many
// segments as it needs and reads back with the image's temperatures, the photo and the annotations.
TEST(FlirAux, SaveAsJpegReplacesOnlyTheFlirSegmentsOfTheSourcePicture)
{
    TempDir dir;
    ByteBuilder comment(Endian::Big);
    comment.U8(0xFF).U8(0xFE).U16(7).Chars("kept").U8(0);
    std::vector<uint8_t> extra = ExifGpsSegment(-33.5, 151.25);
    // Exif data and a comment segment, which the save has to carry over unchanged.
    extra.insert(extra.end(), comment.Bytes().begin(), comment.Bytes().end());
    const std::vector<uint8_t> picture = JpegOfColour(64, 48, 10, 200, 30);
    gdi::Picture shown;
    ASSERT_TRUE(gdi::DecodePicture(picture.data(), picture.size(), shown));

    const struct
    {
        const char* name;
        uint16_t width, height;
        int photoSubtype;
        bool overSource; // as a plain save writes the file the image came from
        // The number of FLIR segments expected after the save. The large image has 160 * 120 * 2 =
        // 38400 bytes of pixels and 120 * 90 * 3 = 32400 of photo, 70800 together, more than the
        // 65535 that a segment's length field can hold.
        size_t segments;
    } cases[] = {{"small.jpg", 8, 6, 5, false, 1}, {"large.jpg", 160, 120, 2, true, 2}};
    for (const auto& c : cases)
    {
        FffSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        for (int i = 0; i < c.width * c.height; ++i)
            spec.pixels.push_back(static_cast<uint16_t>(14000 + 37 * (i % 97)));
        // The large photo is plain, so that its record runs across the end of the first segment.
        spec.photoWidth = c.photoSubtype == 5 ? 40 : 120;
        spec.photoHeight = c.photoSubtype == 5 ? 30 : 90;
        spec.photoSubtype = c.photoSubtype;
        if (c.photoSubtype == 5)
            spec.photo = JpegOfColour(40, 30, 200, 100, 50);
        else
            for (int i = 0; i < 120 * 90 * 3; ++i)
                spec.photo.push_back(static_cast<uint8_t>(i * 7 % 251));
        spec.annotations = "0.label = Room\n0.value = \"Kitchen \\00e9\"\n1.label = Wall\n1.value = north\n";
        const std::string source = dir.File(c.name);
        const std::vector<uint8_t> original = WrapFffInJpeg(BuildFff(spec), 1000, extra, picture);
        WriteBytes(source, original);
        // Photo and annotations are read before the save, because the large case writes over the
        // source file.
        const PhotoPixels photo = PhotoOf(FlirFFF(), source);
        ASSERT_EQ(photo.width, spec.photoWidth) << c.name;
        const auto notes = NotationsOf(FlirFFF(), source);
        ASSERT_EQ(notes.size(), 2u) << c.name;

        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(FlirFFF(), thermo, source)) << c.name << FlirFFF().GetLastError().GetString();
        thermo->m_emissivity = 0.8; // the new data goes in, not the source's
        // In the large case target and source are one file, so the save has to take what it needs
        // from the source before replacing it.
        const std::string target = c.overSource ? source : dir.File(std::string("saved_") + c.name);
        ASSERT_TRUE(FlirFFF().Save(thermo, CString(target.c_str()), nullptr))
            << c.name << FlirFFF().GetLastError().GetString();

        const std::vector<uint8_t> saved = ReadAll(target);
        ASSERT_GE(saved.size(), 2u);
        EXPECT_EQ(saved[0], 0xFF);
        EXPECT_EQ(saved[1], 0xD8);
        gdi::Picture decoded;
        ASSERT_TRUE(gdi::DecodePicture(saved.data(), saved.size(), decoded)) << c.name;
        EXPECT_EQ(decoded.width, 64);
        // Exact equality can be asked for although JPEG is lossy: the picture data is carried over
        // and not encoded again.
        EXPECT_TRUE(decoded.pixels == shown.pixels) << c.name;
        const JpegParts before = SplitJpeg(original), after = SplitJpeg(saved);
        EXPECT_EQ(after.others, before.others) << c.name;
        EXPECT_EQ(after.rest, before.rest) << c.name;
        ASSERT_EQ(after.flir.size(), c.segments) << c.name;
        for (size_t i = 0; i < after.flir.size(); ++i)
        {
            const std::vector<uint8_t>& segment = after.flir[i];
            // After marker and length a segment holds FLIR, a zero and a one, then its own index
            // and the index of the last segment. With two segments, bytes 10 and 11 are 0 and 1 in
            // the first, 1 and 1 in the second.
            EXPECT_TRUE(std::equal(segment.begin() + 4, segment.begin() + 10, "FLIR\0\1")) << c.name;
            EXPECT_EQ(segment[10], i) << c.name;
            EXPECT_EQ(segment[11], c.segments - 1) << c.name;
            if (i + 1 < after.flir.size())
            {
                // The 2 bytes of the marker and the greatest length make 65537: a segment that has
                // another one behind it must be full.
                EXPECT_EQ(segment.size(), 2u + 0xFFFF) << c.name << " segment " << i << " is not full";
            }
        }

        auto again = CThermo::Create();
        ASSERT_TRUE(LoadWith(FlirFFF(), again, target)) << c.name << FlirFFF().GetLastError().GetString();
        ASSERT_EQ(again->m_width, c.width);
        ASSERT_EQ(again->m_height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const size_t at = static_cast<size_t>(y) * thermo->RawDataWidth() + x;
                ASSERT_EQ(again->m_raw[at], thermo->m_raw[at]) << c.name << " pixel " << x << "," << y;
            }
        EXPECT_NEAR(again->m_emissivity, 0.8, 1e-6) << c.name;
        // The same pixels and calibration give the same temperatures (the emissivity is stored as a float).
        EXPECT_NEAR(again->I2T(again->m_raw[0]), thermo->I2T(thermo->m_raw[0]), 1e-4) << c.name;
        ASSERT_TRUE(again->m_gps) << c.name;
        EXPECT_NEAR(again->m_gps->m_latitude, -33.5, 1e-4);
        EXPECT_TRUE(PhotoOf(FlirFFF(), target) == photo) << c.name;
        EXPECT_EQ(NotationsOf(FlirFFF(), target), notes) << c.name;
    }
}

// With no JPEG picture behind the image (it came from a plain FFF file, or its file is gone) there
// is nothing to save it in as a JPEG: the save fails with a text that says so, the way the program
// shows it, and writes no file; the FFF form still saves.
TEST(FlirAux, SaveAsJpegWithoutTheSourcePictureFailsAndWritesNothing)
{
    FffSpec spec = Small();
    const struct
    {
        const char* name;
        bool jpeg;
    } cases[] = {{"plain.fff", false}, {"gone.jpg", true}};
    for (const auto& c : cases)
    {
        // A new directory for each case, so that the listing below sees the files of this case
        // alone.
        TempDir dir;
        const std::string source = dir.File(c.name);
        WriteBytes(source, c.jpeg ? WrapFffInJpeg(BuildFff(spec), 1000) : BuildFff(spec));
        auto thermo = CThermo::Create();
        ASSERT_TRUE(LoadWith(FlirFFF(), thermo, source)) << c.name << FlirFFF().GetLastError().GetString();
        if (c.jpeg)
            ::unlink(source.c_str());

        CString error;
        // This save goes by path and returns its error text through the last argument. The second
        // attempt below writes to a file the test has opened itself; that file exists already, so
        // there the length must stay 0.
        EXPECT_FALSE(CKalo::Save(thermo, CString(dir.File("out.jpg").c_str()), nullptr, &error)) << c.name;
        EXPECT_NE(error.Find("cannot be saved as a JPEG picture"), -1) << error.GetString();
        EXPECT_NE(error.Find("save it as .fff"), -1) << error.GetString();
        {
            CFile out(dir.File("out.jpeg").c_str(), CFile::modeCreate | CFile::modeWrite);
            EXPECT_FALSE(FlirFFF().Save(thermo, out, nullptr)) << c.name;
            EXPECT_EQ(out.GetLength(), 0u) << c.name;
        }
        ::unlink(dir.File("out.jpeg").c_str());
        // out.jpeg was created by the test and is removed by it. What may be left is the source in
        // the plain case and nothing in the other; an out.jpg in the list would come from the
        // failed save.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>(c.jpeg ? 0 : 1, c.name)) << c.name;

        EXPECT_TRUE(FlirFFF().Save(thermo, CString(dir.File("out.fff").c_str()), nullptr))
            << c.name << FlirFFF().GetLastError().GetString();
    }
}

TEST(FlirAux, PrivateCopyOfATemporarySourceLivesWithItsLastUser)
{
    TempDir dir;
    const CString temp = GetFlirTempFolder();
    // A source in the FLIR temporary folder gets a private copy; a path elsewhere, as at the end
    // of the test, is used as it is.
    const CString source = temp + "/flir_private_copy_source.fff";
    WriteBytes(source.GetString(), {1, 2, 3});
    CString copy;
    {
        auto* first = new CKaloTypeFlirUserData(source);
        ASSERT_TRUE(first->m_copy);
        copy = first->GetSourcePath();
        EXPECT_NE(copy, source);
        EXPECT_TRUE(Exists(copy));
        // The clone shares the copy made for the first object. The file has to outlive that object
        // and go when the clone is destroyed at the end of the block.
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
    // The path is in the temporary folder, so a copy is tried, and it fails because there is no
    // such file. Construction still succeeds and records the failure; it comes up at the save,
    // whose error names the source.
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
    // The family name in front and the PAL behind are dropped; a model without them and an empty
    // one come back as stored.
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
        // Assigning the plain pointer frees nothing, so the user data of the round before is
        // deleted first.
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
    // A file without annotations is answered with FALSE and a null loader, not with an empty
    // loader.
    EXPECT_FALSE(FlirFFF().LoadNotations(plain.c_str(), &loader));
    EXPECT_EQ(loader, nullptr);
    EXPECT_FALSE(FlirFFF().LoadNotations(dir.File("missing.fff").c_str(), &loader));

    spec.annotations = "0.label = \" Room \"\n0.value = Kitchen\n1.value = 21\n";
    const std::string path = dir.File("notes.fff");
    WriteBytes(path, BuildFff(spec));
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_notations", "notes", BuildFff(spec));
    ASSERT_TRUE(FlirFFF().LoadNotations(path.c_str(), &loader));
    // LoadNotations hands over a reference. held takes its own before that one is given up; in the
    // other order the object could be gone before held gets it.
    CRefcountPtr<IKaloNotationsLoader> held = loader;
    loader->Release();
    EXPECT_FALSE(held->IsEmpty());
    CString text;
    int kind = -1;
    ASSERT_TRUE(held->GetItem(0, &text, &kind));
    EXPECT_EQ(text, "Room");
    EXPECT_EQ(kind, 0);
    // Entry 1 has a value but no label and still keeps its place. The label above comes back as
    // kind 0, this value as kind 1.
    ASSERT_TRUE(held->GetItemValue(1, 0, &text, &kind));
    EXPECT_EQ(text, "21");
    EXPECT_EQ(kind, 1);
    // An entry has one value, so value index 1 fails; item index 2 in the next check lies past the
    // two entries.
    EXPECT_FALSE(held->GetItemValue(0, 1, &text, &kind));
    EXPECT_FALSE(held->GetItem(2, &text, &kind));
    EXPECT_TRUE(held->GetSource().IsEmpty());
}

} // namespace
} // namespace quarnet::test
