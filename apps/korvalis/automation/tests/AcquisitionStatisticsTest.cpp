// The acquisition statistics of a supply: when rates are computed and sent, the rate and camera
// counters, the frame-time accuracy batches, the report and the rate texts, and the two dialogs
// that show the statistics and change the acquisition parameters of a running supply.

#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "afx/Controls.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "basalt/OleDate.h"
#include "com/Bstr.h"
#include "com/Variant.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/CameraLinkAdjustDialog.h"
#include "korvalis/acquisition/CameraLinkStatisticsDialog.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

using namespace quarnet;

namespace
{
constexpr double kDay = 86400.0;
// 2024-01-15 12:00, far from any change of daylight saving time.
constexpr double kBase = 45306.5;

// A frame taken `seconds` after the base time with the acquisition's frame number and the
// camera's counter.
CRefcountPtr<CThermo> Frame(double seconds, uint64_t number, uint16_t counter = 0)
{
    CRefcountPtr<CThermo> frame = CThermo::Create();
    frame->m_width = 4; // an empty thermogram has no part images
    frame->m_height = 3;
    frame->m_dateTime = kBase + seconds / kDay;
    CRefcountPtr<KaloAutomationState> state(new KaloAutomationState);
    state->SetFrameNumber(number);
    state->SetAcquisitionFrame(counter, 0);
    frame->m_automationState = static_cast<KaloAutomationState*>(state);
    return frame;
}

// A supply without source or thread, as the statistics of a real one see it.
class StandInSupply : public RealtimeSupply
{
public:
    StandInSupply() = default;
};

class StatisticsSink : public RealtimeSupplyEventSink
{
public:
    void OnStatistics(RealtimeSupply*, const AcquisitionStatisticsData& data) override { sent.push_back(data); }
    std::vector<AcquisitionStatisticsData> sent;
};

// A source that answers the properties it is given.
class AnsweringSource : public ThermoImageSource
{
public:
    std::map<int, uint64_t> counts;
    CString name;

    ThermoImageSourceFactory* GetFactory() const override { return nullptr; }
    int GetInfo(e_ThermoImageSourceProperty id, VARIANT* answer) override
    {
        if (id == e_TISP_ConnectedName && !name.IsEmpty())
        {
            answer->vt = VT_BSTR;
            answer->bstrVal = com::BstrFromString(name.GetString());
            return 1;
        }
        const auto found = counts.find(id);
        if (found == counts.end())
            return 0;
        answer->vt = VT_UI8;
        answer->ullVal = found->second;
        return 1;
    }
    int Connect(const ThermoSourceSettings&, int) override { return 0; }
    int ConnectInteractive(HWND) override { return 0; }
    int ShowSetupDialog(HWND) override { return 0; }
    int IsConnected() const override { return 1; }
    int GetSettings(ThermoSourceSettings&) override { return 0; }
    int Start(ThermoWriteBuffer*) override { return 0; }
    void Stop() override {}
    HWND OpenControlWindow(HWND, int) override { return nullptr; }
    void CloseControlWindow() override {}
    void Disconnect() override {}
};

CString ReportOf(const RealtimeSupplyThread::Stats& stats, ThermoImageSource* source)
{
    AcquisitionStatisticsSnapshot snapshot;
    MakeOleDate(&snapshot.startTime, 2024, 3, 5, 14, 7, 9, 0);
    snapshot.stats = stats;
    CString text;
    AcquisitionStatistics::FormatReport(snapshot, source, text);
    return text;
}

CString StartLine()
{
    double start = 0;
    MakeOleDate(&start, 2024, 3, 5, 14, 7, 9, 0);
    return "Start time: " + FormatOleDateTime(&start, " ") + "\n\n";
}

// 51 samples 40 ms apart a camera frame each, the intervals alternating 40 - jitter and 40 +
// jitter milliseconds: one batch whose accuracy is exactly the jitter.
void AddBatch(FrameTimeAccuracyCollector& collector, uint64_t& number, double& seconds, uint16_t& counter,
              double jitterMs)
{
    for (int i = 0; i <= 50; ++i)
    {
        if (i > 0)
            seconds += (40.0 + (i % 2 ? -jitterMs : jitterMs)) / 1000.0;
        collector.AddSample(++number, kBase + seconds / kDay, counter);
        counter = static_cast<uint16_t>(counter == 65535 ? 1 : counter + 1);
    }
    seconds += 0.040;
}
} // namespace

