// Sequences: the frame-interval estimate, titles, the factory lookup and a sequence of the test
// format read frame by frame.
#include "kalo/types/KaloSq.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloType.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace quarnet;
using namespace quarnet::test;

constexpr double kMillisecond = 1.0 / (24.0 * 60 * 60 * 1000);

// Frames that carry nothing but a time stamp; remembers which frames were asked for.
class CTimedSequence : public CKaloSq
{
public:
    CTimedSequence(const CString& path, std::vector<double> times) : CKaloSq(path), m_times(std::move(times)) {}
    size_t GetFrameCount() override { return m_times.size(); }
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned flags) override
    {
        m_read.push_back(index);
        m_flags.push_back(flags);
        if (index >= m_times.size())
            return FALSE;
        thermo->m_dateTime = m_times[index];
        return TRUE;
    }
    std::vector<size_t> m_read;
    std::vector<unsigned> m_flags;

private:
    std::vector<double> m_times;
};

CRefcountPtr<CTimedSequence> Timed(std::vector<double> times)
{
    return CRefcountPtr<CTimedSequence>(new CTimedSequence("/data/run.tsq", std::move(times)));
}

std::vector<double> Steps(size_t n, double stepMs, double start = 45000.25)
{
    std::vector<double> times;
    for (size_t i = 0; i < n; ++i)
        times.push_back(start + double(i) * stepMs * kMillisecond);
    return times;
}

TEST(KaloSqTest, FrameIntervalEstimate)
{
    struct Case
    {
        const char* what;
        std::vector<double> times;
        double expected;
    };
    std::vector<double> firstStepZero = Steps(30, 10.0);
    firstStepZero[3] = firstStepZero[0]; // k = 3: the first estimate is 0, the whole-file one wins
    std::vector<double> unevenStart = Steps(30, 10.0);
    unevenStart[3] = unevenStart[0] + 90 * kMillisecond; // 30 ms a frame against 10 over the file
    std::vector<double> lastEqualsFirst = Steps(30, 10.0);
    lastEqualsFirst[29] = lastEqualsFirst[0]; // the whole-file estimate is 0: the first one stays
    const Case cases[] = {
        {"no frame", {}, 0.0},
        {"one frame", {45000.0}, 0.0},
        {"15 frames 40 ms apart", Steps(15, 40.0), 40.0},
        {"equal time stamps", std::vector<double>(5, 45000.5), 2.0},
        {"1 ms steps are floored", Steps(100, 1.0), 2.0},
        {"first estimate 0", firstStepZero, 10.0},
        {"smaller estimate wins", unevenStart, 10.0},
        {"whole-file estimate 0", lastEqualsFirst, 10.0},
    };
    for (const Case& c : cases)
        // OLE dates near 45000 days resolve about a microsecond.
        EXPECT_NEAR(Timed(c.times)->GetFrameInterval(), c.expected, 1e-3) << c.what;
}

TEST(KaloSqTest, FrameIntervalReadsFirstKthAndLastFrameWithFlags0)
{
    struct Case
    {
        size_t n;
        std::vector<size_t> read;
    };
    const Case cases[] = {{2, {0, 1, 1}}, {19, {0, 1, 18}}, {20, {0, 2, 19}}, {100, {0, 10, 99}}};
    for (const Case& c : cases)
    {
        CRefcountPtr<CTimedSequence> sq = Timed(Steps(c.n, 5.0));
        sq->GetFrameInterval();
        EXPECT_EQ(sq->m_read, c.read) << c.n;
        EXPECT_EQ(sq->m_flags, std::vector<unsigned>(3, 0u)) << c.n;
    }
}

