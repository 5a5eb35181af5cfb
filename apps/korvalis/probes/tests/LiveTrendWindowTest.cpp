// The live trend window: defaults of a new window from the registry, sliding and fixed periods as
// acquisition runs and stops, the command states of its menu, recording (with a supply lost on the
// way), automation locking the window, and its saved form with its bad input.
#include "korvalis/probes/ThermoProbeTrendCollectorWindow.h"

#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/OleDate.h"
#include "basalt/RunLaterQueue.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ThermoProbeMeasurementId.h"
#include "feedcore/ThermoProbeTrendFile.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/probes/ThermoProbeTrendDialog.h"
#include "korvalis/shell/KorvalisResources.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
// A supply that acquires and holds as the test says.
class LiveTrendSupply : public RealtimeSupply
{
public:
    LiveTrendSupply() : RealtimeSupply(RealtimeSupplySettings{}) {}
    bool IsAcquiring() const override { return acquiring; }
    bool IsLive() const override { return live; }
    void StartAcquisition() override {}
    void StopAcquisition() override { acquiring = false; }
    // Acquisition running (live or on hold) or stopped, told to the observers as the supply does.
    void Run(bool acquire, bool isLive)
    {
        // Both edges are worked out before the fields change, and a call fires exactly one event.
        // From stopped, Run(true, true) fires started; Run(true, false) after it fires a live
        // change with 0; Run(false, false) then fires stopped.
        const bool started = acquire && !acquiring, stopped = !acquire && acquiring;
        // The fields are set before firing, so an observer that asks IsAcquiring or IsLive during
        // the event gets the new answer.
        acquiring = acquire;
        live = isLive;
        auto* self = static_cast<RealtimeSupply*>(this);
        if (started)
            Fire(&RealtimeSupplyEventSink::OnAcquisitionStarted, self);
        else if (stopped)
            Fire(&RealtimeSupplyEventSink::OnAcquisitionStopped, self);
        else
            Fire(&RealtimeSupplyEventSink::OnLiveChanged, self, isLive ? 1 : 0);
    }
    void Present(const PresentedFrameInfo& info)
    {
        // The info travels as a reference to the caller's local variable, so it is valid only
        // during this call.
        Fire(&RealtimeSupplyEventSink::OnFramePresented, static_cast<RealtimeSupply*>(this), std::cref(info));
    }
    bool acquiring = false;
    bool live = true;
};

// Counts title and closable notifications, so a test can tell that the window announced a change
// and did not merely change its answer.
class LiveTrendObserver : public ThermoProbeTrendMeWindowEventSink
{
public:
    void OnTitleChanged(ThermoProbeTrendMeWindow*) override { ++titles; }
    void OnClosableChanged(ThermoProbeTrendMeWindow*) override { ++closables; }
    void OnCloseRequested(ThermoProbeTrendMeWindow*) override {}
    int titles = 0;
    int closables = 0;
};

// Destroys the window handle first and then the object, because the tests own the C++ object and
// it must still exist while the window handles its own destruction.
struct LiveTrendWindowDeleter
{
    void operator()(ThermoProbeTrendCollectorWindow* window) const
    {
        window->DestroyWindow();
        delete window;
    }
};
using LiveTrendWindowPtr = std::unique_ptr<ThermoProbeTrendCollectorWindow, LiveTrendWindowDeleter>;

// Used both as the window's selection and as the source and measurement of each presented value.
// The two must agree for a frame's value to reach the trend.
const ThermoProbeMeasurementId kLiveTrendSpot{"point Spot 1", e_ThermoProbeMax};

