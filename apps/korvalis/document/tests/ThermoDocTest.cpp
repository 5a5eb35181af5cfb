/*
 * Drives ThermoDoc through its public calls and compares the message codes, parameters and frame
 * indices that subscribers see with fixed lists. Fill puts TestImage frames into the document's
 * image sequence, TestDoc keeps the view hints and the index left after FrameLeft, and a Recorder
 * logs messages in delivery order. A Recorder hears nothing sent before its construction, so a
 * test about one step creates it after the selections leading up to that step, or clears its log
 * in between. Application settings, the modal hook and the current document are process-wide, so
 * the tests that touch them put them back.
 */
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/acquisition/RealtimeSupply.h"

#include "afx/ModalHook.h"
#include "basalt/AppConfig.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
struct Seen
{
    int code;
    int param;
    int index; // the document's frame index while the message was delivered
};

class TestDoc : public ThermoDoc
{
public:
    void OnAppMessageSent(const AppMessage& message) override
    {
        // The base class must react first: the index read below is then the one the document has
        // after handling FrameLeft itself, not the one before.
        ThermoDoc::OnAppMessageSent(message);
        if (message.code == AppMsg::FrameLeft)
            indexAfterLeft.push_back(GetCurrentFrameIndex());
    }
    // Replaces the base version without calling it, so no view work happens and the hints can be
    // compared as plain numbers.
    void UpdateViews(int hint) override { hints.push_back(hint); }
    std::vector<int> indexAfterLeft;
    std::vector<int> hints;
};

class Recorder : public AppMessageSubscriber
{
public:
    // Keeps a reference to the document, so a Recorder must be declared after its document and die
    // before it.
    Recorder(ThermoDoc& doc, std::set<int> codes) : AppMessageSubscriber(2), m_doc(doc), m_codes(std::move(codes)) {}
    void OnAppMessage(const AppMessage& m) override
    {
        // Messages come from the document or from its image sequence; those of any other source
        // are dropped before logging and before the callback.
        if (m.source != &m_doc && m.source != m_doc.GetImageSequence())
            return;
        // An empty code set records every message that passed the source check.
        if (m_codes.empty() || m_codes.count(m.code))
            seen.push_back({m.code, m.param, m_doc.GetCurrentFrameIndex()});
        // Runs for codes outside m_codes too, so a callback has to test the code itself. It runs
        // after logging, which means that messages caused by the callback are logged behind the
        // one that triggered it.
        if (onMessage)
            onMessage(m);
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const auto& s : seen)
            codes.push_back(s.code);
        return codes;
    }
    std::vector<Seen> seen;
    std::function<void(const AppMessage&)> onMessage;

private:
    ThermoDoc& m_doc;
    std::set<int> m_codes;
};

const std::set<int> kPictureCodes{6, 16, 17, 18, 19, 23, 24};

// A document holding frames named f0, f1, ... (a sequence by default).
void Fill(ThermoDoc& doc, int count, int kind = 1, int unloadable = -1)
{
    PreloadImageVector frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(
            TestImage::Make(CString("f") + CString(std::to_string(i).c_str()), 0, "sequence", i != unloadable));
    // A failed ASSERT here returns from Fill alone; the calling test carries on with an unfilled
    // document.
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, kind));
}
} // namespace

TEST(ThermoDoc, FirstSelectionAndFrameChangeSendTheirMessagesInOrder)
{
    TestDoc doc;
    Fill(doc, 3);
    Recorder rec(doc, kPictureCodes);
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ((std::vector<int>{23, 24, 17, 16, 6}), rec.Codes());

    // Emptied so that the indices into seen below count from the first message of the second
    // selection.
    rec.seen.clear();
    ASSERT_EQ(1, doc.SelectFrame(1));
    EXPECT_EQ((std::vector<int>{18, 19, 17, 16, 6}), rec.Codes());
    EXPECT_EQ(0, rec.seen[1].index) << "subscribers of 19 still see the old frame";
    // There is a single entry because the first selection had no frame to leave. Its value is -1:
    // once the document has handled FrameLeft, it has no current frame until the new one is in
    // place.
    EXPECT_EQ(std::vector<int>{-1}, doc.indexAfterLeft);
    // Entry 4 is message 6 and carries the new index; entry 3 is message 16, whose parameter is 0
    // outside playback.
    EXPECT_EQ(1, rec.seen[4].param);
    EXPECT_EQ(0, rec.seen[3].param) << "a plain selection is no playback";
    EXPECT_EQ(1, doc.GetCurrentFrameIndex());
    EXPECT_EQ(3, doc.hints.back());
}

