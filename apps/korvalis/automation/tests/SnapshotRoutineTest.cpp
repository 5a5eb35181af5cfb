// The snapshot routine: format precedence, its record, start and stop with its location, and what
// a triggering shows and saves: the program's own image in the default location, the one preview
// window, JPEG pictures, exports on the session's worker logged once the file is complete, the
// refusal while an export runs, and a failed export that leaves an existing file as it was.
#include "LogText.h"
#include "RoutineTestFrames.h"
#include "afx/Controls.h"
#include "afx/MDIFrameWnd.h"
#include "afx/WinApp.h"
#include "basalt/CustomException.h"
#include "basalt/IStreamText.h"
#include "basalt/OStreamText.h"
#include "basalt/WindowLayer.h"
#include "korvalis/acquisition/RecordingLocation.h"
#include "korvalis/automation/ActionRoutineSnapshot.h"
#include "korvalis/automation/KorvalisActionRoutineFactory.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SnapshotActionDialog.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "korvalis/shell/PreviewPictureWindow.h"
#include "testsupport/FrameworkExceptions.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;
using SnapshotBits = SnapshotActionRoutineParams;

// The names of the files in the folder, sorted.
std::vector<std::string> SnapshotFiles(const fs::path& folder)
{
    // Directories are listed as well as files. A folder that is not there gives an empty list,
    // where directory_iterator would throw.
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified, and the tests compare the result with fixed,
    // sorted lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Holds the session's worker busy until released.
class SnapshotWorkerGate
{
public:
    // The job captures this, so the gate must outlive it: TearDown releases the gate and waits for
    // the worker before the fixture's members go. The type decides what the block means to the
    // routine: kSaveJobType looks like a running export, another type only delays what is queued
    // behind it.
    void Block(AsyncWorker& worker, int type)
    {
        ASSERT_TRUE(worker.Post(type,
                                [this]
                                {
                                    std::unique_lock guard(m_lock);
                                    // The predicate lets the job pass at once if Release came
                                    // before the worker reached this wait, and sends it back to
                                    // sleep after a spurious wakeup.
                                    m_wake.wait(guard, [this] { return m_open; });
                                }));
    }
    void Release()
    {
        {
            // Setting the flag under the lock closes the gap between the worker's test of m_open
            // and its sleep, in which the notification would be lost. The flag is never reset, so
            // a gate once released no longer blocks.
            std::lock_guard guard(m_lock);
            m_open = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_open = false;
};

class SnapshotRoutineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        // The log is one instance for the whole process, so each test points it at a file in its
        // own temporary root and TearDown takes that path away again.
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        folder = fs::path(m_root.Path()) / "shots";
        fs::create_directories(folder);
        // Every test starts with a frame shown, because Trigger hands document.GetThermo() to the
        // routine.
        ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineFrame(8, 6, 3000)));
    }
    void TearDown() override
    {
        // The order matters: a worker still held by the gate would never become idle, so WaitIdle
        // comes second. This also covers tests that end early on a failed ASSERT, and releasing
        // twice does no harm.
        gate.Release();
        session->GetWorker().WaitIdle();
        for (PreviewPictureWindow* window : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
            DestroyWindowOrDelete(window);
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // A routine with the options, saving as "shot" (no counter) in the test's folder unless
    // defaultLocation; activated.
    CRefcountPtr<ActionRoutineSnapshot> Routine(int options, bool defaultLocation = false)
    {
        CRefcountPtr<ActionRoutineSnapshot> routine(new ActionRoutineSnapshot);
        SnapshotBits params;
        params.options = options;
        // With defaultLocation the parameter stays null, and the test asks GetEffectiveLocation
        // for the folder that is used instead.
        if (!defaultLocation)
            params.location = new RecordingLocation(CString(folder.string().c_str()), "shot", 0);
        routine->SetParams(params);
        routine->Activate(ActionIO{});
        return routine;
    }
    void Trigger(ActionRoutineSnapshot& routine)
    {
        CRefcountPtr<KorvalisActionRoutineExe> exe;
        // A failed ASSERT leaves only this helper, not the calling test. Failures while saving do
        // not come back through this call either; the tests look for them in the log.
        ASSERT_TRUE(routine.CreateExe(*session, exe));
        exe->Complete(nullptr, &document, document.GetThermo());
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }
    std::string Shot(const char* extension) const { return (folder / ("shot." + std::string(extension))).string(); }

    test::ScopedQuarnetRoot m_root;
    CWinApp app{"Korvalis"};
    ThermoDoc document;
    CRefcountPtr<ProcessControlSession> session{new ProcessControlSession};
    fs::path folder;
    SnapshotWorkerGate gate;
};
} // namespace

