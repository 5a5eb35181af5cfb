// IRB sequences: frames in index order across continuation blocks, frame errors that leave the
// reader usable, and files that are no sequence.
#include "kalo/tests/irb/IrbFixtures.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/other/KaloSqJenoptikIRB.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
namespace
{

TEST(IrbSequence, FramesFollowTheIndexAcrossContinuations)
{
    TempDir dir;
    std::vector<IrbBlockSpec> blocks;
    for (int i = 0; i < 3; ++i)
    {
        VarioCamImageHeader h = IrbHeader(2, 2);
        // A day counts as 1, so i / 86400 dates the frames one second apart.
        h.SetF64(vch::Date, h.F64(vch::Date) + i / 86400.0);
        // A constant raw value per frame, 30000 + i, identifies the frame that was read from its
        // first pixel alone.
        blocks.push_back({irbImage, IrbImageBlock(h, std::vector<uint16_t>(4, static_cast<uint16_t>(30000 + i)))});
    }
    VarioCamImageHeader bad = IrbHeader(2, 2);
    bad.SetU16(vch::PixelFormat, 4);
    // Inserted second, the bad frame makes the order 30000, bad, 30001, 30002. Its eight 16-bit
    // values are the bytes of four 4-byte pixels.
    blocks.insert(blocks.begin() + 1, {irbImage, IrbImageBlock(bad, std::vector<uint16_t>(8, 0))});
    // Two entries stay in the first index block, so frames 2 and 3 are reached only through the
    // continuation. The continuation entry itself must not count as a frame.
    const std::vector<uint8_t> bytes = IrbContainer(blocks, 0, 2);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/irb", "sequence", bytes);
    const std::string path = dir.File("seq.irb");
    WriteBytes(path, bytes);

    CKaloSqJenoptikIRB::factory factory;
    ASSERT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 4u);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(3, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 30002) << "the last frame is listed in the second index block";
    EXPECT_EQ(thermo->m_typeId, 23);
    EXPECT_GT(thermo->m_calibrationTable, 0);

    // A frame of one 4-byte pixel format is refused with its reason; the others still read.
    try
    {
        sequence->ReadFrame(1, thermo, CKaloType::lfPixels);
        ADD_FAILURE() << "a frame of 4-byte pixels was read";
    }
    catch (CException* e)
    {
        char text[100] = {};
        // The text is copied out before Delete, because the exception may not be used afterwards.
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        EXPECT_STREQ(text, "Unsupported VarioCAM Pixel Format: 4.");
    }
    bool refused = false;
    try
    {
        // Four frames have the indices 0..3, so 4 is the first one out of range.
        sequence->ReadFrame(4, thermo, CKaloType::lfPixels);
    }
    catch (CInvalidArgException* e)
    {
        e->Delete();
        refused = true;
    }
    EXPECT_TRUE(refused);
    // Read after both refusals with the same reader and thermogram, to show that neither failure
    // left them broken.
    ASSERT_TRUE(sequence->ReadFrame(2, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 30001);

    auto first = CThermo::Create();
    ASSERT_TRUE(factory.LoadFirstFrame(path.c_str(), first, CKaloType::lfPixels));
    EXPECT_EQ(first->m_raw[0], 30000);

    // One image makes a picture, not a sequence, although the container is the same.
    WriteBytes(path, IrbImages(1, 2, 2, 0));
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
}

} // namespace
} // namespace quarnet::test
