// The realtime supply driven by the synthetic pattern source: creation and its failures, display
// credits and pacing, live and hold, the frame history, rate and history changes, and the
// acquisition thread's queue.

#include "korvalis/acquisition/RealtimeSupply.h"
#include "afx/Wnd.h"
#include "basalt/AppConfig.h"
#include "basalt/CustomException.h"
#include "basalt/SystemInfo.h"
#include "com/Variant.h"
#include "feedcore/RealtimeSource.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "rtl_synthetic/SourceFactoryPattern.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace quarnet;

namespace
{
class TypesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        test::RegisterTestTypes(true);
        // The wait cursor of a new supply needs the window system, which a first window starts.
        CWnd first;
        first.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
        first.DestroyWindow();
    }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TypesEnvironment);

constexpr UINT kFrameMessage = ThermoFrameBuffer::kFrameMessage;

// A 320 x 240 image whose raw values run from 1000 to 3000.
std::string WriteImage(const test::TempDir& dir)
{
    const int width = 320;
    const int height = 240;
    std::vector<uint16_t> raw(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint16_t>(1000 + 2000 * i / (raw.size() - 1));
    const std::string path = dir.File("pattern.irtest");
    test::ByteBuilder b;
    b.Raw(test::LinearImage(width, height, raw));
    b.WriteFile(path);
    return path;
}

class DisplayEntry : public KorvalisActionRoutineExe
{
public:
    bool Requires(int kind) const override { return kind == kRequiresComplete || kind == kRequiresDisplay; }
};

// What the supply told its observers. Frames due for an automation entry get one in phase 1, as
// automation evaluates its conditions there.
class Observer : public RealtimeSupplyEventSink
{
public:
    void OnAcquisitionStarted(RealtimeSupply*) override { events.push_back("started"); }
    void OnAcquisitionStopped(RealtimeSupply*) override { events.push_back("stopped"); }
    void OnLiveChanged(RealtimeSupply*, int live) override { events.push_back(live ? "live" : "hold"); }
    void OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo& info) override
    {
        if (info.phase == 1 && markNext.exchange(false))
            GetAutomationExtra(info.frame)
                ->pendingExecutions.push_back(CRefcountPtr<KorvalisActionRoutineExe>(new DisplayEntry));
    }
    void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info) override { presented.push_back(info); }

    std::atomic<bool> markNext{false};
    std::vector<const char*> events;
    std::vector<PresentedFrameInfo> presented;
};

// Counts the document's announcements of a measured picture.
class MeasuredCounter : public AppMessageSubscriber
{
public:
    explicit MeasuredCounter(ThermoDoc& doc) : AppMessageSubscriber(2), m_doc(doc) {}
    void OnAppMessage(const AppMessage& m) override
    {
        if (m.code == AppMsg::FramePresented && m.source == static_cast<AppMessageSender*>(&m_doc))
            ++count;
    }
    int count = 0;

private:
    ThermoDoc& m_doc;
};

// Runs the main thread's messages until `frameMessages` frame messages were handled (real time,
// at most 10 s: the acquisition thread posts them).
void PumpFrameMessages(int frameMessages)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seen = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == kFrameMessage)
                ++seen;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        if (seen >= frameMessages)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "only " << seen << " of " << frameMessages << " frame messages arrived";
}

void PumpPending()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

RealtimeSupplySettings Settings(ThermoImageSource* source)
{
    RealtimeSupplySettings s;
    s.source = source;
    // One frame a day: the pattern's worker delivers its first frame and then the tests build them.
    s.FrameRate = 1;
    s.FrameRateUnit = e_FrameRateUnit_DaysPerFrame;
    s.ProcessingFrameRate = 10;
    s.ProcessingFrameRateUnit = e_FrameRateUnit_FPS;
    s.BufferLengthInFrames = 5;
    s.FramesToAverage = 1;
    return s;
}

