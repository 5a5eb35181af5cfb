// The health monitor of a running supply over a source the test stalls and revives: when a camera
// becomes stale, the loss and restoration reports, idle gating, pauses, reconnection votes; and
// the binding that keeps an observer on whichever supply the document has.

#include "korvalis/acquisition/RealtimeSupplyHealth.h"
#include "basalt/AppConfig.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// A camera that connects and starts whenever asked, counting what it was asked.
class StallingSource : public ThermoImageSource
{
public:
    // The supply is built but never started by the fixture, so these counts stay 0 until the
    // monitor reconnects.
    int connects = 0;
    int starts = 0;
    ThermoSourceSettings connectedWith;

    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        // Only the connected name is answered; Cam1 is the name that the log lines then carry.
        if (id != e_TISP_ConnectedName)
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString("Cam1");
        return 1;
    }
    int Connect(const ThermoSourceSettings& settings, int) override
    {
        ++connects;
        connectedWith = settings;
        return 1;
    }
    int ConnectInteractive(HWND) override { return 0; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings& settings) override
    {
        // A reconnection must hand these same settings to Connect, which keeps them in
        // connectedWith for the test to compare.
        settings = {{"Path", "pattern.irtest"}};
        return 1;
    }
    int Start(ThermoWriteBuffer* buffer) override
    {
        // Counts the start but delivers no frames. Frames reach the monitor only when a test calls
        // OnFrame, which is how a test stalls the camera.
        ++starts;
        return buffer ? 1 : 0;
    }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    void Disconnect() override {}
};

class StandInSupply : public RealtimeSupply
{
public:
    explicit StandInSupply(const RealtimeSupplySettings& settings) : RealtimeSupply(settings) {}
};

class HealthObserver : public RealtimeSupplyEventSink
{
public:
    void OnConnectionLost(RealtimeSupply*) override { ++lost; }
    void OnConnectionRestored(RealtimeSupply*) override { ++restored; }
    // Leaves vote untouched unless votes is set, so an observer that says nothing must not cause a
    // reconnection. The single source is camera 0, hence the fixed list.
    void OnReconnecting(RealtimeSupply*, const std::vector<ThermoImageSourceId>& cameras, int& vote) override
    {
        ++asked;
        EXPECT_EQ(std::vector<ThermoImageSourceId>{0}, cameras);
        if (votes)
            vote = 1;
    }
    bool votes = false;
    int lost = 0;
    int restored = 0;
    int asked = 0;
};

// The number in the automation state is what tells a new frame from a repeated one: a frame built
// with the previous number does not count as a sign of life.
CRefcountPtr<CThermo> RawFrame(uint64_t number)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    frame->m_width = 4; // an empty thermogram has no part images
    frame->m_height = 3;
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetFrameNumber(number);
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}

// A supply at the rate given over a stalling source, its monitor, and the system log in a file of
// the test's own.
struct HealthFixture
{
    explicit HealthFixture(double fps)
    {
        // The log is redirected before the monitor exists, so that nothing the monitor writes can
        // miss the test's file.
        SystemLog::Instance().SetLogFilePath(dir.File("events.txt").c_str());
        source = new StallingSource;
        RealtimeSupplySettings settings;
        settings.source = source;
        settings.FrameRate = fps;
        supply = std::make_unique<StandInSupply>(settings);
        supply->AddSink(observer);
        health = std::make_unique<RealtimeSupplyHealth>(supply.get());
    }
    ~HealthFixture()
    {
        // The monitor works on a bare pointer to the supply and therefore goes first. The observer
        // is taken off while the supply still exists.
        health.reset();
        supply->RemoveSink(observer);
        supply.reset();
        // The log path and the configuration are shared by the whole process. The path is reset
        // before the temporary directory goes away with the members, and the next fixture, often
        // in the same loop, starts without leftovers.
        SystemLog::Instance().SetLogFilePath("");
        AppConfig::Clear();
    }

    // `ms` later, the program idle just before.
    void Advance(ULONGLONG ms)
    {
        // The clock moves first, so the idle message carries the new time and a check right after
        // it finds the program just idle.
        clock.Advance(ms);
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
    }
    // New frames every 100 ms for `ms`, then a check.
    void Deliver(ULONGLONG ms)
    {
        for (ULONGLONG t = 0; t < ms; t += 100)
        {
            // The frame comes at the start of each 100 ms step, so on return the last new frame is
            // already 100 ms old. Deliver(6000) sends 60 frames and runs 60 checks.
            health->OnFrame(RawFrame(++number));
            Advance(100);
            health->OnCheckTimer();
        }
    }
    std::vector<std::string> Log() const
    {
        std::ifstream in(dir.File("events.txt"));
        std::vector<std::string> lines;
        // Compares lines without their varying start: the text up to and including the first
        // closing bracket and space is cut, leaving the part from "e: " or "i: " on.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(line.find(") ") + 2));
        return lines;
    }

