// The TC2 segment container: both native versions and the JPEG form, the header's rules, lazy and
// eager loading, the writer's order, counted texts, annotations and the enlargement rule.
#include "kalo/formats/tcr/TCRDataSegments.h"
#include "kalo/formats/tcr/TCRImageBrisavoFile.h"
#include "kalo/formats/tcr/TCRNotations.h"
#include "kalo/tests/support/TcrFixtures.h"
#include "kalo/tests/vendor/TcrTestSupport.h"
#include "testsupport/Seeds.h"
#include "win/File.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
namespace
{
using namespace tcr;

constexpr const char* kContainerCorpus = "libs/kalo/fuzz/corpus/tcr_container";
constexpr const char* kBrisavoCorpus = "libs/kalo/fuzz/corpus/tcr_brisavo_file";

// Returns null when the segment is of another class. The result holds no reference, so the
// SegmentPtr or the file must stay alive while it is used.
template <class T> T* As(const SegmentPtr& segment)
{
    return dynamic_cast<T*>(static_cast<IDataSegment*>(segment));
}

// Looks only among segments already loaded, so LoadSegments must have run for the type; otherwise
// the result is null. The local list is gone on return, and the pointer stays valid only because
// the file keeps its loaded segments.
template <class T> T* First(CTCRSegmentFile& file, int type)
{
    const SegmentList loaded = file.GetLoadedSegments(type);
    return loaded.empty() ? nullptr : As<T>(loaded.front());
}

// The payloads are all big-endian because the same list goes into the big-endian native file and
// into the JPEG form. Segment 64 nests three raw bytes under type 300 and two palettes, with the
// ranges 15 to 35 and 0 to 1, so a reader has to choose between them.
std::vector<TcrSegment> MixedSegments()
{
    const Endian e = Endian::Big;
    return {
        {1, CameraInfoPayload(e, 1600000000, {u"Tescarra BRV", u"BRVP320F", u"77", u"x"})},
        {16, PixelPayloadEncoded(e, 12, 10, SampleRaw(12, 10))},
        {64, ImageInfoPayload(e, 20.5f, 0.93f, -10, 250,
                              {{300, {1, 2, 3}}, {257, PalettePayload(e, 15, 35)}, {257, PalettePayload(e, 0, 1)}})},
        {65, CoefficientsPayload(e, 3, SampleCoefficients())}};
}

struct Listed
{
    std::vector<int> types;
    std::vector<uint32_t> lengths;
};

Listed List(const CTCRSegmentFile& file)
{
    Listed l;
    for (const auto& entry : file.GetEntries())
    {
        l.types.push_back(entry.type);
        l.lengths.push_back(entry.length);
    }
    return l;
}

// Loads every type from 0 to 0xFFFF first, because First sees only loaded segments. The ASSERT
// macros leave just this helper, so the calling test goes on after a failure here.
void ExpectMixedValues(CTCRImageBrisavoFile& file)
{
    file.LoadSegments(0, 0xFFFF);
    auto* info = First<CDataSegmentCameraInfo>(file, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetRecordingTime(), 1600000000);
    EXPECT_STREQ(info->GetModel(), "BRVP320F");
    auto* pixels = First<CDataSegmentYPixelData>(file, 16);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetFormat(), 2);
    EXPECT_EQ(pixels->GetReserved(), 0x12345678u);
    const auto raw = SampleRaw(12, 10);
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 10; ++column)
            ASSERT_EQ(pixels->GetRaw(row, column), raw[static_cast<size_t>(row) * 10 + column]);
    auto* image = First<CDataSegmentImageInfo>(file, 64);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->GetAmbient(), 20.5f);
    EXPECT_FLOAT_EQ(image->GetEmissivity(), 0.93f);
    ASSERT_EQ(image->GetNested().size(), 3u);
    EXPECT_EQ(image->GetNested()[0]->GetType(), 300);
    // Two nested segments are palettes; the range 15 to 35 shows that the first in nesting order
    // is used, not the one with 0 to 1.
    ASSERT_NE(image->GetPalette(), nullptr);
    EXPECT_FLOAT_EQ(image->GetPalette()->GetRangeMin(), 15);
    EXPECT_FLOAT_EQ(image->GetPalette()->GetRangeMax(), 35);
    auto* coefficients = First<CDataSegmentImageCoefficients>(file, 65);
    ASSERT_NE(coefficients, nullptr);
    EXPECT_EQ(coefficients->GetKind(), 3u);
    EXPECT_EQ(coefficients->GetValues(), SampleCoefficients());
}

