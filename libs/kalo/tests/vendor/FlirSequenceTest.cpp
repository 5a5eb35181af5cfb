// FLIR sequence files: FFF images one after the other, read frame by frame.
#include "kalo/tests/vendor/VendorTypes.h"

#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloSqFlirFFF.h"
#include "kalo/tests/support/FlirFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnet::test
{
namespace
{

// All 12 pixels hold the same value, so a test can tell which frame it was given by looking at
// pixel 0 alone. The width and height are left to the fixture's defaults.
std::vector<uint8_t> Frame(uint16_t base, uint32_t time)
{
    FffSpec spec;
    spec.pixels.assign(12, base);
    spec.time = time;
    return BuildFff(spec);
}

// Joins the images with nothing between them: no index, no count and no padding. A reader has to
// find the frame boundaries from the images themselves.
std::vector<uint8_t> Concatenate(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> out;
    for (const auto& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

TEST(FlirSequence, ConcatenatedImagesAreFrames)
{
    TempDir dir;
    const std::string path = dir.File("two.seq");
    // The two times differ by 1, and the interval expected further down is 1000, so the file's
    // time unit is a thousand times the unit of GetFrameInterval.
    const std::vector<uint8_t> bytes = Concatenate({Frame(15000, 1400000000), Frame(16000, 1400000001)});
    WriteBytes(path, bytes);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_fff", "sequence_of_two", bytes);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_sequence", "two_frames", bytes);

    CKaloSqFlirFFF::factory factory;
    CKaloSqFlirFFF::factory2 factory2;
    EXPECT_EQ(factory.GetExtension(), "seq");
    EXPECT_EQ(factory2.GetExtension(), "fcf");
    ASSERT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 2u);
    auto thermo = CThermo::Create();
    // Frame 1 is read before frame 0 and into the same thermogram. This shows that reading does
    // not depend on file order and that a second read replaces the pixels of the first.
    ASSERT_TRUE(sequence->ReadFrame(1, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 16000);
    ASSERT_TRUE(sequence->ReadFrame(0, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 15000);
    EXPECT_NEAR(sequence->GetFrameInterval(), 1000, 1e-3);

    // Reading past the last frame fails with the FFF type's text.
    try
    {
        // The failure is an exception, not a false result, so the next line reports an error
        // whatever ReadFrame returns. The exception is caught by pointer and must be released with
        // Delete after its message has been used.
        sequence->ReadFrame(2, thermo, CKaloType::lfPixels);
        ADD_FAILURE() << "frame 2 of 2 was read";
    }
    catch (CException* e)
    {
        EXPECT_FALSE(win::ExceptionMessage(e).IsEmpty());
        e->Delete();
    }

    CKaloSq::factory* found = CKaloSqManager::IsSequence(path.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetExtension(), "seq");
    // two.fff is never written to the directory, so this lookup has no file behind it and must
    // find no factory.
    EXPECT_EQ(CKaloSqManager::IsSequence(dir.File("two.fff").c_str()), nullptr);

    auto first = CThermo::Create();
    // The second factory names another extension, yet it must read the first frame of a .seq file.
    ASSERT_TRUE(factory2.LoadFirstFrame(path.c_str(), first, CKaloType::lfPixels));
    EXPECT_EQ(first->m_raw[0], 15000);
}

TEST(FlirSequence, CountFollowsTheFileLength)
{
    TempDir dir;
    const std::vector<uint8_t> one = Frame(15000, 0);
    const std::string path = dir.File("one.seq");
    WriteBytes(path, one);
    CKaloSqFlirFFF::factory factory;
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str())) << "one image is not a sequence";

    // A first image larger than the others, and a tail shorter than a frame.
    FffSpec big;
    big.width = 8;
    big.height = 3;
    big.pixels.assign(24, 15500);
    std::vector<uint8_t> bytes = BuildFff(big);
    // Nine small frames after the large one make ten. Frame 0 is the large image and frame n holds
    // 15000 + n - 1, so frame 3 must give 15002 and a width of 4, not the first image's 8.
    for (int i = 0; i < 9; ++i)
    {
        const std::vector<uint8_t> f = Frame(static_cast<uint16_t>(15000 + i), 0);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    // The 100 bytes are the start of a valid image, so the tail looks like a frame but must not be
    // counted as an eleventh.
    bytes.insert(bytes.end(), one.begin(), one.begin() + 100);
    WriteBytes(path, bytes);
    SaveFuzzSeed("libs/kalo/fuzz/corpus/flir_sequence", "larger_first_and_short_tail", bytes);
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 10u);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(3, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 15002);
    EXPECT_EQ(thermo->m_width, 4);
}

TEST(FlirSequence, ReadersOnSeveralThreadsShareTheFrameType)
{
    TempDir dir;
    const std::string path = dir.File("threads.seq");
    WriteBytes(path, Concatenate({Frame(15000, 0), Frame(16000, 1), Frame(17000, 2)}));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The index t is captured by value because it changes while the threads run. The rest is
    // captured by reference, which holds because the threads are joined before those locals go
    // away.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                CKaloSqFlirFFF::factory factory;
                CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
                auto thermo = CThermo::Create();
                for (int i = 0; i < 30; ++i)
                {
                    // The start is shifted by the thread number: threads 0 to 3 begin at frames 0,
                    // 1, 2 and 0, so different frames are read at the same time.
                    const size_t frame = static_cast<size_t>(i + t) % 3;
                    if (!sequence->ReadFrame(frame, thermo, CKaloType::lfPixels) ||
                        thermo->m_raw[0] != 15000 + 1000 * frame)
                        ++wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace quarnet::test
