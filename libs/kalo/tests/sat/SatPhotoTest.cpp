// The SAT photo types: the BT.601 conversion with a 16-bit luma, CCD files of their exact size,
// and grey pictures in the SAT1 layout that the thermogram type leaves alone.
#include "kalo/formats/other/VisualTypeSAT.h"

#include "basalt/CheckedReader.h"
#include "basalt/DIBWrapper.h"
#include "kalo/tests/sat/SatFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/TempRoot.h"
#include "win/File.h"

#include <gtest/gtest.h>

#include <memory>

namespace quarnet::test
{
namespace
{

// (R, G, B) of a pixel counted from the top.
std::vector<int> Rgb(const CDIBWrapper& photo, int x, int y)
{
    // Bitmap rows are stored bottom up, so row 0 from the top is the last one in memory. Pixels
    // are in blue, green, red order, which the return statement turns round.
    const uint8_t* p =
        photo.GetBits() + static_cast<size_t>(photo.GetHeight() - 1 - y) * photo.m_stride + 3 * static_cast<size_t>(x);
    return {p[2], p[1], p[0]};
}

TEST(SatPhoto, Bt601WithSixteenBitLuma)
{
    // Luma carries 8 extra bits: 0x1000 is 16 x 256, black, and 0xEB00 is 235 x 256, white. Chroma
    // 128 is neutral. For 0x8000 the grey part is 1.164 x (128 - 16), about 130, the value a
    // channel keeps when its chroma share is zero.
    struct Case
    {
        int luma, u, v;
        int r, g, b;
    } cases[] = {
        {0x1000, 128, 128, 0, 0, 0},
        {0xEB00, 128, 128, 255, 255, 255},
        {0x0000, 128, 128, 0, 0, 0},      // below black: clamped, the shift arithmetic
        {0x8000, 128, 255, 255, 27, 130}, // red beyond the scale: clamped
        {0x8000, 0, 128, 130, 180, 0},    // blue below zero: clamped
    };
    for (const Case& c : cases)
    {
        const SatRgb rgb = SatYuvToRgb(c.luma, c.u, c.v);
        EXPECT_EQ(std::vector<int>({rgb.r, rgb.g, rgb.b}), std::vector<int>({c.r, c.g, c.b}))
            << std::hex << c.luma << " " << std::dec << c.u << " " << c.v;
    }
}

std::vector<uint8_t> CcdFile()
{
    // Two halves of 184320 bytes, each 256 rows of 720: luma first, then chroma.
    std::vector<uint8_t> bytes(368640, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 345; ++x)
        {
            // The picture starts 22 bytes into each row and takes 690, leaving 8 at the end. Only
            // the top left pixel is white, so a flipped picture would fail the test.
            const size_t at = 22 + 720 * static_cast<size_t>(y) + 2 * static_cast<size_t>(x);
            StoreU16(bytes.data() + at, x == 0 && y == 0 ? 0xEB00 : 0x1000, false);
            // The chroma pair lies at the luma's offset in the second half. Left at 0 instead of
            // 128 it would tint the grey values.
            bytes[184320 + at] = 128;
            bytes[184320 + at + 1] = 128;
        }
    return bytes;
}

TEST(SatPhoto, CcdFilesOfTheirExactSize)
{
    TempDir dir;
    CVisualTypeSAT_CCD ccd;
    const std::vector<uint8_t> bytes = CcdFile();
    WriteBytes(dir.File("p.CCD"), bytes);
    ASSERT_TRUE(ccd.IsVisual(dir.File("p.CCD").c_str()));
    // Load hands over a bitmap the caller has to delete.
    std::unique_ptr<CDIBWrapper> photo(ccd.Load(dir.File("p.CCD").c_str()));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetWidth(), 345);
    EXPECT_EQ(photo->GetHeight(), 256);
    EXPECT_EQ(photo->GetBitCount(), 24);
    EXPECT_EQ(Rgb(*photo, 0, 0), std::vector<int>({255, 255, 255}));
    EXPECT_EQ(Rgb(*photo, 1, 0), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(Rgb(*photo, 344, 255), std::vector<int>({0, 0, 0}));

    std::vector<uint8_t> longer = bytes;
    // One byte too many is enough for a refusal, and the right bytes under another extension are
    // refused as well. A missing file gives a plain false.
    longer.push_back(0);
    WriteBytes(dir.File("q.ccd"), longer);
    EXPECT_FALSE(ccd.IsVisual(dir.File("q.ccd").c_str()));
    WriteBytes(dir.File("p.bin"), bytes);
    EXPECT_FALSE(ccd.IsVisual(dir.File("p.bin").c_str()));
    EXPECT_FALSE(ccd.IsVisual(dir.File("missing.ccd").c_str()));
}

TEST(SatPhoto, GreyPictureInTheSat1Layout)
{
    TempDir dir;
    Sat1Spec spec;
    // Values stay below 256, so the plane of high bytes is all zero; that sets this picture apart
    // from a thermogram, whose default pixel 33268 has a high byte.
    spec.pixels.assign(352 * 256, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 352; ++x)
            spec.pixels[static_cast<size_t>(y) * 352 + x] = static_cast<uint16_t>((x + y) % 256); // no high bytes
    const std::vector<uint8_t> bytes = Sat1File(spec);
    const std::string path = dir.File("photo.sat");
    WriteBytes(path, bytes);

    CVisualTypeSAT_6000 grey;
    ASSERT_TRUE(grey.IsVisual(path.c_str()));
    std::unique_ptr<CDIBWrapper> photo(grey.Load(path.c_str()));
    ASSERT_TRUE(photo);
    // Six of the 352 stored columns are dropped. The check at x = 345 finds the value of stored
    // column 345, so they go from the right edge.
    EXPECT_EQ(photo->GetWidth(), 346);
    EXPECT_EQ(photo->GetHeight(), 256);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{10, 200}, std::pair{345, 255}})
    {
        const int g = (x + y) % 256;
        EXPECT_EQ(Rgb(*photo, x, y), std::vector<int>({g, g, g})) << x << "," << y;
    }
    // The thermogram type does not take it.
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(Sat1().IsThermoPicture(file, 0), kNoCamera);

    // A thermogram of the same layout is no photo.
    WriteBytes(dir.File("thermo.sat"), Sat1File(Sat1Spec()));
    EXPECT_FALSE(grey.IsVisual(dir.File("thermo.sat").c_str()));
    WriteBytes(dir.File("short.sat"), std::vector<uint8_t>(1000, 0));
    EXPECT_FALSE(grey.IsVisual(dir.File("short.sat").c_str()));
}

} // namespace
} // namespace quarnet::test
