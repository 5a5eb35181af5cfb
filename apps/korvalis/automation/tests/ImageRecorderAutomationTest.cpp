// The unattended image recorder of automation mode: following the live supply, its errors, the
// automation start's step, its status pane, the setup page and the trigger lists it shares with the
// trend recorder.
#include "korvalis/acquisition/UnattendedImageRecorder.h"

#include "AutomationFixture.h"
#include "LogText.h"
#include "afx/Controls.h"
#include "afx/SysParams.h"
#include "basalt/DoubleSpinButtonCtrl.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloSqCandid.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/acquisition/TriggerPairSelector.h"
#include "korvalis/acquisition/UnattendedRecorderSetupDialog.h"
#include "korvalis/acquisition/UnattendedRecorderStatusDialog.h"
#include "korvalis/automation/ActionConditionTrigger.h"
#include "korvalis/automation/FrameTagController.h"
#include "korvalis/automation/KorvalisActionSurrounding.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/MountedVolume.h"
#include "testsupport/UnwritablePath.h"
#include "win/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

class RecorderPageCondition : public ActionCondition
{
public:
    explicit RecorderPageCondition(const CString& name) : ActionCondition(name) {}
    CString GetKindText() const override { return "test"; }
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};

// A trigger the test fires by hand.
class ManualRecordingTrigger : public ActionTriggerImpl
{
public:
    explicit ManualRecordingTrigger(int start) : ActionTriggerImpl(start) {}
    CString GetName() override { return "Manual"; }
    CString GetId() override { return "Manual"; }
    void Fire() { OnTrigger(); }
};

class ImageRecorderTestSupply : public RealtimeSupply
{
public:
    explicit ImageRecorderTestSupply(double processingFps = 25)
        : RealtimeSupply(
              [processingFps]
              {
                  RealtimeSupplySettings settings;
                  settings.ProcessingFrameRate = processingFps;
                  return settings;
              }())
    {
    }
};