// Gives each test a document, a visible parent window, a settable clock and temporary storage.
// Tests open windows with Open, drive acquisition through Supply().Run and feed samples with
// Present; TearDown undoes the process-wide state in a fixed order.
class LiveTrendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetRegistryKey("Vantrel");
        // The program's context menus.
        RegisterKorvalisResources();
        ProjectManager::ReleaseInstance();
        // A queue may already exist in this process; ownQueue records whether this fixture made
        // it, so that TearDown disposes of no other.
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            ownQueue = true;
        }
        // Records reach the trend as soon as their bucket is complete.
        AppConfig::SetDouble("RealtimeSupply", "TrendUpdateRateMs", 0);
        SystemLog::Instance().SetLogFilePath(CString(dir.File("events.txt").c_str()));
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 640, 320), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        MakeOleDate(&start, 2024, 1, 1, 0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The windows go first: they were given the address of the document and are children of
        // parent, both of which are dismantled next.
        windows.clear();
        document.SetRealtimeSupply(nullptr);
        parent.DestroyWindow();
        // Asked first so that a test without automation does not create the singleton merely to
        // destroy it.
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        ProjectManager::ReleaseInstance();
        // Runs whatever the steps above left in the queue, before the queue itself may be disposed
        // of.
        CRunLaterQueue::RunPending();
        if (ownQueue)
            CRunLaterQueue::Dispose();
        // Drops the update rate set in SetUp, which would otherwise carry over into later tests of
        // the process.
        AppConfig::Clear();
        SystemLog::Instance().SetLogFilePath(CString());
    }

    static ThermoProbeTrendCollectorWindowParameters NewParameters(e_ThermoProbeTrendPeriod full)
    {
        ThermoProbeTrendCollectorWindowParameters parameters;
        parameters.collector.fullPeriod = full;
        // Buckets of one second match Present, which places a frame by its second: one frame per
        // second gives one record per frame.
        parameters.collector.aggregateTimeS = 1;
        return parameters;
    }
    ThermoProbeTrendCollectorWindow& Open(const ThermoProbeTrendCollectorWindowParameters& parameters,
                                          e_ThermoProbeTrendPeriod display = e_ThermoProbeTrendPeriodNone)
    {
        // With display left at None the window picks its period itself, from the stored setting or
        // the full period; another value is taken as given.
        LiveTrendWindowPtr window(new ThermoProbeTrendCollectorWindow(
            &document, CreateActionMeasurementSet({kLiveTrendSpot}), parameters, display));
        EXPECT_TRUE(window->CreateEx(WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 320), &parent, 8));
        // The observer joins after creation, so notifications sent while the window is being built
        // are not counted.
        window->AddEventSink(observer);
        windows.push_back(std::move(window));
        // The reference stays valid when later calls grow the vector, since only the owning
        // pointers move and not the windows.
        return *windows.back();
    }
    // Attaches a supply on first use, so merely calling this changes the document. After a test
    // has set the supply to null, another call would attach a new, stopped one. The cast holds
    // because the fixture attaches no other kind of supply.
    LiveTrendSupply& Supply()
    {
        if (!document.GetRealtimeSupply())
            document.SetRealtimeSupply(new LiveTrendSupply);
        return static_cast<LiveTrendSupply&>(*document.GetRealtimeSupply());
    }
    // A processing frame in the middle of the given second after the start whose automation
    // measured the spot.
    void Present(int second, double value)
    {
        // OLE dates count days, so second 2 lies 2.5 / 86400 after the start. The half second
        // keeps rounding from moving a frame into the neighbouring bucket.
        const double utc = start + (second + 0.5) / 86400.0;
        double back = 0;
        // Finds the zone offset by treating the UTC time as local. At UTC+1, back is one hour
        // before utc, so utc - back is one hour and m_dateTime becomes utc plus one hour, the
        // local time of the wanted instant. This relies on both instants having the same offset.
        LocalOleDateToUtc(&utc, &back);
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->m_dateTime = utc + (utc - back);
        CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
        state->SetProcessingFrame(1);
        // The value is carried in the frame's automation state under the spot's own source and
        // measurement; no image content is set up for it.
        state->GetMeasurementValues().push_back({kLiveTrendSpot.source, kLiveTrendSpot.measurement, value});
        frame->m_automationState = static_cast<KaloAutomationState*>(state);
        PresentedFrameInfo info;
        info.frame = frame;
        info.processing = true;
        Supply().Present(info);
    }
    static void Command(CWnd& window, UINT id) { window.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // The context menu's items as shown (after their update handlers).
    static std::vector<afx::ModalMenuItem> Menu(ThermoProbeTrendCollectorWindow& window)
    {
        // The script has to be in place before ShowContextMenu, which would otherwise wait for a
        // user. The items are returned as a copy because the script ends with this function.
        test::ModalScript script;
        script.PopupMenu(0);
        window.ShowContextMenu();
        return script.Requests().empty() ? std::vector<afx::ModalMenuItem>() : script.Requests()[0].menuItems;
    }
    // The result points into the given vector, so the caller must keep that vector alive; null
    // means the menu has no such item.
    static const afx::ModalMenuItem* Item(const std::vector<afx::ModalMenuItem>& items, UINT id)
    {
        for (const afx::ModalMenuItem& item : items)
            if (item.id == id)
                return &item;
        return nullptr;
    }
    static bool Enabled(ThermoProbeTrendCollectorWindow& window, UINT id)
    {
        const std::vector<afx::ModalMenuItem> items = Menu(window);
        // A missing item fails the test here, so EXPECT_FALSE(Enabled(...)) cannot pass just
        // because the command vanished from the menu.
        const afx::ModalMenuItem* item = Item(items, id);
        EXPECT_NE(nullptr, item) << id;
        return item && item->enabled;
    }

    // Members are built in this order and destroyed in reverse: the root, clock, directory and
    // application exist before the document and outlive the windows, the observer and the parent.
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    test::TempDir dir;
    CWinApp app{"Korvalis"};
    bool ownQueue = false;
    double start = 0;
    ThermoDoc document;
    CWnd parent;
    LiveTrendObserver observer;
    std::vector<LiveTrendWindowPtr> windows;
};

