// CCD2 photos: "ccd" files in the SAT2 layout, planar with the half turn of code 3 and packed for
// code 9, and frames the file cannot hold refused before anything is allocated.
#include "kalo/formats/other/VisualTypeSAT.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace quarnet::test
{
namespace
{

// Takes y from the top although the rows are stored bottom-up: in a photo 227 high, y = 0 is
// stored row 226. Pixels are three bytes, blue first, so the order is reversed to give red, green,
// blue. Valid for 24-bit photos only.
std::vector<int> Rgb(const CDIBWrapper& photo, int x, int y)
{
    const uint8_t* p =
        photo.GetBits() + static_cast<size_t>(photo.GetHeight() - 1 - y) * photo.m_stride + 3 * static_cast<size_t>(x);
    return {p[2], p[1], p[0]};
}

// The marked samples are placed in frame coordinates, before any turn or margin, and all others
// are black. The header size may stay 0 for a kind whose geometry comes from the camera code, as
// both good photos show.
struct Ccd2Spec
{
    uint8_t magic[4];
    const char* serial;
    bool packed;
    int frameWidth, frameHeight;
    int whiteX, whiteY; // frame sample that is white
    int redX, redY;     // frame sample of luma 0x8000, U 128, V 255
    uint32_t kind = 1;
    int headerWidth = 0, headerHeight = 0;
};

std::vector<uint8_t> Ccd2File(const Ccd2Spec& s)
{
    std::vector<uint8_t> f(144 + 5888, 0);
    std::memcpy(f.data(), s.magic, 4);
    std::memcpy(f.data() + 22, s.serial, std::strlen(s.serial));
    StoreU16(f.data() + 90, static_cast<uint16_t>(s.headerWidth), false);
    StoreU16(f.data() + 92, static_cast<uint16_t>(s.headerHeight), false);
    StoreU16(f.data() + 126, 1, false);
    StoreU32(f.data() + 128, s.kind, false);
    StoreU32(f.data() + 132, 144, false);
    const size_t n = static_cast<size_t>(s.frameWidth) * s.frameHeight;
    const size_t at = f.size();
    // Planar files hold two planes of 2 bytes per sample with 128 bytes between them, so for 352 x
    // 256 the second starts at 6032 + 180224 + 128 = 186384. Packed files hold the same two words
    // side by side, 4 bytes per sample.
    f.resize(at + (s.packed ? 4 * n : 4 * n + 128), 0);
    for (int y = 0; y < s.frameHeight; ++y)
        for (int x = 0; x < s.frameWidth; ++x)
        {
            const size_t i = static_cast<size_t>(y) * s.frameWidth + x;
            const bool white = x == s.whiteX && y == s.whiteY, red = x == s.redX && y == s.redY;
            const uint16_t luma = white ? 0xEB00 : red ? 0x8000 : 0x1000;
            const uint8_t u = 128, v = red ? 255 : 128;
            uint8_t* a = s.packed ? f.data() + at + 4 * i : f.data() + at + 2 * i;
            uint8_t* b = s.packed ? a + 2 : f.data() + at + 2 * n + 128 + 2 * i;
            // Luma is split over the two words: its low byte follows U and its high byte follows
            // V. A reader that mixes up the planes therefore gets both brightness and colour
            // wrong.
            a[0] = u;
            a[1] = static_cast<uint8_t>(luma);
            b[0] = v;
            b[1] = static_cast<uint8_t>(luma >> 8);
        }
    return f;
}

// Red fits the usual video-range conversion: luma 128 gives 1.164 * (128 - 16) = 130, which stays
// as blue; V 255 lifts red past 255, where it is clamped, and lowers green to 27.
const std::vector<int> kWhite = {255, 255, 255}, kBlack = {0, 0, 0}, kRed = {255, 27, 130};

// Red sits two samples from white, with a black one between, so the first three pixels show both
// the origin and the direction: 326, 325, 324 for the half turn, and 6, 7, 8 for the packed frame,
// whose width is 352 - 6 = 346.
TEST(SatCcd2, PlanarAndPackedPhotos)
{
    TempDir dir;
    CVisualTypeSAT_CCD2 ccd2;
    struct Case
    {
        const char* what;
        Ccd2Spec spec;
        int width, height;
    } cases[] = {
        // Code 3 reads the frame backwards from (326, 241).
        {"planar, half turn", {{0x69, 0x00, 0x5A, 0xFF}, "1234", false, 352, 256, 326, 241, 324, 241}, 307, 227},
        {"packed HM3", {{0x48, 0x4D, 0x33, 0xFF}, "", true, 352, 250, 6, 0, 8, 0}, 346, 250},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.File("photo.CCD");
        const std::vector<uint8_t> bytes = Ccd2File(c.spec);
        WriteBytes(path, bytes);
        ASSERT_TRUE(ccd2.IsVisual(path.c_str())) << c.what;
        std::unique_ptr<CDIBWrapper> photo(ccd2.Load(path.c_str()));
        ASSERT_TRUE(photo) << c.what;
        EXPECT_EQ(photo->GetWidth(), c.width) << c.what;
        EXPECT_EQ(photo->GetHeight(), c.height) << c.what;
        EXPECT_EQ(photo->GetBitCount(), 24) << c.what;
        EXPECT_EQ(Rgb(*photo, 0, 0), kWhite) << c.what;
        EXPECT_EQ(Rgb(*photo, 1, 0), kBlack) << c.what;
        EXPECT_EQ(Rgb(*photo, 2, 0), kRed) << c.what;
        EXPECT_EQ(Rgb(*photo, c.width - 1, c.height - 1), kBlack) << c.what;

        // One byte more than a CCD photo: the older type leaves it, this one takes it.
        std::vector<uint8_t> longer = bytes;
        // Both photos are shorter than this, 366608 and 358032 bytes, so the resize only appends
        // zeros.
        longer.resize(368641, 0);
        WriteBytes(dir.File("long.ccd"), longer);
        CVisualTypeSAT_CCD ccd;
        EXPECT_FALSE(ccd.IsVisual(dir.File("long.ccd").c_str())) << c.what;
        EXPECT_TRUE(ccd2.IsVisual(dir.File("long.ccd").c_str())) << c.what;
        WriteBytes(dir.File("photo.sat"), bytes);
        // The bytes are those of the accepted photo, so the name decides; upper and lower case
        // endings both pass above.
        EXPECT_FALSE(ccd2.IsVisual(dir.File("photo.sat").c_str())) << c.what;
    }
}

TEST(SatCcd2, FilesThatDoNotHoldTheirPhotoAreRefused)
{
    TempDir dir;
    CVisualTypeSAT_CCD2 ccd2;
    const Ccd2Spec good = {{0x69, 0x00, 0x5A, 0xFF}, "1234", false, 352, 256, 326, 241, 324, 241};
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    std::vector<uint8_t> cut = Ccd2File(good);
    // The lost byte belongs to sample (351, 255), which the half turn never shows, so the whole
    // frame has to be present and not just the visible part.
    cut.resize(cut.size() - 1);
    cases.push_back({"last sample cut", cut});
    // A whole-frame descriptor announces 60000 x 60000 samples over a file of a few.
    Ccd2Spec huge = good;
    // Kind 27 takes the frame size from the header; with kind 1 the camera code would set it and
    // the 60000 would not matter.
    huge.kind = 27;
    huge.frameWidth = huge.frameHeight = 2;
    huge.headerWidth = huge.headerHeight = 60000;
    cases.push_back({"frame larger than the file", Ccd2File(huge)});
    Ccd2Spec other = good;
    other.kind = 2;
    cases.push_back({"no block of the camera's kind", Ccd2File(other)});
    std::vector<uint8_t> unknown = Ccd2File(good);
    unknown[3] = 0xFE;
    cases.push_back({"unknown camera", unknown});
    for (const auto& [what, bytes] : cases)
    {
        const std::string path = dir.File("bad.ccd");
        WriteBytes(path, bytes);
        // Stays null when Load throws, and deleting null does nothing. If a bad file did load, the
        // photo would be freed after the failed expectation, which does not leave the loop.
        CDIBWrapper* photo = nullptr;
        bool refused = false;
        try
        {
            photo = ccd2.Load(path.c_str());
        }
        catch (CException* e)
        {
            refused = true;
            e->Delete();
        }
        EXPECT_TRUE(refused) << what;
        delete photo;
    }
    EXPECT_FALSE(ccd2.IsVisual(dir.File("missing.ccd").c_str()));
}

} // namespace
} // namespace quarnet::test