// Automation with a project "Plant", the system log in a file, the run-later queue and the
// automation panel in a window of its own.
class ImageRecorderAutomation : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        test::RegisterTestTypes(true);
        OpenPlantProject();
        StartEventLogAndQueue();
        session = new ProcessControlSession;
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 420, 700), nullptr, 0);
        fs::create_directories(Folder());
    }
    void TearDown() override
    {
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        dialog.reset();
        if (panel.GetSafeHwnd())
            panel.DestroyWindow();
        if (ProcessControlMode::HasInstance())
            Recorder().Stop();
        document.SetRealtimeSupply(nullptr);
        parent.DestroyWindow();
        session = nullptr;
        StopEventLogAndQueue();
        AutomationFixture::TearDown();
    }
    static UnattendedImageRecorder& Recorder() { return Mode().GetImageRecorder(); }
    static CRefcountPtr<SettingsProfile> Section()
    {
        return ProjectManager::Instance().GetProjectSection("UnattendedImageRecorder");
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    std::string Folder() const { return m_root.Path() + "/clips"; }
    UnattendedRecorderStatusDialog* OpenPane()
    {
        EXPECT_TRUE(
            panel.CreateEx(0, "KorvalisAutomationPanel", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 700), &parent, 7));
        parent.ShowWindow(SW_SHOW);
        return panel.GetImageRecorderPane();
    }
    CString PaneText(UINT id)
    {
        CString text;
        panel.GetImageRecorderPane()->GetDlgItemText(static_cast<int>(id), text);
        return text;
    }
    // Parameters recording into the test's folder with hand-fired triggers.
    ImageRecorderParameters ManualParameters(int framesAfter = 0)
    {
        ImageRecorderParameters p;
        p.location = new RunningRecordingLocation(
            CRefcountPtr<RecordingLocation>(new RecordingLocation(CString(Folder().c_str()), "rec<counter:3>", 1)));
        p.cycle = 1;
        p.framesAfter = framesAfter;
        start = new ManualRecordingTrigger(1);
        stop = new ManualRecordingTrigger(0);
        p.startTrigger = start;
        p.stopTrigger = stop;
        return p;
    }
    // A processing frame of the live document presented to the recorder, received first as frames
    // from the camera are (the frame-tag controller stamps it while automation runs).
    void Present(int n, int width = 8, int height = 6)
    {
        CRefcountPtr<CThermo> frame = CThermo::Create();
        frame->m_width = width;
        frame->m_height = height;
        frame->m_typeId = test::kCalibratedTypeId;
        EXPECT_TRUE(frame->AllocRawData());
        // Pixels that no packing makes smaller.
        uint32_t noise = 2463534242u + static_cast<uint32_t>(n);
        for (size_t i = 0; i < static_cast<size_t>(frame->RawDataWidth()) * frame->m_height; ++i)
        {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            frame->m_raw[i] = static_cast<WORD>(noise);
        }
        frame->m_raw[0] = static_cast<WORD>(n);
        frame->m_dateTime = 45000.5 + n / 86400.0;
        frame->m_presence |= CThermo::pfDateTime;
        Mode().GetFrameTagController()->OnFrameReceived(nullptr, frame);
        PresentedFrameInfo info;
        info.frame = frame;
        CRefcountPtr<CPreMemoryImage> image = CPreMemoryImage::Create(frame);
        info.image = static_cast<CPreloadImage*>(static_cast<CPreMemoryImage*>(image));
        info.processing = true;
        Recorder().GetRecorder()->OnFramePresented(document.GetRealtimeSupply(), info);
    }
    void RecordIntoAFailingTarget(const std::string& reason, const std::function<void()>& mend);
    // The frames of a recording in the folder as the sequence reader reads them; -1 when there is
    // no such file or it does not open.
    int FramesRecordedIn(const std::string& name)
    {
        const std::string recorded = Folder() + "/" + name;
        if (!fs::exists(recorded))
            return -1;
        CRefcountPtr<CKaloSq> sequence = GetKaloSqCandidFactory().Create(recorded.c_str());
        return sequence ? static_cast<int>(sequence->GetFrameCount()) : -1;
    }
    UnattendedRecorderSetupDialog& OpenPage(std::initializer_list<const char*> conditions = {})
    {
        dialog = std::make_unique<ProcessControlSetupDialog>();
        for (const char* name : conditions)
            dialog->GetSession()->GetConditions().Add(new RecorderPageCondition(name));
        page =
            static_cast<UnattendedRecorderSetupDialog*>(dialog->GetPage(ProcessControlSetupDialog::pageImageRecorder));
        EXPECT_TRUE(page->CreatePage(&parent));
        page->MoveWindow(0, 0, 420, 440);
        page->ShowWindow(SW_SHOW);
        parent.ShowWindow(SW_SHOW);
        return *page;
    }
    void Click(UINT id)
    {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(static_cast<int>(id))->GetSafeHwnd()));
    }
    void Tick(UINT id, bool on)
    {
        page->CheckDlgButton(static_cast<int>(id), on ? BST_CHECKED : BST_UNCHECKED);
        Click(id);
    }
    bool Enabled(UINT id) { return page->GetDlgItem(static_cast<int>(id))->IsWindowEnabled() != FALSE; }
    std::vector<std::string> ListTexts(UINT id)
    {
        std::vector<std::string> texts;
        auto* list = static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(id)));
        for (int i = 0; list && i < list->GetCount(); ++i)
        {
            CString text;
            list->GetLBText(i, text);
            texts.push_back(text.GetString());
        }
        return texts;
    }
    std::string Selected(UINT id)
    {
        auto* list = static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(id)));
        CString text;
        if (list && list->GetCurSel() >= 0)
            list->GetLBText(list->GetCurSel(), text);
        return text.GetString();
    }
    void Choose(UINT id, const char* text)
    {
        auto* list = static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(id)));
        ASSERT_GE(list->SelectString(-1, text), 0) << text;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    }

    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session;
    CWnd parent;
    ProcessControlPanel panel;
    std::unique_ptr<ProcessControlSetupDialog> dialog;
    UnattendedRecorderSetupDialog* page = nullptr;
    CRefcountPtr<ManualRecordingTrigger> start;
    CRefcountPtr<ManualRecordingTrigger> stop;
};

using UnattendedImageRecording = ImageRecorderAutomation;
using UnattendedRecorderPage = ImageRecorderAutomation;
} // namespace