TEST_F(LiveTrendTest, ANewTrendIsPresetFromTheRegistryWithItsDefaultsForMissingOrDamagedValues)
{
    // The order of the cases matters: values written by one case stay in the registry for the
    // next, so the case with nothing stored must be the first.
    const struct
    {
        const char* full;
        const char* aggregate;
        e_ThermoProbeTrendPeriod expectedFull;
        double expectedAggregate;
    } cases[] = {
        {nullptr, nullptr, e_ThermoProbeTrendPeriod1Hour, 1.0},
        {"no such period", "fast", e_ThermoProbeTrendPeriod1Hour, 1.0},
        {"1min", "2.5", e_ThermoProbeTrendPeriod1Minute, 2.5},
    };
    for (const auto& c : cases)
    {
        if (c.full)
        {
            GetTrendRegistry().WriteString("FullTrendPeriod", c.full);
            GetTrendRegistry().WriteString("AggregateS", c.aggregate);
        }
        test::ModalScript script;
        // The checks run while the modal dialog is open, and IDCANCEL then closes it, so no window
        // is made and CreateLiveTrendWindow returns null.
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          auto* dialog = dynamic_cast<ThermoProbeTrendDialog*>(&window);
                          ASSERT_NE(nullptr, dialog);
                          EXPECT_EQ(c.expectedFull, dialog->GetParameters().fullPeriod) << c.full;
                          EXPECT_DOUBLE_EQ(c.expectedAggregate, dialog->GetParameters().aggregateTimeS) << c.full;
                      });
        EXPECT_EQ(nullptr, CreateLiveTrendWindow(CRect(), &parent, 8)) << "cancelled";
        // Proves that the dialog was opened; without it, the checks inside the callback could be
        // skipped unnoticed.
        EXPECT_EQ(1u, script.Requests().size());
    }
}

