// The payloads of the TC2 segments: what each reads, refuses, keeps and writes back.
#include "basalt/DIBWrapper.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "kalo/tests/support/TcrFixtures.h"
#include "kalo/tests/vendor/TcrTestSupport.h"
#include "testsupport/Seeds.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace quarnet::test
{
namespace
{
using namespace tcr;

template <class T> T* As(const SegmentPtr& segment)
{
    return dynamic_cast<T*>(static_cast<IDataSegment*>(segment));
}

// A reader over one segment of the given type and payload in a big-endian file, the segment read.
struct OneSegment
{
    TempDir dir;
    std::unique_ptr<CTCRImageBrisavoFile> file;
    SegmentPtr segment;

    OneSegment(int type, const std::vector<uint8_t>& payload, Endian endian = Endian::Big)
    {
        file = OpenTcr(dir, "one.tc2", BuildTcrNative({{static_cast<uint32_t>(type), payload}}, endian));
        file->LoadSegments(type, type);
        segment = file->GetLoadedSegments(type).front();
    }
};

std::string Failure(int type, const std::vector<uint8_t>& payload)
{
    TempDir dir;
    auto file = OpenTcr(dir, "bad.tc2", BuildTcrNative({{static_cast<uint32_t>(type), payload}}, Endian::Big));
    return ErrorOf([&] { file->LoadSegments(type, type); });
}

// The bytes a segment writes into a file of the given byte order.
std::vector<uint8_t> Written(IDataSegment& segment, bool bigEndian = true)
{
    CMemFile out;
    CTCRSegmentFileWriter writer(out, 0, bigEndian);
    EXPECT_EQ(out.GetLength(), 0u);
    segment.Write(writer);
    EXPECT_EQ(out.GetLength(), segment.GetSize());
    std::vector<uint8_t> bytes(static_cast<size_t>(out.GetLength()));
    out.SeekToBegin();
    out.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

const char* const kInvalidSegment = "contains an invalid TC2 segment";
const char* const kInvalidImage = "is not a valid TC2 image";

TEST(TcrSegments, PixelDataFormatsBySize)
{
    struct Case
    {
        int rows, columns, format;
    } cases[] = {{120, 160, 1}, {121, 160, 2}, {120, 161, 2}, {3, 2, 1}, {121, 1, 1}, {200, 1, 1}};
    for (const Case& c : cases)
    {
        const auto raw = SampleRaw(c.rows, c.columns);
        CRefcountPtr<CDataSegmentYPixelData> pixels(new CDataSegmentYPixelData());
        pixels->SetRaw(c.rows, c.columns, raw.data());
        const auto bytes = Written(*pixels);
        const uint32_t n = static_cast<uint32_t>(c.rows * c.columns);
        EXPECT_EQ(bytes[1], c.format) << c.rows << "x" << c.columns;
        if (c.format == 1)
        {
            EXPECT_EQ(bytes.size(), 16 + 2 * n);
        }
        // Read back, the raw values are the same.
        OneSegment back(16, bytes);
        auto* read = As<CDataSegmentYPixelData>(back.segment);
        ASSERT_NE(read, nullptr);
        for (int i = 0; i < c.rows * c.columns; ++i)
            ASSERT_EQ(read->GetRaw(i / c.columns, i % c.columns), raw[static_cast<size_t>(i)]);
    }
}

TEST(TcrSegments, PixelDataPlanesAndRefusals)
{
    const auto raw = SampleRaw(130, 170);
    // A low-plane size of 0 takes the rest of the segment.
    OneSegment rest(16, PixelPayloadEncoded(Endian::Big, 130, 170, raw, true));
    auto* pixels = As<CDataSegmentYPixelData>(rest.segment);
    EXPECT_EQ(pixels->GetRaw(129, 169), raw.back());
    EXPECT_EQ(pixels->GetRaw(5, 7), raw[5 * 170 + 7]);
    // The stored pair of format 1 is the big-endian raw - 32768 whatever the file's order.
    OneSegment little(16, PixelPayloadPlain(Endian::Little, 1, 2, {0x1234, 0xFFFF}), Endian::Little);
    EXPECT_EQ(As<CDataSegmentYPixelData>(little.segment)->GetRaw(0, 1), 0xFFFF);
    EXPECT_EQ(As<CDataSegmentYPixelData>(little.segment)->GetHighPlane()[0], ((0x1234 - 32768) >> 8 & 0xFF) + 64);

    ByteBuilder oneColumn(Endian::Big);
    oneColumn.U16(2).U16(4).U16(1).U16(16).U32(0).U32(4).U32(4).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0);
    ByteBuilder hugePlanes(Endian::Big);
    hugePlanes.U16(2).U16(60000).U16(60000).U16(16).U32(0).U32(4).U32(4).Repeat(12, 0);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> payload;
    } refused[] = {
        {"shorter than the header", {0, 1, 0, 1}},
        {"format 3", ByteBuilder(Endian::Big).U16(3).U16(1).U16(1).U16(16).U32(0).U32(0).Bytes()},
        {"no rows", ByteBuilder(Endian::Big).U16(1).U16(0).U16(1).U16(16).U32(0).U32(0).Bytes()},
        {"12 bits", ByteBuilder(Endian::Big).U16(1).U16(1).U16(1).U16(12).U32(0).U32(0).Bytes()},
        {"8 bits", ByteBuilder(Endian::Big).U16(1).U16(1).U16(1).U16(8).U32(0).U32(0).Bytes()},
        {"format 1 short", ByteBuilder(Endian::Big).U16(1).U16(2).U16(2).U16(16).U32(0).U32(0).Bytes()},
        {"both plane sizes 0", ByteBuilder(Endian::Big).U16(2).U16(2).U16(2).U16(16).U32(0).U32(0).U32(0).Bytes()},
        {"planes beyond the body", ByteBuilder(Endian::Big).U16(2).U16(2).U16(2).U16(16).U32(0).U32(9).U32(9).Bytes()},
        {"a single column in encoded form", oneColumn.Bytes()},
        {"more samples than the planes could code", hugePlanes.Bytes()},
    };
    for (const Case& c : refused)
        EXPECT_NE(Failure(16, c.payload).find(kInvalidSegment), std::string::npos) << c.what;
}

TEST(TcrSegments, PaletteImageInfoAndCoefficients)
{
    OneSegment shortPalette(257, PalettePayload(Endian::Big, 3, 4, 13));
    auto* palette = As<CDataSegmentPalette>(shortPalette.segment);
    EXPECT_EQ(palette->GetByte13(), 1);
    const auto written = Written(*palette);
    ASSERT_EQ(written.size(), 22u);
    EXPECT_EQ(written[13], 1);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 13), PalettePayload(Endian::Big, 3, 4, 13));
    EXPECT_NE(Failure(257, PalettePayload(Endian::Big, 3, 4, 12)).find(kInvalidSegment), std::string::npos);

    // An image info writes back what it read, its nested segments included.
    const auto info = ImageInfoPayload(Endian::Big, 20, 0.9f, 1, 2,
                                       {{301, {7, 7}}, {0, {}}, {257, PalettePayload(Endian::Big, 5, 6)}});
    OneSegment image(64, info);
    auto expected =
        ImageInfoPayload(Endian::Big, 20, 0.9f, 1, 2, {{301, {7, 7}}, {257, PalettePayload(Endian::Big, 5, 6)}});
    EXPECT_EQ(Written(*image.segment), expected);
    // Without its trailing bytes it writes 0xFFFF and 0.
    auto cut = info;
    cut.resize(cut.size() - 3);
    OneSegment trailing(64, cut);
    const auto trailed = Written(*trailing.segment);
    EXPECT_EQ(std::vector<uint8_t>(trailed.end() - 3, trailed.end()), (std::vector<uint8_t>{0xFF, 0xFF, 0}));

    EXPECT_NE(Failure(64, ImageInfoPayload(Endian::Big, 1, 1, 1, 2, {{301, {1}}})).find(kInvalidImage),
              std::string::npos);
    EXPECT_NE(Failure(64, ImageInfoPayload(Endian::Big, 1, 1, 1, 2, {})).find(kInvalidImage), std::string::npos);
    EXPECT_NE(Failure(64, std::vector<uint8_t>(40, 0)).find(kInvalidSegment), std::string::npos);

    // Image infos nested in image infos: a few levels read, a deep chain is refused.
    const auto chained = PalettePayload(Endian::Big, 1, 2);
    auto chain = ImageInfoPayload(Endian::Big, 1, 1, 1, 2, {{257, chained}});
    for (int depth = 0; depth < 3; ++depth)
        chain = ImageInfoPayload(Endian::Big, 1, 1, 1, 2, {{64, chain}, {257, chained}});
    EXPECT_EQ(Failure(64, chain), "");
    for (int depth = 0; depth < 20; ++depth)
        chain = ImageInfoPayload(Endian::Big, 1, 1, 1, 2, {{64, chain}, {257, chained}});
    EXPECT_NE(Failure(64, chain).find(kInvalidSegment), std::string::npos);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    OneSegment coefficients(65, CoefficientsPayload(Endian::Big, 3, {1.5f, nan, -2}));
    EXPECT_EQ(As<CDataSegmentImageCoefficients>(coefficients.segment)->GetValues(), (std::vector<float>{1.5f, 0, -2}));
    EXPECT_EQ(Written(*coefficients.segment), CoefficientsPayload(Endian::Big, 3, {1.5f, 0, -2}));
    auto negative = CoefficientsPayload(Endian::Big, 3, {});
    negative[4] = 0xFF;
    EXPECT_NE(Failure(65, negative).find(kInvalidSegment), std::string::npos);
    auto claimsMore = CoefficientsPayload(Endian::Big, 3, {1, 2});
    claimsMore[7] = 3;
    EXPECT_NE(Failure(65, claimsMore).find(kInvalidSegment), std::string::npos);
}