// A document with a live supply on the synthetic source, the supply's first frame handled. The
// clock then follows the test, starting from the real time.
struct LiveFixture
{
    explicit LiveFixture(int maxIntervalMs = 250, int minIntervalMs = 20)
    {
        AppConfig::SetInt("RealtimeSupply", "MaxDisplayIntervalMs", maxIntervalMs);
        AppConfig::SetInt("RealtimeSupply", "MinDisplayIntervalMs", minIntervalMs);
        auto* pattern = static_cast<CRealtimePattern*>(factory.CreateSource());
        EXPECT_EQ(pattern->Connect({{"Path", WriteImage(dir).c_str()}}, 0), 1);
        source = pattern;
        supply = CreateRealtimeSupply(Settings(pattern));
        supply->AddSink(observer);
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const ULONGLONG tick = ::GetTickCount64();
        clock = std::make_unique<test::SettableClock>();
        clock->SetTickCount(tick);
        clock->SetNow(now);
    }
    ~LiveFixture()
    {
        doc.SetRealtimeSupply(nullptr);
        clock.reset();
        AppConfig::Clear();
    }

    // One more frame, `stepMs` after the last, handled by the window on its own.
    void Frame(int stepMs, bool wantsDisplay = false)
    {
        clock->Advance(stepMs);
        observer.markNext = wantsDisplay;
        source->BuildFrame();
        PumpFrameMessages(1);
        Idle();
    }
    // An idle pass of the application: one display credit.
    void Idle()
    {
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
        PumpPending();
    }
    int History() { return doc.GetImageSequence()->GetFrameCount(); }

    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    Observer observer;
    CSourceFactoryPattern factory;
    ThermoDoc doc;
    MeasuredCounter measured{doc};
    AppMessageSender idle;
    CRealtimePattern* source = nullptr;
    RealtimeSupply* supply = nullptr;
    std::unique_ptr<test::SettableClock> clock;
};

// A pattern source that refuses to start, or starts and never delivers a frame, reporting frames
// it received or not.
class MutePattern : public CRealtimePattern
{
public:
    MutePattern(CSourceFactoryPattern* factory, bool starts, uint64_t received)
        : CRealtimePattern(factory), m_starts(starts), m_received(received)
    {
    }
    int Start(ThermoWriteBuffer*) override { return m_starts ? 1 : 0; }
    void Stop() override {}
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id != e_TISP_ReceivedFrames)
            return CRealtimePattern::GetInfo(id, answer);
        answer->vt = VT_UI8;
        answer->ullVal = m_received;
        return 1;
    }

private:
    bool m_starts;
    uint64_t m_received;
};

CString CreationError(const RealtimeSupplySettings& settings)
{
    try
    {
        CreateRealtimeSupply(settings); // the document owns a supply that was created
    }
    catch (CException* e)
    {
        auto* custom = dynamic_cast<CCustomException*>(e);
        const CString message = custom ? custom->m_message : CString("another exception");
        e->Delete();
        return message;
    }
    return "created";
}
} // namespace

TEST(RealtimeSupply, CreationFailuresNameTheCauseAndLeaveTheSourceToTheCaller)
{
    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    const std::string path = WriteImage(dir);
    CSourceFactoryPattern factory;
    ThermoDoc doc;
    ThermoImageSource* unconnected = factory.CreateSource();

    EXPECT_EQ(CreationError(Settings(nullptr)), "Connection to the camera is not setup, press 'Connect' button.");
    EXPECT_EQ(CreationError(Settings(unconnected)), "Connection to the camera is not setup, press 'Connect' button.");

    const struct
    {
        bool starts;
        uint64_t received;
        const char* error;
    } cases[] = {
        {false, 0, "Failed to start image acquisition - camera does not respond."},
        {true, 0, "Connection was established, but no data is received from the camera."},
        {true, 3, "Connection was established, but all received images are corrupted/incomplete (poor connection)."},
    };
    for (const auto& c : cases)
    {
        test::SettableClock clock; // the 10 s wait for a first frame passes at once
        auto* mute = new MutePattern(&factory, c.starts, c.received);
        ASSERT_EQ(mute->Connect({{"Path", path.c_str()}}, 0), 1);
        EXPECT_EQ(CreationError(Settings(mute)), c.error);
        EXPECT_EQ(doc.GetRealtimeSupply(), nullptr);
        EXPECT_EQ(mute->IsConnected(), 1); // still the caller's, untouched
        ThermoImageSource* owned = mute;
        Destroy(owned);
    }
    Destroy(unconnected);
}