TEST(AcquisitionStatistics, FrameCounterRateUsesFrameTimesOrTheElapsedTime)
{
    const struct
    {
        std::vector<double> seconds;
        double elapsed;
        double rate;
    } cases[] = {
        {{}, 0.5, 0.0},              // no frames
        {{0.0}, 0.5, 2.0},           // one frame: count over the elapsed time
        {{1.0, 1.0}, 0.5, 4.0},      // frames without a span: count over the elapsed time
        {{0.0, 0.5, 1.0}, 7.0, 2.0}, // (count - 1) over the span of their own times
        {{0.0, 4.0}, 0.0, 0.25},     // the elapsed time does not matter then
    };
    for (const auto& c : cases)
    {
        AcquisitionStatistics::FrameCounter counter;
        for (double s : c.seconds)
            counter.Add(kBase + s / kDay);
        EXPECT_DOUBLE_EQ(c.rate, counter.Rate(c.elapsed)) << c.seconds.size() << " frames";
    }
    AcquisitionStatistics::FrameCounter counter;
    counter.Add(kBase);
    counter.Add(kBase + 3.999 / kDay);
    EXPECT_FALSE(counter.IsReady());
    counter.Add(kBase + 4.0 / kDay);
    EXPECT_TRUE(counter.IsReady());
}

TEST(AcquisitionStatistics, SendsNothingBeforeFourSecondsAndAtMostEveryTwoSeconds)
{
    test::SettableClock clock;
    StandInSupply supply;
    StatisticsSink sink;
    supply.AddSink(sink);
    AcquisitionStatistics statistics(&supply);

    // Ten frames a second, every one displayed; processing frames start a second later, so the
    // processing rate becomes ready one second after the window rate.
    std::vector<int> sentAt; // tenths of a second
    for (int i = 0; i <= 100; ++i)
    {
        const double t = i / 10.0;
        statistics.OnPresented(Frame(t, static_cast<uint64_t>(i) + 1), i >= 10, true);
        statistics.EndOfBatch();
        if (sink.sent.size() > sentAt.size())
            sentAt.push_back(i);
        clock.Advance(100);
    }
    // The window rate is ready at 4.0 s, the processing rate at 5.0 s (one second after the last
    // send: not sent), then 8.1 s (counted anew from 4.1 s) and 9.1 s (not sent).
    ASSERT_EQ((std::vector<int>{40, 81}), sentAt);
    const AcquisitionStatisticsData& first = sink.sent[0];
    EXPECT_DOUBLE_EQ(10.0, first.windowFrameRate);
    EXPECT_DOUBLE_EQ(10.0, first.displayFrameRate);
    ASSERT_EQ(1u, first.cameraFrameRates.size());
    EXPECT_DOUBLE_EQ(10.0, first.cameraFrameRates[0]);
    EXPECT_DOUBLE_EQ(0.0, first.presentedProcessingRate);
    // The processing computation of 5 s is not sent but kept in the data of 8 s.
    EXPECT_DOUBLE_EQ(10.0, sink.sent[1].presentedProcessingRate);

    AcquisitionStatisticsData data;
    statistics.GetData(data);
    EXPECT_DOUBLE_EQ(10.0, data.windowFrameRate);
    statistics.Restart();
    statistics.GetData(data);
    EXPECT_DOUBLE_EQ(0.0, data.windowFrameRate);
    EXPECT_TRUE(data.cameraFrameRates.empty());
    supply.RemoveSink(sink);
}

TEST(AcquisitionStatistics, CameraCounterCountsOnlyNewFrameNumbers)
{
    test::SettableClock clock;
    StandInSupply supply;
    AcquisitionStatistics statistics(&supply);
    // Frame numbers 10, 10 and 11: the camera delivered two frames in four seconds.
    statistics.OnPresented(Frame(0.0, 10), false, false);
    statistics.OnPresented(Frame(2.0, 10), false, false);
    statistics.OnPresented(Frame(4.0, 11), false, false);
    clock.Advance(500);
    statistics.EndOfBatch();
    AcquisitionStatisticsData data;
    statistics.GetData(data);
    EXPECT_DOUBLE_EQ(0.5, data.windowFrameRate);
    ASSERT_EQ(1u, data.cameraFrameRates.size());
    EXPECT_DOUBLE_EQ(0.25, data.cameraFrameRates[0]);
    EXPECT_DOUBLE_EQ(0.0, data.displayFrameRate);

    // A camera that delivered one frame while the window presented it for four seconds: one
    // frame over the half second elapsed.
    for (int i = 0; i <= 4; ++i)
        statistics.OnPresented(Frame(10.0 + i, 12), false, false);
    clock.Advance(500);
    statistics.EndOfBatch();
    statistics.GetData(data);
    ASSERT_EQ(1u, data.cameraFrameRates.size());
    EXPECT_DOUBLE_EQ(2.0, data.cameraFrameRates[0]);
}