TEST_F(UnattendedImageRecording, FollowsTheSupplyWhileThePaneShowsItsState)
{
    UnattendedRecorderStatusDialog* pane = OpenPane();
    ASSERT_NE(nullptr, pane);
    EXPECT_FALSE(panel.IsPaneShown(UnattendedRecorderStatusDialog::kPaneId));

    // Automation before acquisition: the recorder waits, shown in the system's colours.
    Recorder().Start(ManualParameters());
    ASSERT_NE(nullptr, Recorder().GetRecorder());
    EXPECT_FALSE(Recorder().GetRecorder()->IsStarted());
    EXPECT_TRUE(panel.IsPaneShown(UnattendedRecorderStatusDialog::kPaneId));
    EXPECT_EQ(CString("Waiting"), PaneText(UnattendedRecorderStatusDialog::kStatus));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), pane->GetStatusBackground());

    // Acquisition starts: attached, waiting on the coloured background.
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    EXPECT_TRUE(Recorder().GetRecorder()->IsStarted());
    EXPECT_EQ(CString("Waiting"), PaneText(UnattendedRecorderStatusDialog::kStatus));
    EXPECT_EQ(e_RecorderWaiting, pane->GetState());
    EXPECT_NE(GetSysColor(COLOR_BTNFACE), pane->GetStatusBackground());

    start->Fire();
    Present(1);
    Present(2);
    EXPECT_EQ(e_RecorderRecording, pane->GetState());
    const CString file = PaneText(UnattendedRecorderStatusDialog::kFile);
    EXPECT_NE(-1, file.Find("rec001")) << file.GetString();
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-image-recorder-pane.png"));

    // Acquisition stops while recording: the file is closed and the recorder waits for a supply.
    document.SetRealtimeSupply(nullptr);
    EXPECT_FALSE(Recorder().GetRecorder()->IsStarted());
    EXPECT_EQ(e_RecorderNotStarted, pane->GetState());
    EXPECT_TRUE(fs::exists(win::ToNativePath(file).GetString()));

    // The next supply continues the numbering.
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    start->Fire();
    Present(3);
    const CString second = PaneText(UnattendedRecorderStatusDialog::kFile);
    EXPECT_NE(file, second) << "the first file is kept";
    EXPECT_NE(-1, second.Find("rec001_1")) << second.GetString();

    CString thrown;
    try
    {
        Recorder().Start(ManualParameters());
    }
    catch (CException* e)
    {
        thrown = test::MessageOf(e);
    }
    EXPECT_EQ(CString("Image recorder is already running."), thrown);
    Recorder().Stop();
    Recorder().Stop();
    EXPECT_EQ(nullptr, Recorder().GetRecorder());
    EXPECT_FALSE(panel.IsPaneShown(UnattendedRecorderStatusDialog::kPaneId));
    EXPECT_EQ(1, test::CountOf(Log(), "Unattended image recorder started."));
    EXPECT_EQ(1, test::CountOf(Log(), "Unattended image recorder stopped."));
}

TEST_F(UnattendedImageRecording, AWriteErrorEndsTheRecordingAtOnceAndStaysShown)
{
    UnattendedRecorderStatusDialog* pane = OpenPane();
    ASSERT_NE(nullptr, pane);
    // The folder takes no new file when the first sequence file is made: writing it fails.
    fs::create_directories(Folder());
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    Recorder().Start(ManualParameters(10));
    start->Fire();
    {
        test::UnwritablePath locked(Folder());
        if (!locked.Holds())
            GTEST_SKIP() << locked.Why();
        Present(1);
    }
    EXPECT_EQ(e_RecorderError, pane->GetState());
    EXPECT_EQ(CString("Error"), PaneText(UnattendedRecorderStatusDialog::kStatus));
    EXPECT_FALSE(Recorder().GetRecorder()->IsRecording());
    EXPECT_FALSE(Recorder().GetRecorder()->IsRecordingAfterStop()) << "no frames after an error";
    EXPECT_EQ(1, test::CountOf(Log(), "Failed to create file '" + Folder() + "/rec001.irs': ")) << Log();
    Present(2);
    EXPECT_EQ(e_RecorderError, pane->GetState()) << "the error stays until the next start";
    // The start trigger is armed again, and its next signal records into the file tried before.
    ASSERT_TRUE(start->IsActive());
    start->Fire();
    Present(3);
    EXPECT_EQ(e_RecorderRecording, pane->GetState());
    Recorder().Stop();
    EXPECT_EQ(1, FramesRecordedIn("rec001.irs"));
}

namespace
{
// What the unattended recorder tells while its target fails: the recordings it begins, its
// attempts at a recording's file (each one that fails is told as such; one that succeeds makes
// the file), and the texts of its errors.
struct TargetTally : UnattendedImageRecorderEventSink
{
    void OnRecordingStarted(ImageRecorder*) override { ++starts; }
    void OnError(ImageRecorder*, const CString& message) override
    {
        if (message.Find("Failed to create file") == 0)
            ++failedCreates;
        texts.insert(message.GetString());
    }
    int starts = 0;
    int failedCreates = 0;
    std::set<std::string> texts;
};
} // namespace