    test::ScopedQuarnetRoot root;
    test::TempDir dir;
    // Declared ahead of the supply and the monitor, so the settable clock is in place when they
    // are built and outlives them.
    test::SettableClock clock;
    AppMessageSender idle;
    HealthObserver observer;
    StallingSource* source = nullptr; // owned by the supply
    std::unique_ptr<StandInSupply> supply;
    std::unique_ptr<RealtimeSupplyHealth> health;
    // Number of the last frame sent. Sending it again imitates a stuck camera, raising it first
    // gives a new frame.
    uint64_t number = 0;
};

const std::string kLost = "e: Connection to camera(s) 'Cam1' was lost.";
} // namespace

TEST(RealtimeSupplyHealth, StaleCameraIsReportedOnceAfterOneFramePeriodAndTheTimeout)
{
    const struct
    {
        double fps;
        // One frame period plus 2000 ms: at 60 fps that is 16 + 2000 = 2016, at 0.5 fps 2000 +
        // 2000 = 4000. At exactly this age the camera still counts as healthy; 1 ms more makes it
        // stale.
        ULONGLONG healthyMs; // the last check without a loss, after the last new frame
    } cases[] = {{60, 2016}, {0.5, 4000}};
    for (const auto& c : cases)
    {
        HealthFixture f(c.fps);
        f.Deliver(6000); // past the settle period
        // Deliver has already let 100 ms pass since the last frame, so they are taken off here.
        f.Advance(c.healthyMs - 100);
        f.health->OnCheckTimer();
        EXPECT_FALSE(f.health->HasFailed()) << c.fps;
        EXPECT_TRUE(f.supply->IsHealthy());
        f.Advance(1);
        f.health->OnCheckTimer();
        EXPECT_TRUE(f.health->HasFailed()) << c.fps;
        // Another check during the same loss must add neither an event nor a log line.
        f.Advance(1000);
        f.health->OnCheckTimer();
        EXPECT_EQ(1, f.observer.lost);
        EXPECT_EQ(std::vector<std::string>{kLost}, f.Log());
        EXPECT_EQ(0, f.observer.restored);
    }
}

TEST(RealtimeSupplyHealth, OnlyNewFrameNumbersRestoreAndRestorationIsSentOnce)
{
    HealthFixture f(60);
    f.Deliver(6000);
    f.Advance(3000);
    f.health->OnCheckTimer();
    ASSERT_TRUE(f.health->HasFailed());

    // The camera repeats its last frame: still stale.
    f.health->OnFrame(RawFrame(f.number));
    f.Advance(10);
    f.health->OnCheckTimer();
    EXPECT_TRUE(f.health->HasFailed());
    EXPECT_EQ(0, f.observer.restored);

    // Two new frames, each followed by a check, must still give a single restoration event.
    f.health->OnFrame(RawFrame(++f.number));
    f.Advance(10);
    f.health->OnCheckTimer();
    f.health->OnFrame(RawFrame(++f.number));
    f.Advance(10);
    f.health->OnCheckTimer();
    EXPECT_FALSE(f.health->HasFailed());
    EXPECT_EQ(1, f.observer.restored);

    // A second loss of the same camera is reported again: the restoration emptied the list.
    f.Advance(2100);
    f.health->OnCheckTimer();
    EXPECT_EQ(2, f.observer.lost);
}

TEST(RealtimeSupplyHealth, BusyProgramSkipsChecks)
{
    HealthFixture f(60);
    f.Deliver(6000);
    // Moves the clock directly, because the fixture's Advance would send the idle message this
    // test withholds. The last frame is now 3100 ms old, so only the missing idle time keeps the
    // check from reporting a loss.
    f.clock.Advance(3000); // no idle message meanwhile
    f.health->OnCheckTimer();
    EXPECT_FALSE(f.health->HasFailed());
    f.idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
    // An idle message 199 ms old still counts as recent, so this check is carried out and finds
    // the loss.
    f.clock.Advance(199);
    f.health->OnCheckTimer();
    EXPECT_TRUE(f.health->HasFailed());
}

TEST(RealtimeSupplyHealth, NothingIsEvaluatedWithinTheSettlePeriod)
{
    HealthFixture f(60);
    // No frame ever arrives, so the camera would be stale long before 4999 ms. The settle period
    // alone holds the report back, and it ends at exactly 5000 ms after the monitor was created.
    f.Advance(4999);
    f.health->OnCheckTimer();
    EXPECT_FALSE(f.health->HasFailed());
    f.Advance(1);
    f.health->OnCheckTimer();
    EXPECT_TRUE(f.health->HasFailed());
}