TEST(KaloSqTest, TitleIsTheFileNameWithoutTheLastExtension)
{
    const char* paths[] = {"/data/rec/run1.part.irs", "C:\\data\\rec\\run1.part.irs", "run1.part.irs"};
    for (const char* path : paths)
    {
        CRefcountPtr<CTimedSequence> sq(new CTimedSequence(path, {}));
        EXPECT_EQ(sq->GetTitle(), "run1.part") << path;
        EXPECT_EQ(sq->GetFileName(), path);
    }
    CRefcountPtr<CTimedSequence> bare(new CTimedSequence("/data/noext", {}));
    EXPECT_EQ(bare->GetTitle(), "noext");
}

TEST(KaloSqTest, ManagerListsTheExtensionsInRegistryOrder)
{
    // Both test factories read "tsq"; nothing else is registered in this program.
    EXPECT_EQ(CKaloSqManager::EnumExtensions(), "*.tsq;*.tsq");
    CString text("stale");
    CKaloSqManager::EnumExtensions(text);
    EXPECT_EQ(text, "*.tsq;*.tsq");
}

TEST(KaloSqTest, ManagerFindsTheFactoryWhoseFirstFrameHasACamera)
{
    TempDir root;
    const std::vector<uint8_t> good = TestSequenceFile(2, 1, {{45000.0, {1, 2}}});
    const std::vector<uint8_t> noCamera = TestSequenceFile(2, 1, {{45000.0, {1, 2}}}, 0);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool found; // by the test format's factory; the decoy never answers
    };
    const Case cases[] = {
        {"a.tsq", good, true},      // the decoy stands first, gives no camera, the walk goes on
        {"B.TSQ", good, true},      // extensions compare without regard to case
        {"throw.tsq", good, true},  // the decoy's exception is swallowed
        {"c.irs", good, false},     // no factory for the extension
        {"d.tsq", noCamera, false}, // a first frame without a camera is no sequence
        {"e.tsq", {'S', 'E', 'Q'}, false},
    };
    for (const Case& c : cases)
    {
        ByteBuilder b;
        b.Raw(c.bytes.data(), c.bytes.size());
        const std::string path = root.File(c.name);
        b.WriteFile(path);
        CKaloSq::factory* factory = CKaloSqManager::IsSequence(path.c_str());
        EXPECT_EQ(factory, c.found ? &TestSequenceFactory() : nullptr) << c.name;
    }
    EXPECT_EQ(CKaloSqManager::IsSequence(root.File("missing.tsq").c_str()), nullptr);
}

TEST(KaloSqTest, TwoFrameSequenceReadFrameByFrame)
{
    TempDir root;
    const std::string path = root.File("pair.tsq");
    ByteBuilder b;
    const double t0 = 45000.5;
    b.Raw(TestSequenceFile(3, 2, {{t0, {10, 11, 12, 13, 14, 15}}, {t0 + 40 * kMillisecond, {20, 21, 22, 23, 24, 25}}}));
    b.WriteFile(path);

    CKaloSq::factory* factory = CKaloSqManager::IsSequence(path.c_str());
    ASSERT_EQ(factory, &TestSequenceFactory());
    CRefcountPtr<CKaloSq> sq = factory->Create(path.c_str());
    ASSERT_TRUE(sq);
    EXPECT_EQ(sq->GetTitle(), "pair");
    ASSERT_EQ(sq->GetFrameCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        CRefcountPtr<CThermo> thermo = CThermo::Create();
        ASSERT_TRUE(sq->ReadFrame(i, thermo, CKaloType::lfPixels)) << i;
        EXPECT_EQ(thermo->m_width, 3);
        EXPECT_EQ(thermo->m_height, 2);
        EXPECT_EQ(thermo->m_cameraId, kLinearCameraId);
        EXPECT_DOUBLE_EQ(thermo->m_dateTime, t0 + double(i) * 40 * kMillisecond);
        EXPECT_EQ(thermo->m_raw[thermo->RawDataWidth() + 2], 15 + 10 * i);
    }
    EXPECT_NEAR(sq->GetFrameInterval(), 40.0, 1e-3);
    CRefcountPtr<CThermo> beyond = CThermo::Create();
    EXPECT_FALSE(sq->ReadFrame(2, beyond, 0));
}

} // namespace