TEST(AcquisitionStatistics, WindowRatesWaitForTheRateTimer)
{
    test::SettableClock clock;
    StandInSupply supply;
    AcquisitionStatistics statistics(&supply);
    statistics.OnPresented(Frame(0.0, 1), false, false);
    statistics.OnPresented(Frame(4.0, 2), false, false);
    statistics.EndOfBatch(); // no time has passed on the rate timer
    AcquisitionStatisticsData data;
    statistics.GetData(data);
    EXPECT_DOUBLE_EQ(0.0, data.windowFrameRate);
    clock.Advance(1);
    statistics.EndOfBatch();
    statistics.GetData(data);
    EXPECT_DOUBLE_EQ(0.25, data.windowFrameRate);
}

TEST(AcquisitionStatistics, AccuracyBatchesKeepTheGreatestAndRestartEveryFifth)
{
    FrameTimeAccuracyCollector collector;
    uint64_t number = 0;
    double seconds = 0;
    uint16_t counter = 65530; // runs over the wrap from 65535 to 1
    EXPECT_DOUBLE_EQ(kNoFrameTimeAccuracy, collector.GetAccuracy());

    AddBatch(collector, number, seconds, counter, 0.0);
    EXPECT_DOUBLE_EQ(0.0, collector.GetAccuracy()); // exactly 40 ms a frame

    const double jitters[] = {10.0, 2.0, 3.0};
    for (double jitter : jitters)
        AddBatch(collector, number, seconds, counter, jitter);
    EXPECT_NEAR(0.010, collector.GetAccuracy(), 1e-9);

    AddBatch(collector, number, seconds, counter, 4.0); // the fifth batch starts anew
    EXPECT_NEAR(0.004, collector.GetAccuracy(), 1e-9);

    // Older frame numbers are ignored: no batch completes from them.
    for (int i = 0; i < 60; ++i)
        collector.AddSample(1, kBase + (seconds + i) / kDay, 7);
    EXPECT_NEAR(0.004, collector.GetAccuracy(), 1e-9);
}

TEST(AcquisitionStatistics, AccuracyWithoutCameraCountersHasNoValue)
{
    FrameTimeAccuracyCollectors collectors;
    for (int i = 0; i <= 60; ++i)
        collectors.OnRawFrame(Frame(i * 0.04, static_cast<uint64_t>(i) + 1, 0));
    collectors.OnRawFrame(nullptr);
    ASSERT_EQ(1u, collectors.GetAccuracies().size());
    EXPECT_DOUBLE_EQ(kNoFrameTimeAccuracy, collectors.GetAccuracies()[0]);
    collectors.Reset();
    EXPECT_TRUE(collectors.GetAccuracies().empty());
}

TEST(AcquisitionStatistics, ReportLines)
{
    AnsweringSource source;
    source.name = "Pattern";
    source.counts = {{e_TISP_ReceivedFrames, 200}, {e_TISP_IncompleteFrames, 5}};

    // Without frames: the start time, an empty line and what the source reports.
    EXPECT_EQ(StartLine() + "Pattern:\nReceived frames: 200\nIncomplete frames: 5 (2.5 %)\n", ReportOf({}, &source));

    RealtimeSupplyThread::Stats stats;
    stats.totalFrames = 400;
    stats.bufferedFrames = 2;
    stats.processingFrames = 100;
    stats.queuedFrames = 398;
    stats.accuracy = {0.0123, 0.0, kNoFrameTimeAccuracy};
    EXPECT_EQ(StartLine() + "Total number of frames: 400\n"
                            "Buffered frames: 2 (0.5 %)\n"
                            "Processed frames: 100 (25.0 %)\n"
                            "Acquired frames: 398 (99.5 %)\n"
                            "Frame time accuracy: +/- 12|#|# ms\n"
                            "\n",
              ReportOf(stats, nullptr));

    // Incomplete frames without received ones end the line; a source answering neither count
    // adds nothing, not even its name.
    source.counts = {{e_TISP_IncompleteFrames, 3}};
    source.name.Empty();
    EXPECT_EQ(StartLine() + "Incomplete frames: 3\n", ReportOf({}, &source));
    source.counts.clear();
    source.name = "Pattern";
    EXPECT_EQ(StartLine(), ReportOf({}, &source));
}