TEST(SnapshotRoutineParams, FormatPrecedenceAndRecord)
{
    // Taken together the cases fix the order JPEG, binary, text, CSV, then the own format when no
    // format bit is set. It does not follow the numbers: binary 16 wins over text 4, which wins
    // over CSV 8. The show and preview bits do not affect the code, and -1, with all bits set,
    // gives JPEG.
    struct
    {
        int options;
        int code;
    } cases[] = {
        {0, SnapshotBits::kOwnFormat},
        {SnapshotBits::kJpegPreview | SnapshotBits::kShow, SnapshotBits::kOwnFormat},
        {SnapshotBits::kFormatCsv, 8},
        {SnapshotBits::kFormatText | SnapshotBits::kFormatCsv, 4},
        {SnapshotBits::kFormatBinary | SnapshotBits::kFormatText, 16},
        {SnapshotBits::kFormatJpeg | SnapshotBits::kFormatBinary | SnapshotBits::kFormatCsv, 2},
        {-1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, SnapshotBits::FormatCode(c.options)) << c.options;

    // The location is written only when set; reading starts from the defaults and skips others.
    CRefcountPtr<ActionRoutineSnapshot> routine(new ActionRoutineSnapshot);
    SnapshotBits params;
    params.options = SnapshotBits::kFormatCsv | SnapshotBits::kJpegPreview;
    params.location = new RecordingLocation(CString("/data/shots"), "shot", 0);
    routine->SetParams(params);
    COStreamText out;
    // SaveNoTag is called inside a record opened here, so the text can be read back below through
    // BeginRecordIn like the handwritten records.
    out.BeginRecordOut("routine");
    routine->SaveNoTag(&out);
    const CString text = out.GetString();
    EXPECT_NE(-1, text.Find("params")) << text.GetString();
    EXPECT_NE(-1, text.Find("/data/shots")) << text.GetString();

    // The three records are the saved one read back, one without params, and one whose params hold
    // an entry called size before the options. The last must still deliver its 66 unchanged.
    for (const auto& [record, options, located] : std::vector<std::tuple<CString, int, bool>>{
             {text, SnapshotBits::kFormatCsv | SnapshotBits::kJpegPreview, true},
             {"routine { trigger string {Hot} }", 0, false},
             {"routine { params { size int {3} options int {66} } }", 66, false}})
    {
        CRefcountPtr<ActionRoutineSnapshot> read(new ActionRoutineSnapshot);
        // The reader is first filled with other options and a location. The second record then
        // proves that loading resets them: it expects 0 and no location, so a value merely left
        // alone would show.
        read->SetParams(params);
        CIStreamText in;
        in.OpenFromString(record, "test");
        CString name;
        ASSERT_TRUE(in.BeginRecordIn(name));
        read->Load(&in);
        EXPECT_EQ(options, read->GetParams().options) << record.GetString();
        EXPECT_EQ(located, bool(read->GetParams().location)) << record.GetString();
    }
    CRefcountPtr<ActionRoutine> made;
    ASSERT_TRUE(KorvalisActionRoutineFactory().Create("snapshot", made));
    EXPECT_EQ(CString("Snapshot"), made->GetDisplayName());
}

TEST_F(SnapshotRoutineFixture, RunsOnlyWhileActiveAndRefusesAnInvalidLocation)
{
    CRefcountPtr<ActionRoutineSnapshot> routine(new ActionRoutineSnapshot);
    CRefcountPtr<KorvalisActionRoutineExe> exe;
    EXPECT_FALSE(routine->CreateExe(*session, exe)) << "not active";
    // Find returning 0 means that the description begins with this text; what follows it is left
    // open.
    EXPECT_EQ(0, CString(routine->GetDescription()).Find("Save snapshot: snapshot"));
    SnapshotBits noSave;
    noSave.options = SnapshotBits::kNoSave | SnapshotBits::kShow;
    // With kNoSave set the description loses the file name, since nothing will be written.
    routine->SetParams(noSave);
    EXPECT_EQ(CString("Save snapshot"), routine->GetDescription());

    routine->Activate(ActionIO{});
    ASSERT_TRUE(routine->CreateExe(*session, exe));
    EXPECT_TRUE(exe->Requires(KorvalisActionRoutineExe::kRequiresComplete));
    EXPECT_TRUE(exe->Requires(KorvalisActionRoutineExe::kRequiresDisplay));
    routine->Deactivate();
    EXPECT_FALSE(routine->CreateExe(*session, exe));

    // A record's location without a folder stops the start, also when only showing.
    CIStreamText in;
    in.OpenFromString("routine { params { location string { } options int {6} } }", "test");
    CString name;
    ASSERT_TRUE(in.BeginRecordIn(name));
    routine->Load(&in);
    // Activate reports the bad location by throwing, and the routine must stay inactive
    // afterwards, so that CreateExe goes on refusing.
    EXPECT_EQ(CString("Storage location is invalid!"), test::ThrownText([&] { routine->Activate(ActionIO{}); }));
    EXPECT_FALSE(routine->IsActive());
}

TEST_F(SnapshotRoutineFixture, OptionsZeroSaveTheOwnFormatInTheDefaultLocationAndShowNothing)
{
    // The live frame, whole, under the default location's name; nothing shown.
    CRefcountPtr<ActionRoutineSnapshot> routine = Routine(0, true);
    std::string where = routine->GetEffectiveLocation()->GetDirectory().GetString();
    // Outside Windows, fs::path takes a backslash for an ordinary character, so the directory is
    // brought to forward slashes before it is used as a path.
    std::replace(where.begin(), where.end(), '\\', '/');
    const fs::path defaultFolder(where);
    Trigger(*routine);
    std::vector<std::string> files = SnapshotFiles(defaultFolder);
    ASSERT_EQ(1u, files.size()) << defaultFolder << "\n" << Log();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the name is left open.
    EXPECT_EQ(0u, files[0].rfind("snapshot", 0));
    EXPECT_EQ(".zvki", fs::path(files[0]).extension().string());
    EXPECT_EQ(nullptr, FindSnapshotPreviewWindow());
    // There is no WaitIdle before this check: the own format is written and logged before the
    // triggering returns.
    EXPECT_EQ(1, test::CountOf(Log(), "Snapshot saved: ")) << Log();
    EXPECT_EQ(std::string::npos, Log().find("An error occurred while saving snapshot")) << Log();

    // An image the document holds is saved alike.
    ASSERT_TRUE(test::OpenRoutineFrame(document, test::RoutineFrame(8, 6, 3100),
                                       CString((folder / "held.irsu").string().c_str())));
    Trigger(*routine);
    files = SnapshotFiles(defaultFolder);
    // The second triggering adds a file beside the first one. The opened image lies in the test's
    // own folder and so does not count here.
    ASSERT_EQ(2u, files.size()) << defaultFolder << "\n" << Log();
    for (const std::string& file : files)
        EXPECT_EQ(".zvki", fs::path(file).extension().string());
    EXPECT_EQ(2, test::CountOf(Log(), "Snapshot saved: ")) << Log();
}

TEST_F(SnapshotRoutineFixture, ShowOnlyFillsTheOnePreviewWindowAndSavesNothing)
{
    CRefcountPtr<ActionRoutineSnapshot> routine = Routine(SnapshotBits::kShow | SnapshotBits::kNoSave);
    // Without a main window no preview can be made: the failure is silent and leaves nothing.
    Trigger(*routine);
    EXPECT_EQ(nullptr, FindSnapshotPreviewWindow());

    auto* main = new CMDIFrameWnd; // deletes itself with its window
    ASSERT_TRUE(main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 480)));
    app.m_pMainWnd = main;
    main->ShowWindow(SW_SHOW);
    Trigger(*routine);
    PreviewPictureWindow* window = FindSnapshotPreviewWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->GetPicture());
    // The second frame has another size, 160 x 120 after 8 x 6, and must still go into the window
    // that is already open.
    ASSERT_TRUE(test::ShowRoutineFrame(document, test::RoutineGradientFrame(160, 120)));
    Trigger(*routine);
    EXPECT_EQ(std::vector<PreviewPictureWindow*>{window}, FindPreviewPictureWindows(PreviewPictureWindow::KindAll));
    EXPECT_TRUE(SnapshotFiles(folder).empty());
    EXPECT_TRUE(test::SaveGalleryWindow(*window, "korvalis-automation-snapshot-preview.png"));

    // The preview windows go before the main window. The application's pointer is cleared after
    // it, because the frame object has deleted itself by then and the pointer would dangle.
    for (PreviewPictureWindow* shown : FindPreviewPictureWindows(PreviewPictureWindow::KindAll))
        DestroyWindowOrDelete(shown);
    main->DestroyWindow();
    app.m_pMainWnd = nullptr;
    // A quit left in the thread's queue would end the next message loop run by a later test in
    // this process.
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) // the quit the main window posted
    {
    }
}