// A target that cannot take a recording (a folder without write rights, a volume mounted read-only
// or full, a file size limit below a frame) while an instant start trigger signals at every frame:
// each signal costs a look at the target and no file is attempted, not even by a recorder made
// anew meanwhile (automation restarted by a "load"); the failure, which reads the same each time
// with the system's reason, is one repeated entry of the log; and the first signal once the target
// takes files again (mend) records.
void ImageRecorderAutomation::RecordIntoAFailingTarget(const std::string& reason, const std::function<void()>& mend)
{
    // As automation mode starts: no repeated entry of earlier tests stays.
    SystemLog::Instance().ClearStateBits(~0u);
    UnattendedRecorderStatusDialog* pane = OpenPane();
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    const auto instantParameters = [&]
    {
        ImageRecorderParameters p = ManualParameters();
        p.startTrigger = new CRTLTriggerInstant(1);
        p.stopTrigger = new CRTLTriggerFrameCounter(0, 2);
        return p;
    };
    const size_t logged = Log().size();
    Recorder().Start(instantParameters());
    TargetTally before;
    Recorder().AddSink(before);
    for (int n = 1; n <= 150; ++n)
        Present(n, 128, 96);
    Recorder().RemoveSink(before);
    Recorder().Stop();
    Recorder().Start(instantParameters());
    TargetTally after;
    Recorder().AddSink(after);
    for (int n = 151; n <= 300; ++n)
        Present(n, 128, 96);
    EXPECT_LE(before.failedCreates, 1);
    EXPECT_EQ(0, after.failedCreates) << "a new recorder looks before it tries";
    EXPECT_EQ(0, before.starts + after.starts);
    EXPECT_EQ(e_RecorderError, pane->GetState());
    EXPECT_TRUE(fs::is_empty(Folder()));
    const std::string told = "Cannot record into '" + Folder() + "': " + reason + ".";
    EXPECT_EQ(std::set<std::string>{told}, after.texts);
    SystemLog::Instance().OnTimer(SystemLog::kFlushTimer);
    EXPECT_EQ(1u, SystemLog::Instance().GetRepeatedRecordCount());
    std::set<std::string> texts;
    std::istringstream lines(Log().substr(logged));
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(") e: "); at != std::string::npos)
        {
            // A folded entry ends in its count.
            std::string text = line.substr(at + 5);
            if (text.size() > 13 && text.compare(text.size() - 13, 13, " occurrences)") == 0)
                text.erase(text.rfind(" ("));
            texts.insert(text);
        }
    EXPECT_EQ(std::set<std::string>{told}, texts) << Log().substr(logged);

    // Taking files again: the very next signal records, two frames by the stop trigger.
    mend();
    Present(301);
    Present(302);
    EXPECT_EQ(1, after.starts);
    EXPECT_EQ(e_RecorderWaiting, pane->GetState()) << "recorded, and waiting for the next signal";
    EXPECT_EQ(2, FramesRecordedIn("rec001.irs"));
    Recorder().RemoveSink(after);
    Recorder().Stop();
    // As automation mode ends: the repeated entry goes with it, not into a later test's log.
    SystemLog::Instance().ClearStateBits(~0u);
}

TEST_F(UnattendedImageRecording, AFolderWithoutWriteRightsCostsALookPerSignalAndTheFirstOnceWritableRecords)
{
    test::UnwritablePath locked(Folder());
    if (!locked.Holds())
        GTEST_SKIP() << locked.Why();
    const std::string reason = locked.NewFileRefusal();
    ASSERT_FALSE(reason.empty()) << "the folder still takes files";
    RecordIntoAFailingTarget(reason, [&] { locked.Restore(); });
}

TEST_F(UnattendedImageRecording, AFileSizeLimitBelowAFrameCostsALookPerSignalAndTheFirstOnceLiftedRecords)
{
    // A frame of 24 KB does not fit; the log does.
    auto limit = std::make_unique<test::FileSizeLimit>(Log().size() + 16384);
    RecordIntoAFailingTarget(std::strerror(EFBIG), [&] { limit.reset(); });
}

