// The image recorder dialog over a live document on the synthetic source: command 33542, the
// continuous, N-frames and single modes, its stored settings, and the files it writes.

#include "korvalis/acquisition/ImageRecorderDialog.h"
#include "afx/Controls.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WindowLayer.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "kalo/core/PreSequenceImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSqCandid.h"
#include "korvalis/acquisition/ImageRecorder.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "rtl_synthetic/RealtimePattern.h"
#include "rtl_synthetic/SourceFactoryPattern.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/MountedVolume.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "testsupport/UnwritablePath.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

using namespace quarnet;
using D = ImageRecorderDialog;

// The command target over the test's document, asked directly.
class RecorderCommands : public AppCommandTarget
{
public:
    explicit RecorderCommands(ThermoDoc* doc) : AppCommandTarget(nullptr, nullptr), m_doc(doc) {}
    ThermoDoc* GetDocument() const override { return m_doc; }
    void Record() { OnCmdMsg(cmdRecordImages, CN_COMMAND, nullptr, nullptr); }
    ThermoDoc* m_doc;
};

namespace
{
void Pump()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// Waits (real time, at most 10 s) until the acquisition thread's frame message was handled.
void PumpFrameMessage()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            const bool frame = msg.message == ThermoFrameBuffer::kFrameMessage;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
            if (frame)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no frame message arrived";
}

// Remembers the processing frames the supply presented.
class Presented : public RealtimeSupplyEventSink
{
public:
    void OnFramePresented(RealtimeSupply*, const PresentedFrameInfo& info) override
    {
        if (info.processing)
            times.push_back(info.frame->m_dateTime);
    }
    std::vector<double> times;
};

// A live document on the synthetic source in a project whose "ImageRecorder" section the test
// writes first; recordings go into the test's folder.
struct LiveDialogFixture
{
    explicit LiveDialogFixture(const std::string& settings = "")
    {
        // Dialog texts are translated (keys give way to their texts), as in the program.
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        const std::string projects = root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(projects);
        out = (dir.Path() + "/records").c_str();
        std::ofstream(projects + "/Line.pproj") << "; settings profile 1\nProject\\MasterProject=\n"
                                                << "ImageRecorder\\Location=" << out.GetString() << "/rec<counter:3>\n"
                                                << settings;
        ProjectManager::Instance().OpenProject("Line", nullptr);
        CRunLaterQueue::Create();

        AppConfig::SetInt("RealtimeSupply", "MaxDisplayIntervalMs", 250);
        AppConfig::SetInt("RealtimeSupply", "MinDisplayIntervalMs", 20);
        std::vector<uint16_t> raw(32 * 24);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint16_t>(1000 + i);
        const std::string image = dir.File("pattern.irtest");
        test::ByteBuilder b;
        b.Raw(test::LinearImage(32, 24, raw));
        b.WriteFile(image);
        auto* pattern = static_cast<CRealtimePattern*>(factory.CreateSource());
        EXPECT_EQ(pattern->Connect({{"Path", image.c_str()}, {"Width", "32"}, {"Height", "24"}}, 0), 1);
        source = pattern;
        RealtimeSupplySettings s;
        s.source = pattern;
        s.FrameRate = 1; // one frame a day: the test builds the frames
        s.FrameRateUnit = e_FrameRateUnit_DaysPerFrame;
        s.ProcessingFrameRate = 10;
        s.BufferLengthInFrames = 5;
        supply = CreateRealtimeSupply(s);
        supply->AddSink(presented);
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const ULONGLONG tick = ::GetTickCount64();
        clock = std::make_unique<test::SettableClock>();
        clock->SetTickCount(tick);
        clock->SetNow(now);
    }
    ~LiveDialogFixture()
    {
        if (D* open = D::GetOpen())
            open->DestroyWindow();
        if (doc.GetRealtimeSupply())
            doc.SetRealtimeSupply(nullptr);
        CRunLaterQueue::Dispose();
        clock.reset();
        AppConfig::Clear();
        ProjectManager::ReleaseInstance();
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }

    // One more frame, 200 ms after the last: a processing frame.
    void Frame()
    {
        clock->Advance(200);
        source->BuildFrame();
        PumpFrameMessage();
        idle.SendAppMessage(AppMsg::Idle, 0, nullptr);
        Pump();
    }
    D* Open()
    {
        commands.Record();
        return D::GetOpen();
    }
    void Click(int id)
    {
        D* dialog = D::GetOpen();
        ASSERT_NE(nullptr, dialog);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                            reinterpret_cast<LPARAM>(dialog->GetDlgItem(id)->GetSafeHwnd()));
    }
    CString Text(int id)
    {
        CString text;
        D::GetOpen()->GetDlgItemText(id, text);
        return text;
    }
    bool Shown(int id) { return (D::GetOpen()->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    int Spin(int id) { return static_cast<int>(D::GetOpen()->GetDlgItem(id)->SendMessage(UDM_GETPOS32)); }
    void SetSpin(int id, int value) { D::GetOpen()->GetDlgItem(id)->SendMessage(UDM_SETPOS32, 0, value); }

    test::ScopedQuarnetRoot root;
    CWinApp app{"Korvalis"};
    test::TempDir dir;
    CString out;
    ThermoDoc doc;
    RecorderCommands commands{&doc};
    CSourceFactoryPattern factory;
    CRealtimePattern* source = nullptr;
    RealtimeSupply* supply = nullptr;
    Presented presented;
    AppMessageSender idle;
    std::unique_ptr<test::SettableClock> clock;
};

std::vector<double> SequenceTimes(const CString& path)
{
    std::vector<double> times;
    CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(path);
    EXPECT_TRUE(sequence) << path.GetString();
    for (size_t i = 0; sequence && i < sequence->GetFrameCount(); ++i)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        EXPECT_TRUE(sequence->ReadFrame(i, frame, CKalo::lfPixels));
        EXPECT_TRUE(frame->m_raw);
        times.push_back(frame->m_dateTime);
    }
    return times;
}

// The error entries of a system log's text: each begins a line with its time.
int CountRecorderLogErrors(const std::string& logged)
{
    int entries = 0;
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);)
        entries += line.rfind("(", 0) == 0 && line.find(") e: ") != std::string::npos;
    return entries;
}

void ExpectTimes(const std::vector<double>& expected, const std::vector<double>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-8) << i;
}
} // namespace

TEST(ImageRecorderDialog, TheCommandNeedsAcquisitionAndOpensOneDialog)
{
    test::ScopedQuarnetRoot root;
    ThermoDoc idle;
    RecorderCommands commands(&idle);
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        commands.Record();
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CString("Please start image acquisition first."), script.Requests()[0].text);
        EXPECT_EQ(nullptr, D::GetOpen());
    }

    LiveDialogFixture f;
    D* dialog = f.Open();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(&f.doc, dialog->GetDocument());
    EXPECT_EQ(dialog, f.Open()) << "a second command focuses the open dialog";
    EXPECT_EQ(0, dialog->GetMode());
    EXPECT_EQ(CString("Waiting"), f.Text(D::kStatus));
    EXPECT_TRUE(test::SaveGalleryWindow(*dialog, "korvalis-image-recorder-continuous.png"));

    f.doc.SetRealtimeSupply(nullptr);
    EXPECT_EQ(nullptr, D::GetOpen()) << "stopping acquisition closes the dialog";
}

TEST(ImageRecorderDialog, StartAndStopRecordLiveFramesIntoASequenceThatReopens)
{
    LiveDialogFixture f;
    ASSERT_NE(nullptr, f.Open());
    f.Click(D::kStart);
    ImageRecorder* recorder = D::GetOpen()->GetRecorder();
    ASSERT_NE(nullptr, recorder);
    EXPECT_TRUE(recorder->IsRecording());
    EXPECT_EQ(CString("Pause"), f.Text(D::kStart));
    EXPECT_EQ(CString("Recording"), f.Text(D::kStatus));
    EXPECT_FALSE(D::GetOpen()->GetDlgItem(D::kModeSingle)->IsWindowEnabled());
    f.presented.times.clear();
    for (int i = 0; i < 4; ++i)
        f.Frame();
    EXPECT_TRUE(f.Shown(D::kSavedPath));
    EXPECT_EQ("Saved to '" + f.out + "/rec001.irs'.", f.Text(D::kSavedPath));
    EXPECT_TRUE(test::SaveGalleryWindow(*D::GetOpen(), "korvalis-image-recorder-recording.png"));

    f.Click(D::kStop);
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(CString("Start"), f.Text(D::kStart));
    EXPECT_EQ(CString("Waiting"), f.Text(D::kStatus));
    EXPECT_TRUE(D::GetOpen()->GetDlgItem(D::kModeSingle)->IsWindowEnabled());
    const std::vector<double> recorded = f.presented.times;
    f.Frame();
    ASSERT_EQ(4u, recorded.size());
    // Closing the dialog ends the recorder; the file is whole.
    D::GetOpen()->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(nullptr, D::GetOpen());
    ExpectTimes(recorded, SequenceTimes(f.out + "/rec001.irs"));
}