TEST(TcrSegments, CameraInfoTextsAndAlarm)
{
    auto payload = CameraInfoPayload(Endian::Big, -5, {u"Make", u"BRVG 1", u"", u"last"});
    payload.resize(payload.size() - 2); // the last text loses its 0 unit
    OneSegment camera(1, payload);
    auto* info = As<CDataSegmentCameraInfo>(camera.segment);
    EXPECT_EQ(info->GetRecordingTime(), -5);
    EXPECT_STREQ(info->GetModel(), "BRVG 1");
    EXPECT_STREQ(info->GetText(3), "last");
    EXPECT_EQ(Written(*info), CameraInfoPayload(Endian::Big, -5, {u"Make", u"BRVG 1", u"", u"last"}));
    EXPECT_NE(Failure(1, std::vector<uint8_t>(17, 0)).find(kInvalidSegment), std::string::npos);

    OneSegment alarm(82, ColorAlarmPayload(Endian::Big, true, true, false, true, -5, 60));
    auto* a = As<CDataSegmentColorAlarm>(alarm.segment);
    EXPECT_TRUE(a->IsOn() && a->Flag1() && !a->Flag2() && a->Flag3());
    EXPECT_FLOAT_EQ(a->GetUpper(), 60);
    EXPECT_EQ(Written(*a), ColorAlarmPayload(Endian::Big, true, true, false, true, -5, 60));
    EXPECT_NE(Failure(82, std::vector<uint8_t>(24, 0)).find(kInvalidSegment), std::string::npos);

    OneSegment text(81, TextPayload(Endian::Big, u"Comments", u"Gr\u00fc\u00dfe"));
    EXPECT_EQ(Written(*text.segment), TextPayload(Endian::Big, u"Comments", u"Gr\u00fc\u00dfe"));
}