TEST_F(SnapshotRoutineFixture, JpegWithPreviewBitWritesOneFile)
{
    // Format and preview would both be shot.jpg, so the preview bit adds neither a second file nor
    // a second log line.
    Trigger(*Routine(SnapshotBits::kFormatJpeg | SnapshotBits::kJpegPreview));
    EXPECT_EQ(std::vector<std::string>{"shot.jpg"}, SnapshotFiles(folder));
    EXPECT_EQ(1, test::CountOf(Log(), "Snapshot saved: "));
}

TEST_F(SnapshotRoutineFixture, CsvIsWrittenByTheWorkerAndLoggedWhenCompleteTheJpegAtOnce)
{
    // An earlier snapshot of the name is never overwritten: this one takes the raised count.
    std::ofstream(Shot("csv")) << "old";
    // Type 1 is not the export's own type, so the triggering is accepted and its job waits behind
    // the gate. This gives the test a moment in which only the immediate part has happened.
    gate.Block(session->GetWorker(), 1);
    // The routine is a temporary whose reference ends with this statement, while its export is
    // still queued. The export must therefore finish without the test holding the routine.
    Trigger(*Routine(SnapshotBits::kFormatCsv | SnapshotBits::kJpegPreview));
    // Both files share one count. Only shot.csv is taken, yet the picture becomes shot_1.jpg too,
    // so that the pair keeps one base name.
    EXPECT_TRUE(fs::exists(folder / "shot_1.jpg")) << "the preview is written at once";
    EXPECT_FALSE(fs::exists(folder / "shot_1.csv")) << "the table comes from the worker";
    EXPECT_EQ(std::string::npos, Log().find("Snapshot saved")) << Log();

    gate.Release();
    session->GetWorker().WaitIdle();
    EXPECT_EQ((std::vector<std::string>{"shot.csv", "shot_1.csv", "shot_1.jpg"}), SnapshotFiles(folder));
    EXPECT_EQ("old", test::ReadFileText(Shot("csv")));
    // The pair gives a single entry, which names the table and not the picture.
    EXPECT_EQ(1, test::CountOf(Log(), "Snapshot saved: ")) << Log();
    EXPECT_NE(std::string::npos, Log().find("shot_1.csv")) << Log();
}

