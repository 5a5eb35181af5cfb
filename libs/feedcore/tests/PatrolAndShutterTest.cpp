// The P&T patrol on its own thread over the simulated device (tour, hold times, commands, device
// errors, display strings) and the walk over a source's imagers for shutter control.
#include "com/Bstr.h"
#include "com/Variant.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeSource.h"
#include "feedcore/ThermoImageSource.h"
#include "feedcore/ThermoImagerShutter.h"
#include "testsupport/SettableClock.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quarnet
{
namespace
{
// Waits (real time, at most 5 s) until the patrol's thread has done what the test expects.
bool PatrolEventually(const std::function<bool()>& done)
{
    // Measured on the steady clock, since the test's own clock moves only when a test advances it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

// Two kinds of time run here. Hold times follow the test's clock, which stands still between calls
// of Advance, while the patrol's thread needs real time to react. A move that should happen is
// awaited with At. A move that should not happen is checked after LetPatrolIdle, which gives the
// thread a chance to make it wrongly.
class PatrolFixture : public ::testing::Test
{
protected:
    // Lets the patrol's thread run a few rounds without the test's clock moving.
    static void LetPatrolIdle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
    // The dwell time is in seconds, whereas the clock is advanced in milliseconds.
    CRefcountPtr<PTZPatrol> MakePatrol(int dwell)
    {
        return CRefcountPtr<PTZPatrol>(new PTZPatrol(device, PTZPatrolParameters{dwell}));
    }
    bool At(const char* preset)
    {
        return PatrolEventually([&] { return device->GetCurrentPreset() == preset; });
    }

    test::SettableClock clock;
    // The order of this list is the order of the tour: Home, Gate, Yard and back to Home.
    CRefcountPtr<SimulatedPTZDevice> device{new SimulatedPTZDevice({"Home", "Gate", "Yard"}, true, 0)};
};

TEST_F(PatrolFixture, ToursThePresetsInOrderHoldingEachForItsDwellTimeWhileStarted)
{
    CRefcountPtr<PTZPatrol> patrol = MakePatrol(10);
    LetPatrolIdle();
    EXPECT_FALSE(patrol->IsRunning()) << "made suspended";
    // No preset has been reached yet, so the name is empty.
    EXPECT_EQ(CString(), device->GetCurrentPreset());

    patrol->Start(0);
    EXPECT_TRUE(patrol->IsRunning());
    ASSERT_TRUE(At("Home"));
    EXPECT_EQ(CString("Home"), GetPresetDisplayString(static_cast<PTZPatrol*>(patrol)));
    EXPECT_EQ(CString("10 s"), GetPresetRemainingDisplayString(patrol));
    // 9000 ms of the 10 s hold pass and "1 s" remains. The next 1000 ms complete the hold and
    // bring the move to Gate.
    clock.Advance(9000);
    LetPatrolIdle();
    EXPECT_EQ(CString("Home"), device->GetCurrentPreset()) << "still holding";
    EXPECT_EQ(CString("1 s"), GetPresetRemainingDisplayString(patrol));
    clock.Advance(1000);
    ASSERT_TRUE(At("Gate"));
    clock.Advance(10000);
    ASSERT_TRUE(At("Yard"));
    clock.Advance(10000);
    ASSERT_TRUE(At("Home")) << "round and round";

    // Suspended it stays, however long; started again it holds its preset anew.
    patrol->Suspend();
    EXPECT_FALSE(patrol->IsRunning());
    EXPECT_EQ(CString(), GetPresetRemainingDisplayString(patrol));
    // Six hold times go by on the clock, so a patrol that still counted would have left Home.
    clock.Advance(60000);
    LetPatrolIdle();
    EXPECT_EQ(CString("Home"), device->GetCurrentPreset());
    patrol->Start(0);
    // A second Start on a running patrol must change nothing. The 60 s spent suspended don't count
    // towards the hold either, or the patrol would leave Home as soon as it was started.
    patrol->Start(0);
    LetPatrolIdle();
    EXPECT_EQ(CString("Home"), device->GetCurrentPreset());
    // The full 10 s count from the restart, not what was left when the patrol was suspended.
    clock.Advance(10000);
    EXPECT_TRUE(At("Gate"));
    EXPECT_EQ(CString(), patrol->AcknowledgeLastError());
}

TEST_F(PatrolFixture, CommandsChangeTheHoldMoveOnAndGoToNamedPresets)
{
    CRefcountPtr<PTZPatrol> patrol = MakePatrol(10);
    patrol->Start(0);
    ASSERT_TRUE(At("Home"));

    // A fractional hold time counts whole and in part, for the current preset only.
    patrol->SetDwellTime(7.9);
    // The clock stands still between the two calls, so the whole new hold time remains.
    EXPECT_NEAR(7.9, patrol->GetRemainingDwellTime(), 1e-9);
    // 7000 ms leave 0.9 s, so Home still holds. A hold time cut to whole seconds would end here,
    // but the move is due only after the next 900 ms.
    clock.Advance(7000);
    LetPatrolIdle();
    EXPECT_EQ(CString("Home"), device->GetCurrentPreset());
    clock.Advance(900);
    ASSERT_TRUE(At("Gate"));
    EXPECT_NEAR(10.0, patrol->GetRemainingDwellTime(), 1e-9) << "the next preset has the configured time";

    // A negative time holds until the hold is broken.
    patrol->SetDwellTime(-1.0);
    // A negative remainder is how a hold without end shows itself to callers, so it must not be
    // read as time overrun.
    EXPECT_LT(patrol->GetRemainingDwellTime(), 0);
    clock.Advance(3600000);
    LetPatrolIdle();
    EXPECT_EQ(CString("Gate"), device->GetCurrentPreset());
    // Ends the hold without any advance of the clock, and the tour moves on to the preset after
    // Gate.
    patrol->BreakDwelling();
    ASSERT_TRUE(At("Yard"));

    // A named preset, also while suspended; the tour goes on from there.
    patrol->Suspend();
    // The move is carried out although the tour is suspended, so the patrol's thread has to serve
    // commands in that state too.
    patrol->MoveToPreset("Gate");
    ASSERT_TRUE(At("Gate"));
    patrol->Start(0);
    // The tour continues from the preset that was named: Yard comes after Gate. Had it kept its
    // old place at Yard, Home would be next.
    clock.Advance(10000);
    EXPECT_TRUE(At("Yard"));
}

TEST_F(PatrolFixture, DeviceErrorsAreKeptForTheWatcherAndThePatrolGoesOn)
{
    CRefcountPtr<PTZPatrol> patrol = MakePatrol(1);
    patrol->MoveToPreset("Roof");
    // Waits on the move count, which goes up for failed moves too. The device's current preset
    // would not do, because a failed move never makes "Roof" current.
    ASSERT_TRUE(PatrolEventually([&] { return patrol->GetMoveCount() == 1; }));
    EXPECT_EQ(CString("P&T preset 'Roof' does not exist."), patrol->AcknowledgeLastError());
    EXPECT_EQ(CString(), patrol->AcknowledgeLastError()) << "emptied by the call";

    // The failed move counts as the preset reached: the tour goes on after its hold time.
    device->SetReady(false);
    patrol->Start(0);
    clock.Advance(1000);
    // The second move is the tour's first, to Home, and it fails because the device isn't ready.
    ASSERT_TRUE(PatrolEventually([&] { return patrol->GetMoveCount() == 2; }));
    EXPECT_EQ(CString("P&T device is not ready."), patrol->AcknowledgeLastError());
    // The device must be ready before the clock moves, or the third move would fail like the
    // second.
    device->SetReady(true);
    clock.Advance(1000);
    // Home is not tried again: after its 1 s hold the tour goes on to Gate.
    EXPECT_TRUE(At("Gate")) << "the next preset after the one that failed";

    // The constructor refuses a null device by throwing a CException pointer, as MFC does. The
    // handler owns that object and has to free it with Delete.
    bool refused = false;
    try
    {
        CRefcountPtr<PTZPatrol> none(new PTZPatrol(nullptr, PTZPatrolParameters{}));
    }
    catch (CException* e)
    {
        refused = true;
        e->Delete();
    }
    EXPECT_TRUE(refused) << "a patrol needs a device";
}

// Sources for the imager walk ----------------------------------------------------------------------

class RecordingShutter : public ThermoImagerShutter
{
public:
    void SetAutoNucPrevented(bool prevented) override { calls.push_back(prevented ? "prevent" : "allow"); }
    void RunNuc() override { calls.push_back("nuc"); }
    std::vector<std::string> calls;
};

// Stands for both kinds of source, with the multi flag deciding which one the walk sees. The
// remaining overrides give fixed answers, as the walk is tested only through names, shutters and
// the imager count.
class ShutterWalkSource : public ThermoImageSource, public ThermoMultiImagerSource
{
public:
    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    // Returns 0 for a property it doesn't have and then leaves the answer alone. The string is
    // allocated for the caller, who frees it by the usual BSTR rule.
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id != e_TISP_ConnectedName || !answer)
            return 0;
        answer->vt = VT_BSTR;
        answer->bstrVal = com::BstrFromString(connectedName.GetString());
        return 1;
    }
    int Connect(const ThermoSourceSettings&, int) override { return 1; }
    int ConnectInteractive(HWND) override { return 1; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings&) override { return 1; }
    int Start(ThermoWriteBuffer*) override { return 1; }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    ThermoImagerShutter* GetShutter() override { return single; }
    // Null marks a source with a single imager, whose name comes from GetInfo and whose shutter
    // comes from GetShutter.
    ThermoMultiImagerSource* MultiSource() override { return multi ? this : nullptr; }
    void Disconnect() override {}

    int GetImagerCount() override
    {
        ++countAsked;
        return static_cast<int>(names.size());
    }
    // The index is not checked, so the walk may ask only for indexes below the count just given.
    CString GetImagerName(int index) override { return names[size_t(index)]; }
    ThermoImagerControl* GetImagerControl(int) override { return nullptr; }
    ThermoImagerShutter* GetImagerShutter(int index) override { return shutters[size_t(index)]; }

    CString connectedName = "single.cam";
    ThermoImagerShutter* single = nullptr;
    bool multi = false;
    // Runs parallel to shutters: entry i of both belongs to imager i, so a test sets them to the
    // same length.
    std::vector<CString> names;
    std::vector<ThermoImagerShutter*> shutters;
    int countAsked = 0;
};

// Turns each visited imager into one text, index and name followed by '+' with a shutter or '-'
// without one. An imager without a shutter is still visited.
std::vector<std::string> WalkImagers(ThermoImageSource* source)
{
    std::vector<std::string> seen;
    ForEachShutterImager(source,
                         [&](const ShutterImager& imager) {
                             seen.push_back(std::to_string(imager.index) + ":" + imager.name.GetString() +
                                            (imager.shutter ? "+" : "-"));
                         });
    return seen;
}

TEST(ShutterImagerWalk, ASingleAndATwoImagerSourceGiveTheirImagersWithTheirShutters)
{
    RecordingShutter a;
    RecordingShutter b;
    ShutterWalkSource source;
    EXPECT_EQ((std::vector<std::string>{"0:single.cam-"}), WalkImagers(&source)) << "no shutter control";
    source.single = &a;
    EXPECT_EQ((std::vector<std::string>{"0:single.cam+"}), WalkImagers(&source));

    // Two imagers of different names, the second without a shutter; the count is asked after each.
    source.multi = true;
    source.names = {"IR left", "IR right"};
    source.shutters = {&b, nullptr};
    EXPECT_EQ((std::vector<std::string>{"0:IR left+", "1:IR right-"}), WalkImagers(&source));
    // Asked before imager 0, before imager 1, and once more to find the end: two imagers make
    // three calls.
    EXPECT_EQ(3, source.countAsked);
    ThermoMultiImagerSource* multi = source.MultiSource();
    // Goes through the interface the walk uses and must reach b, the first imager's shutter. The
    // single-imager shutter a stays untouched.
    multi->GetImagerShutter(0)->RunNuc();
    multi->GetImagerShutter(0)->SetAutoNucPrevented(true);
    EXPECT_EQ((std::vector<std::string>{"nuc", "prevent"}), b.calls);
    EXPECT_TRUE(a.calls.empty());

    // A null source is allowed and visits nothing.
    EXPECT_TRUE(WalkImagers(nullptr).empty());
}
} // namespace
} // namespace quarnet