TEST(ThermoDoc, SilentSelectionKeepsTheFirstFrameStepForLater)
{
    TestDoc doc;
    Fill(doc, 2);
    Recorder rec(doc, kPictureCodes);
    ASSERT_EQ(1, doc.SelectFrameSilently(0));
    EXPECT_EQ((std::vector<int>{23, 24, 17, 16, 6}), rec.Codes());
    rec.seen.clear();
    // Frame 0 is already current, yet the codes match those of a first selection: a silent
    // selection does not use up the first-frame state.
    ASSERT_EQ(1, doc.SelectFrameSilently(1));
    EXPECT_EQ((std::vector<int>{23, 24, 17, 16, 6}), rec.Codes()) << "no 18/19 and the flag is kept";
}

TEST(ThermoDoc, SelectionFromAHandlerOfThePictureChangeIsRefused)
{
    TestDoc doc;
    Fill(doc, 3);
    ASSERT_EQ(1, doc.SelectFrame(0));
    Recorder rec(doc, {17});
    // The start value -7 also marks "not tried yet": the handler selects once and then keeps the
    // result, so further deliveries of 17 cannot nest again.
    int nested = -7;
    rec.onMessage = [&](const AppMessage& m)
    {
        if (m.code == AppMsg::PictureReplaced && nested == -7)
            nested = doc.SelectFrame(2);
    };
    ASSERT_EQ(1, doc.SelectFrame(1));
    // The nested call returns 0 while the outer one goes on to show frame 1, not frame 2.
    EXPECT_EQ(0, nested);
    EXPECT_EQ(1, doc.GetCurrentFrameIndex());
}

TEST(ThermoDoc, FrameIndicesAreClamped)
{
    struct Case
    {
        int asked;
        int shown;
    };
    // Three frames give the valid range 0 to 2, so -5 becomes 0, 1000 becomes 2 and 1 stays.
    for (const Case c : {Case{-5, 0}, Case{1000, 2}, Case{1, 1}})
    {
        TestDoc doc;
        Fill(doc, 3);
        ASSERT_EQ(1, doc.SelectFrame(c.asked)) << c.asked;
        EXPECT_EQ(c.shown, doc.GetCurrentFrameIndex()) << c.asked;
    }
    // With no frames there is nothing to clamp to: the selection fails and the index stays -1.
    TestDoc empty;
    EXPECT_EQ(0, empty.SelectFrame(0));
    EXPECT_EQ(-1, empty.GetCurrentFrameIndex());
}

TEST(ThermoDoc, AnUnloadableFrameIsDroppedAndTheNextShown)
{
    TestDoc doc;
    // Frame f1 cannot be loaded. Selecting it removes it, f2 moves down from index 2 to 1, and the
    // asked index 1 then shows f2.
    Fill(doc, 3, 1, 1);
    ASSERT_EQ(1, doc.SelectFrame(1));
    ASSERT_EQ(2, doc.GetImageSequence()->GetFrameCount());
    EXPECT_EQ(1, doc.GetCurrentFrameIndex());
    EXPECT_EQ(CString("f2"), doc.GetImageFileName());

    TestDoc lone;
    // A sole unloadable frame has no successor to show, so the call fails and the frame stays in
    // the sequence.
    Fill(lone, 1, 1, 0);
    EXPECT_EQ(0, lone.SelectFrame(0));
    EXPECT_EQ(1, lone.GetImageSequence()->GetFrameCount());
}

TEST(ThermoDoc, AnUnloadableFrameOfAnUnsavedSequenceCollectionIsKept)
{
    TestDoc doc;
    Fill(doc, 3, 1, 1);
    ASSERT_EQ(1, doc.SelectFrame(0));
    // The modified flag is what differs from the test above: with it set, the failing frame f1 is
    // not removed and frame 0 remains current.
    doc.SetModifiedFlag(TRUE);
    EXPECT_EQ(0, doc.SelectFrame(1));
    EXPECT_EQ(3, doc.GetImageSequence()->GetFrameCount());
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
}

