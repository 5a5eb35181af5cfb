// Optris radiometric AVI sequences: frame counts after the information frame and against the
// metadata stream, both frame layouts, reuse of a nearby frame's header, time stamps, and frames
// too short for what their header announces.
#include "kalo/tests/optris_irisys_dali/Fixtures.h"

#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/other/OptrisFrame.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnet::test
{
namespace
{

constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/optris_ravi";
// The sequence type goes by this video code: the same frames marked YUYV are turned away in the
// last test.
constexpr uint32_t kYuy2 = MakeFourCC('Y', 'U', 'Y', '2');

// 2024-03-01 12:00:00 as 100-ns ticks.
int64_t NoonTicks()
{
    double date = 0;
    MakeOleDate(&date, 2024, 3, 1, 12, 0, 0, 0);
    return OleDateToTicks(&date);
}

// One-stream frame: a header row of width words, then height rows of signed pixels (value
// seed + index).
std::vector<uint8_t> OneStreamFrame(uint16_t width, uint16_t height, uint32_t serial, int16_t seed)
{
    // The width must be at least 49, because the 98 header bytes have to fit into one row of
    // words. At 50 the row has 100 bytes, two of them padding.
    OptrisHeaderSpec h;
    h.width = width;
    h.height = height;
    h.serial = serial;
    h.ticks = NoonTicks();
    ByteBuilder b(Endian::Little);
    b.Raw(OptrisHeader(h)).PadTo(static_cast<size_t>(width) * 2);
    for (int i = 0; i < width * height; ++i)
        b.I16(static_cast<int16_t>(seed + i));
    return b.Bytes();
}

// The video is one row higher than the image, to make room for the header row. Frame i carries
// serial 1000 + i and pixels that start at i, so a test can tell from the values which frame was
// read.
AviStreamSpec OneStream(int frames, uint16_t width = 50, uint16_t height = 2)
{
    AviStreamSpec s;
    s.compression = kYuy2;
    s.width = width;
    s.height = height + 1;
    for (int i = 0; i < frames; ++i)
        s.frames.push_back(OneStreamFrame(width, height, static_cast<uint32_t>(1000 + i), static_cast<int16_t>(i)));
    return s;
}

std::string Write(const TempDir& dir, const std::vector<uint8_t>& bytes, const char* name = "seq.ravi")
{
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
}

// The factory is gone when this returns, so the sequence has to work without it.
CRefcountPtr<CKaloSq> Open(const std::string& path)
{
    CKaloSqOptris::factory factory;
    return factory.Create(path.c_str());
}

TEST(OptrisSequence, InformationFrameAndMetadataStreamSetTheCount)
{
    struct Case
    {
        const char* name;
        int frames;
        int32_t n;          // INT32_MIN: no information frame
        int metadataFrames; // 0: one stream
        size_t expected;
    };
    // The information frame itself comes off the count, then N more: 101 - 1 - 4 = 96. A negative
    // N takes nothing more, 11 - 1 = 10, and one that is too large stops at 0 and does not wrap
    // round. With two streams the shorter one sets the count.
    const Case cases[] = {
        {"info frame with N = 0", 101, 0, 0, 100},
        {"info frame with N = 4", 101, 4, 0, 96},
        {"no info frame", 5, INT32_MIN, 0, 5},
        {"negative N takes only the info frame", 11, -7, 0, 10},
        {"N beyond the stream takes every frame", 6, 1000, 0, 0},
        {"shorter metadata stream", 100, INT32_MIN, 90, 90},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The information frame is appended as the last frame, so one image fewer is built and the
        // stream still has c.frames in all.
        AviStreamSpec images = OneStream(c.n == INT32_MIN ? c.frames : c.frames - 1, 50, 1);
        if (c.n != INT32_MIN)
            images.frames.push_back(InfoFrame(c.n));
        std::vector<AviStreamSpec> streams{images};
        if (c.metadataFrames)
        {
            AviStreamSpec meta;
            meta.frames.assign(static_cast<size_t>(c.metadataFrames), OptrisHeader({}));
            streams.push_back(meta);
        }
        const std::vector<uint8_t> bytes = AviFile(streams);
        if (c.frames == 101 && c.n == 0)
            SaveFuzzSeed(kCorpus, "info_frame", bytes);
        auto sequence = Open(Write(dir, bytes));
        EXPECT_EQ(sequence->GetFrameCount(), c.expected);
    }
}

TEST(OptrisSequence, OneStreamFramesCarryHeaderPixelsAndTime)
{
    TempDir dir;
    const std::string path = Write(dir, AviFile({OneStream(101)}));
    CKaloSqOptris::factory factory;
    EXPECT_TRUE(factory.IsSequenceFile(path.c_str()));
    auto sequence = Open(path);
    // The interval is in milliseconds, 1000 * scale / rate.
    EXPECT_NEAR(sequence->GetFrameInterval(), 1000.0 / 30, 1e-9);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(45, thermo, CKaloType::lfPixels));
    EXPECT_EQ(thermo->m_typeId, 33);
    EXPECT_EQ(thermo->m_width, 50);
    EXPECT_EQ(thermo->m_height, 2);
    EXPECT_STREQ(thermo->m_serial, "1045");
    EXPECT_EQ(thermo->m_raw[0], 0x8000 + 45);
    // The last pixel has index 99 within the image, so its value is the seed 45 plus 99. The
    // header row does not count as pixels.
    EXPECT_EQ(thermo->m_raw[50 + 49], 0x8000 + 45 + 99);
    // Frame 45 at 30 frames per second lies 1.5 s after the header's time.
    double expected = 0;
    MakeOleDate(&expected, 2024, 3, 1, 12, 0, 1, 500);
    EXPECT_NEAR(thermo->m_dateTime, expected, 1e-9);

    auto first = CThermo::Create();
    ASSERT_TRUE(factory.LoadFirstFrame(path.c_str(), first, CKaloType::lfPixels));
    EXPECT_STREQ(first->m_serial, "1000");
}

TEST(OptrisSequence, HeaderOnlyReadsReuseANearbyFrame)
{
    TempDir dir;
    auto sequence = Open(Write(dir, AviFile({OneStream(500, 50, 1)})));
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(100, thermo, CKaloType::lfPixels));
    // The distance is 9 frames, one below the limit of 10, and no pixels are asked for.
    ASSERT_TRUE(sequence->ReadFrame(109, thermo, 0));
    EXPECT_STREQ(thermo->m_serial, "1100"); // within 500 / 50 frames: the held header
    double expected = 0;
    // 109 / 30 is 3.6333 s, expected here in whole milliseconds as 3.633. The tolerance of 1e-9
    // days is about 0.09 ms, so a leftover third of a millisecond would fail.
    MakeOleDate(&expected, 2024, 3, 1, 12, 0, 3, 633);
    EXPECT_NEAR(thermo->m_dateTime, expected, 1e-9); // but frame 109's time
    // The distance counts from frame 100, whose header is held, and not from frame 109, read last.
    // It is now 10, so frame 110 has its own header read.
    ASSERT_TRUE(sequence->ReadFrame(110, thermo, 0));
    EXPECT_STREQ(thermo->m_serial, "1110");
}