TEST(ImageRecorderDialog, ASecondStopDropsTheFramesAfterTheStop)
{
    LiveDialogFixture f("ImageRecorder\\FramesAfter=20\n");
    ASSERT_NE(nullptr, f.Open());
    EXPECT_EQ(20, f.Spin(D::kFramesAfterSpin));
    EXPECT_EQ(CString("(20 d 0 h)"), f.Text(D::kAfterDuration)) << "at the acquisition's one frame a day";
    f.Click(D::kStart);
    ImageRecorder* recorder = D::GetOpen()->GetRecorder();
    ASSERT_NE(nullptr, recorder);
    f.Frame();
    f.Click(D::kStop);
    EXPECT_TRUE(recorder->IsRecordingAfterStop());
    EXPECT_EQ(CString("Recording P.S."), f.Text(D::kStatus));
    f.Frame();
    EXPECT_TRUE(recorder->IsRecordingAfterStop()) << "the frames after the stop are being stored";
    f.Click(D::kStop);
    EXPECT_FALSE(recorder->IsStarted());
    EXPECT_EQ(CString("Waiting"), f.Text(D::kStatus));
    D::GetOpen()->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(2u, SequenceTimes(f.out + "/rec001.irs").size());
}

TEST(ImageRecorderDialog, NFramesOfOneStoresOneFrameAndIsReadyAgain)
{
    LiveDialogFixture f("ImageRecorder\\Mode=2\n");
    ASSERT_NE(nullptr, f.Open());
    EXPECT_EQ(2, D::GetOpen()->GetMode());
    EXPECT_EQ(1, f.Spin(D::kFrameCountSpin));
    EXPECT_TRUE(test::SaveGalleryWindow(*D::GetOpen(), "korvalis-image-recorder-n-frames.png"));
    f.Click(D::kCaptureFrames);
    EXPECT_EQ(CString("Stop"), f.Text(D::kCaptureFrames));
    f.Frame();
    EXPECT_FALSE(D::GetOpen()->GetRecorder()->IsRecording());
    EXPECT_EQ(CString("Capture"), f.Text(D::kCaptureFrames));
    EXPECT_EQ(1, f.Spin(D::kFrameCountSpin));
    EXPECT_TRUE(D::GetOpen()->GetDlgItem(D::kFrameCount)->IsWindowEnabled());
    f.Frame();
    D::GetOpen()->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(1u, SequenceTimes(f.out + "/rec001.irs").size());
}

TEST(ImageRecorderDialog, SingleCaptureSavesTheImageWithItsTypesExtensionAndAPreview)
{
    LiveDialogFixture f("ImageRecorder\\Mode=1\nImageRecorder\\SingleSavePreview=1\n");
    ASSERT_NE(nullptr, f.Open());
    EXPECT_EQ(1, D::GetOpen()->GetMode()) << "the stored mode";
    EXPECT_FALSE(f.Shown(D::kFrameRateGroup)) << "the frame-rate area is collapsed";
    EXPECT_TRUE(test::SaveGalleryWindow(*D::GetOpen(), "korvalis-image-recorder-single.png"));
    f.Click(D::kCapture);
    const std::string saved = f.dir.Path() + "/records/rec001.lin";
    EXPECT_TRUE(f.Shown(D::kSavedPath));
    EXPECT_EQ("Saved to '" + f.out + "/rec001.lin'.", f.Text(D::kSavedPath));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::exists(f.dir.Path() + "/records/rec001.jpg"));
    CRefcountPtr<CThermo> image = CThermo::Create();
    EXPECT_TRUE(CKalo::Load(image, saved.c_str(), CKalo::lfPixels, nullptr, nullptr));
}

