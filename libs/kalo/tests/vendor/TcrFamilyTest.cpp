// The four TC2 camera families told apart by what their files hold, and the rules they share:
// the packed capture time, the limits of a raw value computed on save, the infrared area in the
// photo, the overlay opacity and the Ostrane image description record.
#include "basalt/OleDate.h"
#include "basalt/CheckedReader.h"
#include "kalo/formats/tcr/KaloTypeTCR.h"
#include "kalo/formats/tcr/KaloTypeTCRDelcaro.h"
#include "kalo/formats/tcr/KaloTypeTCROstrane.h"
#include "kalo/formats/tcr/KaloTypeTCRVomtar.h"
#include "kalo/formats/tcr/TCRFamily.h"
#include "kalo/formats/tcr/TCRImageVomtarFile.h"
#include "kalo/tests/vendor/TcrFamilyFixtures.h"
#include "kalo/tests/vendor/TcrOstraneDelcaroFixtures.h"
#include "kalo/tests/vendor/TcrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quarnet::test
{
namespace
{
using namespace tcr;

// Turns a family into text for the failure messages.
const char* Name(TcrFamily family)
{
    switch (family)
    {
    case TcrFamily::Brisavo:
        return "Brisavo";
    case TcrFamily::Vomtar:
        return "Vomtar";
    case TcrFamily::Ostrane:
        return "Ostrane";
    case TcrFamily::Delcaro:
        return "Delcaro";
    default:
        return "unknown";
    }
}

// Opens the file afresh for each call, so detection starts at position 0. A file that cannot be
// opened gives Unknown, the same answer as unrecognised content.
TcrFamily Detect(const std::string& path)
{
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return TcrFamily::Unknown;
    return DetectTcrFamily(file);
}

// Writes one file per family and checks it twice: through DetectTcrFamily and through the four
// image types. The extension is the same throughout, so it cannot decide the result.
TEST(TcrFamily, FourFilesToldApartByContentAlone)
{
    TempDir dir;
    // One file of each family, all with the same extension.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        TcrFamily family;
    } cases[] = {{"a.tc2", BuildBrisavoFile(Endian::Big, 4, 6), TcrFamily::Brisavo},
                 {"b.tc2", VomtarFile().Build(), TcrFamily::Vomtar},
                 {"c.tc2", BuildOstraneFile({}), TcrFamily::Ostrane},
                 {"d.tc2", BuildDelcaroFile({}), TcrFamily::Delcaro}};
    CKaloTypeTCR brisavo;
    CKaloTypeTCRVomtar vomtar;
    CKaloTypeTCROstrane ostrane;
    CKaloTypeTCRDelcaro delcaro;
    const struct
    {
        CKaloType* type;
        TcrFamily family;
    } recognisers[] = {{&brisavo, TcrFamily::Brisavo},
                       {&vomtar, TcrFamily::Vomtar},
                       {&ostrane, TcrFamily::Ostrane},
                       {&delcaro, TcrFamily::Delcaro}};
    for (const auto& c : cases)
    {
        const std::string path = dir.File(c.name);
        WriteTcrFile(path, c.bytes);
        EXPECT_EQ(Detect(path), c.family) << c.name << " read as " << Name(Detect(path));

        // The recognisers of the image types agree: each takes its own family only.
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
        for (const auto& r : recognisers)
        {
            // The four recognisers share one open file, and each may leave the position elsewhere,
            // so it is rewound before the next one.
            file.SeekToBegin();
            // Comparing two truth values tests both directions: the type of the file's own family
            // must accept it, and the other three must return kNoCamera.
            EXPECT_EQ(r.type->IsThermoPicture(file, 1) != kNoCamera, c.family == r.family)
                << c.name << " by " << r.type->GetName().GetString();
        }
    }

    // A file with the pixels and camera infos of both platform-0 families is the older family's:
    // only one type takes it.
    auto both = BrisavoSegments(Endian::Big, 4, 6, u"BRV", -1);
    for (const TcrSegment& s : VomtarFile().Segments())
        both.push_back(s);
    const std::string mixed = dir.File("mixed.tc2");
    WriteTcrFile(mixed, BuildTcrNative(both, Endian::Big));
    EXPECT_EQ(Detect(mixed), TcrFamily::Brisavo);
    CFile file;
    ASSERT_TRUE(file.Open(mixed.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_NE(brisavo.IsThermoPicture(file, 1), kNoCamera);
    // Rewound for the same reason as in the loop: the Brisavo check has just read from this file.
    file.SeekToBegin();
    EXPECT_EQ(vomtar.IsThermoPicture(file, 1), kNoCamera);

    // The same segments in the JPEG form are Brisavo or Vomtar data as well.
    const std::string jpeg = dir.File("photo.jpg");
    WriteTcrFile(jpeg, BuildTcrJpeg(BrisavoSegments(Endian::Big, 4, 6, u"BRV", -1)));
    EXPECT_EQ(Detect(jpeg), TcrFamily::Brisavo);
}

// Each case takes a recognisable layout and breaks one condition, such as platform, byte order, a
// required segment or a length, and expects Unknown. The last two cases hold no container at all.
TEST(TcrFamily, LayoutsInTheWrongPlaceAreNoFamily)
{
    TempDir dir;
    VomtarFile littleVomtar;
    littleVomtar.endian = Endian::Little;
    VomtarFile noCamera;
    auto noCameraSegments = noCamera.Segments();
    // Removes segment 3, the camera description, which Segments() puts first. If that order
    // changes, this case drops another segment and no longer tests what its name says.
    noCameraSegments.erase(noCameraSegments.begin());
    // 24 values fill the 6 x 4 Ostrane pictures below, so the pixel payload is complete and the
    // case fails on its intended defect.
    const std::vector<uint16_t> raw(24, 1);
    std::vector<uint8_t> cutCamera = OstraneCameraDescription(u"X");
    cutCamera.resize(371);
    DelcaroTemperatures noValues;
    noValues.payloadLength = 60;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // The platform decides between the later families.
        {"Ostrane layout, platform 3",
         BuildTcrNative({{3, OstraneCameraDescription(u"X")}, {23, OstranePixelPayload(6, 4, raw)}}, Endian::Little,
                        1, 3)},
        {"Delcaro layout, platform 2",
         BuildTcrNative({{3, OstraneCameraDescription(u"X")}, {48, DelcaroTemperaturePayload({})}}, Endian::Little, 1,
                        2)},
        {"Vomtar layout, little-endian", littleVomtar.Build()},
        {"Vomtar layout without camera description", BuildTcrNative(noCameraSegments, Endian::Big, 1, 1)},
        {"Ostrane camera description cut to 371 bytes",
         BuildTcrNative({{3, cutCamera}, {23, OstranePixelPayload(6, 4, raw)}}, Endian::Little, 1, 2)},
        {"Delcaro values missing",
         BuildTcrNative({{3, OstraneCameraDescription(u"X")}, {48, DelcaroTemperaturePayload(noValues)}},
                        Endian::Little, 1, 3)},
        {"Ostrane pixels of width 0",
         BuildTcrNative({{3, OstraneCameraDescription(u"X")}, {23, OstranePixelPayload(0, 4, {})}}, Endian::Little, 1,
                        2)},
        {"no TC2 container", {'P', '5', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 0}},
        {"empty file", {}}};
    for (const auto& c : cases)
    {
        const std::string path = dir.File("x.tc2");
        WriteTcrFile(path, c.bytes);
        EXPECT_EQ(Detect(path), TcrFamily::Unknown) << c.name << " read as " << Name(Detect(path));
    }

    // The caller's position is kept; a Vomtar reader past its own check detects its family.
    const std::string path = dir.File("v.tc2");
    WriteTcrFile(path, VomtarFile().Build());
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(DetectTcrFamily(file), TcrFamily::Vomtar);
    // Detection has to put the position back, because callers go on reading from the same open
    // file.
    EXPECT_EQ(file.GetPosition(), 0u);
    CTCRImageVomtarFile reader(file);
    reader.CheckFamily();
    EXPECT_EQ(DetectTcrFamily(reader), TcrFamily::Vomtar);
}

// Decodes packed times on both sides of each limit: year 1990, months 1 to 12, days 1 to 31 and
// 86400000 milliseconds, the first value past the end of a day. The expected dates are OLE dates,
// counted in days from 30 December 1899, which makes 1 January 1990 day 32874. 31 April passes the
// range checks, so it counts as dated, but its date is 0.
TEST(TcrFamily, CaptureTimeCountsMonthsAndDaysFromOne)
{
    double december = 0, leap = 0;
    ASSERT_TRUE(MakeOleDate(&december, 2026, 12, 31, 23, 59, 59, 999));
    ASSERT_TRUE(MakeOleDate(&leap, 2024, 2, 29, 0, 0, 0, 0));
    const struct
    {
        uint64_t packed;
        bool dated;
        double date;
    } cases[] = {{PackCaptureTime(2026, 12, 31, 86399999), true, december},
                 {PackCaptureTime(2024, 2, 29, 0), true, leap},
                 {PackCaptureTime(2026, 4, 31, 0), true, 0.0}, // no such day
                 {PackCaptureTime(1990, 1, 1, 0), true, 32874.0},
                 {PackCaptureTime(1989, 12, 31, 0), false, 0},
                 {PackCaptureTime(2026, 0, 1, 0), false, 0},
                 {PackCaptureTime(2026, 1, 0, 0), false, 0},
                 {PackCaptureTime(2026, 13, 1, 0), false, 0},
                 {PackCaptureTime(2026, 1, 32, 0), false, 0},
                 {PackCaptureTime(2026, 1, 1, 86400000), false, 0}};
    for (const auto& c : cases)
    {
        // A rejected time must leave the output untouched, so it starts at -1, a value that none
        // of the expected dates has.
        double date = -1;
        EXPECT_EQ(DecodeTcrCaptureTime(c.packed, &date), c.dated) << std::hex << c.packed;
        EXPECT_NEAR(date, c.dated ? c.date : -1.0, 1e-9) << std::hex << c.packed;
    }
}

// Rounds to the nearest integer with halves going up, then holds the result within 0 to 65535:
// 40000.5 gives 40001 and 70000 gives 65535. Infinity and NaN are listed because converting them
// straight to an integer is undefined in C++; they must give 65535 and 0.
TEST(TcrFamily, RawValuesOnSaveAreRoundedAndHeld)
{
    const struct
    {
        double value;
        uint16_t raw;
    } cases[] = {{-1e9, 0},         {-0.5, 0},         {0.49, 0},      {0.5, 1},
                 {40000.5, 40001},  {40000.49, 40000}, {65534.6, 65535}, {65535.4, 65535},
                 {70000, 65535},    {1e300, 65535},    {std::numeric_limits<double>::infinity(), 65535},
                 {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TcrClampRaw(c.value), c.raw) << c.value;
}

TEST(TcrFamily, InfraredAreaAndOverlay)
{
    // The area is centred, then moved right by dx and up by dy. In the first case left is (640 -
    // 320) / 2 + 10 = 170 and top is (480 - 240) / 2 - 20 = 100. A size that is not positive, or
    // not smaller than the photo, gives the default area from 3/16 to 13/16 of each side: 120 to
    // 520 of 640, and 90 to 390 of 480.
    const struct
    {
        int W, H, w, h, dx, dy;
        RECT area;
    } cases[] = {{640, 480, 320, 240, 10, 20, {170, 100, 490, 340}},
                 {640, 480, 320, 240, -160, 0, {0, 120, 320, 360}},
                 {640, 480, 640, 480, 0, 0, {120, 90, 520, 390}},  // the whole photo: default
                 {640, 480, 700, 240, 0, 0, {120, 90, 520, 390}},  // larger than the photo
                 {640, 480, 0, 240, 0, 0, {120, 90, 520, 390}},    // no width
                 {320, 240, -10, -10, 0, 0, {60, 45, 260, 195}}};  // negative size: default
    for (const auto& c : cases)
    {
        const RECT r = TcrCentredInfraredArea(c.W, c.H, c.w, c.h, c.dx, c.dy);
        EXPECT_EQ(r.left, c.area.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.area.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.area.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.area.bottom) << c.w << "x" << c.h;
    }

    // The expected area is 320 x 240. Top is 120 + 50 = 170, so dy again counts upwards. Left
    // agrees with 160 - 200 = -40 held at the photo's edge with the width kept, so a positive dx
    // moves the area left here, unlike in the cases above.
    const RECT v = VomtarInfraredRect(640, 480, 200, -50);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 170);
    EXPECT_EQ(v.right, 320);
    EXPECT_EQ(v.bottom, 410);

    // The given opacity of 128 comes back just for the first call. A zero in either of the first
    // two arguments, or 1025 as the third, makes the overlay opaque at 255.
    EXPECT_EQ(TcrOverlayAlpha(1, 1, 0, 128), 128);
    EXPECT_EQ(TcrOverlayAlpha(0, 1, 0, 128), 255);
    EXPECT_EQ(TcrOverlayAlpha(1, 0, 0, 128), 255);
    EXPECT_EQ(TcrOverlayAlpha(1, 1, 1025, 128), 255);
}

// An Ostrane image description of a record size in a payload of a length, read and written back.
struct ImageInfoRoundTrip
{
    // Empty when the record was read; otherwise size and written keep their initial values.
    std::string error;
    uint32_t size = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> written;
};

// Builds a file with one image description segment, reads it, writes it to memory and returns the
// bytes found there. The size inside the record and the length of the payload are separate
// parameters, so a test can make them disagree. A failed read is returned as text rather than
// failing here, since some callers expect it.
ImageInfoRoundTrip RoundTrip(const TempDir& dir, uint32_t size, uint32_t length)
{
    OstraneImageInfo fields;
    fields.size = size;
    fields.payloadLength = length;
    fields.captureTime = PackCaptureTime(2026, 12, 31, 1000);
    ImageInfoRoundTrip result;
    result.payload = OstraneImageInfoPayload(fields);
    const std::string path = dir.File("info.tc2");
    WriteTcrFile(path, BuildTcrNative({{66, result.payload}}, Endian::Little, 1, 2));
    CTCRSegmentFile reader{CString(path.c_str())};
    CRefcountPtr<CDataSegmentOstraneImageInfo> info(new CDataSegmentOstraneImageInfo());
    result.error = ErrorOf(
        [&]
        {
            // Read takes the segment from the current position, so the file is first moved to the
            // start of the payload. Entry 0 is the right one because the file was built with a
            // single segment.
            reader.GetFile().Seek(static_cast<LONGLONG>(reader.GetEntries()[0].position), CFile::begin);
            info->Read(reader, reader.GetEntries()[0].length);
        });
    // Stops before the field checks, which would otherwise look at a record that was never read
    // completely.
    if (!result.error.empty())
        return result;
    // These values are not set above, so they have to match the defaults of OstraneImageInfo; a
    // change there must be made here too.
    EXPECT_FLOAT_EQ(info->GetEmissivity(), 0.95f);
    EXPECT_FLOAT_EQ(info->GetTransmission(), 0.9f);
    EXPECT_FLOAT_EQ(info->GetReflected(), 20.0f);
    EXPECT_EQ(info->GetBlendLevel(), 128);
    EXPECT_EQ(info->GetCaptureTime(), fields.captureTime);
    result.size = info->GetSize();
    CMemFile out;
    CTCRSegmentFileWriter writer(out, 2, 0);
    SegmentList list{SegmentPtr(info)};
    writer.Write(list);
    // The writer leaves the position behind its output, so the memory file is rewound before it is
    // parsed as a container.
    out.SeekToBegin();
    CTCRSegmentFile back(out);
    const auto& entry = back.GetEntries()[0];
    // The buffer takes its length from the written directory entry rather than from the input,
    // which is how a shortened record becomes visible.
    result.written.resize(entry.length);
    out.Seek(static_cast<LONGLONG>(entry.position), CFile::begin);
    out.Read(result.written.data(), static_cast<UINT>(result.written.size()));
    return result;
}

// Covers sizes above, within and below the accepted range, and a size that the payload cannot
// hold.
TEST(TcrFamily, OstraneImageDescriptionNeverWritesMoreThanItHolds)
{
    TempDir dir;
    // A record longer than the 372 bytes held is written back as those 372 bytes, its size field
    // saying 372.
    const ImageInfoRoundTrip longer = RoundTrip(dir, 400, 400);
    ASSERT_EQ(longer.error, "");
    EXPECT_EQ(longer.size, 372u);
    ASSERT_EQ(longer.written.size(), 372u);
    EXPECT_EQ(LoadU32(longer.written.data() + 4, false), 372u);
    // The comparison starts at byte 8 because the size field in bytes 4 to 7 rightly differs, 400
    // in the input and 372 in the output.
    EXPECT_TRUE(std::equal(longer.written.begin() + 8, longer.written.end(), longer.payload.begin() + 8));

    // Records of 356 to 372 bytes travel unchanged.
    const ImageInfoRoundTrip shortest = RoundTrip(dir, 356, 360);
    ASSERT_EQ(shortest.error, "");
    std::vector<uint8_t> record = shortest.payload;
    // The payload has 360 bytes but the record claims 356, so the last four lie outside it and are
    // not expected in the output.
    record.resize(356);
    EXPECT_EQ(shortest.written, record);

    // A record below 356 bytes, or longer than its payload, is an invalid segment.
    EXPECT_NE(RoundTrip(dir, 355, 400).error.find("invalid TC2 segment"), std::string::npos);
    // The size 372 is acceptable in itself; the payload is two bytes too short for it. In the
    // check before, the payload is long enough and the size is one below the minimum.
    EXPECT_NE(RoundTrip(dir, 372, 370).error.find("invalid TC2 segment"), std::string::npos);
}

} // namespace
} // namespace quarnet::test