TEST(RealtimeSupply, AStartedSupplyShowsItsFirstFrameAndEntersTheDocument)
{
    LiveFixture f;
    EXPECT_EQ(f.doc.GetRealtimeSupply(), f.supply);
    EXPECT_TRUE(f.supply->IsAcquiring());
    EXPECT_TRUE(f.supply->IsLive());
    EXPECT_EQ(f.supply->GetHandledFrameCount(), 1u);
    ASSERT_EQ(f.History(), 1);
    EXPECT_STREQ(f.doc.GetThermo()->m_fileTitle, "i000001");
    EXPECT_EQ(f.doc.GetCurrentFrameIndex(), 0);
}

TEST(RealtimeSupply, FrameMessagesWithoutCreditWaitForIdlePassesOneByOne)
{
    LiveFixture f;
    // The first batch spent the credits: these two frames wait.
    f.clock->Advance(300);
    f.source->BuildFrame();
    f.source->BuildFrame();
    PumpFrameMessages(2);
    EXPECT_EQ(f.supply->GetHandledFrameCount(), 1u);

    // One idle pass replays one message, whose batch takes both frames.
    f.Idle();
    EXPECT_EQ(f.supply->GetHandledFrameCount(), 3u);
    // A credit that meets an empty queue is kept: the next frame goes at once.
    f.Idle();
    f.supply->PostMessage(kFrameMessage);
    PumpFrameMessages(1);
    f.clock->Advance(300);
    f.source->BuildFrame();
    PumpFrameMessages(1);
    EXPECT_EQ(f.supply->GetHandledFrameCount(), 4u);
}

TEST(RealtimeSupply, OnlyTheLastFrameOfABatchMeetsTheMinimumInterval)
{
    LiveFixture f;
    // The first frame was shown by the real clock, before the test's clock took over: one frame past
    // the longest interval is shown on the test's clock, from which the intervals below count.
    f.Frame(300);
    ASSERT_TRUE(f.observer.presented.back().displayed);
    f.observer.presented.clear();
    f.clock->Advance(30);
    f.source->BuildFrame();
    f.source->BuildFrame();
    PumpFrameMessages(2);
    f.Idle();
    ASSERT_EQ(f.observer.presented.size(), 2u);
    EXPECT_FALSE(f.observer.presented[0].displayed);
    EXPECT_TRUE(f.observer.presented[1].displayed);
}

TEST(RealtimeSupply, DisplayIntervalsBelowTenMillisecondsActAsTen)
{
    for (int configured : {0, 9})
    {
        SCOPED_TRACE(configured);
        LiveFixture f(250, configured);
        f.Frame(300); // shown: the display interval starts here
        f.observer.presented.clear();
        f.Frame(9);
        f.Frame(1);
        ASSERT_EQ(f.observer.presented.size(), 2u);
        EXPECT_FALSE(f.observer.presented[0].displayed);
        EXPECT_TRUE(f.observer.presented[1].displayed);
    }
}

TEST(RealtimeSupply, InHoldOnlyFramesThatAutomationAsksForAreShownAndMeasured)
{
    LiveFixture f;
    f.supply->SetLive(0);
    EXPECT_FALSE(f.supply->IsLive());
    f.observer.presented.clear();
    const int measuredBefore = f.measured.count;

    f.Frame(300);
    f.Frame(300, true);
    f.Frame(300);
    ASSERT_EQ(f.observer.presented.size(), 3u);
    EXPECT_FALSE(f.observer.presented[0].displayed);
    EXPECT_TRUE(f.observer.presented[1].displayed);
    EXPECT_FALSE(f.observer.presented[2].displayed);
    EXPECT_EQ(f.measured.count, measuredBefore + 1);
    EXPECT_EQ(f.doc.GetThermo()->m_fileTitle, CString(f.observer.presented[1].frame->m_fileTitle));
    // Frames keep flowing into the history while held.
    EXPECT_EQ(f.History(), 4);
    EXPECT_EQ(f.observer.events, (std::vector<const char*>{"hold"}));
}

