// Live acquisition under change: rates and averaging changed over and over while the pattern
// camera delivers 640 x 480 frames at 100 Hz, through the camera status page and through the
// supply itself, and a project switch that gives the running camera the new project's rates,
// averaging and history length, shown by the status page.

#include "AutoStartFixture.h"
#include "StatusPageHost.h"

#include "feedcore/ThermoFrameBuffer.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "rtl_synthetic/SourceFactoryPattern.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace quarnet;

namespace
{
using LiveChanges = test::AutoStartFixture;
using D = CameraLinkStatusDialog;

// The program's idle passes and messages for a while: display credits let the window take the
// frames the acquisition thread queues.
void RunFor(std::chrono::milliseconds period)
{
    AppMessageSender idle;
    const auto until = std::chrono::steady_clock::now() + period;
    do
    {
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
}

// Measures every frame on the acquisition thread as automation's conditions do there (the share
// of the picture above each of four levels): the thread is at work on frames while the main
// thread changes the rates.
class FrameMeasure : public RealtimeSupplyEventSink
{
public:
    void OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo& info) override
    {
        if (info.phase != 1 || !info.frame || !info.frame->m_raw)
            return;
        const size_t count = size_t(info.frame->RawDataWidth()) * size_t(info.frame->m_height);
        for (int level = 0; level < 4; ++level)
        {
            const WORD threshold = static_cast<WORD>(1000 + 1500 * level);
            size_t above = 0;
            for (size_t i = 0; i < count; ++i)
                above += info.frame->m_raw[i] > threshold ? 1 : 0;
            shares[level] = count ? double(above) / double(count) : 0;
        }
        ++frames;
    }
    double shares[4] = {};
    std::atomic<int> frames{0};
};

std::string RateLines(const char* frameRate, const char* processingRate, int average, int buffer)
{
    return std::string("CameraLinkSettings\\FrameRate=") + frameRate +
           "\nCameraLinkSettings\\ProcessingFrameRate=" + processingRate +
           "\nCameraLinkSettings\\FramesToAverage=" + std::to_string(average) +
           "\nCameraLinkSettings\\BufferLengthInFrames=" + std::to_string(buffer) + "\n";
}
} // namespace

TEST_F(LiveChanges, RatesAndAveragingChangeOverAndOverWhileFullFramesComeAt100Hz)
{
    WriteImage();
    MakeProject("Fast", "", false, CameraLines(640, 480) + RateLines("100", "100", 1, 20));
    Open("Fast");
    test::StatusPageHost status;
    ThermoDoc* doc = ConnectLive();
    RealtimeSupply* supply = doc->GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    ASSERT_EQ(supply, status.page.GetSupply());
    ASSERT_EQ(&status.page, CameraLinkStatusDialog::FindFollowing(supply));
    CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("CameraLinkSettings");
    FrameMeasure measure;
    supply->AddSink(measure);

    // Every change restarts the acquisition while the acquisition thread averages, sieves and
    // stamps the frames that keep coming.
    const int averages[] = {2, 10, 1, 5, 3, 10, 4};
    // Three seconds and twenty changes at least (a slower build takes longer), a minute at most.
    int changes = 0;
    const auto start = std::chrono::steady_clock::now();
    auto goOn = [&]
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return (elapsed < std::chrono::seconds(3) || changes < 20) && elapsed < std::chrono::seconds(60);
    };
    for (; goOn(); ++changes)
    {
        const int average = averages[changes % 7];
        if (changes % 2 == 0)
        {
            // The project's settings alternate and the page reloads them, as a project switch does.
            section->WriteProfileString("FrameRate", changes % 4 == 0 ? "100" : "50");
            section->WriteProfileString("ProcessingFrameRate", changes % 4 == 0 ? "25" : "50");
            section->WriteProfileInt("FramesToAverage", average);
            section->WriteProfileInt("BufferLengthInFrames", 20 + changes % 5);
            status.page.ReloadSettings();
        }
        else
        {
            // What the Adjust dialog's OK does with new rates or averaging, several times over
            // while the frames of one run are still being made.
            for (int i = 0; i < 5; ++i)
                supply->SetFrameRates(100, e_FrameRateUnit_FPS, i % 2 ? 10 : 100, e_FrameRateUnit_FPS, average + i);
        }
        RunFor(std::chrono::milliseconds(changes % 3));
    }
    EXPECT_GE(changes, 20);

    // The last settings hold and the frames go on.
    section->WriteProfileString("FrameRate", "100");
    section->WriteProfileString("ProcessingFrameRate", "50");
    section->WriteProfileInt("FramesToAverage", 4);
    section->WriteProfileInt("BufferLengthInFrames", 12);
    status.page.ReloadSettings();
    const RealtimeSupplySettings& settings = supply->GetSettings();
    EXPECT_EQ(100.0, settings.FrameRate);
    EXPECT_EQ(50.0, settings.ProcessingFrameRate);
    EXPECT_EQ(4, settings.FramesToAverage);
    EXPECT_EQ(12, settings.BufferLengthInFrames);
    EXPECT_TRUE(supply->IsAcquiring());
    const unsigned handled = supply->GetHandledFrameCount();
    for (int i = 0; i < 100 && supply->GetHandledFrameCount() < handled + 10; ++i)
        RunFor(std::chrono::milliseconds(50));
    EXPECT_GE(supply->GetHandledFrameCount(), handled + 10);
    EXPECT_EQ(640, doc->GetThermo()->m_width);
    EXPECT_EQ(CString("Averaging: 4"), status.Text(D::kAveraging));
    EXPECT_EQ(0, status.Text(D::kHistory).Find("History: 12 frms")) << status.Text(D::kHistory).GetString();
    EXPECT_GT(measure.frames, 0);
    supply->RemoveSink(measure);
    doc->SetRealtimeSupply(nullptr);
}

