// The framework's triggers ("Instant", "Counter"), their factories and lookup, and the ordered
// background image saver: order, bounded waiting writes, errors and the write rate.
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionTrigger.h"
#include "feedcore/PreloadImageOverlappedSaver.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloSq.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// The context is recorded before the optional Deactivate, which then runs inside the trigger's own
// notification. A trigger has to bear being deactivated while it is still calling its listeners.
struct Listener : ActionTriggerListener
{
    void OnTrigger(ActionTrigger* trigger, void* context) override
    {
        fired.push_back(context);
        if (deactivateOnFire)
            trigger->Deactivate();
    }
    void OnTriggerError(ActionTrigger*, void*, const CString& message) override { errors.push_back(message); }
    std::vector<void*> fired;
    std::vector<CString> errors;
    bool deactivateOnFire = false;
};

// A null count asks the factory for its default. An unknown identifier is reported and gives an
// empty pointer, so callers check the result before they use it.
CRefcountPtr<ActionTrigger> Make(const char* id, int start, const uint64_t* count = nullptr)
{
    ActionTriggerFactory* factory = nullptr;
    uint64_t index = 99;
    // An ASSERT macro returns without a value and would not compile in a function that returns
    // one, so the lookup uses EXPECT and the null factory is handled below.
    EXPECT_TRUE(RealtimeFactory::Instance().FindTriggerFactoryByTriggerId(id, factory, index)) << id;
    return factory ? factory->CreateTrigger(index, start, count) : CRefcountPtr<ActionTrigger>();
}
} // namespace

TEST(Triggers, FactoriesOfferInstantAndCounterByTheirIdentifiers)
{
    const std::vector<ActionTriggerFactory*> factories = RealtimeFactory::Instance().GetTriggerFactories();
    // This has to be an ASSERT, because the next lines index the list.
    ASSERT_EQ(2u, factories.size());
    EXPECT_EQ("Instant", factories[0]->GetTriggerId(0));
    EXPECT_EQ("Counter", factories[1]->GetTriggerId(0));
    for (ActionTriggerFactory* factory : factories)
    {
        EXPECT_EQ(1u, factory->GetTriggerCount());
        // Each factory has one trigger, so index 1 is the first one past the end. Creating gives
        // an empty pointer and asking for an identifier gives an empty text; neither is an error
        // that stops the caller.
        EXPECT_FALSE(factory->CreateTrigger(1, 1, nullptr)) << "no such index";
        EXPECT_EQ("", factory->GetTriggerId(7));
    }
    ActionTriggerFactory* factory = nullptr;
    uint64_t index = 0;
    EXPECT_FALSE(RealtimeFactory::Instance().FindTriggerFactoryByTriggerId("Condition:x", factory, index));
    EXPECT_EQ(nullptr, factory);
    CRefcountPtr<ActionTrigger> counter = Make("Counter", 0);
    ASSERT_TRUE(counter);
    EXPECT_EQ("Counter", counter->GetId());
    EXPECT_EQ("Frame counter (100 frames)", counter->GetName()) << "the default count";
}

TEST(Triggers, InstantFiresWithTheFirstFrameOfEachArming)
{
    CRefcountPtr<ActionTrigger> trigger = Make("Instant", 1);
    ASSERT_TRUE(trigger);
    Listener listener;
    trigger->AlterListener(&listener, true);
    // If the second registration counted, the single firing checked below would be recorded twice.
    trigger->AlterListener(&listener, true); // once only
    trigger->ProcessFrame(0, nullptr);
    EXPECT_TRUE(listener.fired.empty()) << "not armed";
    // Only the address matters: it is handed back with the event and compared, the value is not
    // read.
    int context = 0;
    trigger->Activate(&context);
    trigger->ProcessFrame(0, nullptr);
    // The second frame must not fire, as the first one used up the arming. Both frames are passed
    // as not stored, which the instant trigger ignores, unlike the counter.
    trigger->ProcessFrame(0, nullptr);
    ASSERT_EQ(1u, listener.fired.size());
    EXPECT_EQ(&context, listener.fired[0]);
    // The arming is taken back before a frame arrives, so the next frame finds nothing to fire.
    trigger->Rearm(nullptr, 0);
    trigger->Deactivate();
    trigger->ProcessFrame(0, nullptr);
    EXPECT_EQ(1u, listener.fired.size()) << "deactivated";
    // Rearm works after Deactivate as well, and its null argument does not replace the context
    // given to Activate.
    trigger->Rearm(nullptr, 0);
    trigger->ProcessFrame(0, nullptr);
    ASSERT_EQ(2u, listener.fired.size());
    EXPECT_EQ(&context, listener.fired[1]) << "a re-arming keeps the context";
    trigger->AlterListener(&listener, false);
    trigger->Rearm(nullptr, 0);
    trigger->ProcessFrame(0, nullptr);
    EXPECT_EQ(2u, listener.fired.size());
}