TEST_F(LiveTrendTest, TheDisplayPeriodFollowsTheFullPeriodAndTheMenuOffersThePeriodsUpToTheShortest)
{
    // A new window (full period one hour) shows the last five minutes; a full period of one minute
    // shows one minute; a stored display period wins over both.
    EXPECT_EQ(e_ThermoProbeTrendPeriod5Minutes,
              Open(NewParameters(e_ThermoProbeTrendPeriod1Hour)).Trend()->GetSlidingTrendPeriod());
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Hour, windows.back()->GetDrag().GetFullTrendPeriod());
    ThermoProbeTrendCollectorWindow& oneMinute = Open(NewParameters(e_ThermoProbeTrendPeriod1Minute));
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Minute, oneMinute.Trend()->GetSlidingTrendPeriod());

    const e_ThermoProbeTrendPeriod shortest =
        ThermoProbeTrendWindow::ShortestDisplayTrendPeriod(e_ThermoProbeTrendPeriod1Minute);
    std::vector<UINT> periods;
    // A period command's id is kCmdFirstPeriod plus the period's enum value, so subtracting the
    // base gives the period back.
    for (const afx::ModalMenuItem& item : Menu(oneMinute))
        if (item.id >= ThermoProbeTrendCollectorWindow::kCmdFirstPeriod &&
            item.id <= ThermoProbeTrendCollectorWindow::kCmdLastPeriod)
        {
            periods.push_back(item.id - ThermoProbeTrendCollectorWindow::kCmdFirstPeriod);
            EXPECT_EQ(ToDisplayStringLastPeriod(static_cast<e_ThermoProbeTrendPeriod>(periods.back())), item.text);
            EXPECT_FALSE(item.checked) << "the window opened while stopped: its period is fixed";
        }
    ASSERT_FALSE(periods.empty());
    EXPECT_EQ(static_cast<UINT>(e_ThermoProbeTrendPeriod1Minute), periods.front());
    EXPECT_EQ(static_cast<UINT>(shortest), periods.back());
    // Enum values grow as periods get shorter, so the menu runs from the full period up to the
    // shortest one; the + 1 counts both ends.
    EXPECT_EQ(static_cast<size_t>(shortest - e_ThermoProbeTrendPeriod1Minute + 1), periods.size());

    // Choosing a period stores it for the next window and marks the document.
    document.SetModifiedFlag(FALSE);
    Command(oneMinute,
            ThermoProbeTrendCollectorWindow::kCmdFirstPeriod + static_cast<UINT>(e_ThermoProbeTrendPeriod10Seconds));
    EXPECT_EQ(CString("10s"), ToString(oneMinute.Trend()->GetSlidingTrendPeriod()));
    EXPECT_TRUE(document.IsModified());
    // The same parameters gave five minutes at the top of this test; now the stored choice of ten
    // seconds replaces that default.
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds,
              Open(NewParameters(e_ThermoProbeTrendPeriod1Hour)).Trend()->GetSlidingTrendPeriod());
    // A value past the periods is no period.
    Command(oneMinute, ThermoProbeTrendCollectorWindow::kCmdFirstPeriod + 20);
    // The command was ignored: the earlier ten seconds are still in force.
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, oneMinute.Trend()->GetSlidingTrendPeriod());
}

TEST_F(LiveTrendTest, OpenedWhileStoppedItShowsAFixedPeriodFromNowOverTheDisplayPeriod)
{
    ThermoProbeTrendCollectorWindow& window = Open(NewParameters(e_ThermoProbeTrendPeriod1Hour));
    ThermoProbeTrendPeriod& period = *window.Trend();
    EXPECT_FALSE(period.IsSliding());
    // The tolerance is in days: 1e-9 is somewhat under a tenth of a millisecond.
    EXPECT_NEAR(start, period.GetStart(), 1e-9);
    // Five minutes is the default display period for a full period of one hour; the difference in
    // days is turned into seconds before comparing.
    EXPECT_NEAR(300.0, (period.GetEnd() - period.GetStart()) * 86400.0, 1e-3);
}

