/*
 * Exercises the frame list of a document and what is built on it: frame names, aggregation, the
 * open error box and the choice of workflow. Tests fill a set with in-memory frames from Frames or
 * TestImage::Make, act on it, then compare names, times, counts or message codes. SetRecorder
 * listens to one set, so it is created at the point from which messages matter, and its codes are
 * cleared between steps. Many expectations depend on the sort order: a new set is ordered by name,
 * and SetSortOrder(1) orders it by time, which time lookup and the frame rate need.
 */
#include "korvalis/document/ImageSequence.h"

#include "afx/ModalHook.h"
#include "korvalis/document/SqAggregate.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// Frame times count in days, so a step in seconds is divided by this and a time difference is
// multiplied by it to get seconds.
constexpr double kDay = 86400.0;

// Keeps the codes a set sends in the order they arrive. It holds a reference, so the set has to be
// declared before the recorder and outlive it.
class SetRecorder : public AppMessageSubscriber
{
public:
    explicit SetRecorder(ImageSequence& set) : AppMessageSubscriber(2), m_set(set) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages of other sources are dropped, so another set could not add to the codes.
        if (m.source != &m_set)
            return;
        codes.push_back(m.code);
        // The indices are fetched while the message is being handled, and each insertion or
        // removal overwrites the previous ones. Other codes leave them alone, so the tests can
        // still read them after the call returns.
        if (m.code == AppMsg::ImagesInserted || m.code == AppMsg::ImagesRemoving)
            changed = m_set.GetChangedIndices();
    }
    std::vector<int> codes;
    std::vector<int> changed;

private:
    ImageSequence& m_set;
};

CString Name(const char* prefix, int i)
{
    // Two digits keep text order equal to number order up to 99. Without the padding "f10" would
    // sort before "f2" in a set ordered by name.
    char text[32];
    std::snprintf(text, sizeof(text), "%s%02d", prefix, i);
    return CString(text);
}

// Frame i gets the time t0 + i * stepSeconds / kDay. A step of kDay gives whole days, 10, 11, 12
// from t0 = 10, and a step of 0 gives equal times.
PreloadImageVector Frames(int count, double t0, double stepSeconds, const char* prefix = "f")
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(TestImage::Make(Name(prefix, i), t0 + i * stepSeconds / kDay, "sequence"));
    return frames;
}

// Joins a group into a new frame named after its first and last members.
class JoinAggregate : public CSqAggregate
{
public:
    // The group is the first count entries, so count must be at least 1 and no larger than the
    // vector. The size is noted for the test, and the joined frame takes the time of the first
    // member.
    CRefcountPtr<CPreloadImage> Aggregate(const std::vector<CRefcountPtr<CPreloadImage>>& frames, CWnd*,
                                          int count) override
    {
        groups.push_back(count);
        CString name = frames.front()->GetFileName() + "-" + frames[static_cast<size_t>(count - 1)]->GetFileName();
        return TestImage::Make(name, frames.front()->GetDateTime(), "sequence");
    }
    // The tests look at names and group sizes, not at pixels, so there is nothing to combine.
    void Combine(const std::vector<CThermo*>&, CThermo*, CWnd*, int) override {}
    std::vector<int> groups;
};
} // namespace

TEST(ImageSequence, InsertionsReportPositionsAndResortWhenOutOfOrder)
{
    ImageSequence set;
    // Chosen before the recorder exists, so whatever the change of order sends is not among the
    // codes.
    set.SetSortOrder(1);
    SetRecorder rec(set);
    // Appending nothing counts as success, yet sends no message.
    EXPECT_TRUE(set.AppendFrames({}, 1));
    EXPECT_TRUE(rec.codes.empty());

    ASSERT_TRUE(set.AppendFrames(Frames(3, 100.0, 1.0), 1));
    EXPECT_EQ((std::vector<int>{5, 1}), rec.codes) << "the first filling chooses the workflow";
    EXPECT_EQ((std::vector<int>{0, 1, 2}), rec.changed);

    // An older frame lands where its time puts it.
    ASSERT_TRUE(set.AppendFrame(TestImage::Make("old", 99.0, "sequence"), 2));
    EXPECT_EQ(std::vector<int>{0}, rec.changed);
    EXPECT_EQ(CString("old"), set.GetFrame(0)->GetFileName());

    // Equal times are ordered by name.
    ASSERT_TRUE(set.AppendFrame(TestImage::Make("a", 99.0, "sequence"), 2));
    EXPECT_EQ(CString("a"), set.GetFrame(0)->GetFileName());

    // The set holds five frames here: three from Frames, "old" and "a". A position before the
    // start or past the end, a null frame and a refused kind must each leave that count as it is.
    EXPECT_FALSE(set.InsertFrames(-1, Frames(1, 0, 0), 2));
    EXPECT_FALSE(set.InsertFrames(99, Frames(1, 0, 0), 2));
    EXPECT_FALSE(set.InsertFrames(0, {nullptr}, 2));
    EXPECT_FALSE(set.AppendFrame(TestImage::Make("x", 0, "single"), 0)) << "kind 0 does not join a sequence";
    EXPECT_EQ(5, set.GetFrameCount());
}