TEST(TcrContainer, BigEndianFileAndJpegMarkersGiveTheSameSegments)
{
    TempDir dir;
    const auto segments = MixedSegments();
    const auto native = BuildTcrNative(segments, Endian::Big);
    const auto jpeg = BuildTcrJpeg(segments);
    SaveFuzzSeed(kContainerCorpus, "native_big_endian", native);
    SaveFuzzSeed(kContainerCorpus, "jpeg_app3", jpeg);
    SaveFuzzSeed(kBrisavoCorpus, "jpeg_app3", jpeg);

    auto a = OpenTcr(dir, "a.tc2", native);
    auto b = OpenTcr(dir, "b.jpg", jpeg);
    EXPECT_FALSE(a->IsJpegForm());
    EXPECT_TRUE(b->IsJpegForm());
    EXPECT_EQ(a->IsBigEndian(), 1);
    EXPECT_EQ(b->IsBigEndian(), 1);
    EXPECT_EQ(a->GetPlatform(), 0);
    EXPECT_EQ(b->GetPlatform(), 0);
    const Listed la = List(*a), lb = List(*b);
    EXPECT_EQ(la.types, (std::vector<int>{1, 16, 64, 65}));
    EXPECT_EQ(la.types, lb.types);
    // Equal lengths mean that the JPEG form counts the payload alone, without the header of its
    // marker.
    EXPECT_EQ(la.lengths, lb.lengths);
    a->CheckFamily();
    EXPECT_EQ(a->GetImageWidth(), 10);
    EXPECT_EQ(a->GetImageHeight(), 12);
    ExpectMixedValues(*a);
    ExpectMixedValues(*b);
}

// Patches single bytes of a valid file with one segment and checks whether it opens and which
// platform it reports. Platform 1 is reported as 0 in a big-endian file and as 2 in a
// little-endian one, while 7 is reported as it stands.
TEST(TcrContainer, HeaderRules)
{
    TempDir dir;
    const std::vector<TcrSegment> one{{81, TextPayload(Endian::Big, u"n", u"v")}};
    struct Case
    {
        const char* what;
        Endian endian;
        // Offset and new value of each byte to overwrite. The version's low byte is at 3 in a
        // big-endian file. The platform fills bytes 4 to 7, so its low byte is at 7 there and at 4
        // in a little-endian file.
        std::vector<std::pair<size_t, uint8_t>> patch;
        bool valid;
        int platform;
    } cases[] = {
        {"00 01", Endian::Big, {}, true, 0},
        {"00 02", Endian::Little, {}, true, 2},
        {"01 02", Endian::Little, {{0, 0x01}}, true, 2},
        {"01 00", Endian::Big, {{0, 0x01}, {1, 0x00}}, false, 0},
        {"version 0", Endian::Big, {{3, 0}}, true, 0},
        {"version 3", Endian::Big, {{3, 3}}, false, 0},
        {"platform 1 in a big-endian file", Endian::Big, {{7, 1}}, true, 0},
        {"platform 7", Endian::Big, {{7, 7}}, true, 7},
        {"platform 1 in a little-endian file", Endian::Little, {{4, 1}}, true, 2},
    };
    for (const Case& c : cases)
    {
        auto bytes = BuildTcrNative(one, c.endian);
        for (auto [at, value] : c.patch)
            bytes[at] = value;
        std::unique_ptr<CTCRImageBrisavoFile> file;
        const std::string error = ErrorOf([&] { file = OpenTcr(dir, "h.tc2", bytes); });
        EXPECT_EQ(error.empty(), c.valid) << c.what << ": " << error;
        if (file)
        {
            EXPECT_EQ(file->GetPlatform(), c.platform) << c.what;
            EXPECT_STREQ(file->GetTextByName("n"), "v") << c.what;
        }
    }
    // Counts outside 1..999 stop right after the header.
    for (uint16_t count : {0, 1000})
    {
        auto bytes = BuildTcrNative(one, Endian::Big);
        // The count is the last header field, bytes 8 and 9, high byte first: 1000 is 0x03E8 and
        // gives 3 and 0xE8. That is why the expected stop position is 10.
        bytes[8] = static_cast<uint8_t>(count >> 8);
        bytes[9] = static_cast<uint8_t>(count);
        const std::string path = dir.File("count.tc2");
        const std::string error = ErrorOf([&] { OpenTcr(dir, "count.tc2", bytes); });
        EXPECT_EQ(error, "'" + path + "' is not a valid TC2 image.\nStop position: 10.") << count;
    }
    EXPECT_NE(ErrorOf([&] { OpenTcr(dir, "short.tc2", {0x00}); }), "");
    // Little-endian files are not of the IR-Brisavo platform.
    auto little = OpenTcr(dir, "le.tc2", BuildBrisavoFile(Endian::Little, 4, 4));
    EXPECT_NE(ErrorOf([&] { little->CheckFamily(); }).find("is not a valid TC2 image"), std::string::npos);
}