TEST(TcrSegments, TextAnnotationKindsAndRawBytes)
{
    ByteBuilder b(Endian::Big);
    b.U16(3);
    for (uint16_t kind : {10000, 1, 5})
        b.U16(1).Utf16(u"n").U16(0).U16(0).U16(0).U16(kind);
    b.U8(0xEE); // bytes after the entries are kept too
    OneSegment segment(80, b.Bytes());
    auto* annotations = As<CDataSegmentTextAnnotations>(segment.segment);
    int kinds[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(annotations->GetItem(static_cast<size_t>(i), nullptr, &kinds[i]));
    EXPECT_EQ(kinds[0], 1);
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(Written(*annotations, false), b.Bytes());
    // A value count that is missing is the segment's error.
    EXPECT_NE(Failure(80, ByteBuilder(Endian::Big).U16(1).U16(0).U16(0).U16(0).Bytes()).find(kInvalidSegment),
              std::string::npos);
}

TEST(TcrSegments, ExtensionRecord)
{
    // A short record keeps the defaults of the fields it does not reach.
    auto full = ExtensionPayload(Endian::Big, 1, 30, 0.5f, 40000, 5, 6, 0.7);
    OneSegment shortOne(32511, std::vector<uint8_t>(full.begin(), full.begin() + 20));
    auto* e = As<CDataSegmentZVKExtension>(shortOne.segment);
    EXPECT_EQ(e->GetNoEnlargement(), 1u);
    EXPECT_FLOAT_EQ(e->m_ambient, 30);
    EXPECT_DOUBLE_EQ(e->m_rangeMin, 0);
    EXPECT_DOUBLE_EQ(e->m_rangeMax, 100);

    // In a big-endian file the range doubles are still little-endian.
    OneSegment big(32511, full);
    auto* f = As<CDataSegmentZVKExtension>(big.segment);
    EXPECT_DOUBLE_EQ(f->m_rangeMin, 5);
    EXPECT_DOUBLE_EQ(f->m_rangeMax, 6);
    EXPECT_DOUBLE_EQ(f->m_date, 40000);
    EXPECT_DOUBLE_EQ(f->m_transmission, 0.7);
    EXPECT_EQ(Written(*f), full);

    // Made from a thermogram and an old segment: only the old flag survives.
    auto thermo = CThermo::Create();
    thermo->m_ambient = 25;
    thermo->m_emissivity = 0.8;
    thermo->m_currentMin = 10;
    thermo->m_currentMax = 50;
    thermo->m_dateTime = 45000.25;
    thermo->m_transmission = 0.9;
    CRefcountPtr<CDataSegmentUnrecognizedData> old(new CDataSegmentUnrecognizedData(32511));
    old->SetBytes(ExtensionPayload(Endian::Big, 1, -1, 0.1f, 1, 2, 3, 0.2));
    auto made = CDataSegmentZVKExtension::FromThermo(*thermo, old);
    EXPECT_EQ(made->GetNoEnlargement(), 1u);
    EXPECT_EQ(made->m_version, 2);
    EXPECT_FLOAT_EQ(made->m_ambient, 25);
    EXPECT_FLOAT_EQ(made->m_emissivity, 0.8f);
    EXPECT_NEAR(made->m_rangeMin, 10, 1e-9);
    EXPECT_NEAR(made->m_rangeMax, 50, 1e-9);
    EXPECT_DOUBLE_EQ(made->m_date, 45000.25);
    EXPECT_DOUBLE_EQ(made->m_transmission, 0.9);
    EXPECT_EQ(CDataSegmentZVKExtension::FromThermo(*thermo, nullptr)->GetNoEnlargement(), 0u);
    EXPECT_EQ(CDataSegmentZVKExtension::FromThermo(*thermo)->GetNoEnlargement(), 1u);
}

std::vector<uint8_t> Descriptor(uint32_t canvasType, uint16_t selector, uint16_t canvasWidth)
{
    ByteBuilder b(Endian::Big);
    b.U32(0).U16(0).U32(1).U32(2).Repeat(16, 0).U16(3);
    b.I32(0); // no mode
    b.I32(27).U16(0).U32(canvasType).U16(selector).U8(0).U16(canvasWidth).U16(300).U16(100).U16(80).Repeat(8, 0xFF);
    b.U16(0); // two bytes inside the entry's length
    b.I32(25).U16(0).U32(canvasType).U16(0).U8(0).U16(999).U16(1).U16(1).U16(1).Repeat(8, 0xFF);
    return b.Bytes();
}

TEST(TcrSegments, ControlImagePixelsAndCanvasModes)
{
    // A whole file with a photo, an alarm and annotations seeds the IR-Brisavo reader's fuzzing.
    auto segments = BrisavoSegments(Endian::Big, 130, 170, u"BRVP320", 1);
    segments.push_back({19, ControlImage(4, 3, 0, 2, Descriptor(2, 0, 400))});
    segments.push_back({82, ColorAlarmPayload(Endian::Big, true, true, true, false, -5, 60)});
    segments.push_back({81, TextPayload(Endian::Big, u"UserAnnotations",
                                        u"<annotations><anncat><name>W</name><it>a</it></anncat></annotations>")});
    SaveFuzzSeed("libs/kalo/fuzz/corpus/tcr_brisavo_file", "photo_alarm_annotations",
                 BuildTcrNative(segments, Endian::Big));

    OneSegment photo(19, ControlImage(4, 3, 0, 2, Descriptor(2, 0, 400)));
    auto* image = As<CDataSegmentControlImage>(photo.segment);
    ASSERT_NE(image->GetBitmap(), nullptr);
    EXPECT_EQ(image->GetOffsetX(), -3);
    EXPECT_EQ(image->GetBlendSteps(), 40);
    // Rows are stored bottom-up: the file's first pixel is in the bitmap's last row.
    const auto* bits = reinterpret_cast<const uint16_t*>(image->GetBitmap()->GetBits());
    EXPECT_EQ(bits[2 * 4], 0x1000);
    EXPECT_EQ(bits[0], 0x1000 + 8);
    EXPECT_EQ(image->GetCanvasMode(160, 120)->m_canvasWidth, 400);
    // The photo is never written.
    EXPECT_EQ(image->GetSize(), 0u);
    CMemFile out;
    CTCRSegmentFileWriter writer(out, 0, TRUE);
    EXPECT_NE(ErrorOf([&] { image->Write(writer); }), "");
    EXPECT_EQ(out.GetLength(), 0u);

    // A descriptor mode whose selector is not 0 is passed over for the next one.
    OneSegment next(19, ControlImage(2, 1, 0, 2, Descriptor(2, 1, 400)));
    EXPECT_EQ(As<CDataSegmentControlImage>(next.segment)->GetCanvasMode(160, 120)->m_canvasWidth, 999);
    // A broken descriptor is dropped; the built-in table answers.
    auto broken = Descriptor(2, 0, 400);
    broken[0] = 1;
    OneSegment builtIn(19, ControlImage(2, 1, 0, 1, broken));
    auto* fallback = As<CDataSegmentControlImage>(builtIn.segment);
    EXPECT_EQ(fallback->GetCanvasDescriptor(), nullptr);
    ASSERT_NE(fallback->GetBitmap(), nullptr);
    struct Mode
    {
        int width, height, type, canvasWidth, areaWidth, builtInByte;
    } modes[] = {{160, 120, 0, 1024, 1020, 0}, {160, 120, 1, 1054, 528, 1}, {320, 240, 1, 1020, 510, 1},
                 {320, 240, 2, 378, 320, 1},   {640, 480, 1, 1024, 640, 0}, {160, 120, 5, 1024, 160, 0}};
    for (const Mode& m : modes)
    {
        auto mode = CTCRCanvasMode::BuiltIn(m.width, m.height, m.type);
        EXPECT_EQ(mode->m_canvasWidth, m.canvasWidth) << m.width << "/" << m.type;
        EXPECT_EQ(mode->m_areaWidth, m.areaWidth) << m.width << "/" << m.type;
        EXPECT_EQ(mode->m_builtIn, m.builtInByte) << m.width << "/" << m.type;
    }

    EXPECT_NE(Failure(19, ControlImage(3, 2, 0, 0)).find(kInvalidSegment), std::string::npos);
    EXPECT_NE(Failure(19, ControlImage(2, 2, 2, 0)).find(kInvalidSegment), std::string::npos);
    TempDir dir;
    auto file = OpenTcr(dir, "c.tc2", BuildTcrNative({{19, ControlImage(2, 2, 1, 0)}}, Endian::Big));
    bool notSupported = false;
    try
    {
        file->LoadSegments(19, 19);
    }
    catch (CException* e)
    {
        notSupported = dynamic_cast<CNotSupportedException*>(e) != nullptr;
        e->Delete();
    }
    EXPECT_TRUE(notSupported);
}

} // namespace
} // namespace quarnet::test