// Each capture moves on to the next free index, looked for when it starts: a name whose image or
// preview appeared since it was offered (written by someone else) is passed by, and the files stay
// as they were.
TEST(ImageRecorderDialog, SingleCaptureNeverOverwritesAnImageOrAPreview)
{
    LiveDialogFixture f("ImageRecorder\\Mode=1\nImageRecorder\\SingleSavePreview=1\n");
    ASSERT_NE(nullptr, f.Open());
    const std::string records = f.dir.Path() + "/records/";
    f.Click(D::kCapture);
    ASSERT_TRUE(std::filesystem::exists(records + "rec001.lin"));
    EXPECT_EQ(CString("rec002"), f.Text(D::kSampleName)) << "the next capture's name";
    std::ofstream(records + "rec002.lin") << "someone else's image";
    std::ofstream(records + "rec002_1.jpg") << "someone else's preview";
    f.Click(D::kCapture);
    EXPECT_EQ("Saved to '" + f.out + "/rec003.lin'.", f.Text(D::kSavedPath));
    EXPECT_TRUE(std::filesystem::exists(records + "rec003.jpg"));
    EXPECT_FALSE(std::filesystem::exists(records + "rec002_1.lin"));
    const auto read = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ("someone else's image", read(records + "rec002.lin"));
    EXPECT_EQ("someone else's preview", read(records + "rec002_1.jpg"));
    CRefcountPtr<CThermo> image = CThermo::Create();
    EXPECT_TRUE(CKalo::Load(image, (records + "rec003.lin").c_str(), CKalo::lfPixels, nullptr, nullptr));
    EXPECT_EQ(CString("rec004"), f.Text(D::kSampleName));
}

// The sample name is the name the next recording gets, and moves on after each one (a second
// start does not repeat the first's name with a count); what the recorder shows and offers holds
// this system's separator only.
TEST(ImageRecorderDialog, TheSampleNameIsTheNextRecordingsAndMovesOnAfterEachOne)
{
    LiveDialogFixture f;
    const std::string records = f.dir.Path() + "/records/";
    std::filesystem::create_directories(records);
    for (const char* name : {"rec009.irs", "rec010.irs", "rec012.irs"})
        std::ofstream(records + name) << "x";
    ASSERT_NE(nullptr, f.Open());
    EXPECT_EQ(CString("rec013"), f.Text(D::kSampleName));
    for (const char* name : {"rec013", "rec014"})
    {
        f.Click(D::kStart);
        f.Frame();
        const CString saved = f.Text(D::kSavedPath);
        EXPECT_EQ("Saved to '" + f.out + "/" + name + ".irs'.", saved);
        EXPECT_EQ(-1, saved.Find('\\')) << saved.GetString();
        f.Click(D::kStop);
        EXPECT_EQ(1u, SequenceTimes(f.out + "/" + name + ".irs").size()) << name;
    }
    EXPECT_EQ(CString("rec015"), f.Text(D::kSampleName));
    EXPECT_FALSE(std::filesystem::exists(records + "rec013_1.irs"));

    // Change... offers the folder and a name, in this system's spelling.
    test::ModalScript script;
    script.FileDialog({});
    f.Click(D::kChange);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(f.out + "/rec", script.Requests()[0].initialPath);
    EXPECT_EQ(-1, f.Text(D::kDirectory).Find('\\'));
}

// Before the first recording its folder may not be there: Change... makes it, so that the file
// dialog opens in it rather than in some other folder.
TEST(ImageRecorderDialog, ChangeOpensInTheLocationsFolderBeforeTheFirstRecordingMadeIt)
{
    LiveDialogFixture f;
    ASSERT_FALSE(std::filesystem::exists(f.out.GetString()));
    ASSERT_NE(nullptr, f.Open());
    test::ModalScript script;
    script.FileDialog({});
    f.Click(D::kChange);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(f.out + "/rec", script.Requests()[0].initialPath);
    EXPECT_TRUE(std::filesystem::is_directory(f.out.GetString()));
}