TEST(TcrContainer, VersionTwoAndEmptyDirectoryEntries)
{
    TempDir dir;
    // The zero-type entry brings 5 bytes of payload that shift what follows. 70000 needs more than
    // 16 bits, so version 1 can store only 70000 - 65536 = 4464 of it.
    const std::vector<TcrSegment> segments{
        {0, {9, 9, 9, 9, 9}}, {81, TextPayload(Endian::Little, u"name", u"value")}, {300, {}}, {70000, {1, 2}}};
    for (int version : {1, 2})
    {
        const auto bytes = BuildTcrNative(segments, Endian::Little, version);
        if (version == 2)
            SaveFuzzSeed(kContainerCorpus, "version2_little_endian", bytes);
        auto file = OpenTcr(dir, "v.tc2", bytes);
        const Listed l = List(*file);
        // Where the payloads begin: 44 + 8 * 4 = 76 for version 2 and 10 + 6 * 4 = 34 for version
        // 1, with four directory entries of 8 or 6 bytes. The text follows the five skipped bytes,
        // at 81 or 39.
        const uint32_t header = version == 2 ? 44 + 8 * 4 : 10 + 6 * 4;
        // The zero-type entry takes no place in the list but moves the payloads after it.
        ASSERT_GE(l.types.size(), 1u);
        EXPECT_EQ(l.types[0], 81);
        EXPECT_EQ(file->GetEntries()[0].position, header + 5u);
        EXPECT_STREQ(file->GetTextByName("name"), "value");
        // Version 1 keeps the low 16 bits of the type; version 2 all of them.
        EXPECT_EQ(l.types.back(), version == 2 ? 70000 : 70000 & 0xFFFF) << version;
    }
}

TEST(TcrContainer, PayloadsPastTheEndFailOnlyWhenRead)
{
    TempDir dir;
    auto bytes = BuildTcrNative(
        {{81, TextPayload(Endian::Big, u"a", u"b")}, {65, CoefficientsPayload(Endian::Big, 3, SampleCoefficients())}},
        Endian::Big);
    // The coefficients payload is the last in the file and has 8 + 4 * 26 = 112 bytes. Cutting 40
    // leaves 72 of them and keeps the text before it whole.
    bytes.erase(bytes.end() - 40, bytes.end());
    auto file = OpenTcr(dir, "cut.tc2", bytes);
    ASSERT_EQ(file->GetEntries().size(), 2u);
    EXPECT_STREQ(file->GetTextByName("a"), "b");
    const std::string error = ErrorOf([&] { file->LoadSegments(65, 65); });
    EXPECT_NE(error.find("contains an invalid TC2 segment.\nSegment type: 65."), std::string::npos) << error;
    // Raw reading keeps what there is.
    SegmentList raw;
    file->ReadAllRaw(raw);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[1]->GetSize(), 8 + 4 * 26 - 40u);
}