TEST(Triggers, CounterCountsKeptFramesAndRestsAfterFiring)
{
    const uint64_t three = 3;
    CRefcountPtr<ActionTrigger> trigger = Make("Counter", 0, &three);
    // The count and its target are not reached through the base class, hence the cast to the
    // concrete counter.
    auto* counter = dynamic_cast<CRTLTriggerFrameCounter*>(static_cast<ActionTrigger*>(trigger));
    ASSERT_NE(nullptr, counter);
    Listener listener;
    listener.deactivateOnFire = true; // as the recorder does when it stops
    trigger->AlterListener(&listener, true);
    trigger->Activate(nullptr);
    // Two of these five frames are stored, so the count stands at 2 of 3 and one is left.
    for (const int stored : {1, 0, 0, 1, 0})
        trigger->ProcessFrame(stored, nullptr);
    EXPECT_EQ(2u, counter->GetCount());
    EXPECT_EQ(1u, counter->GetTargetCount() - counter->GetCount()) << "what the dialog shows";
    EXPECT_TRUE(listener.fired.empty());
    trigger->ProcessFrame(1, nullptr);
    EXPECT_EQ(1u, listener.fired.size());
    // Three more stored frames would complete another count of three. That nothing fires shows
    // that the counter does not simply start over by itself.
    trigger->ProcessFrame(1, nullptr);
    trigger->ProcessFrame(1, nullptr);
    trigger->ProcessFrame(1, nullptr);
    EXPECT_EQ(1u, listener.fired.size()) << "rests until armed again";
    trigger->Rearm(nullptr, 0);
    EXPECT_EQ(0u, counter->GetCount());

    // A count of 0 counts one frame.
    const uint64_t zero = 0;
    CRefcountPtr<ActionTrigger> one = Make("Counter", 0, &zero);
    Listener second;
    one->AlterListener(&second, true);
    one->Activate(nullptr);
    one->ProcessFrame(1, nullptr);
    EXPECT_EQ(1u, second.fired.size());
}

TEST(Triggers, CounterSettingsRoundTripAndBadValuesKeepTheCount)
{
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(""));
    CRefcountPtr<SettingsProfileSection> section(new SettingsProfileSection(profile, "StopTriggers\\Counter"));
    // The value is above 4294967295, so a count cut to 32 bits on its way through the settings
    // would show in the name.
    const uint64_t big = 5000000000ull;
    // The first argument chooses the direction: 1 writes, 0 reads. The writing trigger is gone
    // after this statement, so the count read below can only come from the section.
    Make("Counter", 0, &big)->SerializeSettings(1, section);
    CRefcountPtr<ActionTrigger> read = Make("Counter", 0);
    read->SerializeSettings(0, section);
    EXPECT_EQ("Frame counter (5000000000 frames)", read->GetName());
    // Refused are an empty text, zero, a negative number, trailing letters and a number too large
    // for 64 bits. Zero is refused here although a zero given at creation counts one frame.
    for (const char* bad : {"", "0", "-4", "12x", "99999999999999999999999"})
    {
        section->WriteProfileString("FrameCount", bad);
        CRefcountPtr<ActionTrigger> kept = Make("Counter", 0);
        kept->SerializeSettings(0, section);
        EXPECT_EQ("Frame counter (100 frames)", kept->GetName()) << bad;
    }
    read->SerializeSettings(0, nullptr); // nothing to read from
}

namespace
{
// Records the first pixel of every frame appended; can hold the writes back or fail them.
class RecordingWriter : public CKaloSqWriter
{
public:
    BOOL Append(const CThermo* thermo, const ThermoRestorePoint*) override
    {
        std::unique_lock<std::mutex> guard(lock);
        // The start is announced before the write waits, so WaitStarted can return while the write
        // is still held. Failing writes are counted as well.
        ++started;
        changed.notify_all();
        // Waiting releases the lock, which Hold needs in order to let the write go on.
        changed.wait(guard, [this] { return !held; });
        if (fail)
        {
            SetLastError("The disk is full.");
            return FALSE;
        }
        values.push_back(thermo->m_raw ? thermo->m_raw[0] : -1);
        return TRUE;
    }
    BOOL Close() override { return TRUE; }
    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> guard(lock);
        held = hold;
        changed.notify_all();
    }
    void WaitStarted(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return started >= count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    // The tests read the values and set the failure flag without the lock. They do so only before
    // a saver has the writer, after WaitAllPendingOperation, or after the saver is destroyed.
    std::vector<int> values;
    int started = 0;
    bool held = false;
    bool fail = false;
};

// The single pixel carries the frame's number, which the writer records, so the order of writing
// can be read from the values. Numbers must fit a WORD.
CRefcountPtr<CPreloadImage> Frame(int value)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    thermo->m_width = 1;
    thermo->m_height = 1;
    EXPECT_TRUE(thermo->AllocRawData());
    thermo->m_raw[0] = static_cast<WORD>(value);
    return CRefcountPtr<CPreloadImage>(CPreMemoryImage::Create(thermo));
}
} // namespace

