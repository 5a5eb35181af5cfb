// An NEC Avio R-series camera through the whole host: the project names the driver, the camera
// connection loads the plug-in, and the simulated camera's live frames reach the supply with their
// visual pictures.
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/RealtimeSource.h"
#include "feedcore/SourceSettingsText.h"
#include "kalo/core/Thermo.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloSqCandid.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/ImageRecorder.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "vendor/nec_avio_usb/NecAvioUsb.h"
#include "vendor/nec_avio_usb/NecAvioUsbSim.h"
#include "win/Exception.h"
#include "win/Module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

using namespace quarnet;

namespace
{
class VendorTypesEnvironment : public ::testing::Environment
{
public:
    // As the program registers them, before the first type is looked up: the camera's frames are
    // recorded and read back in their own image type.
    void SetUp() override
    {
        RegisterBuiltinTypes();
        RegisterVendorTypes();
    }
};
[[maybe_unused]] ::testing::Environment* const g_vendorTypes =
    ::testing::AddGlobalTestEnvironment(new VendorTypesEnvironment);

necavio::SimulatedCamera& Camera()
{
    static necavio::SimulatedCamera* camera = []
    {
        HMODULE module = LoadLibrary(necavio::kLibraryName);
        auto get = module ? reinterpret_cast<necavio::SimulatedCameraFunction>(
                                GetProcAddress(module, necavio::kSimulatedCameraName))
                          : nullptr;
        return get ? get() : nullptr;
    }();
    return *camera;
}

// Keeps the frames the supply's observers see, and wakes a waiting test.
class FrameObserver : public RealtimeSupplyEventSink
{
public:
    void OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo& info) override
    {
        std::lock_guard guard(lock);
        frames.push_back(info.frame);
        arrived.notify_all();
    }
    // Waits (real time: the camera runs on its own) until count frames with pictures have come.
    bool WaitForPictures(size_t count)
    {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(20),
                                [&]
                                {
                                    size_t withPicture = 0;
                                    for (const auto& frame : frames)
                                        withPicture += frame && frame->m_visual ? 1 : 0;
                                    return withPicture >= count;
                                });
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<CRefcountPtr<CThermo>> frames;
};

// Counts the processing frames the supply presents, tells the health monitor's reports apart and
// votes for reconnection as the program's auto-recovery does.
class LiveWatcher : public RealtimeSupplyEventSink
{
public:
    void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info) override { presented += info.processing; }
    void OnConnectionLost(RealtimeSupply*) override { ++lost; }
    void OnConnectionRestored(RealtimeSupply*) override { ++restored; }
    void OnReconnecting(RealtimeSupply*, const std::vector<ThermoImageSourceId>&, int& vote) override { vote = 1; }
    int presented = 0;
    int lost = 0;
    int restored = 0;
};

// Runs the program's main loop in real time (messages, idle notices, so the health checks run)
// until done or the time is up.
bool RunUntil(const std::function<bool()>& done, int seconds = 20)
{
    AppMessageSender idle;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class NecCameraLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(&Camera(), nullptr);
        Camera().Reset("R550", "R550-0311", "3.0,3001", 320, 240);
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        AppConfig::Clear();
        std::filesystem::create_directories(Folder());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        RealtimeFactory::Instance().SetPluginFolder(RTL_PLUGIN_FOLDER);
    }
    void TearDown() override
    {
        AppConfig::Clear();
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
        Camera().Reset("R300", "R300-00001", "1.00", 64, 48);
    }
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    void Configure(const ThermoSourceSettings& map)
    {
        std::ofstream(Folder() + "/Nec.pproj")
            << "; settings profile 1\nProject\\MasterProject=\n"
            << "CameraLinkSettings\\DriverId=NecAvioRLink\n"
            << "CameraLinkSettings\\NecAvioRLink=" << WriteToString(map).GetString() << "\n"
            << "CameraLinkSettings\\FrameRate=30\n"
            << "CameraLinkSettings\\BufferLengthInFrames=5\n";
        CString error;
        ProjectManager::Instance().OpenProject("Nec", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }

    std::string Log() const
    {
        std::ifstream in(m_root.Path() + "/events.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
};
} // namespace

TEST_F(NecCameraLink, LiveFramesWithPicturesReachTheSupply)
{
    Configure({{"CameraSerial", "R550-0311"}, {"Mode", "15:1:1"}, {"EnableVI", "1"}});
    ThermoDoc doc;
    ASSERT_TRUE(ConnectCamera(false));
    RealtimeSupply* supply = doc.GetRealtimeSupply();
    ASSERT_NE(supply, nullptr);
    ASSERT_NE(supply->GetImageSource(), nullptr);
    EXPECT_EQ(CString("NecAvioRLink"), supply->GetImageSource()->GetFactory()->GetName());
    FrameObserver observer;
    supply->AddSink(observer);
    EXPECT_TRUE(observer.WaitForPictures(2));
    {
        std::lock_guard guard(observer.lock);
        ASSERT_FALSE(observer.frames.empty());
        EXPECT_EQ(observer.frames.back()->m_width, 320);
        EXPECT_EQ(observer.frames.back()->m_height, 240);
    }
    supply->RemoveSink(observer);
    doc.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(Camera().IsOpen());
}

TEST_F(NecCameraLink, ARefusedModeKeepsTheFramesAndTheStoredModeAndASecondCameraIsRefused)
{
    Camera().FailCommand("SWDM 2");
    Configure({{"CameraSerial", "R550-0311"}, {"Mode", "120:4:0"}});
    ThermoDoc doc;
    ASSERT_TRUE(ConnectCamera(false));
    RealtimeSupply* supply = doc.GetRealtimeSupply();
    ASSERT_NE(supply, nullptr);
    ThermoSourceSettings settings;
    ASSERT_EQ(supply->GetImageSource()->GetSettings(settings), 1);
    EXPECT_STREQ(settings["Mode"], "30:1:0");

    FrameObserver observer;
    supply->AddSink(observer);
    // A second R-series source cannot take the camera's streams away.
    ThermoImageSourceFactory* factory = RealtimeFactory::Instance().FindSourceFactory("NecAvioRLink");
    ASSERT_NE(factory, nullptr);
    ThermoImageSource* second = factory->CreateSource();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Connect({}, 0), 0);
    Destroy(second);
    const auto frames = [&]
    {
        std::lock_guard guard(observer.lock);
        return observer.frames.size();
    };
    const size_t before = frames();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames() < before + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(frames(), before + 2);
    {
        std::lock_guard guard(observer.lock);
        EXPECT_EQ(observer.frames.back()->m_height, 240); // whole frames, not quarters
    }
    supply->RemoveSink(observer);
    doc.SetRealtimeSupply(nullptr);
}