TEST_F(LiveTrendTest, LiveAcquisitionSlidesAndStoppingFixesThePeriodWithWholePeriodAndExportFollowing)
{
    // Acquisition starts before the window opens, so the window has to pick up the live state by
    // itself and not from a start event.
    Supply().Run(true, true);
    ThermoProbeTrendCollectorWindow& window = Open(NewParameters(e_ThermoProbeTrendPeriod1Hour));
    EXPECT_TRUE(window.Trend()->IsSliding());
    for (int s = 0; s < 9; ++s)
        Present(s, 20 + s);
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendCollectorWindow::kCmdWholePeriod)) << "sliding";
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendMeWindow::kCmdExport)) << "acquiring live";
    // Still acquiring but no longer live: this fires a live change and not a stop, so the period
    // becomes fixed while export stays off.
    Supply().Run(true, false);
    EXPECT_FALSE(window.Trend()->IsSliding()) << "on hold";
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendMeWindow::kCmdExport)) << "acquiring on hold";

    // Stopping flushes the last bucket: nine records keep Whole Period off, ten turn it on.
    Supply().Run(false, false);
    // Seconds 0 to 8 were presented. A bucket is complete once a later one begins, so the ninth
    // record exists only because stopping closed its bucket.
    ASSERT_EQ(9u, window.GetCollector().GetTrend()->RecordCount());
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendCollectorWindow::kCmdWholePeriod));
    EXPECT_TRUE(Enabled(window, ThermoProbeTrendMeWindow::kCmdExport));
    // Restarting slides again and keeps the nine records, so a single further frame brings the
    // count to ten.
    Supply().Run(true, true);
    EXPECT_TRUE(window.Trend()->IsSliding());
    Present(9, 29);
    Supply().Run(false, false);
    ASSERT_EQ(10u, window.GetCollector().GetTrend()->RecordCount());
    ASSERT_TRUE(Enabled(window, ThermoProbeTrendCollectorWindow::kCmdWholePeriod));
    // The period now spans exactly the first to the last record and the cursor moves to the
    // middle. With frames at seconds 0 to 9 the span is nine seconds and the cursor sits 4.5
    // seconds in.
    Command(window, ThermoProbeTrendCollectorWindow::kCmdWholePeriod);
    const ThermoProbeTrend& trend = *window.GetCollector().GetTrend();
    EXPECT_NEAR(trend.FirstRecord(), window.Trend()->GetStart(), 1e-9);
    EXPECT_NEAR(trend.LastRecord(), window.Trend()->GetEnd(), 1e-9);
    double cursor = 0;
    ASSERT_TRUE(window.GetDiagram().GetCursorPosition(&cursor));
    EXPECT_NEAR((trend.FirstRecord() + trend.LastRecord()) / 2, cursor, 1e-9);

    // A lost supply leaves the period fixed and export possible.
    document.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(window.Trend()->IsSliding());
    EXPECT_TRUE(Enabled(window, ThermoProbeTrendMeWindow::kCmdExport));
}

