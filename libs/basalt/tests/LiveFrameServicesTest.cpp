// The services of the live frame road: worker threads, message threads, the rate sieve, the
// frame-rate meter and the low-memory test.
#include "afx/Wnd.h"
#include "basalt/MedianFrameRate.h"
#include "basalt/MessageThread.h"
#include "basalt/SieveSpeedByExternalClock.h"
#include "basalt/SystemInfo.h"
#include "basalt/Thread.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// Seconds in a day. Event times are passed as dates counted in days, so the tests work in seconds
// and divide by this.
constexpr double kDay = 86400.0;

// Frames at a steady rate, with a small jitter, as UTC dates.
std::vector<double> Times(double fps, int count, double jitterSeconds = 0)
{
    std::vector<double> times;
    // The jitter runs through -1, 0 and +1 times jitterSeconds. From one frame to the next it can
    // take away twice that, so 1 / fps must be longer or the times would run backwards.
    for (int i = 0; i < count; ++i)
        times.push_back((1000.0 + i / fps + ((i % 3) - 1) * jitterSeconds) / kDay);
    return times;
}

int Kept(CSieveSpeedByExternalClock& sieve, const std::vector<double>& times)
{
    int kept = 0;
    for (double t : times)
    {
        int drop = -1;
        sieve.OnEvent(t, drop);
        kept += drop == 0;
    }
    return kept;
}

TEST(RateSieveTest, KeepsAtMostTheTargetRateOfTheFramesTimes)
{
    struct Case
    {
        double camera, target;
        int frames, kept;
    };
    // Ten seconds of frames each.
    for (const Case& c : {Case{60, 10, 600, 100}, Case{60, 60, 600, 600}, Case{25, 60, 250, 250}, Case{60, 0, 600, 600},
                          Case{60, -3, 600, 600}, Case{30, 7.5, 300, 75}})
    {
        CSieveSpeedByExternalClock sieve;
        sieve.SetSpeed(c.target);
        sieve.OnStart();
        // 60 frames/s sieved to 10 must keep 99 to 101 of the 600. A target above the camera's
        // rate, or one of 0 or below, sets no limit.
        EXPECT_NEAR(Kept(sieve, Times(c.camera, c.frames, 0.002)), c.kept, 1) << c.camera << " to " << c.target;
    }
    CSieveSpeedByExternalClock sieve;
    sieve.SetSpeed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(sieve.GetSpeed(), 0);
}

TEST(RateSieveTest, OnStartKeepsTheNextFrame)
{
    CSieveSpeedByExternalClock sieve;
    sieve.SetSpeed(1);
    sieve.OnStart();
    int drop = -1;
    sieve.OnEvent(1000.0 / kDay, drop);
    EXPECT_EQ(drop, 0);
    // Only 0.1 s after the kept frame at a target of one per second. The frame at 1000.2 is also
    // too early and is kept only because OnStart comes before it.
    sieve.OnEvent(1000.1 / kDay, drop);
    EXPECT_EQ(drop, 1);
    sieve.OnStart();
    sieve.OnEvent(1000.2 / kDay, drop);
    EXPECT_EQ(drop, 0);
    // A clock set back starts the grid at the frame.
    sieve.OnEvent(990.0 / kDay, drop);
    EXPECT_EQ(drop, 0);
    sieve.OnEvent(990.4 / kDay, drop);
    EXPECT_EQ(drop, 1);
}

TEST(MedianFrameRateTest, MeasuresTheMedianIntervalAndRestartsAfterAGap)
{
    MedianFrameRate meter(30, 2.0);
    EXPECT_EQ(meter.FrameRate(), 0);
    for (double t : Times(25, 40))
        meter.OnFrame(t);
    EXPECT_NEAR(meter.FrameRate(), 25, 1e-6);
    EXPECT_NEAR(meter.Delay(), 0.04, 1e-9);
    // One late frame does not move the median.
    meter.OnFrame((1000.0 + 39 / 25.0 + 1.5) / kDay);
    // The 40 frames end at 1001.56 s, so the late one adds a single interval of 1.5 s to many of
    // 0.04 s.
    EXPECT_NEAR(meter.FrameRate(), 25, 1e-6);
    // A pause longer than the gap starts afresh.
    meter.OnFrame((1000.0 + 39 / 25.0 + 5) / kDay);
    // The pause was 3.5 s. The frame after it begins a new series and has no interval yet, hence
    // 0; the next one, 0.5 s later, gives 2 frames/s.
    EXPECT_EQ(meter.FrameRate(), 0);
    meter.OnFrame((1000.0 + 39 / 25.0 + 5.5) / kDay);
    EXPECT_NEAR(meter.FrameRate(), 2, 1e-6);
    meter.Reset();
    EXPECT_EQ(meter.Delay(), 0);
}