TEST(RealtimeSupplyHealth, ReconnectsOnlyWhenAnObserverVotes)
{
    for (const bool votes : {false, true})
    {
        HealthFixture f(60);
        f.observer.votes = votes;
        f.Deliver(6000);
        f.Advance(2100);
        f.health->OnCheckTimer(); // the loss
        // The reconnect period runs from the detected loss, not from the last frame: 9999 ms is
        // too early, 10000 ms is enough.
        f.Advance(9999);
        f.health->OnCheckTimer();
        EXPECT_EQ(0, f.observer.asked) << "within the reconnect period of the loss";
        f.Advance(1);
        f.health->OnCheckTimer();
        EXPECT_EQ(1, f.observer.asked);
        // The period starts over once the observer has been asked, even if it did not vote.
        f.Advance(1000);
        f.health->OnCheckTimer();
        EXPECT_EQ(1, f.observer.asked) << "at most once a reconnect period";

        if (!votes)
        {
            // Without a vote the source is left alone and the log holds nothing but the loss.
            EXPECT_EQ(0, f.source->connects);
            EXPECT_EQ(std::vector<std::string>{kLost}, f.Log());
            continue;
        }
        EXPECT_EQ(1, f.source->connects);
        EXPECT_EQ(1, f.source->starts);
        EXPECT_EQ((ThermoSourceSettings{{"Path", "pattern.irtest"}}), f.source->connectedWith);
        // No frame follows the reconnection in this test, so the success line rests on the source
        // connecting and starting, not on new images.
        EXPECT_EQ((std::vector<std::string>{kLost, "i: Trying to reconnect to Cam1...",
                                            "i: Connection to Cam1 was successfully restored."}),
                  f.Log());
    }
}

TEST(RealtimeSupplyHealth, PauseWithoutResumeEndsAfterThirtySeconds)
{
    HealthFixture f(60);
    f.Deliver(6000);
    f.health->Pause();
    // The last frame is over 30 seconds old at this point, yet the pause hides it. At 30000 ms the
    // pause lapses and the very same check reports the loss.
    f.Advance(29999);
    f.health->OnCheckTimer();
    EXPECT_FALSE(f.health->HasFailed());
    f.Advance(1);
    f.health->OnCheckTimer();
    EXPECT_TRUE(f.health->HasFailed());

    // A resume restarts every camera's wait for frames.
    f.health->Pause();
    f.health->Resume();
    // 1000 ms after the resume is within the 2016 ms allowed, counted from the resume. The failure
    // is therefore withdrawn, and the observer told, although no frame has come.
    f.Advance(1000);
    f.health->OnCheckTimer();
    EXPECT_FALSE(f.health->HasFailed());
    EXPECT_EQ(1, f.observer.restored);
}

namespace
{
// Records calls in order, so one list proves both which events came and their sequence. A null
// supply gets its own text and cannot pass for a real attach.
class BindingSink : public ThermoDocRealtimeSupplyEventSink
{
public:
    void OnAttachSupply(RealtimeSupply* supply) override { events.push_back(supply ? "attach" : "attach null"); }
    void OnDetachSupply(RealtimeSupply*) override { events.push_back("detach"); }
    void OnConnectionLost(RealtimeSupply*) override { events.push_back("lost"); }
    std::vector<std::string> events;
};
} // namespace

TEST(ThermoDocRealtimeSupply, FollowsTheDocumentsSupply)
{
    ThermoDoc doc;
    BindingSink sink;
    ThermoDocRealtimeSupply binding(&sink);
    RealtimeSupplySettings settings;
    settings.source = new StallingSource;

    // Disabled: a new supply is not followed.
    doc.SetRealtimeSupply(new StandInSupply(settings));
    EXPECT_FALSE(binding.IsAttached());
    // Clears the document so that Enable meets no supply and the later attach can only come from
    // the supply set after it.
    doc.SetRealtimeSupply(nullptr);

    binding.Enable(&doc); // no supply yet
    EXPECT_FALSE(binding.IsAttached());
    // A supply owns its source, so every new supply needs a source of its own.
    settings.source = new StallingSource;
    auto* supply = new StandInSupply(settings);
    doc.SetRealtimeSupply(supply);
    ASSERT_TRUE(binding.IsAttached());
    EXPECT_EQ(supply, binding.GetSupply());
    // Fired at the supply itself: the "lost" entry shows that the binding passes the supply's
    // events on to its sink.
    supply->Fire(&RealtimeSupplyEventSink::OnConnectionLost, static_cast<RealtimeSupply*>(supply));

    // Another document's messages leave the binding alone.
    ThermoDoc other;
    // The same message the binding acts on, but from a document it was not enabled for.
    other.SendAppMessage(AppMsg::LiveSupplyDetaching, 0, nullptr);
    EXPECT_TRUE(binding.IsAttached());

    doc.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(binding.IsAttached());
    // One attach and one detach: the supply set while the binding was disabled left no trace.
    EXPECT_EQ((std::vector<std::string>{"attach", "lost", "detach"}), sink.events);

    settings.source = new StallingSource;
    doc.SetRealtimeSupply(new StandInSupply(settings));
    EXPECT_TRUE(binding.IsAttached());
    // The document still has its supply here, so the detach comes from Disable alone.
    binding.Disable();
    EXPECT_FALSE(binding.IsAttached());
    EXPECT_EQ("detach", sink.events.back());
    doc.SetRealtimeSupply(nullptr);
}