TEST(ThermoDoc, InsertionsAndRemovalsShiftTheCurrentIndex)
{
    TestDoc doc;
    doc.GetImageSequence()->SetSortOrder(2); // as inserted
    Fill(doc, 4);
    ASSERT_EQ(1, doc.SelectFrame(3));
    Recorder rec(doc, {6});
    // Two frames inserted at the front move the current f3 from index 3 to 5. The shift is
    // reported by one message 6 with the new index.
    ASSERT_TRUE(doc.GetImageSequence()->InsertFrames(0, {TestImage::Make("a"), TestImage::Make("b")}, 2));
    ASSERT_EQ(1u, rec.seen.size());
    EXPECT_EQ(5, rec.seen[0].param);
    EXPECT_EQ(5, doc.GetCurrentFrameIndex());

    rec.seen.clear();
    // Both bounds are inclusive: frames 0 to 2, which are a, b and f0, go away. The current index
    // becomes 5 - 3 = 2 and f3 is still shown.
    doc.GetImageSequence()->RemoveFrames(0, 2);
    ASSERT_EQ(1u, rec.seen.size());
    EXPECT_EQ(2, rec.seen[0].param);
    EXPECT_EQ(CString("f3"), doc.GetImageFileName());
}

TEST(ThermoDoc, PlaybackOfAlikeFramesDefersFiltersToTheTimer)
{
    TestDoc doc;
    Fill(doc, 3);
    ASSERT_EQ(1, doc.SelectFrame(0));
    Recorder rec(doc, {16});
    // Drops the hints of the first selection, so the single 4 below belongs to the playback step.
    doc.hints.clear();
    ASSERT_EQ(1, doc.SelectFramePlaying(1, 0));
    EXPECT_TRUE(rec.seen.empty()) << "no 16 without refresh";
    EXPECT_EQ(std::vector<int>{4}, doc.hints);
    EXPECT_EQ(0, doc.AreFiltersCurrent());

    ThermoDoc::OnUpdateTimer(12345); // no such timer: nothing
    EXPECT_EQ(0, doc.AreFiltersCurrent());
    ASSERT_NE(0u, doc.GetTimerId());
    ThermoDoc::OnUpdateTimer(doc.GetTimerId());
    EXPECT_EQ(0, doc.AreFiltersCurrent()) << "twice the rate has not passed";
    // Makes the filters look two update periods old without waiting, so the time condition is met
    // for both calls below.
    doc.AgeFilterClock(2 * ThermoDoc::GetUpdateRate());
    // With the age condition already met, suspension is the one thing that can still hold the
    // filters back.
    doc.SuspendTimer(1);
    ThermoDoc::OnUpdateTimer(doc.GetTimerId());
    EXPECT_EQ(0, doc.AreFiltersCurrent()) << "suspended";
    doc.SuspendTimer(0);
    ThermoDoc::OnUpdateTimer(doc.GetTimerId());
    EXPECT_EQ(1, doc.AreFiltersCurrent());
}

TEST(ThermoDoc, TimerPeriodFollowsTheSettingReadAtConstruction)
{
    // Has to be stored before the document is constructed. The timer period is twice the rate: 100
    // gives 200, and 250 below gives 500.
    AppConfig::SetInt("RealtimeSupply", "MeasurementUpdateRateMs", 100);
    {
        TestDoc doc;
        EXPECT_EQ(100, ThermoDoc::GetUpdateRate());
        EXPECT_EQ(200u, doc.GetTimerPeriod());
    }
    AppConfig::Clear();
    AppConfig::SetInt("RealtimeSupply", "MeasurementUpdateRateMs", 250);
    TestDoc doc;
    EXPECT_EQ(500u, doc.GetTimerPeriod());
    AppConfig::Clear();
}

TEST(ThermoDoc, SupplyAttachAndDetachMessages)
{
    // Logs its stop as -2 and its destruction as -1, which cannot be confused with the positive
    // message codes in the same log.
    struct Supply : RealtimeSupply
    {
        explicit Supply(std::vector<int>& log) : m_log(log) {}
        ~Supply() override { m_log.push_back(-1); }
        void StopAcquisition() override { m_log.push_back(-2); }
        std::vector<int>& m_log;
    };
    TestDoc doc;
    // Declared after doc and thus destroyed before it, so the supply must be detached before the
    // test ends: its destructor writes here.
    std::vector<int> log;
    Recorder rec(doc, {54, 55});
    rec.onMessage = [&](const AppMessage& m)
    {
        log.push_back(m.code);
        if (m.code == 54)
            log.push_back(doc.GetRealtimeSupply() ? 1 : 0);
    };
    doc.SetRealtimeSupply(new Supply(log));
    doc.SetRealtimeSupply(nullptr);
    // On attaching, 54 arrives with the supply already set. On detaching, acquisition stops first,
    // 55 follows, and the document deletes the supply last.
    EXPECT_EQ((std::vector<int>{54, 1, -2, 55, -1}), log);
}