TEST(TcrContainer, JpegWalk)
{
    TempDir dir;
    const auto text = TextPayload(Endian::Big, u"k", u"v");
    const std::vector<uint8_t> soi{0xFF, 0xD8};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // A marker length counts its own two bytes: 4 here leaves two payload bytes, and the 2 in app1
    // leaves none. Neither marker carries a TC2 segment.
    const std::vector<uint8_t> app0{0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};
    const std::vector<uint8_t> app1{0xFF, 0xE1, 0x00, 0x02};

    // The first marker is skipped even when it is a TC2 marker.
    auto first = OpenTcr(dir, "a.jpg", join({soi, TcrAppMarker("81", text), TcrAppMarker("82", {1})}));
    // Type 81 stood directly after the start bytes FF D8 and is missing, so the files below put
    // another marker there.
    EXPECT_EQ(List(*first).types, std::vector<int>{82});
    // A marker of another kind ends the walk.
    auto stop = OpenTcr(dir, "b.jpg", join({soi, app0, TcrAppMarker(" 1", {1}), app1, TcrAppMarker("65", {1})}));
    EXPECT_EQ(List(*stop).types, std::vector<int>{1});
    // Type texts: digits up to the first other character; blanks give 0 and are skipped.
    auto texts = OpenTcr(dir, "c.jpg",
                         join({soi, app0, TcrAppMarker("5x", {1}), TcrAppMarker("  ", {2}), TcrAppMarker("81", {}),
                               TcrAppMarker(" 7", {3, 4})}));
    // 5x gives 5 and the blanks give 0. The marker 81 has no payload and is left out as well,
    // although its type is readable.
    EXPECT_EQ(List(*texts).types, (std::vector<int>{5, 7}));
    EXPECT_EQ(List(*texts).lengths, (std::vector<uint32_t>{1, 2}));

    // A marker length below the marker's header is refused instead of seeking backwards.
    auto shortMarker = TcrAppMarker("81", text);
    // Bytes 2 and 3 are the marker's length, high byte first, so the marker now claims only 20
    // bytes.
    shortMarker[2] = 0;
    shortMarker[3] = 20;
    const std::string error = ErrorOf(
        [&] {
            OpenTcr(dir, "d.jpg", join({soi, app0, TcrAppMarker("82", {1}), shortMarker}));
        });
    EXPECT_NE(error.find("is not a valid TC2 image"), std::string::npos) << error;
    const auto seed = join({soi, app0, shortMarker});
    SaveFuzzSeed(kContainerCorpus, "jpeg_short_marker", seed);
    // No TC2 marker at all, and a first marker shorter than its length field.
    EXPECT_NE(ErrorOf([&] { OpenTcr(dir, "e.jpg", join({soi, app0, app1})); }), "");
    EXPECT_NE(ErrorOf(
                  [&] {
                      // Length 1 cannot cover the two length bytes themselves, so the file is
                      // refused although a good TC2 marker follows.
                      OpenTcr(dir, "f.jpg", join({soi, {0xFF, 0xE0, 0x00, 0x01}, TcrAppMarker("81", text)}));
                  }),
              "");
}

// Before loading, FindSegment builds a new object at each call; after LoadSegments it returns the
// one the file keeps. Code that compares the pointers depends on which of the two applies.
TEST(TcrContainer, FindReadsAnewAndLoadReadsOnce)
{
    TempDir dir;
    auto file = OpenTcr(dir, "f.tc2", BuildBrisavoFile(Endian::Big, 6, 8));
    const SegmentPtr a = file->FindSegment(16);
    const SegmentPtr b = file->FindSegment(16);
    EXPECT_NE(static_cast<IDataSegment*>(a), static_cast<IDataSegment*>(b));
    // The lookup reads the header only.
    EXPECT_TRUE(As<CDataSegmentYPixelData>(a)->GetHighPlane().empty());
    file->LoadSegments(16, 16);
    const SegmentPtr c = file->FindSegment(16);
    EXPECT_EQ(static_cast<IDataSegment*>(c), static_cast<IDataSegment*>(file->FindSegment(16)));
    // One entry for each pixel, 6 rows of 8 columns: LoadSegments has read the payload that the
    // lookup above left out.
    EXPECT_EQ(As<CDataSegmentYPixelData>(c)->GetHighPlane().size(), 48u);
    EXPECT_NE(ErrorOf([&] { file->FindSegment(19); }).find("is not a valid TC2 image"), std::string::npos);

    SegmentList collected;
    // The first argument names the types to leave out, so 16 is missing from the result. Naming
    // 19, which the file does not hold, is no error here, unlike in FindSegment.
    file->CollectSegments({16, 19, 32511}, collected);
    std::vector<int> types;
    for (const auto& s : collected)
        types.push_back(s->GetType());
    EXPECT_EQ(types, (std::vector<int>{1, 64, 65}));
}