TEST_F(LiveTrendTest, RecordingMarksTheTitleLocksTheWindowAndKeepsEveryRecordWhenTheSupplyIsLost)
{
    Supply().Run(true, true);
    ThermoProbeTrendCollectorWindowParameters parameters = NewParameters(e_ThermoProbeTrendPeriod1Hour);
    parameters.recorder.location = new RecordingLocation(dir.Path().c_str(), "live_<counter>", 0);
    // The display period is passed explicitly here, so neither the stored setting nor the
    // five-minute default applies.
    ThermoProbeTrendCollectorWindow& window = Open(parameters, e_ThermoProbeTrendPeriod1Minute);
    EXPECT_EQ("Trend S1", window.GetTitle());
    {
        // IDOK accepts the recording dialog with the location from the parameters. The block ends
        // this script before Menu sets up one of its own.
        test::ModalScript script;
        script.Dialog(IDOK);
        Command(window, ThermoProbeTrendCollectorWindow::kCmdRecording);
    }
    ASSERT_TRUE(window.GetRecorder().IsRecording());
    EXPECT_EQ("Trend S1 <RECORDING>", window.GetTitle());
    EXPECT_FALSE(window.IsClosable());
    // Lower bounds only: the window may announce more than one change while recording starts.
    EXPECT_GE(observer.titles, 1);
    EXPECT_GE(observer.closables, 1);
    // Accepting the dialog also stores the location pattern and the file format, as presets for
    // later recordings.
    EXPECT_EQ(parameters.recorder.location->GetPathPattern(), GetTrendRegistry().GetString("RecorderLocation", ""));
    EXPECT_EQ("0", GetTrendRegistry().GetString("RecorderFileFormat", ""));
    // One snapshot serves all the checks below, and it must stay alive because Item returns
    // pointers into it.
    const std::vector<afx::ModalMenuItem> items = Menu(window);
    ASSERT_NE(nullptr, Item(items, ThermoProbeTrendCollectorWindow::kCmdRecording));
    EXPECT_EQ(CString("Stop Recording"), Item(items, ThermoProbeTrendCollectorWindow::kCmdRecording)->text);
    EXPECT_TRUE(Item(items, ThermoProbeTrendCollectorWindow::kCmdRecording)->enabled);
    EXPECT_FALSE(Item(items, ThermoProbeTrendCollectorWindow::kCmdSelectMeasurements)->enabled);
    EXPECT_FALSE(Item(items, ThermoProbeTrendMeWindow::kCmdClose)->enabled);

    // Each delivered record redraws the sliding trend.
    const uint64_t paints = window.GetDiagram().GetPaintChangeCount();
    for (int s = 0; s < 50; ++s)
        Present(s, 30 + s * 0.1 + 2 * std::sin(s / 4.0));
    // Fifty frames complete only 49 buckets, since the last one waits for a later frame or a stop;
    // hence at least 49 redraws.
    EXPECT_GE(window.GetDiagram().GetPaintChangeCount(), paints + 49);
    EXPECT_TRUE(test::SaveGalleryWindow(window, "live_trend_recording.png"));
    // Fetched while recording still runs, because the file is opened by this path after the stop.
    const CString path = window.GetRecorder().GetFilePath();
    ASSERT_FALSE(path.IsEmpty());

    // The supply goes away mid-recording: what was sampled still reaches the file.
    document.SetRealtimeSupply(nullptr);
    // The command toggles: while recording it stops without a dialog, so no script is needed, and
    // it still works with no supply attached.
    Command(window, ThermoProbeTrendCollectorWindow::kCmdRecording);
    EXPECT_FALSE(window.GetRecorder().IsRecording());
    EXPECT_EQ("Trend S1", window.GetTitle());
    EXPECT_TRUE(window.IsClosable());
    std::unique_ptr<ThermoProbeTrendFileReader> reader = ThermoProbeTrendFileReader::Create(path);
    // All fifty, including the last bucket that no later frame completed; the file and the
    // window's own trend must agree.
    EXPECT_EQ(50u, reader->GetRecords().RecordCount());
    EXPECT_EQ(50u, window.GetCollector().GetTrend()->RecordCount());
}