TEST(ImageSequence, RemovalAndClearMessages)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(10, 0, 1), 1));
    SetRecorder rec(set);
    // The arguments are the first and last index, not an index and a count. A last index before
    // the first removes nothing, but the pair of messages is still sent.
    set.RemoveFrames(5, 2);
    EXPECT_EQ((std::vector<int>{2, 3}), rec.codes);
    EXPECT_EQ(10, set.GetFrameCount());
    rec.codes.clear();
    // A first index past the end is different: the call returns without any message.
    set.RemoveFrames(12, 15);
    EXPECT_TRUE(rec.codes.empty());
    // The last index is cut to the end of the list, so 8 to 20 removes frames 8 and 9 and leaves
    // eight.
    set.RemoveFrames(8, 20);
    EXPECT_EQ((std::vector<int>{8, 9}), rec.changed);
    EXPECT_EQ(8, set.GetFrameCount());

    // A value other than 0 is needed here, or the reset of the sort order by Clear would not show.
    set.SetSortOrder(1);
    rec.codes.clear();
    set.Clear();
    EXPECT_EQ((std::vector<int>{9, 10}), rec.codes);
    EXPECT_EQ(0, set.GetSortOrder());
    rec.codes.clear();
    // Clearing an empty set stays silent.
    set.Clear();
    EXPECT_TRUE(rec.codes.empty());
}

TEST(ImageSequence, FindFrameByTimeTakesTheNearerAndTheLaterOnATie)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(3, 10.0, kDay), 1)); // days 10, 11, 12
    // Starts at a value no lookup here returns, which proves that a failed search writes -1.
    int index = 7;
    EXPECT_EQ(nullptr, set.FindFrameByTime(10.5, &index)) << "sorted by name";
    EXPECT_EQ(-1, index);
    set.SetSortOrder(1);
    struct Case
    {
        double time;
        int index;
    };
    // Times outside the sequence take the nearest end. 10.4 is 0.4 from day 10 and 0.6 from day
    // 11, so it gives index 0. 10.5 is exactly representable, so it is a true tie and goes to the
    // later frame, index 1.
    for (const Case c : {Case{9.0, 0}, Case{10.4, 0}, Case{10.5, 1}, Case{10.6, 1}, Case{11.0, 1}, Case{20.0, 2}})
    {
        ASSERT_NE(nullptr, set.FindFrameByTime(c.time, &index));
        EXPECT_EQ(c.index, index) << c.time;
    }
}

TEST(ImageSequence, EqualStampsAreSpreadOut)
{
    const double t = 45000.0;
    ImageSequence set;
    set.SetSortOrder(1);
    // Three frames share one stamp and the next follows 0.3 s later. The gap is divided by the
    // three, giving offsets of 0, 0.1, 0.2 and, for the last frame, its own 0.3 s.
    PreloadImageVector frames{TestImage::Make("a", t, "sequence"), TestImage::Make("b", t, "sequence"),
                              TestImage::Make("c", t, "sequence"), TestImage::Make("d", t + 0.3 / kDay, "sequence")};
    ASSERT_TRUE(set.AppendFrames(frames, 1));
    // A double near 45000 days resolves about 6e-7 s, so the tolerance of 1e-6 s leaves little
    // more than that rounding.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(i * 0.1, (set.GetFrameTime(i) - t) * kDay, 1e-6) << i;

    ImageSequence same;
    same.SetSortOrder(1);
    ASSERT_TRUE(same.AppendFrames(
        {TestImage::Make("a", t, "sequence"), TestImage::Make("b", t, "sequence"), TestImage::Make("c", t, "sequence")},
        1));
    // With no different time to measure a gap against, a fixed step of 0.04 s is used: the third
    // frame lands at 2 * 0.04 = 0.08 s.
    EXPECT_NEAR(0.08, (same.GetFrameTime(2) - t) * kDay, 1e-6);

    // A trailing run is spread over the gap before it: 0.5 s for each of its two frames.
    ImageSequence tail;
    tail.SetSortOrder(1);
    ASSERT_TRUE(
        tail.AppendFrames({TestImage::Make("a", t, "sequence"), TestImage::Make("b", t + 0.5 / kDay, "sequence"),
                           TestImage::Make("c", t + 0.5 / kDay, "sequence")},
                          1));
    EXPECT_NEAR(1.0, (tail.GetFrameTime(2) - t) * kDay, 1e-6);
}

