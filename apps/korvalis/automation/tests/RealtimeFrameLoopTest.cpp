// The live frame loop's rules that stand apart from windows and threads: queue sizing and the
// drop and replace cases, camera counter steps, display credits and decisions, history trimming,
// and the automation entries a frame carries.

#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeFrameQueue.h"
#include "korvalis/automation/KaloAutomationExtra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace quarnet;

namespace
{
// Answers yes to kRequiresComplete whatever it was built with, and to kRequiresDisplay only when
// built with true, so one flag decides whether a frame's entries ask for display.
class DisplayEntry : public KorvalisActionRoutineExe
{
public:
    explicit DisplayEntry(bool wantsDisplay) : m_wantsDisplay(wantsDisplay) {}
    bool Requires(int kind) const override
    {
        return kind == kRequiresComplete || (kind == kRequiresDisplay && m_wantsDisplay);
    }

private:
    bool m_wantsDisplay;
};

// With zero entries the loop never reaches GetAutomationExtra, so a plain frame leaves here
// untouched by it. AutomationEntriesOfAFrame needs this to tell a frame without an extra from one
// whose extra is empty.
CRefcountPtr<CThermo> Frame(int entries = 0, bool wantsDisplay = false)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    for (int i = 0; i < entries; ++i)
        GetAutomationExtra(frame)->pendingExecutions.push_back(CRefcountPtr<KorvalisActionRoutineExe>(new DisplayEntry(wantsDisplay)));
    return frame;
}

// Pushes a frame into the queue with its automation entries as the acquisition thread sees them.
RealtimeFrameQueue::PushResult Push(RealtimeFrameQueue& queue, const CRefcountPtr<CThermo>& frame,
                                    bool lowMemory = false)
{
    // The same frame fills both frame arguments; Drain reads back only the first of Pop's two
    // outputs.
    return queue.Push(frame, frame, HasAutomationEntries(frame), lowMemory);
}

// Empties the queue front to back and returns bare pointers for comparing identity and order. They
// hold no reference, so the test must keep its own pointers to the frames it expects to find.
std::vector<CThermo*> Drain(RealtimeFrameQueue& queue)
{
    std::vector<CThermo*> frames;
    CRefcountPtr<CThermo> output;
    while (queue.Pop(&output, nullptr))
        frames.push_back(output);
    return frames;
}
} // namespace