TEST(ThermoDoc, ClearingTheSetRestartsAndDropsObjects)
{
    TestDoc doc;
    Fill(doc, 2);
    ASSERT_EQ(1, doc.SelectFrame(1));
    AnaObjectClassInfoImpl<AnaObject> info("test_object", 1, nullptr);
    doc.GetAnalysisObjects()->AddObject(new AnaObject(&info, doc.GetAnaObjectOwner(), -1));
    Recorder rec(doc, {9, 18, 19, 25, 31, 10});
    doc.GetImageSequence()->Clear();
    // The document hears 9 before this later subscriber and reacts inside the delivery.
    EXPECT_EQ((std::vector<int>{18, 19, 25, 31, 9, 10}), rec.Codes());
    EXPECT_EQ(0, doc.GetAnalysisObjects()->GetCount());
    EXPECT_EQ(-1, doc.GetCurrentFrameIndex());

    // The next frame shown is again the first of a set.
    Fill(doc, 1);
    Recorder first(doc, {23});
    ASSERT_EQ(1, doc.SelectFrame(0));
    EXPECT_EQ(1u, first.seen.size());
}

TEST(ThermoDoc, OpenImageAppendsOrAsksToReplaceTheSet)
{
    TestDoc doc;
    ASSERT_EQ(1, doc.OpenImage(TestImage::Make("one.irb"), 1, 0));
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    ASSERT_EQ(1, doc.OpenImage(TestImage::Make("two.irb"), 1, 0));
    EXPECT_EQ(1, doc.GetCurrentFrameIndex());
    // The name matches one.irb regardless of case, so the known frame is selected and the count
    // stays at 2.
    EXPECT_EQ(1, doc.OpenImage(TestImage::Make("ONE.irb"), 1, 0)) << "known by name";
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    EXPECT_EQ(2, doc.GetImageSequence()->GetFrameCount());

    // A sequence frame does not join single frames: the user is asked.
    int asked = 0;
    UINT answer = IDNO;
    // The hook captures answer by reference, so changing the variable later changes what the next
    // message box returns.
    auto previous = afx::SetModalHook(
        [&](const afx::ModalRequest& r, afx::ModalAnswer& a)
        {
            if (r.kind != afx::ModalKind::MessageBox)
                return false;
            ++asked;
            a.result = answer;
            return true;
        });
    // Answering no makes the call return 0 and leaves both single frames in place.
    EXPECT_EQ(0, doc.OpenImage(TestImage::Make("run.seq", 0, "sequence"), 1, 2));
    EXPECT_EQ(2, doc.GetImageSequence()->GetFrameCount());
    answer = IDYES;
    EXPECT_EQ(1, doc.OpenImage(TestImage::Make("run.seq", 0, "sequence"), 1, 2));
    EXPECT_EQ(2, asked);
    EXPECT_EQ(1, doc.GetImageSequence()->GetFrameCount());
    EXPECT_EQ(0, doc.GetCurrentFrameIndex());
    EXPECT_EQ(1, doc.GetWorkflow()->GetType());
    // The hook refers to local variables and must be taken out before they go. The checks since
    // its installation are EXPECTs, so a failing one still gets here.
    afx::SetModalHook(previous);
}

TEST(ThermoDoc, InstallsItselfAsTheMainWindowsDocument)
{
    // Holds when no other ThermoDoc is alive, which is why doc sits in an inner scope: its
    // destructor must clear the pointer before the last check.
    EXPECT_EQ(nullptr, GetThermoDocument());
    {
        TestDoc doc;
        EXPECT_EQ(&doc, GetThermoDocument());
        EXPECT_TRUE(doc.IsImageSetEmpty());
        doc.GetImageSequence()->AppendFrame(TestImage::Make("i000001", 0, "memory"), 1);
        EXPECT_TRUE(doc.HasImagesInMemory());
        EXPECT_EQ(CString("Sequence"), doc.GetWorkflowKindText());
        EXPECT_TRUE(doc.IsUnsavedImage());
    }
    EXPECT_EQ(nullptr, GetThermoDocument());
}