TEST(ImageSequence, FrameRateFromTheMedianInterval)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(40, 45000.0, 0.04), 1));
    // Frames ordered by name have no usable intervals, so the fallback of 15 is returned although
    // the stamps are 0.04 s apart.
    EXPECT_DOUBLE_EQ(15.0, set.EstimateFrameRate()) << "sorted by name";
    set.SetSortOrder(1);
    // One frame in 0.04 s is 25 per second. Rounding of the stamps can shift an interval by about
    // 6e-7 s, or the rate by about 4e-4, hence the tolerance.
    EXPECT_NEAR(25.0, set.EstimateFrameRate(), 1e-3);

    ImageSequence still;
    still.SetSortOrder(1);
    ASSERT_TRUE(still.AppendFrames(Frames(3, 45000.0, 0), 1));
    EXPECT_DOUBLE_EQ(15.0, still.EstimateFrameRate());
}

TEST(ImageSequence, AggregationKeepsALoneLastFrame)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(10, 0, 1), 1));
    JoinAggregate join;
    // Ten frames in threes make f00 to f02, f03 to f05 and f06 to f08. The remaining f09 is not
    // handed to the aggregate, which would have renamed it "f09-f09".
    set.Aggregate(3, &join, nullptr);
    ASSERT_EQ(4, set.GetFrameCount());
    EXPECT_EQ(CString("f00-f02"), set.GetFrame(0)->GetFileName());
    EXPECT_EQ(CString("f06-f08"), set.GetFrame(2)->GetFileName());
    EXPECT_EQ(CString("f09"), set.GetFrame(3)->GetFileName());
}

TEST(ImageSequence, AggregatingEverythingOverSeveralPassesGivesOneFrame)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(300, 0, 1), 1));
    JoinAggregate join;
    // A call to the aggregate gets at most 200 frames, so 300 cannot be joined in one go. The
    // results of the first pass have to be joined again until one frame is left.
    set.Aggregate(300, &join, nullptr);
    ASSERT_EQ(1, set.GetFrameCount());
    for (int group : join.groups)
        EXPECT_LE(group, 200);

    ImageSequence same;
    ASSERT_TRUE(same.AppendFrames(Frames(5, 0, 1), 1));
    EXPECT_DOUBLE_EQ(1.0, same.Aggregate(1, &join, nullptr)) << "factor 1 changes nothing";
    EXPECT_EQ(5, same.GetFrameCount());
}

TEST(ImageSequence, ReplaceFrameAndFrameData)
{
    ImageSequence set;
    ASSERT_TRUE(set.AppendFrames(Frames(3, 0, 1), 1));
    // The set is ordered by name, so the new "f99" does not stay at index 1 but moves behind "f02"
    // to index 2. The replaced frame is returned to the caller.
    CRefcountPtr<CPreloadImage> old = set.ReplaceFrame(1, TestImage::Make("f99", 0, "sequence"));
    ASSERT_TRUE(old);
    EXPECT_EQ(CString("f01"), old->GetFileName());
    EXPECT_EQ(CString("f99"), set.GetFrame(2)->GetFileName());
    EXPECT_FALSE(set.ReplaceFrame(5, TestImage::Make("x")));

    struct Data : IDestroyable
    {
    };
    // The serial is the key under which data is attached to a frame, and clearing by that key
    // removes it again.
    EXPECT_EQ(101, set.NextSerial());
    set.SetFrameData(0, 101, new Data());
    auto spare = std::make_unique<Data>();
    set.SetFrameData(9, 101, spare.get()); // no frame: not taken over, the caller still owns it
    EXPECT_NE(nullptr, set.GetFrameData(0, 101));
    set.ClearFrameData(101);
    EXPECT_EQ(nullptr, set.GetFrameData(0, 101));
}

TEST(FrameNamer, NamesFollowTheFramesOfTheDocument)
{
    FrameNamer namer;
    namer.Advance(nullptr);
    EXPECT_EQ(CString("i000001"), namer.Format());

    // The first document is only remembered; moving to another one scans its frames.
    ThermoDoc first;
    ThermoDoc doc;
    for (const char* name : {"i000001", "i000002", "i000003"})
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(TestImage::Make(name, 0, "memory"), 1));
    FrameNamer moving;
    // Although this document already holds i000001, its frames are not looked at on the first
    // call.
    moving.Advance(&doc);
    EXPECT_EQ(CString("i000001"), moving.Format());
    moving.Advance(&first);
    moving.Advance(&doc);
    // After a scan the name is the highest number found plus two: 3 gives 5 here, and 2147483645
    // gives 2147483647 below.
    EXPECT_EQ(CString("i000005"), moving.Format());

    ThermoDoc last;
    ASSERT_TRUE(last.GetImageSequence()->AppendFrame(TestImage::Make("i2147483645", 0, "memory"), 1));
    FrameNamer wrap;
    wrap.Advance(&first);
    wrap.Advance(&last);
    EXPECT_EQ(CString("i2147483647"), wrap.Format());
    // The number is already the largest a 32-bit int can hold, so the next step moves the letter
    // from i to j and restarts at 1.
    wrap.Advance(&last);
    EXPECT_EQ(CString("j000001"), wrap.Format());
}