TEST(RealtimeSupply, HistoryKeepsTheBufferLengthAndUnchangedSettingsChangeNothing)
{
    LiveFixture f;
    // Two seconds of frames at 60 fps, every sixth a processing frame at 10 fps.
    for (int i = 0; i < 120; ++i)
        f.Frame(i % 3 == 2 ? 16 : 17);
    EXPECT_EQ(f.History(), 5);
    int processing = 0;
    CString lastProcessing;
    for (const auto& p : f.observer.presented)
        if (p.processing)
        {
            ++processing;
            lastProcessing = p.frame->m_fileTitle;
        }
    // Frame times fall on whole milliseconds, so the sieve's grid may meet a frame exactly.
    EXPECT_GE(processing, 19);
    EXPECT_LE(processing, 21);
    EXPECT_EQ(CString(f.doc.GetImageSequence()->GetLastFrameThermo()->m_fileTitle), lastProcessing);

    EXPECT_FALSE(f.supply->SetBufferLength(0));
    EXPECT_FALSE(f.supply->SetBufferLength(-3));
    EXPECT_FALSE(f.supply->SetBufferLength(5));
    EXPECT_FALSE(f.supply->SetFrameRates(1, e_FrameRateUnit_DaysPerFrame, 10, e_FrameRateUnit_FPS, 1));
    EXPECT_TRUE(f.observer.events.empty());
    EXPECT_EQ(f.supply->GetSettings().BufferLengthInFrames, 5);

    // A shorter buffer trims at the next processing frame.
    EXPECT_TRUE(f.supply->SetBufferLength(2));
    for (int i = 0; i < 6; ++i)
        f.Frame(17);
    EXPECT_EQ(f.History(), 2);

    // Low memory: one out for each one in, whatever the buffer length.
    EXPECT_TRUE(f.supply->SetBufferLength(50));
    SystemInfo::SetLowMemoryOverride(1);
    for (int i = 0; i < 12; ++i)
        f.Frame(17);
    SystemInfo::SetLowMemoryOverride(-1);
    EXPECT_EQ(f.History(), 2);
}

