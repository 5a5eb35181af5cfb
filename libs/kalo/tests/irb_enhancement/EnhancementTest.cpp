// Enhanced IRB pictures through the stand-in library: four partial images computed in memory,
// files of more images computed from the file, the size cap, failing calls and header-only loads
// that report what a full load gives.
#include "kalo/tests/irb/IrbFixtures.h"

#include "basalt/CheckedReader.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloTypeJenoptikIRB.h"
#include "kalo/formats/other/VarioCamEnhancement.h"
#include "kalo/formats/other/VarioCamRadiometry.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarnet::test
{
CKaloTypeJenoptikIRB& Irb();

namespace
{

// Writes the bytes to the path before loading, so a second call with the same name replaces the
// file. A failed load gives null, and the reason stays in Irb() for the caller to print.
CRefcountPtr<CThermo> Load(const std::string& path, const std::vector<uint8_t>& bytes,
                           unsigned flags = CKaloType::lfPixels)
{
    WriteBytes(path, bytes);
    auto thermo = CThermo::Create();
    if (!LoadWith(Irb(), thermo, path, flags))
        return nullptr;
    return thermo;
}

uint32_t CapacityGiven(const CThermo& thermo)
{
    const auto* user = dynamic_cast<const CVariocamUserData*>(thermo.m_userData);
    return user ? LoadU32(user->m_header.bytes.data() + vch::Reserved, false) : 0;
}

TEST(IrbEnhancement, FourPartialImagesMakeOnePictureOfDoubleSize)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = IrbImages(4, 3, 2, 4);
    auto thermo = Load(dir.File("four.irb"), bytes);
    ASSERT_TRUE(thermo) << Irb().GetLastError().GetString();
    EXPECT_EQ(thermo->m_width, 6);
    EXPECT_EQ(thermo->m_height, 4);
    // (1, 1) comes from image 3 at (0, 0); (4, 2) from image 0 at (2, 1).
    EXPECT_EQ(thermo->m_raw[1 * 6 + 1], 25600 + 3000);
    // Even column and row choose image 0, and (2, 1) in an image three wide is value 1 * 3 + 2 = 5
    // of its ramp.
    EXPECT_EQ(thermo->m_raw[2 * 6 + 4], 25600 + 5);
    EXPECT_EQ(CapacityGiven(*thermo), 4u * 3 * 2);
    // Flags of 0 load the header only, yet the doubled size must be reported just as with pixels.
    auto header = Load(dir.File("four.irb"), bytes, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->m_width, 6);
    EXPECT_EQ(header->m_height, 4);
    // The first image alone when asked for.
    auto first = Load(dir.File("four.irb"), bytes, CKaloType::lfPixels | CKaloType::lfPreview);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->m_width, 3);
}

TEST(IrbEnhancement, CapacityFollowsTheLargestWidthAndHeight)
{
    TempDir dir;
    std::vector<IrbBlockSpec> blocks;
    const int sizes[4][2] = {{3, 2}, {5, 1}, {2, 4}, {3, 2}};
    for (const auto& s : sizes)
        blocks.push_back({irbImage, IrbImageBlock(IrbHeader(s[0], s[1]), IrbRamp(s[0], s[1]))});
    auto thermo = Load(dir.File("mixed.irb"), IrbContainer(blocks, 4));
    ASSERT_TRUE(thermo) << Irb().GetLastError().GetString();
    // Width 5 and height 4 come from different images, so the capacity is 4 * 5 * 4 = 80. The
    // picture itself follows the first image: 3 doubled is 6.
    EXPECT_EQ(CapacityGiven(*thermo), 4u * 5 * 4);
    EXPECT_EQ(thermo->m_width, 6);
}

TEST(IrbEnhancement, AFailingCallLoadsTheFirstImage)
{
    TempDir dir;
    // Four images go through the memory entry point and six through the file one, so both ways of
    // failing are covered.
    for (int images : {4, 6})
    {
        VarioCamImageHeader h = IrbHeader(3, 2);
        std::memcpy(h.bytes.data() + vch::Comment, "fail", 4);
        std::vector<IrbBlockSpec> blocks;
        for (int i = 0; i < images; ++i)
            blocks.push_back({irbImage, IrbImageBlock(h, IrbRamp(3, 2))});
        auto thermo = Load(dir.File("fail.irb"), IrbContainer(blocks, static_cast<uint8_t>(images)));
        ASSERT_TRUE(thermo) << images << ": " << Irb().GetLastError().GetString();
        EXPECT_EQ(thermo->m_width, 3) << images;
        // Rows of 3 values are stored with a stride of 4, so index 4 + 2 is pixel (2, 1), ramp
        // value 5.
        EXPECT_EQ(thermo->m_raw[4 + 2], 25605) << images << ": the file stays open for the first image";
    }
}

TEST(IrbEnhancement, ManyImagesAreComputedFromTheFileWithinTheCap)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = IrbImages(6, 3, 2, 6);
    auto thermo = Load(dir.File("six.irb"), bytes);
    ASSERT_TRUE(thermo) << Irb().GetLastError().GetString();
    EXPECT_EQ(thermo->m_width, 6);
    EXPECT_EQ(thermo->m_height, 4);
    // Only the file entry point fills the picture with 7777, so this value shows which of the two
    // ran.
    EXPECT_EQ(thermo->m_raw[7], 7777);
    // Here the capacity is the doubled picture, 6 wide and 4 high, or 24. The 6 is not the image
    // count: count times size would be 6 * 3 * 2 = 36.
    EXPECT_EQ(CapacityGiven(*thermo), 6u * 4);

    // Doubled to 8192 x 8194 the picture exceeds 67108864 values: the header-only load reports
    // the first image's size, as the full load would give it.
    VarioCamImageHeader big = IrbHeader(4096, 4097);
    std::vector<IrbBlockSpec> blocks;
    // The blocks carry no pixel values, which keeps the file small; a header-only load is all that
    // is asked of it.
    for (int i = 0; i < 5; ++i)
        blocks.push_back({irbImage, IrbImageBlock(big, {}, 0)});
    auto header = Load(dir.File("big.irb"), IrbContainer(blocks, 5), 0);
    ASSERT_TRUE(header) << Irb().GetLastError().GetString();
    EXPECT_EQ(header->m_width, 4096);
    EXPECT_EQ(header->m_height, 4097);
    auto small = Load(dir.File("six.irb"), bytes, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->m_width, 6);
}

} // namespace
} // namespace quarnet::test