TEST_F(LiveTrendTest, AutomationLocksTheWindowAndTheMonitorSamplesItsMeasurementsInTheSession)
{
    ThermoProbeTrendCollectorWindow& window = Open(NewParameters(e_ThermoProbeTrendPeriod1Hour));
    ProcessControlMode& mode = ProcessControlMode::Instance();
    // Starting automation mode alone locks the window: it can no longer be closed and its
    // measurements cannot be changed until Stop.
    mode.OnStarted(CRefcountPtr<ProcessControlSession>(new ProcessControlSession));
    EXPECT_EQ(1, window.IsAutomationActive());
    EXPECT_FALSE(window.IsClosable());
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendCollectorWindow::kCmdSelectMeasurements));
    EXPECT_FALSE(Enabled(window, ThermoProbeTrendMeWindow::kCmdClose));
    mode.Stop();
    EXPECT_EQ(0, window.IsAutomationActive());
    EXPECT_TRUE(Enabled(window, ThermoProbeTrendCollectorWindow::kCmdSelectMeasurements));

    // The monitor attaching a session: the session samples the window's measurements too.
    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    ActionFunctionMonitor& monitor = mode.GetConditionMonitor();
    monitor.Fire(
        [&](ActionFunctionMonitorEventSink* sink, ActionFunctionMonitor& announcing)
        {
            // Each sink gets a fresh attachment, so one that releases the session does not take it
            // away from the sinks that follow.
            ActionFunctionMonitorAttachment attachment{&document, session};
            sink->OnMonitorAttached(announcing, attachment);
            // Other parts of automation watch the monitor too; the window releases what it took.
            if (sink == static_cast<ActionFunctionMonitorEventSink*>(&window))
            {
                EXPECT_EQ(nullptr, static_cast<ProcessControlSession*>(attachment.session)) << "released";
            }
        },
        std::ref(monitor));
    EXPECT_EQ(1, window.IsAutomationActive());
    // Exactly one id: the session was created without measurements, so the spot can only have come
    // from the window being attached.
    ASSERT_EQ(1u, session->GetMeasurements().GetIds().size());
    EXPECT_EQ(kLiveTrendSpot, session->GetMeasurements().GetIds()[0]);
    EXPECT_FALSE(window.IsClosable());
}