TEST_F(NecCameraLink, ACameraThatSendsNoFirstFrameComesBackAndStillTellsItsStatusSafely)
{
    Configure({{"CameraSerial", "R550-0311"}});
    Camera().SetFreeRunning(false); // connected and streaming, but no frame comes
    ThermoImageSourceFactory* factory = RealtimeFactory::Instance().FindSourceFactory("NecAvioRLink");
    ASSERT_NE(factory, nullptr);
    ThermoImageSource* source = factory->CreateSource();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->Connect({{"CameraSerial", "R550-0311"}}, 0), 1);
    ThermoDoc doc;
    RealtimeSupplySettings settings;
    settings.source = source;
    settings.FrameRate = 30;
    CString error;
    {
        test::SettableClock clock; // the wait for a first frame passes at once
        try
        {
            CreateRealtimeSupply(settings);
        }
        catch (CException* e)
        {
            error = GetErrorString(e);
            e->Delete();
        }
    }
    EXPECT_EQ(CString("Connection was established, but no data is received from the camera."), error);
    EXPECT_EQ(nullptr, doc.GetRealtimeSupply());
    // The source is the caller's again and keeps the buffer it was started with: a range change
    // tells the status of the camera into it.
    ASSERT_EQ(source->IsConnected(), 1);
    EXPECT_EQ(source->Connect({{"CameraSerial", "R550-0311"}, {"Range", "1"}}, 0), 1);
    Destroy(source);
    EXPECT_FALSE(Camera().IsOpen());
}