TEST_F(SnapshotRoutineFixture, ASecondTriggeringDuringAnExportIsRefused)
{
    // Blocking under the export's own type makes the worker look as if an earlier export were
    // still running, without the need for a real one.
    gate.Block(session->GetWorker(), ActionRoutineSnapshot::kSaveJobType);
    Trigger(*Routine(SnapshotBits::kFormatCsv));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("An error occurred while saving snapshot: ")) << log;
    EXPECT_NE(std::string::npos, log.find("shot.csv")) << log;
    EXPECT_NE(std::string::npos, log.find("Previous snapshot operation is still running.")) << log;
    // The refusal comes before any file is made. The gate is still closed here, so nothing could
    // have been cleaned up by the worker meanwhile.
    EXPECT_TRUE(SnapshotFiles(folder).empty());
}

TEST_F(SnapshotRoutineFixture, AFailedExportLogsItsFailureAndKeepsTheExistingFile)
{
    std::ofstream(Shot("txt")) << "old";
    gate.Block(session->GetWorker(), 1);
    Trigger(*Routine(SnapshotBits::kFormatText));
    // The export (under the raised count: the earlier file keeps its name) cannot write its
    // sibling once it runs.
    const fs::path sibling = (folder / "shot_1.txt").string() + ".saving";
    // The triggering itself already creates the sibling, before the worker gets to the job. If
    // that changed, the sabotage below would no longer hit the right moment.
    ASSERT_TRUE(fs::exists(sibling));
    fs::remove(sibling);
    // A directory of the same name cannot be opened as a file for writing. The file has to be
    // removed first, and both steps must happen while the gate still holds the export back.
    fs::create_directory(sibling);
    gate.Release();
    session->GetWorker().WaitIdle();

    EXPECT_EQ("old", test::ReadFileText(Shot("txt")));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("An error occurred while saving snapshot: ")) << log;
    EXPECT_EQ(std::string::npos, log.find("Snapshot saved")) << log;
}