TEST_F(UnattendedImageRecording, AReadOnlyVolumeCostsALookPerSignalAndTheFirstOnceWritableRecords)
{
    test::MountedVolume volume(Folder(), 16 << 20, true);
    if (!volume.Holds())
        GTEST_SKIP() << volume.Why();
    RecordIntoAFailingTarget("Read-only file system", [&] { ASSERT_TRUE(volume.Remount(16 << 20, false)); });
}

TEST_F(UnattendedImageRecording, AFullVolumeCostsALookPerSignalAndTheFirstOnceThereIsRoomRecords)
{
    test::MountedVolume volume(Folder(), 32 << 10);
    if (!volume.Holds())
        GTEST_SKIP() << volume.Why();
    RecordIntoAFailingTarget("No space left on device", [&] { ASSERT_TRUE(volume.Remount(16 << 20, false)); });
}

// The frame tag stamped on the live frames is the text recording names take for "<tag>": with the
// tag "hot" the recording beside hot_9, hot_10 and hot_12 is hot_13.
TEST_F(UnattendedImageRecording, RecordingsAreNamedWithTheFrameTag)
{
    for (const char* name : {"hot_9.irs", "hot_10.irs", "hot_12.irs"})
        std::ofstream(Folder() + "/" + name) << "x";
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    StartMode();
    Mode().GetFrameTagController()->SetTag("hot");
    ImageRecorderParameters p = ManualParameters();
    p.location = new RunningRecordingLocation(
        CRefcountPtr<RecordingLocation>(new RecordingLocation(CString(Folder().c_str()), "<tag>_<counter>", 1)));
    p.location->FindNextIndex(false);
    Recorder().Start(p);
    start->Fire();
    Present(1);
    Present(2);
    stop->Fire();
    Recorder().Stop();
    EXPECT_EQ(2, FramesRecordedIn("hot_13.irs"));
}

// The target folder removed while automation runs: the next start makes it again, as the first
// recording made it.
TEST_F(UnattendedImageRecording, ATargetFolderRemovedMeanwhileIsMadeAgainByTheNextStart)
{
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    Recorder().Start(ManualParameters());
    fs::remove_all(Folder());
    start->Fire();
    Present(1);
    stop->Fire();
    Recorder().Stop();
    EXPECT_EQ(1, FramesRecordedIn("rec001.irs"));
}

// A recording's output is judged at its close by the file its writer made, not by what its path
// names then. The folder swapped for a link to another folder that holds an empty hot_1.irs and a
// hot_1.cltsq of its own: both stay as they were, the recording (complete where the folder went)
// is told lost, and its name is not handed out again.
TEST_F(UnattendedImageRecording, AFolderSwappedForALinkLeavesTheOtherFoldersFilesAlone)
{
    UnattendedRecorderStatusDialog* pane = OpenPane();
    const std::string target = Folder() + "/target";
    const std::string other = Folder() + "/other";
    fs::create_directories(target);
    fs::create_directories(other);
    std::ofstream(other + "/hot_1.irs");
    std::ofstream(other + "/hot_1.cltsq") << "someone else's objects";
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    StartMode();
    Mode().GetFrameTagController()->SetTag("hot");
    ImageRecorderParameters p = ManualParameters();
    p.location = new RunningRecordingLocation(
        CRefcountPtr<RecordingLocation>(new RecordingLocation(CString(target.c_str()), "<tag>_<counter>", 1)));
    p.location->FindNextIndex(false);
    Recorder().Start(p);
    start->Fire();
    Present(1);
    Present(2);
    fs::rename(target, Folder() + "/moved");
    fs::create_directory_symlink(other, target);
    stop->Fire();
    EXPECT_EQ(0u, fs::file_size(other + "/hot_1.irs"));
    EXPECT_EQ("someone else's objects", test::ReadFileText(other + "/hot_1.cltsq"));
    EXPECT_EQ(2, FramesRecordedIn("moved/hot_1.irs")) << "complete where the folder went";
    EXPECT_TRUE(fs::exists(Folder() + "/moved/hot_1.cltsq"));
    EXPECT_EQ(1, test::CountOf(Log(), target + "/hot_1.irs was removed while it was recorded; its 2 frames are lost"))
        << Log();
    EXPECT_EQ(e_RecorderError, pane->GetState());

    // The folder is back: the next recording takes a name of its own.
    fs::remove(target);
    fs::rename(Folder() + "/moved", target);
    start->Fire();
    Present(3);
    stop->Fire();
    Recorder().Stop();
    EXPECT_EQ(1, FramesRecordedIn("target/hot_1_1.irs"));
    EXPECT_EQ(2, FramesRecordedIn("target/hot_1.irs"));
}