TEST(AcquisitionStatistics, RateTexts)
{
    AcquisitionStatisticsData data;
    data.cameraFrameRates = {25.0, 12.5};
    data.displayFrameRate = 10;
    data.processingFrameRate = 0.5;
    CString acquisition, display, text;

    FormatAcquisitionRates(data, e_FrameRateUnit_FPS, false, acquisition, display);
    EXPECT_EQ(CString("Acq. frame rate: 25|12.5 frames/s"), acquisition);
    EXPECT_EQ(CString("Display frame rate: 10 frames/s"), display);
    FormatAcquisitionRates(data, e_FrameRateUnit_SecondsPerFrame, false, acquisition, display);
    EXPECT_EQ(CString("Acq. frame rate: 0.04|0.08 s/frame"), acquisition);
    FormatAcquisitionRates(data, e_FrameRateUnit_FPS, true, acquisition, display);
    EXPECT_EQ(CString("Acq. frame rate: --"), acquisition);
    EXPECT_EQ(CString("Display frame rate: --"), display);
    FormatAcquisitionRates(AcquisitionStatisticsData{}, e_FrameRateUnit_FPS, false, acquisition, display);
    EXPECT_EQ(CString("Acq. frame rate: --"), acquisition);

    FormatProcessingRate(&data, e_FrameRateUnit_SecondsPerFrame, text);
    EXPECT_EQ(CString("Processing frame rate: 2 s/frame"), text);
    FormatProcessingRate(nullptr, e_FrameRateUnit_FPS, text);
    EXPECT_EQ(CString("Processing frame rate: --"), text);
    const AcquisitionStatisticsData none;
    FormatProcessingRate(&none, e_FrameRateUnit_FPS, text);
    EXPECT_EQ(CString("Processing frame rate: --"), text);
    FormatRequestedRate(30, e_FrameRateUnit_FPS, text);
    EXPECT_EQ(CString("Requested frame rate: 30 frames/s"), text);
}

TEST(AcquisitionStatisticsDialogs, StatisticsDialogShowsTheReportAndRefillsKeepingTheSelection)
{
    CWinApp app{"Korvalis"};
    StandInSupply supply;
    test::ModalScript script;
    script.Dialog(IDCANCEL,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<CameraLinkStatisticsDialog&>(window);
                      CString text;
                      dialog.GetDlgItemText(CameraLinkStatisticsDialog::kReport, text);
                      EXPECT_EQ(0, text.Find("Start time: "));
                      EXPECT_NE(-1, text.Find("\r\n\r\n"));
                      CWnd* edit = dialog.GetDlgItem(CameraLinkStatisticsDialog::kReport);
                      edit->SendMessage(EM_SETSEL, 2, 6);
                      supply.Fire(&RealtimeSupplyEventSink::OnStatistics, &supply, AcquisitionStatisticsData{});
                      DWORD start = 0;
                      DWORD end = 0;
                      edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                      EXPECT_EQ(2u, start);
                      EXPECT_EQ(6u, end);
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-acquisition-statistics.png"));
                  });
    {
        CameraLinkStatisticsDialog dialog(&supply, nullptr);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
    }
    // The dialog no longer observes the supply once gone.
    supply.Fire(&RealtimeSupplyEventSink::OnStatistics, &supply, AcquisitionStatisticsData{});
}

TEST(AcquisitionStatisticsDialogs, AdjustDialogShowsAndAppliesTheSupplyParameters)
{
    CWinApp app{"Korvalis"};
    StandInSupply supply;
    ASSERT_TRUE(supply.SetFrameRates(25, e_FrameRateUnit_FPS, 5, e_FrameRateUnit_FPS, 2));
    ASSERT_TRUE(supply.SetBufferLength(40));
    test::ModalScript script;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<CameraLinkAdjustDialog&>(window);
                      CString text;
                      dialog.GetDlgItemText(CameraLinkAdjustDialog::IDC_FRAME_RATE, text);
                      EXPECT_DOUBLE_EQ(25.0, std::atof(text.GetString()));
                      dialog.GetDlgItemText(CameraLinkAdjustDialog::IDC_BUFFER_LENGTH, text);
                      EXPECT_EQ(CString("40"), text);
                      dialog.GetDlgItemText(CameraLinkAdjustDialog::IDC_BUFFER_DURATION, text);
                      EXPECT_FALSE(text.IsEmpty());
                      EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-acquisition-parameters.png"));
                      dialog.SetDlgItemText(CameraLinkAdjustDialog::IDC_FRAME_RATE, "30");
                      dialog.SetDlgItemText(CameraLinkAdjustDialog::IDC_BUFFER_LENGTH, "80");
                  });
    CameraLinkAdjustDialog dialog(&supply, nullptr);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_DOUBLE_EQ(30.0, supply.GetSettings().FrameRate);
    EXPECT_DOUBLE_EQ(5.0, supply.GetSettings().ProcessingFrameRate);
    EXPECT_EQ(2, supply.GetSettings().FramesToAverage);
    EXPECT_EQ(80, supply.GetSettings().BufferLengthInFrames);
}