TEST(RealtimeFrameLoop, QueueLimitFollowsTheAcquisitionRateWithinBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // Fractions are cut off, so 60.9 gives 60, and the result stays within 20 to 100. Rates
        // that mean nothing as a number of frames take the lower bound: plus infinity gives 20,
        // not 100.
        double fps;
        unsigned limit;
    } cases[] = {{9.5, 20},   {10, 20}, {20, 20}, {60, 60},  {60.9, 60}, {100.9, 100}, {250, 100},
                 {1000, 100}, {0, 20},  {-5, 20}, {nan, 20}, {inf, 20},  {-inf, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(QueueLimitForRate(c.fps), c.limit) << c.fps;
}

TEST(RealtimeFrameLoop, FullQueueDropsOrReplacesByAutomationEntries)
{
    using R = RealtimeFrameQueue::PushResult;
    RealtimeFrameQueue queue;
    queue.SetLimit(3);
    auto plainOld = Frame(), withEntries = Frame(1), plainNew = Frame();
    EXPECT_EQ(Push(queue, plainOld), R::Appended);
    EXPECT_EQ(Push(queue, withEntries), R::Appended);
    EXPECT_EQ(Push(queue, plainNew), R::Appended);

    // Full, the new frame has no entries: dropped, the queue unchanged.
    EXPECT_EQ(Push(queue, Frame()), R::Dropped);
    EXPECT_EQ(queue.Size(), 3u);

    // Full, the new frame has entries: the oldest frame without entries makes room, the new frame
    // goes to the end.
    auto flagged = Frame(2);
    // The queue held plainOld, withEntries, plainNew. plainOld is the first without entries, so it
    // leaves, the other two keep their order and flagged follows them. Removing simply the oldest
    // frame would be wrong once a frame with entries reaches the front.
    EXPECT_EQ(Push(queue, flagged), R::Replaced);
    EXPECT_EQ(Drain(queue), (std::vector<CThermo*>{withEntries, plainNew, flagged}));

    // Full of frames with entries: even a frame with entries is dropped.
    queue.SetLimit(2);
    auto a = Frame(1), b = Frame(1);
    Push(queue, a);
    Push(queue, b);
    EXPECT_EQ(Push(queue, Frame(1)), R::Dropped);
    EXPECT_EQ(Drain(queue), (std::vector<CThermo*>{a, b}));
}

TEST(RealtimeFrameLoop, LowMemoryCountsTwentyQueuedFramesAsFull)
{
    RealtimeFrameQueue queue;
    queue.SetLimit(60);
    // Twenty frames are far below the limit of 60, so only the low memory flag can explain the
    // drop that follows. The next push without the flag succeeds on the same queue: the flag
    // counts for its own push and is not remembered.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Push(queue, Frame()), RealtimeFrameQueue::PushResult::Appended);
    EXPECT_EQ(Push(queue, Frame(), true), RealtimeFrameQueue::PushResult::Dropped);
    EXPECT_EQ(Push(queue, Frame(), false), RealtimeFrameQueue::PushResult::Appended);
    queue.Clear();
    EXPECT_FALSE(queue.Pop(nullptr, nullptr));
}

TEST(RealtimeFrameLoop, CameraCounterDeltaSkipsZeroWhenWrapping)
{
    const struct
    {
        // The counter runs from 65535 to 1, so 65534 to 2 passes 65535, 1 and 2, which is 3 steps
        // where plain 16-bit subtraction gives 4. A zero on either side yields 0 instead of a
        // distance. 32767 to 32768 guards against signed arithmetic.
        uint16_t oldCounter, newCounter, delta;
    } cases[] = {{65535, 1, 1}, {65534, 2, 3}, {0, 5, 0}, {5, 0, 0}, {10, 12, 2}, {32767, 32768, 1}, {40000, 40003, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CameraCounterDelta(c.oldCounter, c.newCounter), c.delta) << c.oldCounter << " -> " << c.newCounter;
}

TEST(RealtimeFrameLoop, FrameMessagesWithoutCreditAreReplayedOnePerIdlePass)
{
    DisplayCredit credit;
    ASSERT_TRUE(credit.OnFrameMessage()); // the first frame is taken at once
    credit.Spend();
    EXPECT_FALSE(credit.OnFrameMessage());
    EXPECT_FALSE(credit.OnFrameMessage());
    EXPECT_EQ(credit.Deferred(), 2);

    // With two messages deferred, the grant brings the count to 1 and taking the replayed message
    // brings it to 0, so the second grant has nothing to replay.
    EXPECT_TRUE(credit.Grant()); // one idle pass replays exactly one message
    EXPECT_EQ(credit.Deferred(), 1);
    EXPECT_TRUE(credit.OnFrameMessage()); // the replayed message finds the credit
    EXPECT_EQ(credit.Deferred(), 0);
    EXPECT_FALSE(credit.Grant()); // nothing deferred: nothing posted
    // Taking a message does not use up credit, only Spend does. Spend left none, and the two
    // grants since then add up to 2.
    EXPECT_EQ(credit.Credits(), 2);
}

TEST(RealtimeFrameLoop, ConfiguredDisplayIntervalsBelowTenActAsTen)
{
    for (double ms : {0.0, 1.0, 9.0, 9.99, -3.0})
        EXPECT_EQ(ClampDisplayInterval(ms, 250), 10u) << ms;
    EXPECT_EQ(ClampDisplayInterval(10.0, 250), 10u);
    EXPECT_EQ(ClampDisplayInterval(20.7, 250), 20u);
    // The second argument is the fallback for a value that is not a number; in the other cases it
    // plays no part.
    EXPECT_EQ(ClampDisplayInterval(std::nan(""), 250), 250u);
    // Too large a value stops at the largest 32-bit unsigned number. Converting such a double
    // directly would be undefined in C++.
    EXPECT_EQ(ClampDisplayInterval(1e30, 250), 4294967295u);
}

TEST(RealtimeFrameLoop, DisplayDecision)
{
    // A live frame in mid-stream, displayed too recently to be shown again. Each case changes only
    // the fields it names, so its flags follow from those changes.
    DisplayDecisionInput base;
    base.live = true;
    base.handledFrames = 7;
    base.sinceDisplayMs = 5;
    base.batchMs = 3;

    const struct
    {
        const char* name;
        void (*set)(DisplayDecisionInput&);
        unsigned flags;
    } cases[] = {
        {"recent display, more frames follow", [](DisplayDecisionInput& in) { in.nextTaken = true; }, 0},
        {"first frame",
         [](DisplayDecisionInput& in)
         {
             in.handledFrames = 0;
             in.nextTaken = true;
         },
         kDisplayFrame},
        {"first frame in hold",
         [](DisplayDecisionInput& in)
         {
             in.handledFrames = 0;
             in.live = false;
         },
         0},
        {"max interval passed mid-batch",
         [](DisplayDecisionInput& in)
         {
             // A long enough gap shows a frame even though another follows. At 20 ms the frame
             // must also be the last of its batch, and a batch that has already taken 101 ms loses
             // the display.
             in.sinceDisplayMs = 250;
             in.nextTaken = true;
         },
         kDisplayFrame},
        {"min interval, last of batch", [](DisplayDecisionInput& in) { in.sinceDisplayMs = 20; }, kDisplayFrame},
        {"min interval, not last of batch",
         [](DisplayDecisionInput& in)
         {
             in.sinceDisplayMs = 20;
             in.nextTaken = true;
         },
         0},
        {"min interval, batch over budget",
         [](DisplayDecisionInput& in)
         {
             in.sinceDisplayMs = 20;
             in.batchMs = 101;
         },
         0},
        {"hold, automation asks",
         [](DisplayDecisionInput& in)
         {
             // Hold suppresses even the first frame, yet an automation request overrides it and
             // brings measuring along.
             in.live = false;
             in.automationWantsDisplay = true;
         },
         kDisplayFrame | kMeasureFrame},
        {"hold, processing frame due for measuring",
         [](DisplayDecisionInput& in)
         {
             // Measuring does not depend on display: in hold the frame is measured and marked as
             // processing without being shown.
             in.live = false;
             in.processing = true;
             in.measurementDue = true;
         },
         kMeasureFrame | kProcessingFrame},
        {"processing frame, measurement not due", [](DisplayDecisionInput& in) { in.processing = true; },
         kProcessingFrame},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps one case's changes out of the next.
        DisplayDecisionInput in = base;
        c.set(in);
        EXPECT_EQ(DecideDisplayFlags(in), c.flags) << c.name;
    }
}

TEST(RealtimeFrameLoop, HistoryTrimKeepsTheBufferLength)
{
    const struct
    {
        // Trimming makes room for the frame about to be added: 9 frames with a length of 5 lose 5,
        // and the new one brings the remaining 4 back to 5. Low memory takes one frame earlier,
        // but an empty history gives 0 rather than wrapping below zero. Length 0 removes the 3
        // there are, not 4.
        size_t count, length;
        bool lowMemory;
        size_t trimmed;
    } cases[] = {{5, 5, false, 1}, {9, 5, false, 5}, {4, 5, false, 0},
                 {4, 5, true, 1},  {0, 5, true, 0},  {3, 0, false, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(FramesToTrim(c.count, c.length, c.lowMemory), c.trimmed) << c.count << "/" << c.length;

    // 60 fps for 2 s with every sixth frame a processing frame and a buffer of 5: a history of 5.
    size_t history = 0;
    // Frames 0, 6 and so on up to 114 make 20 additions. The history grows from 1 to 5, then each
    // addition removes one frame first, so it stays at 5.
    for (int frame = 0; frame < 120; ++frame)
        if (frame % 6 == 0)
            history = history - FramesToTrim(history, 5, false) + 1;
    EXPECT_EQ(history, 5u);
}

TEST(RealtimeFrameLoop, AutomationEntriesOfAFrame)
{
    EXPECT_FALSE(HasAutomationEntries(nullptr));
    EXPECT_FALSE(AutomationWantsDisplay(nullptr));
    auto plain = Frame();
    EXPECT_FALSE(HasAutomationEntries(plain));
    GetAutomationExtra(plain); // an extra without entries
    EXPECT_FALSE(HasAutomationEntries(plain));

    auto quiet = Frame(2, false);
    EXPECT_TRUE(HasAutomationEntries(quiet));
    EXPECT_FALSE(AutomationWantsDisplay(quiet));

    auto asking = Frame(1, false);
    // The first entry does not want display and the second does; one asking entry is enough, even
    // behind a quiet one.
    GetAutomationExtra(asking)->pendingExecutions.push_back(CRefcountPtr<KorvalisActionRoutineExe>(new DisplayEntry(true)));
    EXPECT_TRUE(AutomationWantsDisplay(asking));
}