TEST(TcrContainer, WriterOrderAndRoundTrip)
{
    SegmentList list;
    for (int type : {65, 16, 2000, 32511, 1, 82, 64})
    {
        CRefcountPtr<CDataSegmentUnrecognizedData> s(new CDataSegmentUnrecognizedData(type));
        // Size and content follow from the type, so a payload under the wrong entry shows: 65 gets
        // 65 % 7 + 1 = 3 bytes of 65, and 2000 gets 6 bytes of its low byte, 208.
        s->SetBytes(std::vector<uint8_t>(static_cast<size_t>(type % 7 + 1), static_cast<uint8_t>(type)));
        list.push_back(SegmentPtr(static_cast<CDataSegmentUnrecognizedData*>(s)));
    }
    CMemFile out;
    CTCRSegmentFileWriter writer(out, 0, TRUE);
    writer.Write(list);
    std::vector<int> order;
    // Write rearranges the caller's own list, so the order can be read from it. It is not numeric:
    // 16 goes behind 82.
    for (const auto& s : list)
        order.push_back(s->GetType());
    EXPECT_EQ(order, (std::vector<int>{1, 64, 65, 82, 16, 2000, 32511}));

    out.SeekToBegin();
    CTCRSegmentFile back(out);
    EXPECT_EQ(back.IsBigEndian(), 1);
    EXPECT_EQ(List(back).types, order);
    SegmentList raw;
    back.ReadAllRaw(raw);
    // Comparing by index works only because Write has already put list into file order.
    for (size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(As<CDataSegmentUnrecognizedData>(raw[i])->GetBytes(),
                  As<CDataSegmentUnrecognizedData>(list[i])->GetBytes());
}

TEST(TcrContainer, WriterRefusesTypesBeyondSixteenBits)
{
    TempDir dir;
    // Version 2 keeps the full type, so the source really holds 70000; version 1 would have cut it
    // to 4464 and left the writer nothing to refuse.
    auto source = OpenTcr(dir, "v2.tc2",
                          BuildTcrNative({{81, TextPayload(Endian::Big, u"a", u"b")}, {70000, {1}}}, Endian::Big, 2));
    SegmentList raw;
    source->ReadAllRaw(raw);
    CMemFile out;
    CTCRSegmentFileWriter writer(out, 0, TRUE);
    const std::string error = ErrorOf([&] { writer.Write(raw); });
    EXPECT_NE(error.find("contains an invalid TC2 segment.\nSegment type: 70000."), std::string::npos) << error;
    // The types are checked before the first byte goes out: not even the valid segment 81 is
    // written, and a refusal leaves no partial output.
    EXPECT_EQ(out.GetLength(), 0u);
}

TEST(TcrContainer, CountedTextsRetryTheOtherByteOrder)
{
    TempDir dir;
    ByteBuilder swapped(Endian::Big);
    // The count 3 is stored as 03 00, which reads as 768 in the file's order, far more than the 14
    // bytes of payload can hold, so the other order is tried. The second text is big-endian again,
    // so the order is settled for each text separately.
    swapped.U16LE(3).SetEndian(Endian::Little).Utf16(u"abc").SetEndian(Endian::Big).U16(2).Utf16(u"\u00e9t");
    auto file = OpenTcr(dir, "s.tc2", BuildTcrNative({{81, swapped.Bytes()}}, Endian::Big));
    EXPECT_STREQ(file->GetTextByName("abc"), "\xc3\xa9t");

    // A count that fits in neither order: the text is unreadable, and so is the segment.
    ByteBuilder bad(Endian::Big);
    // 0x0102 is 258 and swapped 0x0201 is 513, but only two bytes follow.
    bad.U16(0x0102).U16(0);
    auto broken = OpenTcr(dir, "b.tc2", BuildTcrNative({{81, bad.Bytes()}}, Endian::Big));
    // The lookup by name passes over the unreadable segment and gives an empty string; loading the
    // type explicitly reports the error.
    EXPECT_STREQ(broken->GetTextByName("x"), "");
    EXPECT_NE(ErrorOf([&] { broken->LoadSegments(81, 81); }).find("is not a valid TC2 image"), std::string::npos);
}

TEST(TcrContainer, AnnotationsFromTextsOrFromTheAnnotationSegment)
{
    TempDir dir;
    const Endian e = Endian::Big;
    const std::u16string xml = u"<annotations><anncat><name>Wall</name><it>a</it></anncat></annotations>";
    auto withXml = OpenTcr(
        dir, "x.tc2",
        BuildTcrNative({{81, TextPayload(e, u"UserAnnotations", xml)}, {81, TextPayload(e, u"Comments", u"note")}}, e));
    CRefcountPtr<IKaloNotationsLoader> notations;
    EXPECT_EQ(withXml->ReadNotations(notations), 1);
    ASSERT_NE(static_cast<IKaloNotationsLoader*>(notations), nullptr);
    CString name;
    ASSERT_TRUE(notations->GetItem(0, &name, nullptr));
    EXPECT_STREQ(name, "Wall");
    EXPECT_STREQ(notations->GetSource(), "note");

    ByteBuilder entries(e);
    // Each text follows its number of characters: 4 for Roof, 1 for x and for y. The text y is
    // written second and read back as value 1 of item 0, so values count from 0.
    entries.U16(1).U16(4).Utf16(u"Roof").U16(0).U16(0).U16(2).U16(10000);
    entries.U16(1).Utf16(u"x").U16(0).U16(0).U16(1).Utf16(u"y").U16(0).U16(0);
    const auto payload = entries.Bytes();
    const auto annotated = BuildTcrNative({{80, payload}, {81, TextPayload(e, u"Comments", u"c")}}, e);
    SaveFuzzSeed(kContainerCorpus, "text_annotations", annotated);
    auto withSegment = OpenTcr(dir, "s.tc2", annotated);
    // Drops the loader of the previous file, so that the assertions cannot pass on its items.
    notations = nullptr;
    EXPECT_EQ(withSegment->ReadNotations(notations), 1);
    int kind = 0;
    ASSERT_TRUE(notations->GetItem(0, &name, &kind));
    EXPECT_STREQ(name, "Roof");
    EXPECT_EQ(kind, 1);
    CString value;
    ASSERT_TRUE(notations->GetItemValue(0, 1, &value, &kind));
    EXPECT_STREQ(value, "y");
    EXPECT_STREQ(notations->GetSource(), "c");

    auto none = OpenTcr(dir, "n.tc2", BuildBrisavoFile(e, 4, 4));
    notations = nullptr;
    EXPECT_EQ(none->ReadNotations(notations), 0);
}

TEST(TcrContainer, SmallPicturesAreShownDoubledUnlessTheExtensionSaysSo)
{
    TempDir dir;
    struct Case
    {
        // With noEnlargement at -1 the size alone decides: 160 by 120 is still doubled, one more
        // column or row is not. The value 0 leaves the doubling on, while 1 and also 7 turn it
        // off, so the flag is tested for nonzero and not for 1.
        int rows, columns, noEnlargement, doubled;
    } cases[] = {{120, 160, -1, 1}, {120, 161, -1, 0}, {121, 160, -1, 0},
                 {120, 160, 1, 0},  {120, 160, 0, 1},  {60, 80, 7, 0}};
    for (const Case& c : cases)
    {
        const auto bytes = BuildBrisavoFile(Endian::Big, c.rows, c.columns, u"BRV", c.noEnlargement);
        auto file = OpenTcr(dir, "d.tc2", bytes);
        file->CheckFamily();
        EXPECT_EQ(file->IsDoubledResolution(), c.doubled) << c.columns << "x" << c.rows << " " << c.noEnlargement;
        if (c.rows == 60)
            SaveFuzzSeed(kBrisavoCorpus, "brisavo_80x60_extension", bytes);
    }
}

} // namespace
} // namespace quarnet::test
