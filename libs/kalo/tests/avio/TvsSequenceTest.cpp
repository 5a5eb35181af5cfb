// TVS sequences: geometry by model, frame time stamps, 12-bit readings in big-endian words, and
// files too short to hold a frame.
#include "basalt/OleDate.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/avio_dias/KaloSqTVS.h"
#include "kalo/tests/avio/AvioFixtures.h"
#include "kalo/tests/support/FormatBattery.h"
#include "testsupport/Seeds.h"
#include "testsupport/TempRoot.h"
#include "win/Error.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnet::test
{
namespace
{

// Builds sequence files from a TvsSpec and opens them through CKaloSqTVS or its factory, then
// reads single frames into a CThermo. The model named in the file decides the picture height, the
// size of a frame and where its pixels start, and every frame position follows from these. Files
// that cannot be opened as a sequence raise a CFileException, which OsErrorOf turns into a number
// to compare. The last test relies on a dead-pixel map that has to exist before the first lookup
// in the process.
constexpr const char* kCorpus = "libs/kalo/fuzz/corpus/avio_tvs";

// Fills a 320 by 240 frame with one value; the other fields keep their defaults, to be changed by
// the caller.
TvsFrame Frame(uint8_t minute, uint16_t fill)
{
    TvsFrame f;
    f.minute = minute;
    f.words.assign(320 * 240, fill);
    return f;
}

// The operating-system error of the file exception a call raises; 0 when it raises none.
template <class F> LONG OsErrorOf(F&& call)
{
    try
    {
        // Only a CFileException is caught; an exception of another type passes through to the test
        // framework.
        call();
    }
    catch (CFileException* e)
    {
        // The code is copied before Delete, which frees the exception object. Exceptions of this
        // kind are thrown by pointer and belong to whoever catches them.
        const LONG error = e->m_lOsError;
        e->Delete();
        return error;
    }
    return 0;
}

TEST(AvioTvsSequence, Tvs700FramesWithTimeStampsAndTwelveBitReadings)
{
    TempDir dir;
    TvsSpec spec;
    spec.frames = {Frame(0, 0x1000), Frame(1, 0x2000), Frame(2, 0xABC0)};
    // The reading is in the upper 12 bits of the word: 0xABC0 gives 0xABC and 0xFFFF gives 4095,
    // with the low four bits dropped.
    spec.frames[2].words[5] = 0xFFFF;
    spec.frames[2].second = 42;
    const std::string path = dir.File("three.tvs");
    WriteBytes(path, BuildTvs(spec));

    CKaloSqTVS::factory factory;
    EXPECT_TRUE(factory.IsSequenceFile(path.c_str()));
    EXPECT_EQ(factory.GetExtension(), "tvs");
    CRefcountPtr<CKaloSq> sequence = factory.Create(path.c_str());
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    // 153600 bytes of pixels and 2048 more, 155648 in all. The third frame therefore starts 311296
    // bytes after the first.
    EXPECT_EQ(static_cast<CKaloSqTVS&>(*sequence).GetFrameSize(), 320u * 240 * 2 + 2048);
    EXPECT_EQ(static_cast<CKaloSqTVS&>(*sequence).GetPixelOffset(), 12u);
    CRefcountPtr<CThermo> t = CThermo::Create();
    ASSERT_TRUE(sequence->ReadFrame(2, t, CKaloType::lfPixels));
    EXPECT_EQ(t->m_typeId, 7);
    EXPECT_EQ(t->m_cameraId, 7);
    ASSERT_EQ(t->m_width, 320);
    ASSERT_EQ(t->m_height, 240);
    EXPECT_EQ(t->m_raw[0], 0xABC);
    EXPECT_EQ(t->m_raw[5], 4095);
    EXPECT_EQ(t->m_rawMax, 4095);
    double time = 0;
    // Minute 2 and second 42 were set on the third frame only, so a reader that took the time of
    // another frame would fail here.
    MakeOleDate(&time, 2026, 5, 13, 10, 2, 42, 0);
    EXPECT_NEAR(t->m_dateTime, time, 1e-9);
    EXPECT_TRUE(t->m_presence & CThermo::pfDateTime);
    EXPECT_STREQ(t->m_serial, "AB12");
    EXPECT_NEAR(t->m_fullMax, 150, 1e-9);
    EXPECT_GT(sequence->GetFrameInterval(), 0);

    // Header only: no pixels, the time all the same.
    CRefcountPtr<CThermo> header = CThermo::Create();
    ASSERT_TRUE(factory.LoadFirstFrame(path.c_str(), header, 0));
    EXPECT_EQ(header->m_raw, nullptr);
    MakeOleDate(&time, 2026, 5, 13, 10, 0, 0, 0);
    EXPECT_NEAR(header->m_dateTime, time, 1e-9);
}

// The first and the last pixel carry different values, so a wrong offset, height or byte order
// shows at one end or the other.
TEST(AvioTvsSequence, GeometryFollowsTheModel)
{
    TempDir dir;
    struct Case
    {
        const char* model;
        ETPicFileType type;
        ECameraId camera;
        int height;
        uint64_t frameSize;
        uint64_t pixels;
    };
    // TVS-600 pictures have 236 rows, or 151040 bytes, starting at 652 in a frame of 153600.
    // TVS-200 shares type and geometry with TVS-700 and differs only in the camera id.
    const Case cases[] = {
        {"TVS-600", 2, 2, 236, 153600, 652},
        {"TVS-700", 7, 7, 240, 153600 + 2048, 12},
        {"TVS-200", 7, 26, 240, 153600 + 2048, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        TvsSpec spec;
        spec.model = c.model;
        TvsFrame f;
        f.words.assign(320 * static_cast<size_t>(c.height), 0x7770);
        // Index 320 * 236 - 1 = 75519 for the TVS-600 and 76799 for the others.
        f.words.back() = 0x1230;
        spec.frames = {f};
        const std::vector<uint8_t> bytes = BuildTvs(spec);
        const std::string path = dir.File(std::string(c.model) + ".tvs");
        WriteBytes(path, bytes);
        CKaloSqTVS sequence(path.c_str());
        EXPECT_EQ(sequence.GetFrameSize(), c.frameSize);
        EXPECT_EQ(sequence.GetPixelOffset(), c.pixels);
        CRefcountPtr<CThermo> t = CThermo::Create();
        ASSERT_TRUE(sequence.ReadFrame(0, t, CKaloType::lfPixels));
        EXPECT_EQ(t->m_typeId, c.type);
        EXPECT_EQ(t->m_cameraId, c.camera);
        EXPECT_EQ(t->m_height, c.height);
        EXPECT_EQ(t->m_raw[0], 0x777);
        EXPECT_EQ(t->m_raw[320 * c.height - 1], 0x123);
        EXPECT_EQ(t->m_valueFlags, c.type == 7 ? 7u : 5u);
    }
}

TEST(AvioTvsSequence, ShortFilesAndDatesThatDoNotExist)
{
    TempDir dir;
    TvsSpec spec;
    spec.model = "TVS-600";
    spec.frames = {TvsFrame()};
    spec.frames[0].words.assign(320 * 236, 0x1000);
    // Month 13 cannot be turned into a date. The frame is still read, with a time of 0, and the
    // date flag stays set.
    spec.frames[0].month = 13;
    std::vector<uint8_t> bytes = BuildTvs(spec);
    ASSERT_EQ(bytes.size(), 153600u + 2048);
    SaveFuzzSeed(kCorpus, "tvs600_one_frame", bytes);
    const std::string path = dir.File("one.tvs");
    WriteBytes(path, bytes);
    CKaloSqTVS sequence(path.c_str());
    EXPECT_EQ(sequence.GetFrameCount(), 1u);
    CRefcountPtr<CThermo> t = CThermo::Create();
    ASSERT_TRUE(sequence.ReadFrame(0, t, 0));
    EXPECT_EQ(t->m_dateTime, 0);
    EXPECT_TRUE(t->m_presence & CThermo::pfDateTime);

    // One byte less: no whole frame.
    bytes.erase(bytes.begin());
    WriteBytes(path, bytes);
    EXPECT_EQ(OsErrorOf([&] { CKaloSqTVS shorter(path.c_str()); }), ERROR_INVALID_BLOCK);
    // A trailer that names no model, and a file shorter than a trailer.
    std::vector<uint8_t> foreign(4000, 0);
    WriteBytes(path, foreign);
    CKaloSqTVS::factory factory;
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
    // IsSequenceFile answers false for the same file, while Create has no such answer to give and
    // raises the error.
    EXPECT_EQ(OsErrorOf([&] { factory.Create(path.c_str()); }), ERROR_INVALID_BLOCK);
    WriteBytes(path, std::vector<uint8_t>(79, 0));
    EXPECT_FALSE(factory.IsSequenceFile(path.c_str()));
    // A file that is too short is just not a sequence, but one that cannot be opened raises an
    // exception even from IsSequenceFile.
    EXPECT_NE(OsErrorOf([&] { factory.IsSequenceFile(dir.File("missing.tvs").c_str()); }), 0);
}

TEST(AvioTvsSequence, DeadPixelMapOfTheSerialIsAppliedToEveryFrame)
{
    // The map of serial AB12 (pixels 1 and 2 of row 0 lie between 0 and 3) is written by the
    // program's environment, before the process first looks for maps.
    TempDir dir;
    TvsSpec spec;
    TvsFrame frame;
    frame.words.assign(320 * 240, 0x2000);
    frame.words[0] = 0x1000;
    // Without the map these two would be loaded as 0xFFF, far above both neighbours.
    frame.words[1] = frame.words[2] = 0xFFF0;
    frame.words[3] = 0x4000;
    spec.frames = {frame, frame};
    const std::string path = dir.File("dead.tvs");
    WriteBytes(path, BuildTvs(spec));
    CKaloSqTVS sequence(path.c_str());
    for (size_t n = 0; n < 2; ++n)
    {
        CRefcountPtr<CThermo> t = CThermo::Create();
        ASSERT_TRUE(sequence.ReadFrame(n, t, CKaloType::lfPixels));
        EXPECT_EQ(t->m_raw[0], 0x100);
        // Pixels 1 and 2 must rise from 0x100 towards 0x400; even steps would give 0x200 and
        // 0x300. The checks ask only for the order, not for exact values.
        EXPECT_GT(t->m_raw[1], 0x100);
        EXPECT_LT(t->m_raw[1], t->m_raw[2]);
        EXPECT_LT(t->m_raw[2], 0x400);
        // Pixel 4 is outside the mapped gap and must keep its own reading.
        EXPECT_EQ(t->m_raw[4], 0x200);
    }
}

} // namespace
} // namespace quarnet::test
