// NEC sequences: "svt" files with one table for all frames and "svx" files whose frames carry
// their own; frame counts, frame times and the files that are refused.
#include "kalo/tests/vendor/VendorTypes.h"

#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/flir_nec/KaloSqNEC.h"
#include "kalo/tests/support/FormatBattery.h"
#include "kalo/tests/support/NecFixtures.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

namespace quarnet::test
{
namespace
{

// Builds sequence files from small SIT frames, opens them through the two sequence factories and
// checks frame counts, pixels, times and calibration tables. Frame puts a mark into the first
// pixel, so a test can tell which frame ReadFrame delivered. FrameSize gives the byte size that
// the file header must state, with or without a table in the frame. A file that cannot be opened
// as a sequence is reported by an exception from Create or LoadFirstFrame, while IsSequenceFile
// answers with false.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/nec_svt";

// A little-endian frame of 4 x 3 whose first file value marks it.
SitSpec Frame(int16_t mark, const char* time = "081530")
{
    // The table is cleared because an svt frame has none of its own; the svx test puts one back.
    // The block has the full row length and row count of SitBlockSize, not just the 4 x 3 window,
    // and is zero apart from the mark.
    SitSpec spec;
    spec.bigEndian = false;
    spec.table.clear();
    spec.time = time;
    const auto [rowLength, rows] = SitBlockSize(spec);
    spec.block.assign(static_cast<size_t>(rowLength) * rows, 0);
    spec.block[0] = mark;
    return spec;
}

// A frame is a 1024-byte header, 320 x 240 two-byte pixels and, for svx, a 1040-byte table: 154624
// bytes without the table and 155664 with it.
uint32_t FrameSize(bool withTable)
{
    return 1024 + 320 * 240 * 2 + (withTable ? 1040 : 0);
}

// The exceptions come as CException pointers, which the catcher has to release with Delete. An
// exception of another kind passes through and fails the test.
template <class F> bool Throws(F&& f)
{
    try
    {
        f();
    }
    catch (CException* e)
    {
        e->Delete();
        return true;
    }
    return false;
}

TEST(NecSequence, SvtFramesShareTheFileTableAndAreTimedByTheInterval)
{
    TempDir dir;
    const std::string path = dir.File("run.svt");
    const uint32_t size = FrameSize(false);
    // The last two arguments are the frame rate and the interval in seconds. Here the rate is 0
    // and the interval 2, which is read back as 2000 milliseconds.
    std::vector<uint8_t> bytes = BuildSvt({Frame(10), Frame(20), Frame(30)}, size, 0, 2);
    ASSERT_EQ(bytes.size(), 1576u + 3 * size);
    WriteBytes(path, bytes);

    CKaloSqNEC::factory factory;
    EXPECT_EQ(factory.GetExtension(), "svt");
    ASSERT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    EXPECT_EQ(sequence->GetFrameCount(), 3u);
    EXPECT_EQ(sequence->GetFrameInterval(), 2000);

    auto thermo = CThermo::Create();
    // Frame numbers start at 0, so number 2 is the one marked 30. Its own time is 08:15:30, and
    // two intervals of 2 seconds make it 08:15:34.
    ASSERT_TRUE(sequence->ReadFrame(2, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 30 + 8192);
    EXPECT_EQ(thermo->m_cameraId, 28);
    double expected = 0;
    MakeOleDate(&expected, 2013, 7, 4, 8, 15, 34, 0);
    EXPECT_NEAR(thermo->m_dateTime, expected, 1e-9) << "the frame's time + 2 intervals";
    EXPECT_NEAR(Nec().GetPixelTemperature(thermo, 0, 0), 30 / 64.0 + 20, 1e-9);
    // Number 3 is one past the end and raises an exception instead of returning FALSE.
    EXPECT_TRUE(Throws([&] { sequence->ReadFrame(3, thermo, CKaloType::lfPixels); }));

    auto first = CThermo::Create();
    ASSERT_TRUE(factory.LoadFirstFrame(path.c_str(), first, CKaloType::lfPixels));
    EXPECT_EQ(first->m_raw[0], 10 + 8192);
    EXPECT_EQ(first->m_calibrationTable, thermo->m_calibrationTable);

    // A last frame cut short is not a frame.
    bytes.resize(bytes.size() - 10);
    // The file is now 10 bytes short of three frames. The count drops to the two complete ones and
    // opening still succeeds.
    WriteBytes(path, bytes);
    EXPECT_EQ(factory.Create(path.c_str())->GetFrameCount(), 2u);

    // Without an interval the rate gives it.
    const std::string rated = dir.File("rated.svt");
    // With interval 0 the rate of 25 frames a second decides: 1000 / 25 = 40 milliseconds.
    const std::vector<uint8_t> small = BuildSvt({Frame(1)}, size, 25, 0);
    WriteBytes(rated, small);
    EXPECT_EQ(factory.Create(rated.c_str())->GetFrameInterval(), 40);
    SaveFuzzSeed(kCorpus, "svt_one_frame", small);
}

TEST(NecSequence, SvtFilesThatCannotBeReadAreRefused)
{
    TempDir dir;
    const std::string path = dir.File("bad.svt");
    CKaloSqNEC::factory factory;
    const uint32_t size = FrameSize(false);
    const std::vector<std::vector<uint8_t>> refused = {
        BuildSvt({Frame(1)}, 0, 25, 0),                                    // frame size 0
        BuildSvt({Frame(1)}, size, 0, 0),                                  // neither interval nor rate
        BuildSvt({Frame(1)}, size, 25, 0, NecTable({{10, 100}, {0, 50}})), // table out of order
        std::vector<uint8_t>(20, 0),                                       // short header
        std::vector<uint8_t>(24 + 500, 0),                                 // short table
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        std::vector<uint8_t> bytes = refused[i];
        WriteBytes(path, bytes);
        // Both ways into the file are tried, since a caller that wants just the first frame does
        // not go through Create.
        EXPECT_TRUE(Throws([&] { factory.Create(path.c_str()); })) << i;
        auto thermo = CThermo::Create();
        EXPECT_TRUE(Throws([&] { factory.LoadFirstFrame(path.c_str(), thermo, CKaloType::lfPixels); })) << i;
    }
    EXPECT_FALSE(factory.IsSequenceFile(dir.File("missing.svt").c_str()));
}

TEST(NecSequence, SvxFramesCarryTheirOwnTables)
{
    TempDir dir;
    const std::string path = dir.File("run.svx");
    const uint32_t size = FrameSize(true);
    // Both frames carry the same clock time, so the 40 milliseconds between them, checked below,
    // can come only from the rate of 25.
    SitSpec a = Frame(5, "120000"), b = Frame(6, "120000");
    a.table = NecTwoPointTable();
    b.table = NecTable({{0, 0}, {200, 50000}});
    std::vector<uint8_t> bytes = BuildSvx({a, b}, size, 25, 0);
    WriteBytes(path, bytes);
    SaveFuzzSeed(kCorpus, "svx_two_frames", bytes);

    CKaloSqNEC_SVX::factory factory;
    EXPECT_EQ(factory.GetExtension(), "svx");
    ASSERT_TRUE(factory.IsSequenceFile(path.c_str()));
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    EXPECT_EQ(sequence->GetFrameCount(), 2u);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(1, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_raw[0], 6 + 8192);
    auto zero = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(0, zero, CKaloType::lfPixels));
    EXPECT_NE(zero->m_calibrationTable, thermo->m_calibrationTable);
    // Dates count days, so the difference is multiplied by the 86400000 milliseconds of a day.
    // Near day 41459 a double moves in steps of about 0.0006 milliseconds, hence the tolerance of
    // 0.001.
    EXPECT_NEAR((thermo->m_dateTime - zero->m_dateTime) * 86400000.0, 40, 1e-3);

    // Sizes outside 1 .. 3999 are not svx headers.
    bytes[2] = 4000 & 0xFF, bytes[3] = 4000 >> 8;
    // The field at bytes 2 and 3 has its low byte first: 4000 is 0x0FA0, stored as A0 0F, and is
    // the first value above the range.
    WriteBytes(path, bytes);
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
    WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 79));
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
}

} // namespace
} // namespace quarnet::test