TEST(SystemInfoTest, TestsDecideWhetherMemoryIsLow)
{
    SystemInfo::SetLowMemoryOverride(1);
    EXPECT_TRUE(SystemInfo::IsLowMemory());
    SystemInfo::SetLowMemoryOverride(0);
    EXPECT_FALSE(SystemInfo::IsLowMemory());
    SystemInfo::SetLowMemoryOverride(-1);
}

// Filled on the message thread and watched from the test's thread, so OnMessage writes seen and
// thread under the lock and then wakes WaitFor.
class Recorder : public MessageThreadRoutine
{
public:
    void OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Packs both numbers into one, 1125 with 1 giving 112501; wParam must stay below 100 for
        // the two to remain distinct.
        seen.push_back(message * 100 + static_cast<UINT>(wParam));
        thread = GetCurrentThreadId();
        changed.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked before sleeping, so messages that came earlier count too. False
        // means that ten seconds passed without enough of them.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> seen;
    DWORD thread = 0;
};

TEST(MessageThreadTest, HandsPostedMessagesToItsRoutineInOrderOnItsThread)
{
    // Declared before the thread, which is given its address, so that it is destroyed after the
    // thread.
    Recorder routine;
    MessageThread thread(&routine);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    ASSERT_TRUE(thread.StartThread(1));
    EXPECT_FALSE(thread.StartThread(1));
    const DWORD id = thread.GetThreadId();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(PostThreadMessage(id, 1125, 1, 0));
    EXPECT_TRUE(PostThreadMessage(id, 1126, 2, 0));
    EXPECT_TRUE(PostThreadMessage(id, 1125, 3, 0));
    ASSERT_TRUE(routine.WaitFor(3));
    EXPECT_EQ(routine.seen, (std::vector<UINT>{112501, 112602, 112503}));
    EXPECT_EQ(routine.thread, id);
    EXPECT_NE(routine.thread, GetCurrentThreadId());
    EXPECT_TRUE(thread.StopThread(1, 5000));
    EXPECT_EQ(thread.GetThreadId(), 0u);
    // It can run again.
    ASSERT_TRUE(thread.StartThread(1));
    EXPECT_TRUE(PostThreadMessage(thread.GetThreadId(), 1125, 4, 0));
    ASSERT_TRUE(routine.WaitFor(4));
}

class Worker : public CThread
{
public:
    // The wait belongs in this destructor: once it ends, stop is gone and ThreadLoop is no longer
    // this override, while the loop could still be running.
    ~Worker() override
    {
        stop = true;
        WaitForThreadStop(5000);
    }
    using CThread::CreateThread;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};

protected:
    void ThreadLoop() override
    {
        ++passes;
        while (!stop)
            std::this_thread::yield();
    }
};

TEST(WorkerThreadTest, RunsOneLoopAtATimeAndWaitsForItsEnd)
{
    Worker worker;
    ASSERT_TRUE(worker.CreateThread());
    EXPECT_FALSE(worker.CreateThread());       // one at a time
    EXPECT_FALSE(worker.WaitForThreadStop(0)); // still looping
    worker.stop = true;
    EXPECT_TRUE(worker.WaitForThreadStop(5000));
    EXPECT_FALSE(worker.IsThreadRunning());
    // Cleared before the restart, or the new loop would end at once and the thread might be found
    // stopped.
    worker.stop = false;
    ASSERT_TRUE(worker.CreateThread());
    EXPECT_TRUE(worker.IsThreadRunning());
    // The destructor ends the loop and waits for it.
}
} // namespace
} // namespace quarnet