namespace
{
// A supply that only lends its acquisition thread a home: no window, no source of its own.
class ThreadOwner : public RealtimeSupply
{
};
} // namespace

TEST_F(LiveChanges, TheAcquisitionThreadBeginsNewRunsWhileItsFramesAreStillBeingMade)
{
    // The pattern camera delivers 640 x 480 frames at 100 Hz into the thread's buffer, and new
    // runs begin at every point of the frames in progress, as the starts of a supply do.
    WriteImage();
    ThreadOwner owner;
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0));
    RealtimeSupplyThread thread(&owner);
    CSourceFactoryPattern factory;
    ThermoImageSource* camera = factory.CreateSource();
    ASSERT_EQ(1, camera->Connect({{"Path", ImagePath().c_str()}, {"Width", "640"}, {"Height", "480"}}, 0));
    thread.Start(100, 100, 2, window.GetSafeHwnd());
    ASSERT_EQ(1, camera->Start(thread.GetFrameBuffer()));
    const int averages[] = {2, 3, 2, 10};
    for (int i = 0; i < 300; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 7 * 4));
        thread.Start(100, i % 2 ? 25 : 100, averages[i % 4], window.GetSafeHwnd());
        CRefcountPtr<CThermo> frame;
        while (thread.PopFrame(&frame, nullptr))
            EXPECT_EQ(640, frame->m_width);
    }
    // The last run goes on with frames of its own.
    const uint64_t before = thread.GetStats().processingFrames;
    for (int i = 0; i < 500 && thread.GetStats().processingFrames < before + 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(thread.GetStats().processingFrames, before + 5);
    camera->Stop();
    Destroy(camera);
    thread.Detach();
    MSG msg;
    while (::PeekMessage(&msg, window.GetSafeHwnd(), 0, 0, PM_REMOVE))
    {
    }
    window.DestroyWindow();
}

TEST_F(LiveChanges, AProjectSwitchGivesTheRunningCameraTheNewProjectsRatesAndThePageShowsThem)
{
    WriteImage();
    MakeProject("Master", "", true);
    MakeProject("A", "Master", false, RateLines("10", "10", 1, 100));
    MakeProject("B", "Master", false, RateLines("20", "5", 3, 7));
    Open("A");
    test::StatusPageHost status;
    ThermoDoc* doc = ConnectLive();
    RealtimeSupply* supply = doc->GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    EXPECT_EQ(10.0, supply->GetSettings().FrameRate);
    EXPECT_EQ(CString("History: 100 frms (10 s)"), status.Text(D::kAveraging));
    StartMode();

    EXPECT_EQ("", StartProjectError("B"));
    // The same camera connection, running with B's settings.
    ASSERT_EQ(supply, doc->GetRealtimeSupply());
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_TRUE(supply->IsLive());
    const RealtimeSupplySettings& settings = supply->GetSettings();
    EXPECT_EQ(20.0, settings.FrameRate);
    EXPECT_EQ(5.0, settings.ProcessingFrameRate);
    EXPECT_EQ(3, settings.FramesToAverage);
    EXPECT_EQ(7, settings.BufferLengthInFrames);
    EXPECT_EQ(CString("Requested frame rate: 20 frames/s (5 frames/s)"), status.Text(D::kRequestedRate));
    EXPECT_EQ(CString("Averaging: 3"), status.Text(D::kAveraging));
    EXPECT_EQ(CString("History: 7 frms (1.4 s)"), status.Text(D::kHistory));
    EXPECT_TRUE(Mode().IsRunning());
    Mode().Stop();
    doc->SetRealtimeSupply(nullptr);
}