// A recording whose file is removed while it records says so at its close, with the frames lost,
// in the log and on the pane; the name is not handed out again.
TEST_F(UnattendedImageRecording, ARecordingWhoseFileWasRemovedSaysSoAndKeepsItsName)
{
    UnattendedRecorderStatusDialog* pane = OpenPane();
    document.SetRealtimeSupply(new ImageRecorderTestSupply);
    Recorder().Start(ManualParameters());
    start->Fire();
    Present(1);
    ASSERT_TRUE(fs::remove(Folder() + "/rec001.irs"));
    Present(2);
    Present(3);
    stop->Fire();
    EXPECT_EQ(1,
              test::CountOf(Log(), Folder() + "/rec001.irs was removed while it was recorded; its 3 frames are lost"))
        << Log();
    EXPECT_EQ(e_RecorderError, pane->GetState());
    start->Fire();
    Present(4);
    stop->Fire();
    Recorder().Stop();
    EXPECT_EQ(-1, FramesRecordedIn("rec001.irs"));
    EXPECT_EQ(1, FramesRecordedIn("rec001_1.irs"));
}

TEST_F(UnattendedImageRecording, TheStartFromTheProjectLogsItsFailuresWithoutAsking)
{
    test::ModalScript noQuestions;
    CRefcountPtr<SettingsProfile> section = Section();
    EXPECT_TRUE(AutoStartUnattendedImageRecorder(*session)) << "recording is off";
    EXPECT_EQ(nullptr, Recorder().GetRecorder());

    UnattendedImageRecorderParameters stored;
    stored.recordingEnabled = 1;
    stored.location = CString((Folder() + "/rec<counter>").c_str());
    stored.stopTriggerId = "Counter";
    stored.Save(*section);
    EXPECT_FALSE(AutoStartUnattendedImageRecorder(*session)) << "no start trigger";
    EXPECT_EQ(1,
              test::CountOf(Log(), "Image recorder auto-start failed. Error:\n'Failed to create recording triggers.'"))
        << Log();

    // An invalid location is logged, not asked about: nobody may be there to click.
    stored.location = "nofolder";
    stored.startTriggerId = "Instant";
    stored.Save(*section);
    EXPECT_FALSE(AutoStartUnattendedImageRecorder(*session));
    EXPECT_EQ(1, test::CountOf(Log(), "Image recorder auto-start failed. Error:\n'Storage location is invalid!'"))
        << Log();
    EXPECT_TRUE(noQuestions.Requests().empty());
    EXPECT_EQ(nullptr, Recorder().GetRecorder());

    section->WriteProfileString("StopTriggers\\Counter\\FrameCount", "7");
    stored.location = CString((Folder() + "/rec<counter>").c_str());
    stored.Save(*section);
    EXPECT_TRUE(AutoStartUnattendedImageRecorder(*session));
    ASSERT_NE(nullptr, Recorder().GetRecorder());
    const ImageRecorderParameters& running = Recorder().GetRecorder()->GetParameters();
    ASSERT_TRUE(running.stopTrigger);
    EXPECT_EQ(CString("Frame counter (7 frames)"), running.stopTrigger->GetName()) << "its own settings";
    EXPECT_EQ(0, running.frameRate) << "every processing frame";
}

TEST_F(UnattendedImageRecording, StoredSetupReadsDefaultsAndOddValues)
{
    CRefcountPtr<SettingsProfile> section = Section();
    UnattendedImageRecorderParameters read;
    read.Load(*section);
    EXPECT_EQ(0, read.recordingEnabled);
    EXPECT_EQ(1, read.cycle);
    EXPECT_EQ(25.0, read.frameRate);

    section->WriteProfileString("FrameRate", "abc");
    section->WriteProfileInt("ChangeSpeed", 1);
    section->WriteProfileInt("StoreFramesSeparately", 1);
    read.Load(*section);
    EXPECT_EQ(25.0, read.frameRate);
    ImageRecorderParameters converted;
    read.ToRecorderParameters(converted);
    EXPECT_DOUBLE_EQ(25.0, converted.frameRate);
    // An empty location is the default one, and it writes one sequence whatever the keys say.
    const CRefcountPtr<RecordingLocation>& where = converted.location->GetLocation();
    EXPECT_TRUE(where->HasFlag(RecordingLocation::kFramesInOneFile));
    EXPECT_EQ(RecordingLocation::InitDefault("<project>")->GetPathPattern(), where->GetPathPattern());

    read.location = CString((Folder() + "/r<counter>").c_str());
    read.cyclesTogether = 1;
    read.frameRate = 2.5;
    read.Save(*section);
    EXPECT_EQ(CString("2.5"), section->GetProfileString("FrameRate", ""));
    UnattendedImageRecorderParameters again;
    again.Load(*section);
    again.ToRecorderParameters(converted);
    EXPECT_EQ(RecordingLocation::kCyclesTogether, converted.location->GetLocation()->GetFlags())
        << "frames separately, cycles together";
}