TEST(ImageRecorderDialog, StoredSettingsComeBackAndSeparateFramesHoldForTheDefaultLocation)
{
    {
        LiveDialogFixture f("ImageRecorder\\Mode=7\nImageRecorder\\ChangeSpeed=1\nImageRecorder\\FrameRate=abc\n");
        ASSERT_NE(nullptr, f.Open());
        EXPECT_EQ(0, D::GetOpen()->GetMode()) << "a mode out of range is the continuous one";
        EXPECT_TRUE(D::GetOpen()->GetDlgItem(D::kFrameRate)->IsWindowEnabled());
        // Changes are stored when the dialog closes.
        f.Click(D::kModeNFrames);
        f.SetSpin(D::kFrameCountSpin, 12);
        D::GetOpen()->SendMessage(WM_COMMAND, IDCANCEL);
        CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("ImageRecorder");
        EXPECT_EQ(2, section->GetProfileInt("Mode", -1));
        EXPECT_EQ(12, section->GetProfileInt("NFrames", -1));
    }
    {
        // Without a stored location the default one keeps the choice of separate frames.
        LiveDialogFixture f;
        CRefcountPtr<SettingsProfile> section = ProjectManager::Instance().GetProjectSection("ImageRecorder");
        section->WriteProfileString("Location", "");
        section->WriteProfileInt("StoreFramesSeparately", 1);
        ASSERT_NE(nullptr, f.Open());
        EXPECT_EQ(BST_CHECKED, D::GetOpen()->IsDlgButtonChecked(D::kStoreSeparately));
        EXPECT_NE(-1, f.Text(D::kSampleName).Find("Line"));
        // Change... proposes the project's name: the default pattern is made of tags alone.
        test::ModalScript script;
        script.FileDialog({});
        f.Click(D::kChange);
        ASSERT_EQ(1u, script.Requests().size());
        const CString proposed = script.Requests()[0].initialPath;
        EXPECT_EQ("/Line", std::string(proposed.Mid(proposed.ReverseFind('/')).GetString()));
    }
}

TEST(ImageRecorderDialog, AnErrorWhileRecordingStopsItAndIsShownAfterTheNotification)
{
    LiveDialogFixture f;
    ASSERT_NE(nullptr, f.Open());
    f.Click(D::kStart);
    ImageRecorder* recorder = D::GetOpen()->GetRecorder();
    ASSERT_NE(nullptr, recorder);
    // The folder stops taking new files before the first frame comes.
    std::filesystem::create_directories(f.dir.Path() + "/records");
    test::UnwritablePath locked(f.dir.Path() + "/records");
    if (!locked.Holds())
        GTEST_SKIP() << locked.Why();
    const std::string reason = locked.NewFileRefusal();
    ASSERT_FALSE(reason.empty()) << "the folder still takes files";
    test::ModalScript script;
    f.Frame();
    locked.Restore();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_EQ(CString("Waiting"), f.Text(D::kStatus));
    EXPECT_EQ(CString("Start"), f.Text(D::kStart));
    EXPECT_TRUE(script.Requests().empty()) << "not inside the recorder's notification";
    script.MessageBox(IDOK);
    CRunLaterQueue::RunPending();
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ("Failed to create file '" + f.out + "/rec001.irs': " + reason.c_str() + ".", script.Requests()[0].text);
}

// A volume mounted read-only: a recording's first frame and a single capture each say so, with
// the system's reason.
TEST(ImageRecorderDialog, AReadOnlyVolumeIsToldWithItsReasonByTheRecordingAndTheSingleCapture)
{
    for (const bool single : {false, true})
    {
        SCOPED_TRACE(single ? "single capture" : "recording");
        LiveDialogFixture f(single ? "ImageRecorder\\Mode=1\n" : "");
        std::filesystem::create_directories(f.out.GetString());
        test::MountedVolume volume(f.out.GetString(), 1 << 20, true);
        if (!volume.Holds())
            GTEST_SKIP() << volume.Why();
        ASSERT_NE(nullptr, f.Open());
        test::ModalScript script;
        script.MessageBox(IDOK);
        if (single)
            f.Click(D::kCapture);
        else
        {
            f.Click(D::kStart);
            f.Frame();
            CRunLaterQueue::RunPending();
            EXPECT_FALSE(D::GetOpen()->GetRecorder()->IsRecording());
        }
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ("Failed to create file '" + f.out + (single ? "/rec001.lin" : "/rec001.irs") +
                      "': Read-only file system.",
                  script.Requests()[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[0].type & MB_ICONMASK);
        EXPECT_FALSE(f.Shown(D::kSavedPath));
    }
}

// A recording whose file is removed while it records: the stop's box says so, with the frames
// lost, and the system log has it once.
TEST(ImageRecorderDialog, ARecordingWhoseFileWasRemovedSaysSoInABoxAndTheLog)
{
    LiveDialogFixture f;
    const std::string log = f.dir.Path() + "/events.txt";
    // No repeated entry of an earlier recording waits to be written into this log.
    SystemLog::Instance().ClearStateBits(~0u);
    SystemLog::Instance().SetLogFilePath(log.c_str());
    ASSERT_NE(nullptr, f.Open());
    f.Click(D::kStart);
    f.Frame();
    ASSERT_TRUE(std::filesystem::remove(win::ToNativePath(f.out + "/rec001.irs").GetString()));
    f.Frame();
    f.Frame();
    test::ModalScript script;
    script.MessageBox(IDOK);
    f.Click(D::kStop);
    CRunLaterQueue::RunPending();
    SystemLog::Instance().SetLogFilePath("");
    const std::string told =
        std::string(f.out.GetString()) + "/rec001.irs was removed while it was recorded; its 3 frames are lost";
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(told, std::string(script.Requests()[0].text.GetString()));
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[0].type & MB_ICONMASK);
    EXPECT_EQ(CString("Error"), f.Text(D::kStatus));
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(1, CountRecorderLogErrors(logged)) << logged;
    EXPECT_NE(std::string::npos, logged.find(") e: " + told)) << logged;
}