TEST(OverlappedSaver, WritesInOrderAndBoundsTheWaitingWrites)
{
    struct Case
    {
        int action;
        // Frames 1 and 2 take the two places. Refusing turns away 3 and 4 and leaves 0, 1, 2;
        // dropping the oldest lets 3 replace 1 and 4 replace 2 and leaves 0, 3, 4. Both make two
        // overruns.
        std::vector<int> written; // of frames 0..4 with two places, frame 0 being written
        int overruns;
        bool lastAccepted;
    };
    for (const Case& c : {Case{PreloadImageOverlappedSaver::e_OverrunRefuse, {0, 1, 2}, 2, false},
                          Case{PreloadImageOverlappedSaver::e_OverrunDropOldest, {0, 3, 4}, 2, true}})
    {
        CRefcountPtr<RecordingWriter> writer(new RecordingWriter);
        writer->Hold(true);
        PreloadImageOverlappedSaver saver(2, c.action);
        EXPECT_TRUE(saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(0), nullptr));
        // Until its write has begun, frame 0 would itself take one of the two places and the
        // overruns would depend on the thread's timing.
        writer->WaitStarted(1);
        bool accepted = true;
        for (int i = 1; i < 5; ++i)
            accepted = saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(i), nullptr);
        EXPECT_EQ(c.lastAccepted, accepted);
        // The pending count includes the write in progress: one being written and two waiting.
        EXPECT_EQ(3, saver.GetPendingCount());
        EXPECT_EQ(c.overruns, saver.GetOverrunCount());
        EXPECT_EQ("Images are handed over faster than they can be written.", saver.GetLastError());
        // The release must come before the waiting; a held write would never finish and the wait
        // would not return.
        writer->Hold(false);
        saver.WaitAllPendingOperation();
        EXPECT_EQ(c.written, writer->values) << c.action;
        EXPECT_EQ(0, saver.GetPendingCount());
    }
    // Waiting for a place loses nothing.
    CRefcountPtr<RecordingWriter> writer(new RecordingWriter);
    {
        // With one place for 20 frames, SaveImage has to block until a place is free. The writer
        // is created outside this block, so its values can be checked after the saver's
        // destructor.
        PreloadImageOverlappedSaver saver(1, PreloadImageOverlappedSaver::e_OverrunWait);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(i), nullptr));
        EXPECT_EQ(0, saver.GetOverrunCount());
        EXPECT_EQ("", saver.GetLastError());
    } // the destructor writes what waits
    ASSERT_EQ(20u, writer->values.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(i, writer->values[i]);
}

TEST(OverlappedSaver, FailedWritesLeaveTheirTextAndOthersGoOn)
{
    CRefcountPtr<RecordingWriter> writer(new RecordingWriter);
    writer->fail = true;
    PreloadImageOverlappedSaver saver(150, PreloadImageOverlappedSaver::e_OverrunWait);
    EXPECT_FALSE(saver.SaveImage(CRefcountPtr<CKaloSqWriter>(), Frame(1), nullptr)) << "no writer";
    EXPECT_FALSE(saver.SaveImage(CString(), Frame(1), nullptr)) << "no path";
    // True means only that the image was accepted. The write fails later in the background and is
    // seen through GetLastError.
    EXPECT_TRUE(saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(1), nullptr));
    saver.WaitAllPendingOperation();
    EXPECT_EQ("The disk is full.", saver.GetLastError());
    saver.ResetLastError();
    EXPECT_EQ("", saver.GetLastError());
    writer->fail = false;
    EXPECT_TRUE(saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(2), nullptr));
    saver.WaitAllPendingOperation();
    // Frame 1 failed and is not tried again, while the same writer still takes frame 2.
    EXPECT_EQ((std::vector<int>{2}), writer->values);
    EXPECT_EQ("", saver.GetLastError());
}

TEST(OverlappedSaver, MeasuresTheWriteRateOnceASecond)
{
    test::SettableClock clock;
    CRefcountPtr<RecordingWriter> writer(new RecordingWriter);
    PreloadImageOverlappedSaver saver(150, PreloadImageOverlappedSaver::e_OverrunWait);
    saver.RestartFrameRate();
    for (int i = 0; i < 6; ++i)
        saver.SaveImage(CRefcountPtr<CKaloSqWriter>(writer), Frame(i), nullptr);
    // The six writes must be finished before the clock moves, or the number counted in the
    // measured time would vary.
    saver.WaitAllPendingOperation();
    double fps = -1.0;
    clock.Advance(999);
    EXPECT_FALSE(saver.MeasureFrameRate(fps));
    // The refused measurement at 999 ms did not restart the period, so it is now 2000 ms long: 6
    // images in 2 seconds give 3.0.
    clock.Advance(1001);
    ASSERT_TRUE(saver.MeasureFrameRate(fps));
    EXPECT_DOUBLE_EQ(3.0, fps);
    EXPECT_FALSE(saver.MeasureFrameRate(fps)) << "a new second begins";
    clock.Advance(1000);
    // Exactly 1000 ms is enough. The rate of 0 shows that the six earlier images were not carried
    // into the new period.
    ASSERT_TRUE(saver.MeasureFrameRate(fps));
    EXPECT_DOUBLE_EQ(0.0, fps);
}
} // namespace quarnet