TEST_F(UnattendedRecorderPage, DisabledItGreysEverythingButItsBoxAndStartsNothing)
{
    UnattendedRecorderSetupDialog& p = OpenPage({"Hot"});
    EXPECT_EQ(CString("Image Recorder"), p.GetTitle());
    EXPECT_FALSE(p.IsModified());
    for (UINT id : {417u, 418u, 459u, 469u, 470u, 625u, 372u, 651u, 196u, 197u, 382u, 387u, 444u, 456u, 676u, 678u})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(UnattendedRecorderSetupDialog::kEnable));
    EXPECT_TRUE(p.Validate(*dialog->GetSession()));
    p.Apply(*dialog->GetSession());
    EXPECT_EQ(nullptr, Recorder().GetRecorder());
    // No supply and no camera: no durations while the rate is the camera's.
    CString duration;
    p.GetDlgItemText(UnattendedRecorderSetupDialog::kBeforeDuration, duration);
    EXPECT_EQ(CString(""), duration);
}

TEST_F(UnattendedRecorderPage, TheRateFollowsTheCameraAndTheCycleKeepsItsTick)
{
    document.SetRealtimeSupply(new ImageRecorderTestSupply(30));
    UnattendedRecorderSetupDialog& p = OpenPage();
    Tick(UnattendedRecorderSetupDialog::kEnable, true);
    EXPECT_TRUE(p.IsModified());
    double minimum = 0;
    double maximum = 0;
    p.GetRateRange(minimum, maximum);
    EXPECT_DOUBLE_EQ(0.1, minimum);
    EXPECT_DOUBLE_EQ(30, maximum);
    EXPECT_FALSE(Enabled(UnattendedRecorderSetupDialog::kFrameRate)) << "the camera's rate until changed";
    Tick(UnattendedRecorderSetupDialog::kChangeSpeed, true);
    EXPECT_TRUE(Enabled(UnattendedRecorderSetupDialog::kFrameRate));
    p.GetRateSpin().SetPosition(45);
    EXPECT_DOUBLE_EQ(30, p.GetRateSpin().GetPosition());
    CString duration;
    p.GetDlgItemText(UnattendedRecorderSetupDialog::kAfterDuration, duration);
    EXPECT_FALSE(duration.IsEmpty());

    Tick(UnattendedRecorderSetupDialog::kCyclesTogether, true);
    Tick(UnattendedRecorderSetupDialog::kCycle, false);
    EXPECT_FALSE(Enabled(UnattendedRecorderSetupDialog::kCyclesTogether));
    EXPECT_EQ(BST_CHECKED, p.IsDlgButtonChecked(UnattendedRecorderSetupDialog::kCyclesTogether));
    p.GetDlgItem(UnattendedRecorderSetupDialog::kFramesBefore)->SetWindowText("12");
    p.SetLocation(new RecordingLocation(CString((Folder() + "/rec<counter>").c_str()), 1));
    EXPECT_TRUE(test::SaveGalleryWindow(*page, "korvalis-automation-image-recorder-page.png"));
    EXPECT_TRUE(p.Commit());
    EXPECT_FALSE(p.IsModified());
    UnattendedImageRecorderParameters stored;
    stored.Load(*Section());
    EXPECT_EQ(1, stored.recordingEnabled);
    EXPECT_EQ(0, stored.cycle);
    EXPECT_EQ(1, stored.cyclesTogether) << "kept while greyed";
    EXPECT_EQ(1, stored.changeSpeed);
    EXPECT_DOUBLE_EQ(30, stored.frameRate);
    EXPECT_EQ(12, stored.framesBefore);
    EXPECT_EQ(CString("Instant"), stored.startTriggerId) << "the default start";

    // Apply starts the recorder with what the page shows.
    EXPECT_TRUE(p.Validate(*dialog->GetSession()));
    p.Apply(*dialog->GetSession());
    ASSERT_NE(nullptr, Recorder().GetRecorder());
    EXPECT_TRUE(Recorder().GetRecorder()->IsStarted());
    EXPECT_DOUBLE_EQ(30, Recorder().GetRecorder()->GetParameters().frameRate);
}