TEST_F(NecCameraLink, ACameraGoneInTheMiddleOfAFrameIsReportedLostAndTheRecordingKeepsEveryWholeFrame)
{
    AppConfig::SetInt("Health", "CheckPeriodMs", 50);
    AppConfig::SetInt("Health", "NoFramesTimeoutMs", 300);
    AppConfig::SetInt("Health", "AfterCameraReconnectSettlePeriodMs", 0);
    AppConfig::SetInt("Health", "CameraReconnectPeriodMs", 300);
    Configure({{"CameraSerial", "R550-0311"}});
    LiveWatcher watcher;
    ThermoDoc doc;
    ASSERT_TRUE(ConnectCamera(false));
    RealtimeSupply* supply = doc.GetRealtimeSupply();
    ASSERT_NE(supply, nullptr);
    supply->AddSink(watcher);
    // The watcher leaves the supply before the supply goes, also when the test ends early.
    struct Unadvise
    {
        ~Unadvise()
        {
            if (supply)
                supply->RemoveSink(watcher);
        }
        RealtimeSupply* supply;
        LiveWatcher& watcher;
    } unadvise{supply, watcher};
    // From here on the test sends each frame, in less time than makes the camera stale; the frames
    // already on their way are let through first.
    Camera().SetFreeRunning(false);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    RunUntil([&] { return std::chrono::steady_clock::now() > settle; });

    const CString out = CString((m_root.Path() + "/rec").c_str());
    ImageRecorderParameters p;
    p.location = CRefcountPtr<RunningRecordingLocation>(new RunningRecordingLocation(CRefcountPtr<RecordingLocation>(
        new RecordingLocation(out, "rec<counter:3>", RecordingLocation::kFramesInOneFile))));
    struct Told : ImageRecorderEventSink
    {
        void OnFileChanged(ImageRecorder*, const CString& path) override
        {
            if (!path.IsEmpty())
                files.push_back(path);
        }
        void OnError(ImageRecorder*, const CString& message) override { errors.push_back(message); }
        std::vector<CString> files;
        std::vector<CString> errors;
    } told;
    ImageRecorder recorder(p);
    recorder.AddSink(told);
    ASSERT_TRUE(recorder.Start(&doc, supply));
    recorder.StartRecording();
    const int before = watcher.presented;
    for (uint16_t base : {1000, 2000, 3000, 4000})
    {
        const int presented = watcher.presented;
        ASSERT_GE(Camera().Pump(base), 0);
        ASSERT_TRUE(RunUntil([&] { return watcher.presented > presented; })) << base;
    }
    const int whole = watcher.presented - before;
    EXPECT_EQ(4, whole);

    // Half a frame, and the camera is gone: unplugged, it refuses every reconnection.
    std::vector<uint8_t> half(640 + 320 * 240, 0);
    half[1] = 99;
    Camera().SendPackets(1, {half});
    Camera().SetOpenError(17);
    ASSERT_TRUE(RunUntil([&] { return Log().find("failed.") != std::string::npos; }));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("e: Connection to camera(s) '")) << log;
    EXPECT_NE(std::string::npos, log.find("' was lost.")) << log;
    EXPECT_NE(std::string::npos, log.find("e: Reconnecting to ")) << log;
    EXPECT_EQ(1, watcher.lost);
    EXPECT_FALSE(supply->IsHealthy());
    // Acquisition goes on waiting for the camera, and so does the recording.
    EXPECT_EQ(supply, doc.GetRealtimeSupply());
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_TRUE(recorder.IsRecording());
    EXPECT_EQ(whole, watcher.presented - before) << "no frame is made of the half one";

    // Plugged in again, the camera is reconnected and its frames join the same recording.
    Camera().SetOpenError(0);
    Camera().SetFreeRunning(true);
    ASSERT_TRUE(RunUntil([&] { return watcher.restored == 1 && watcher.presented - before >= whole + 2; }))
        << Log() << watcher.restored << " " << watcher.presented - before;
    recorder.Stop();
    EXPECT_TRUE(told.errors.empty()) << (told.errors.empty() ? "" : told.errors[0].GetString());

    ASSERT_EQ(1u, told.files.size());
    CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(told.files[0]);
    ASSERT_TRUE(sequence);
    ASSERT_GE(sequence->GetFrameCount(), static_cast<size_t>(whole + 2));
    for (size_t i = 0; i < sequence->GetFrameCount(); ++i)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        ASSERT_TRUE(sequence->ReadFrame(i, frame, CKalo::lfPixels)) << i;
        ASSERT_NE(frame->m_raw, nullptr);
        EXPECT_EQ(320, frame->m_width);
        if (i < 4)
        {
            EXPECT_EQ(1000 * (i + 1), frame->m_raw[0]) << i;
        }
    }
    supply->RemoveSink(watcher);
    unadvise.supply = nullptr;
    doc.SetRealtimeSupply(nullptr);
}

TEST_F(NecCameraLink, AProjectNamingACameraThatIsNotThereIsLoggedWithoutAQuestionAndConnectsOnceItIs)
{
    // Nothing may wait for a person: every modal question is recorded and declined.
    std::vector<CString> asked;
    const afx::ModalHook previous = afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer&)
        {
            asked.push_back(request.text);
            return true;
        });
    const std::string kNoConnection = "Image acquisition auto-start failed. Error:\n'Could not connect to the camera.'";
    const auto failures = [&]
    {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(kNoConnection); at != std::string::npos; at = log.find(kNoConnection, at + 1))
            ++n;
        return n;
    };
    const struct
    {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"unplugged", [] { Camera().SetOpenError(17); }, [] { Camera().SetOpenError(0); }},
        {"another camera on the cable", [] { Camera().Reset("R550", "R550-0999", "3.0,3001", 320, 240); },
         [] { Camera().Reset("R550", "R550-0311", "3.0,3001", 320, 240); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Configure({{"CameraSerial", "R550-0311"}});
        c.away();
        ThermoDoc doc;
        const int before = failures();
        EXPECT_FALSE(ConnectCamera(false));
        EXPECT_EQ(before + 1, failures());
        EXPECT_EQ(nullptr, doc.GetRealtimeSupply());
        EXPECT_FALSE(Camera().IsOpen());
        {
            // The program's auto-start keeps trying, one entry per attempt, until the camera is there.
            test::ScriptedClock clock;
            clock.At(7000, c.back);
            // The wait for the first frame after the third attempt runs on this clock too: it
            // passes no faster than the camera's frames come.
            for (ULONGLONG tick = 10010; tick < 20000; tick += 10)
                clock.At(tick, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
            EXPECT_TRUE(ConnectCamera(true));
        }
        EXPECT_EQ(before + 3, failures());
        ASSERT_NE(nullptr, doc.GetRealtimeSupply());
        EXPECT_TRUE(doc.GetRealtimeSupply()->IsAcquiring());
        doc.SetRealtimeSupply(nullptr);
    }
    afx::SetModalHook(previous);
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked[0].GetString());
}