TEST(FrameNamer, LettersWrapWithinTheirCase)
{
    // Letters compare by character code, where Z is below i and i is below z. So "Z2147483646"
    // leaves the namer at its own i, which steps to j, while z is taken over and wraps to a.
    struct Case
    {
        const char* last;
        const char* next;
    };
    // A frame at the last number makes the next name wrap at once; the larger letter wins (z over
    // i, i over Z).
    for (const Case c : {Case{"z2147483646", "a000001"}, Case{"Z2147483646", "j000001"}})
    {
        ThermoDoc doc;
        ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(TestImage::Make(c.last, 0, "memory"), 1));
        ThermoDoc other;
        FrameNamer namer;
        // Remembers another document first, so that the next call counts as a move and scans the
        // frames.
        namer.Advance(&other);
        namer.Advance(&doc);
        EXPECT_EQ(CString(c.next), namer.Format()) << c.last;
    }
}

TEST(ImageSequence, OpenErrorBoxes)
{
    std::vector<UINT> types;
    // The hook answers the box without showing it. It refers to the local vector, so it must not
    // stay installed after the test; the previous hook is put back at the end.
    auto previous = afx::SetModalHook(
        [&](const afx::ModalRequest& r, afx::ModalAnswer& a)
        {
            types.push_back(r.type);
            a.result = IDYES;
            return true;
        });
    // Code 7 gives IDCANCEL without asking, while code 3 asks and passes the user's answer on.
    EXPECT_EQ(IDCANCEL, ShowImageOpenError(7));
    EXPECT_TRUE(types.empty());
    EXPECT_EQ(IDYES, ShowImageOpenError(3));
    ASSERT_EQ(1u, types.size());
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), types[0]);
    afx::SetModalHook(previous);
}

TEST(ImageWorkflow, CollectionFileBesideTheSequence)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("korv_doc_cltsq_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ThermoDoc doc;
    auto* frame = new TestImage("run.seq", 0, "sequence");
    frame->m_source = CString((dir / "run.seq").string().c_str());
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(frame, 1));
    ASSERT_EQ(1, doc.GetImageSequence()->IsFileBased());
    CString path;
    ASSERT_TRUE(GetCollectionFilePath(&doc, &path));
    EXPECT_EQ(CString((dir / "run.cltsq").string().c_str()), path);

    // The path to write is known before the file exists, but there is nothing to read yet.
    EXPECT_FALSE(FindCollectionFileToRead(&doc, &path));

    // The folder's own collection is read while the sequence has none, but never written.
    std::ofstream(dir / ".cltsq") << "x";
    ASSERT_TRUE(GetCollectionFilePath(&doc, &path));
    EXPECT_EQ(CString((dir / "run.cltsq").string().c_str()), path);
    ASSERT_TRUE(FindCollectionFileToRead(&doc, &path));
    EXPECT_EQ(CString((dir / ".cltsq").string().c_str()), path);
    std::ofstream(dir / "run.cltsq") << "x";
    // Once the sequence has its own collection, it goes before the folder's.
    ASSERT_TRUE(FindCollectionFileToRead(&doc, &path));
    EXPECT_EQ(CString((dir / "run.cltsq").string().c_str()), path);

    // A second opening into the filled set leaves it without a source.
    auto* more = new TestImage("more.seq", 0, "sequence");
    more->m_source = frame->m_source;
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrame(more, 1));
    EXPECT_FALSE(GetCollectionFilePath(&doc, &path));
    fs::remove_all(dir);
}

TEST(ImageWorkflow, RegistryChoosesByKindThenByOrder)
{
    PreloadImageVector singles{TestImage::Make("a.irb", 0, "single"), TestImage::Make("b.irb", 0, "stream")};
    PreloadImageVector mixed{TestImage::Make("a.irb", 0, "single"), TestImage::Make("s", 0, "sequence")};
    auto& registry = WorkflowRegistry::Instance();
    EXPECT_EQ(0, registry.Choose(singles, 2)->GetType());
    EXPECT_EQ(1, registry.Choose(singles, 1)->GetType());
    // A single frame of class "sequence" among the others is enough to get workflow 1, even when
    // kind 0 is asked for.
    EXPECT_EQ(1, registry.Choose(mixed, 0)->GetType());
    EXPECT_EQ(0, registry.Choose({}, 2)->GetType());
    EXPECT_EQ(CString("Individual Frames"), WorkflowKindText(0));
    EXPECT_EQ(CString(), WorkflowKindText(2));
}