TEST_F(UnattendedRecorderPage, TriggerListsOfferTheirTriggersAndKeepEachOnesOptions)
{
    Section()->WriteProfileString("StopTriggers\\Counter\\FrameCount", "7");
    UnattendedRecorderSetupDialog& p = OpenPage({"Hot", "Cold"});
    const std::vector<std::string> starts = ListTexts(TriggerPairSelector::kStartList);
    const std::vector<std::string> stops = ListTexts(TriggerPairSelector::kStopList);
    EXPECT_EQ(starts.end(), std::find_if(starts.begin(), starts.end(),
                                         [](const std::string& t) { return t.find("Frame counter") == 0; }))
        << "a frame counter only stops";
    EXPECT_NE(stops.end(), std::find(stops.begin(), stops.end(), "Frame counter"));
    EXPECT_EQ(Selected(TriggerPairSelector::kStartList), starts.front());
    ASSERT_TRUE(p.GetTriggerSelector().GetTrigger(true));
    EXPECT_EQ(CString("Instant"), p.GetTriggerSelector().GetTrigger(true)->GetId()) << "the default";

    // Counter, Instant and back: the counter's options are stored when it is left and come back.
    Choose(TriggerPairSelector::kStopList, "Frame counter");
    EXPECT_EQ(CString("Frame counter (7 frames)"), p.GetTriggerSelector().GetTrigger(false)->GetName());
    EXPECT_EQ("Frame counter (7 frames)", Selected(TriggerPairSelector::kStopList));
    Section()->WriteProfileString("StopTriggers\\Counter\\FrameCount", "9");
    Choose(TriggerPairSelector::kStopList, "Instant");
    EXPECT_EQ(CString("7"), Section()->GetProfileString("StopTriggers\\Counter\\FrameCount", ""));
    Choose(TriggerPairSelector::kStopList, "Frame counter");
    EXPECT_EQ(CString("Frame counter (7 frames)"), p.GetTriggerSelector().GetTrigger(false)->GetName());

    // A condition used as the start trigger is deleted: the lists are filled again, the page changed.
    Choose(TriggerPairSelector::kStartList, "Condition:Hot");
    EXPECT_EQ(CString("Condition:Hot"), p.GetTriggerSelector().GetTrigger(true)->GetId());
    ASSERT_TRUE(p.Commit());
    EXPECT_FALSE(p.IsModified());
    KorvalisActionSurrounding& surrounding = dialog->GetSession()->GetSurrounding();
    std::vector<CString> users;
    surrounding.FindUsers("Hot", &users);
    EXPECT_EQ(std::vector<CString>{CString("Recording trigger")}, users);
    dialog->GetSession()->GetConditions().Remove("Hot");
    surrounding.NotifyFunctionDeleted("Hot");
    EXPECT_TRUE(p.IsModified());
    const std::vector<std::string> after = ListTexts(TriggerPairSelector::kStartList);
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), "Condition:Hot"));
    EXPECT_EQ(CString("Instant"), p.GetTriggerSelector().GetTrigger(true)->GetId());
}

TEST_F(UnattendedRecorderPage, WithoutTriggerFactoriesBothListsAreEmptyAndTheButtonsOff)
{
    struct NoTriggerFactories
    {
        NoTriggerFactories() { RealtimeFactory::Instance().SetTriggerFactoriesAvailable(false); }
        ~NoTriggerFactories() { RealtimeFactory::Instance().SetTriggerFactoriesAvailable(true); }
    } noFactories;
    UnattendedRecorderSetupDialog& p = OpenPage();
    Tick(UnattendedRecorderSetupDialog::kEnable, true);
    EXPECT_TRUE(ListTexts(TriggerPairSelector::kStartList).empty());
    EXPECT_TRUE(ListTexts(TriggerPairSelector::kStopList).empty());
    EXPECT_EQ(nullptr, p.GetTriggerSelector().GetTrigger(true));
    EXPECT_EQ(nullptr, p.GetTriggerSelector().GetTrigger(false));
    EXPECT_FALSE(Enabled(TriggerPairSelector::kStartOptions));
    EXPECT_FALSE(Enabled(TriggerPairSelector::kStopOptions));
}
} // namespace quarnet