TEST_F(SnapshotRoutineFixture, APathThatCannotBeCreatedFailsBeforeAnythingIsPosted)
{
    // A regular file stands where the location needs a folder, so no directory can be created
    // below it.
    std::ofstream((folder / "blocker").string()) << "x";
    CRefcountPtr<ActionRoutineSnapshot> routine(new ActionRoutineSnapshot);
    SnapshotBits params;
    params.options = SnapshotBits::kFormatBinary;
    params.location = new RecordingLocation(CString((folder / "blocker" / "inner").string().c_str()), "shot", 0);
    routine->SetParams(params);
    routine->Activate(ActionIO{});
    Trigger(*routine);
    EXPECT_FALSE(session->GetWorker().IsTypeRunning(ActionRoutineSnapshot::kSaveJobType));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("An error occurred while saving snapshot: ")) << log;
    EXPECT_NE(std::string::npos, log.find("shot.bin")) << log;
}

TEST_F(SnapshotRoutineFixture, PanelStoresEveryChangeAndFollowsTheEnableRule)
{
    CRefcountPtr<ActionRoutineSnapshot> routine(new ActionRoutineSnapshot);
    SnapshotBits params;
    params.options = SnapshotBits::kFormatCsv | SnapshotBits::kFormatBinary | SnapshotBits::kJpegPreview;
    routine->SetParams(params);
    CWnd parent;
    parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 440, 220), nullptr, 0);
    parent.ShowWindow(SW_SHOW);
    auto* panel = static_cast<SnapshotActionDialog*>(routine->CreateDialog(&parent, ActionConstIO{}));
    ASSERT_NE(nullptr, panel);
    panel->ShowWindow(SW_SHOW);
    auto* list = static_cast<CComboBox*>(panel->GetDlgItem(SnapshotActionDialog::kFormatList));
    ASSERT_EQ(5, list->GetCount());
    // Two format bits are set, and the list must select binary, the one FormatCode prefers over
    // CSV.
    EXPECT_EQ(DWORD_PTR(SnapshotBits::kFormatBinary), list->GetItemData(list->GetCurSel()))
        << "the format that is written";
    EXPECT_EQ(BST_CHECKED, panel->IsDlgButtonChecked(SnapshotActionDialog::kSaveToDisk));
    EXPECT_TRUE(panel->GetDlgItem(SnapshotActionDialog::kJpegPreview)->IsWindowEnabled());
    EXPECT_TRUE(test::SaveGalleryWindow(parent, "korvalis-automation-routine-snapshot.png"));

    const auto select = [&](int item)
    {
        // SetCurSel sends no CBN_SELCHANGE to the parent, so the panel learns of the choice only
        // through the message sent here.
        list->SetCurSel(item);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(SnapshotActionDialog::kFormatList, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    };
    const auto click = [&](int id)
    {
        // CheckDlgButton sends no BN_CLICKED. The state is switched first and the message follows,
        // as with a real automatic check box, so the handler finds the new state.
        panel->CheckDlgButton(id, panel->IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    };
    select(1); // JPEG
    // Choosing a format replaces all format bits, so both CSV and binary are gone. The preview bit
    // stays stored although its box is now disabled, and is there again when another format is
    // chosen.
    EXPECT_EQ(SnapshotBits::kFormatJpeg | SnapshotBits::kJpegPreview, routine->GetParams().options);
    EXPECT_FALSE(panel->GetDlgItem(SnapshotActionDialog::kJpegPreview)->IsWindowEnabled());
    // The box says the opposite of its bit: it was checked, so this click clears it and sets
    // kNoSave.
    click(SnapshotActionDialog::kSaveToDisk);
    click(SnapshotActionDialog::kShowOnScreen);
    EXPECT_EQ(SnapshotBits::kFormatJpeg | SnapshotBits::kJpegPreview | SnapshotBits::kNoSave | SnapshotBits::kShow,
              routine->GetParams().options);
    for (const int id : {int(SnapshotActionDialog::kFormatList), int(SnapshotActionDialog::kChange),
                         int(SnapshotActionDialog::kDirectory), int(SnapshotActionDialog::kFormatLabel)})
        EXPECT_FALSE(panel->GetDlgItem(id)->IsWindowEnabled()) << id;
    // The list is disabled by now, but the message is sent directly and still handled. Entry 0
    // clears the format bits and sets none, which means the own format.
    select(0);
    EXPECT_EQ(SnapshotBits::kJpegPreview | SnapshotBits::kNoSave | SnapshotBits::kShow, routine->GetParams().options);

    // A location confirmed in the full editor becomes the routine's own.
    EXPECT_FALSE(routine->GetParams().location);
    {
        // The script has to be in place before the button message, because SendMessage returns
        // only after the modal editor has closed.
        test::ModalScript script;
        script.Dialog(IDOK);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(SnapshotActionDialog::kAdvanced, BN_CLICKED), 0);
    }
    ASSERT_TRUE(routine->GetParams().location);
    // The routine had no location, so the editor started from the default one, and confirming it
    // unchanged stores those values.
    EXPECT_EQ(routine->GetParams().location->GetSampleFileName(), GetDefaultSnapshotLocation()->GetSampleFileName());

    panel->DestroyWindow();
    // Destroying the window does not free the panel object, so the test deletes it, after its
    // window and before the parent's window goes.
    delete panel;
    parent.DestroyWindow();
}
} // namespace quarnet