TEST(OptrisSequence, TwoStreamFramesTakeTheHeaderFromTheSecondStream)
{
    TempDir dir;
    AviStreamSpec images;
    images.compression = kYuy2;
    images.rate = 25;
    AviStreamSpec meta;
    for (int i = 0; i < 3; ++i)
    {
        ByteBuilder pixels(Endian::Little);
        // Frames of this layout hold nothing but the 12 pixels, as the header lies in the other
        // stream. Pixel k of frame i is -k - i, which makes the last one of frame 2 equal to -11 -
        // 2 = -13.
        for (int k = 0; k < 12; ++k)
            pixels.I16(static_cast<int16_t>(-k - i));
        images.frames.push_back(pixels.Bytes());
        OptrisHeaderSpec h;
        h.serial = static_cast<uint32_t>(7 + i);
        meta.frames.push_back(OptrisHeader(h));
    }
    const std::vector<uint8_t> bytes = AviFile({images, meta});
    SaveFuzzSeed(kCorpus, "two_streams", bytes);
    auto sequence = Open(Write(dir, bytes));
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(2, thermo, CKaloType::lfPixels));
    EXPECT_STREQ(thermo->m_serial, "9");
    EXPECT_EQ(thermo->m_raw[0], 0x8000 - 2);
    EXPECT_EQ(thermo->m_raw[4 * 2 + 3], 0x8000 - 13); // rows padded to even in memory
}

TEST(OptrisSequence, FramesShorterThanTheirHeaderAnnouncesAreRefused)
{
    TempDir dir;
    AviStreamSpec images = OneStream(3, 50, 2);
    // The second frame is cut short; the buffer still holds the larger first frame's size.
    images.frames[1].resize(50 * 2 * 2);
    // A whole frame has 3 rows of 100 bytes, and frame 1 keeps 200 bytes. Frame 0 is read first so
    // that a check against the buffer's size, not the frame's own, would let the short frame pass
    // with old pixels.
    auto sequence = Open(Write(dir, AviFile({images})));
    auto thermo = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(0, thermo, CKaloType::lfPixels));
    // These exceptions are thrown as pointers, so the handler that catches one has to release it
    // with Delete.
    try
    {
        sequence->ReadFrame(1, thermo, CKaloType::lfPixels);
        ADD_FAILURE() << "a short frame was read";
    }
    catch (CArchiveException* e)
    {
        e->Delete();
    }
    try
    {
        // The count is 3, so index 3 is the first one outside. It raises a different exception
        // from that of a damaged frame.
        sequence->ReadFrame(3, thermo, CKaloType::lfPixels);
        ADD_FAILURE() << "an index beyond the count was read";
    }
    catch (CInvalidArgException* e)
    {
        e->Delete();
    }
}

TEST(OptrisSequence, OtherVideoIsNotTaken)
{
    TempDir dir;
    AviStreamSpec other = OneStream(2);
    // Just the video code differs from a sequence that would be accepted.
    other.compression = MakeFourCC('Y', 'U', 'Y', 'V');
    CKaloSqOptris::factory factory;
    EXPECT_FALSE(factory.IsSequenceFile(Write(dir, AviFile({other})).c_str()));
    // The extension alone is not enough: this is a single picture under a sequence's name.
    EXPECT_FALSE(factory.IsSequenceFile(Write(dir, OptrisFile({}), "not.ravi").c_str()));
}

} // namespace
} // namespace quarnet::test