TEST(ImageRecorderDialog, ADiskThatFillsWhileRecordingStopsItAndShowsWhatTheFileKept)
{
    LiveDialogFixture f;
    ASSERT_NE(nullptr, f.Open());
    f.Click(D::kStart);
    for (int i = 0; i < 3; ++i)
        f.Frame();
    const std::string path = win::ToNativePath(f.out + "/rec001.irs").GetString();
    // The saver writes behind the frames: the file has them once it stops growing.
    auto settled = [&]
    {
        uint64_t size = 0;
        for (int still = 0; still < 30; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        {
            const uint64_t now = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
            still = now == size ? still + 1 : 0;
            size = now;
        }
        return size;
    };
    const uint64_t threeFrames = settled();
    test::ModalScript script;
    script.MessageBox(IDOK);
    const std::string log = f.dir.Path() + "/events.txt";
    // No repeated entry of an earlier recording waits to be written into this log.
    SystemLog::Instance().ClearStateBits(~0u);
    SystemLog::Instance().SetLogFilePath(log.c_str());
    {
        test::FileSizeLimit disk(threeFrames + 40);
        f.Frame();
        f.Frame();
        // The error comes back with the next frame at the latest: the recording stops and its
        // file is closed.
        settled();
        f.Frame();
    }
    EXPECT_FALSE(D::GetOpen()->GetRecorder()->IsRecording());
    EXPECT_EQ(CString("Error"), f.Text(D::kStatus));
    EXPECT_EQ(CString("Start"), f.Text(D::kStart));
    CRunLaterQueue::RunPending();
    SystemLog::Instance().SetLogFilePath("");
    // One box: why the file could not take the frames, and what it kept. The frames handed over
    // until then are lost: two or three, as the writer kept pace.
    ASSERT_EQ(1u, script.Requests().size());
    const CString text = script.Requests()[0].text;
    EXPECT_NE(-1, text.Find("rec001.irs")) << text.GetString();
    EXPECT_NE(-1, text.Find("The sequence keeps the 3 frames written before; ")) << text.GetString();
    // The system log holds the box's text, once: one entry.
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(1, CountRecorderLogErrors(logged)) << logged;
    EXPECT_NE(std::string::npos, logged.find(") e: " + std::string(text.GetString()))) << logged;
    D::GetOpen()->SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(3u, SequenceTimes(f.out + "/rec001.irs").size());

    // Opened as the program opens a sequence file after live frames, the kept file plays at the
    // rate it was recorded at: a frame every 200 ms.
    CRefcountPtr<CKaloSq> kept = GetKaloSqCandidFactory().Create(f.out + "/rec001.irs");
    ASSERT_TRUE(kept);
    ImageSequence reopened;
    reopened.SetSortOrder(1);
    for (size_t i = 0; i < kept->GetFrameCount(); ++i)
        ASSERT_TRUE(reopened.AppendFrame(new CPreSequenceImage(kept, i), 1));
    EXPECT_NEAR(5.0, reopened.EstimateFrameRate(), 1e-3);
}