// Through the supply's own frame path: frames shown, one left out by the processing-rate sieve (a
// frame dated within the rate's period, as two frames a source delivers within one millisecond
// are), frames beyond a full queue and frames still queued at the stop, and frames the source
// delivers after it. At the stop every frame the buffer took is in one place.
TEST(RealtimeSupply, EveryFrameIsAccountedForAtTheStop)
{
    LiveFixture f;
    RealtimeSupplyThread* thread = f.supply->GetThread();
    const auto read = [](const RealtimeSupplyThread::Stats& s)
    { return s.processingFrames + s.skippedFrames + s.drainedFrames; };
    // Waits (real time) until the thread has read every frame the buffer took.
    const auto settle = [&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const RealtimeSupplyThread::Stats s = thread->GetStats();
            if (s.bufferedFrames == 0 && read(s) + s.lostFrames == s.totalFrames)
                return;
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "the acquisition thread did not read its frames";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    f.Frame(1000);
    f.Frame(200);
    f.Frame(20); // within the 100 ms of the 10 frames a second: skipped, yet shown
    f.Frame(200);
    // The window is not pumped: 20 frames fill the queue, 5 more find it full.
    for (int i = 0; i < 25; ++i)
    {
        f.clock->Advance(200);
        f.source->BuildFrame();
        settle();
    }
    f.supply->StopAcquisition();
    // Frames a source still hands over after the stop are drained.
    thread->GetFrameBuffer()->PushFrame(CThermo::Create(), 1);
    thread->GetFrameBuffer()->PushFrame(CThermo::Create(), 1);
    settle();

    const RealtimeSupplyThread::Stats s = thread->GetStats();
    EXPECT_EQ(s.drainedFrames, 2u);
    EXPECT_EQ(s.totalFrames, 1u + 4u + 25u + 2u);
    EXPECT_EQ(s.lostFrames, 0u);
    // The sieve's grid depends on the first frame's date, which the real clock gave; whichever
    // way it went for the frame 20 ms on, it is counted on one side.
    EXPECT_LE(s.skippedFrames, 1u);
    EXPECT_EQ(s.processingFrames + s.skippedFrames, 1u + 4u + 25u);
    EXPECT_EQ(s.droppedFrames, 5u);
    EXPECT_EQ(s.queueSize, 20u);
    EXPECT_EQ(s.takenFrames, 5u);
    // The two sums hold.
    EXPECT_EQ(s.totalFrames, s.lostFrames + static_cast<uint64_t>(s.bufferedFrames) + read(s));
    EXPECT_EQ(s.processingFrames + s.skippedFrames, s.takenFrames + s.queueSize + s.droppedFrames);
    // Every frame taken was presented (the first before the observer joined); the skipped one not
    // as a processing frame.
    ASSERT_EQ(f.observer.presented.size() + 1, s.takenFrames);
    size_t processing = 0;
    for (const PresentedFrameInfo& info : f.observer.presented)
        processing += info.processing ? 1 : 0;
    EXPECT_EQ(processing, f.observer.presented.size() - s.skippedFrames);

    // A new start counts afresh and leaves nothing queued from before.
    f.supply->StartAcquisition();
    const RealtimeSupplyThread::Stats fresh = thread->GetStats();
    EXPECT_EQ(fresh.droppedFrames + fresh.drainedFrames + fresh.skippedFrames + fresh.takenFrames, 0u);
    // Only the new run's first frame may have been queued yet.
    EXPECT_EQ(fresh.queueSize, fresh.processingFrames);
}

TEST(RealtimeSupply, ChangedRatesRestartAcquisitionAndStopSelectsTheLastFrame)
{
    LiveFixture f;
    EXPECT_TRUE(f.supply->SetFrameRates(1, e_FrameRateUnit_DaysPerFrame, 5, e_FrameRateUnit_FPS, 1));
    EXPECT_EQ(f.observer.events, (std::vector<const char*>{"stopped", "started"}));
    EXPECT_EQ(f.supply->GetSettings().ProcessingFrameRate, 5);
    EXPECT_TRUE(f.supply->IsAcquiring());

    f.supply->StopAcquisition();
    EXPECT_FALSE(f.supply->IsAcquiring());
    EXPECT_EQ(f.doc.GetCurrentFrameIndex(), f.History() - 1);
    // Not acquiring: a changed rate is stored without a start.
    EXPECT_TRUE(f.supply->SetFrameRates(1, e_FrameRateUnit_DaysPerFrame, 2, e_FrameRateUnit_FPS, 1));
    EXPECT_FALSE(f.supply->IsAcquiring());
}

namespace
{
// A supply stand-in whose window is a plain hidden window, for the acquisition thread alone.
class ThreadHost : public RealtimeSupply
{
};

std::vector<CThermo*> Drain(RealtimeSupplyThread& thread)
{
    std::vector<CThermo*> frames;
    CRefcountPtr<CThermo> output;
    while (thread.PopFrame(&output, nullptr))
        frames.push_back(output);
    return frames;
}

// Waits (real time) until the thread has taken `frames` frames past its sieve, which keeps every
// frame without a processing rate.
void WaitUntilRead(RealtimeSupplyThread& thread, uint64_t frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (thread.GetStats().processingFrames >= frames)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the acquisition thread did not read its frames";
}
} // namespace

TEST(RealtimeSupplyThread, QueueLimitFollowsTheRateAndFramesWithEntriesDisplaceOthers)
{
    ThreadHost host;
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0));
    RealtimeSupplyThread thread(&host);
    const struct
    {
        double fps;
        unsigned limit;
    } limits[] = {{9.5, 20}, {60, 60}, {100.9, 100}, {1000, 100}, {0, 20}, {-5, 20}};
    for (const auto& c : limits)
    {
        thread.Start(c.fps, 10, 1, window.GetSafeHwnd());
        EXPECT_EQ(thread.GetQueueLimit(), c.limit) << c.fps;
    }

    thread.Start(20, 0, 1, window.GetSafeHwnd());
    ThermoFrameBuffer* buffer = thread.GetFrameBuffer();
    std::vector<CRefcountPtr<CThermo>> frames;
    for (int i = 0; i < 22; ++i)
    {
        frames.push_back(CThermo::Create());
        if (i == 0 || i == 21)
            GetAutomationExtra(frames.back())
                ->pendingExecutions.push_back(CRefcountPtr<KorvalisActionRoutineExe>(new DisplayEntry));
        buffer->PushFrame(frames.back(), 1);
        WaitUntilRead(thread, i + 1);
    }
    // Frame 20 found the queue full and had no entries; frame 21 displaced frame 1, the oldest
    // without entries, and went to the end.
    std::vector<CThermo*> expected{frames[0]};
    for (int i = 2; i < 20; ++i)
        expected.push_back(frames[i]);
    expected.push_back(frames[21]);
    EXPECT_EQ(Drain(thread), expected);
    EXPECT_EQ(thread.GetStats().queuedFrames, 20u);

    // Detached, frames are read and dropped and nothing is posted. A window of its own shows it:
    // the thread may still be posting for the frames above when the test gets here.
    CWnd quiet;
    ASSERT_TRUE(quiet.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0));
    thread.Start(20, 0, 1, quiet.GetSafeHwnd());
    thread.Detach();
    buffer = thread.GetFrameBuffer();
    buffer->PushFrame(CThermo::Create(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.GetStats().bufferedFrames > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(thread.GetQueueSize(), 0u);
    MSG msg;
    EXPECT_FALSE(::PeekMessage(&msg, quiet.GetSafeHwnd(), kFrameMessage, kFrameMessage, PM_REMOVE));
    quiet.DestroyWindow();
}

namespace
{
// Waits (real time, at most 10 s) until the tracker has a fix or has none.
bool WaitForFix(bool wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    CGPSFrame fix;
    while (GPSTracker::Instance().GetLastFix(fix) != wanted)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Send(int terminal, const std::string& text)
{
    ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(terminal, text.data(), text.size()));
}
} // namespace

TEST(RealtimeSupply, AReceiversFixIsStampedOnEveryLiveFrameUntilItIsLost)
{
    LiveFixture f;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(0, ::grantpt(terminal));
    ASSERT_EQ(0, ::unlockpt(terminal));
    const CString port = ::ptsname(terminal);
    GPSTracker& tracker = GPSTracker::Instance();
    tracker.SetSettings(1, port);
    EXPECT_TRUE(tracker.IsReaderRunning());
    Send(terminal, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    ASSERT_TRUE(WaitForFix(true));

    // The same flag as a truth value and the same port: nothing restarts, the fix stays.
    tracker.SetSettings(2, port);
    CGPSFrame fix;
    EXPECT_TRUE(tracker.GetLastFix(fix));

    f.Frame(100);
    f.Frame(100);
    ASSERT_GE(f.observer.presented.size(), 2u);
    for (size_t i = f.observer.presented.size() - 2; i < f.observer.presented.size(); ++i)
    {
        const CGPSFrame* gps = f.observer.presented[i].frame->m_gps;
        ASSERT_NE(nullptr, gps) << i;
        EXPECT_NEAR(48.1173, gps->m_latitude, 1e-9);
        EXPECT_NEAR(11.516666666666667, gps->m_longitude, 1e-9);
    }

    // The receiver lost its position: new frames keep the record they came with (none).
    Send(terminal, "$GPGGA,123521,,,,,0,00,,,M,,M,,\r\n");
    ASSERT_TRUE(WaitForFix(false));
    f.Frame(100);
    EXPECT_EQ(nullptr, f.observer.presented.back().frame->m_gps);

    tracker.SetSettings(0, "");
    EXPECT_FALSE(tracker.IsReaderRunning());
    ::close(terminal);
}

TEST(RealtimeSupply, EnsureLiveAcquisitionStartsAndResumesTheDocumentsSupply)
{
    LiveFixture f;
    const size_t events = f.observer.events.size();
    EXPECT_TRUE(EnsureLiveAcquisition());
    EXPECT_EQ(events, f.observer.events.size()) << "acquiring and live: nothing changes";

    f.supply->SetLive(0);
    f.supply->StopAcquisition();
    EXPECT_TRUE(EnsureLiveAcquisition());
    EXPECT_TRUE(f.supply->IsAcquiring());
    EXPECT_TRUE(f.supply->IsLive());

    f.doc.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(EnsureLiveAcquisition());
}