// Takes the text form through a full round trip, then edits the saved text to cover a missing
// display period, an unknown period name and damaged ids.
TEST_F(LiveTrendTest, TheSavedFormRestoresTheWindowAndItsBadInputRestoresNothing)
{
    ThermoProbeTrendCollectorWindow& window = Open(NewParameters(e_ThermoProbeTrendPeriod1Minute));
    Supply().Run(true, true);
    // Enum value 15 is the period written as "30s", which the unknown-name case below searches
    // for. The command also stores it as the preset for later windows.
    Command(window, ThermoProbeTrendCollectorWindow::kCmdFirstPeriod + 15);
    CRefcountPtr<ThermoProbeTrendMeWindowPersist> persist;
    ASSERT_TRUE(window.CreatePersist(persist));
    EXPECT_EQ(CString("thermo_probe_trend_collector_window"), persist->GetTag());
    COStreamText out;
    out.BeginRecordOut("window");
    persist->Save(&out);
    const std::string saved = out.GetString().GetString();
    EXPECT_NE(std::string::npos, saved.find("display_period")) << saved;

    // Brings the stream to the point where Load takes over: the record is opened and its first
    // value already read.
    auto load = [](const std::string& text)
    {
        CRefcountPtr<ThermoProbeTrendCollectorWindow::Persist> read(new ThermoProbeTrendCollectorWindow::Persist);
        CIStreamText in;
        in.OpenFromString(CString(text.c_str()), "test");
        CString name;
        EXPECT_TRUE(in.BeginRecordIn(name));
        int kind = 0, length = 0;
        const void* data = nullptr;
        in.ReadValue(kind, data, length);
        read->Load(&in);
        return read;
    };
    CRefcountPtr<ThermoProbeTrendCollectorWindow::Persist> restored = load(saved);
    EXPECT_EQ(e_ThermoProbeTrendPeriod1Minute, restored->m_parameters.collector.fullPeriod);
    EXPECT_EQ(15, restored->m_displayPeriod);
    ASSERT_EQ(1u, restored->m_ids.size());
    EXPECT_EQ(kLiveTrendSpot, restored->m_ids[0]);
    ThermoProbeTrendMeWindow* made =
        restored->CreateTrendWindow(&document, WS_EX_STATICEDGE, WS_CHILD, CRect(0, 0, 100, 100), &parent, 9);
    ASSERT_NE(nullptr, made);
    auto* live = dynamic_cast<ThermoProbeTrendCollectorWindow*>(made);
    ASSERT_NE(nullptr, live);
    // CreateTrendWindow hands back a bare pointer; putting it into windows makes TearDown destroy
    // it like the others.
    windows.emplace_back(live);
    EXPECT_EQ(15, live->Trend()->GetSlidingTrendPeriod());
    EXPECT_FALSE(live->GetRecorder().IsRecording()) << "recording never resumes by itself";
    // Nothing was created, so there is nothing to hand over to windows.
    EXPECT_EQ(nullptr, restored->CreateTrendWindow(nullptr, 0, WS_CHILD, CRect(), &parent, 10)) << "no document";

    // Without "display_period" the stored "DisplayTrendPeriod" is taken.
    GetTrendRegistry().WriteString("DisplayTrendPeriod", "10s");
    std::string fixed = saved;
    // Cuts everything from the key to the end of the text and then closes the record again. This
    // relies on display_period being the last entry; anything saved after it would be lost too.
    fixed.erase(fixed.find("display_period"));
    fixed += "}\n";
    restored = load(fixed);
    // None stands for "not saved"; the window then takes the ten seconds just stored and not the
    // full period of one minute.
    EXPECT_EQ(e_ThermoProbeTrendPeriodNone, restored->m_displayPeriod);
    made = restored->CreateTrendWindow(&document, 0, WS_CHILD, CRect(0, 0, 100, 100), &parent, 10);
    ASSERT_NE(nullptr, made);
    windows.emplace_back(static_cast<ThermoProbeTrendCollectorWindow*>(made));
    EXPECT_EQ(e_ThermoProbeTrendPeriod10Seconds, windows.back()->Trend()->GetSlidingTrendPeriod());

    // An unknown period name fails the read; damaged ids leave nothing to restore.
    std::string unknown = saved;
    // The search starts at the key so that a "30s" elsewhere in the text is not the one replaced.
    const size_t name = unknown.find("30s", unknown.find("display_period"));
    ASSERT_NE(std::string::npos, name) << saved;
    unknown.replace(name, 3, "fortnight");
    // The exception arrives as a pointer that the catcher must Delete, so it is turned into a
    // runtime_error that EXPECT_THROW can match. Its type is read before Delete, and any other
    // CException throws nothing further, which fails the check.
    EXPECT_THROW(
        {
            try
            {
                load(unknown);
            }
            catch (CException* e)
            {
                const bool archive = dynamic_cast<CArchiveException*>(e) != nullptr;
                e->Delete();
                if (archive)
                    throw std::runtime_error("archive exception");
            }
        },
        std::runtime_error);
    // Among the damage: an id that is a plain number and not a record, a measurement number of 99,
    // and a source of the wrong type.
    for (const char* damaged : {"window { thermo_probe_id int {3} }\n",
                                "window { thermo_probe_id { source string {} measurement int {2} } }\n",
                                "window { thermo_probe_id { source string {point Spot 1} measurement int {99} } }\n",
                                "window { thermo_probe_id { source int {1} } }\n"})
    {
        // Unlike an unknown period name, a damaged id does not fail the read: it is dropped, and
        // with no id left no window is made.
        restored = load(damaged);
        EXPECT_TRUE(restored->m_ids.empty()) << damaged;
        EXPECT_EQ(nullptr, restored->CreateTrendWindow(&document, 0, WS_CHILD, CRect(), &parent, 11)) << damaged;
    }
}
} // namespace
} // namespace quarnet
