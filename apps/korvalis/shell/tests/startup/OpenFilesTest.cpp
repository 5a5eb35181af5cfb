// How files reach the program: DDE commands, recent entries, sequences, the idle pass.

#include "afx/CommonDialogs.h"
#include "afx/Dde.h"
#include "afx/FrameWnd.h"
#include "afx/Menu.h"
#include "afx/ModalHook.h"
#include "afx/Ole.h"
#include "afx/RecentFileList.h"
#include "afx/View.h"
#include "afx/Wnd.h"
#include "afx/WndImpl.h"
#include "basalt/CoordinateSystem.h"
#include "basalt/RunLaterQueue.h"
#include "com/HGlobal.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestSequence.h"
#include "kalo/tests/support/TestTypes.h"
#include "kalo/types/KaloIds.h"
#include "kalo/types/KaloRegistry.h"
#include "kalo/types/KaloSq.h"
#include "kalo/types/KaloTypeDrastic.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/RecentFileList.h"
#include "korvalis/shell/WindowPlacementMemory.h"
#include "korvalis/shell/WindowWithPlace.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quarnet;

namespace
{
// Drives the application object through the routes by which files arrive (DDE messages, recent
// entries, sequences, posted requests, File Open) and through idle passes, then checks the
// document, the recent list and the message boxes that result. Boxes and dialogs are answered by
// one process-wide modal hook, so no test waits for a person. Tests of a single handler use a bare
// application and give it a recent list by hand where they need one. Those that need windows run
// InitInstance, and finish by posting an exit command and running the message loop until it ends.
class RecordingApp : public KorvalisApp
{
public:
    // Stores the command in place of the application's own handling, so a test sees exactly the
    // text that got through and no file is opened. TRUE reports the command as handled.
    BOOL OnDDECommand(LPTSTR command) override
    {
        commands.emplace_back(command);
        return TRUE;
    }
    std::vector<std::string> commands;
};

// Answers message boxes with OK for as long as it lives, keeping text and type at the same index
// of two lists. There is one hook for the process, and the destructor clears it without bringing
// back an earlier one, so a Boxes must not overlap another hook that is still needed.
struct Boxes
{
    Boxes()
    {
        afx::SetModalHook(
            [this](const afx::ModalRequest& request, afx::ModalAnswer& answer)
            {
                // Returning false leaves a request of another kind, such as a file dialog,
                // unanswered by this hook and absent from both lists.
                if (request.kind != afx::ModalKind::MessageBox)
                    return false;
                texts.push_back(request.text.GetString());
                types.push_back(request.type);
                answer.result = IDOK;
                return true;
            });
    }
    // The hook holds this object's address, so it has to be gone before the lists are destroyed.
    ~Boxes() { afx::SetModalHook(nullptr); }
    std::vector<std::string> texts;
    std::vector<UINT> types;
};

// Posts a DDE execute with the text to the thread and hands it to the application as the pump would.
void DeliverDde(KorvalisApp& app, const std::string& text)
{
    // The extra byte carries the terminating zero, which c_str() supplies to the copy below.
    // Movable memory has no fixed address, so it must be locked before it is written.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    // The message never enters the queue: it is built here and given straight to
    // PreTranslateMessage, whose TRUE means the loop would not dispatch it.
    MSG msg{};
    msg.message = WM_DDE_EXECUTE;
    // In a DDE message wParam is the sender's window. With none, the acknowledgement ends up in
    // this thread's own queue, where TakeAcks looks for it.
    msg.wParam = 0;
    msg.lParam = PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(mem));
    EXPECT_TRUE(app.PreTranslateMessage(&msg)) << "never dispatched further";
}

// Empties the thread's queue of DDE acknowledgements and counts the positive ones. Removing them
// matters when one test delivers several commands: an acknowledgement left behind would be counted
// for the next.
int TakeAcks()
{
    int acks = 0;
    MSG msg{};
    while (::PeekMessage(&msg, nullptr, WM_DDE_ACK, WM_DDE_ACK, PM_REMOVE))
    {
        UINT_PTR status = 0, data = 0;
        // 0x8000 is the accepted bit of a DDE acknowledgement. One with another status is still
        // taken from the queue but adds nothing to the count.
        if (UnpackDDElParam(WM_DDE_ACK, msg.lParam, &status, &data) && status == 0x8000)
            ++acks;
    }
    return acks;
}

// Sequences (".bad") of three 4 x 3 frames whose third frame fails: "throw" in the name makes the
// reader throw a file exception, any other name makes it report failure.
class FailingSequence : public CKaloSq
{
public:
    explicit FailingSequence(const CString& path) : CKaloSq(path) {}
    size_t GetFrameCount() override { return 3; }
    BOOL ReadFrame(size_t index, CThermo* thermo, unsigned) override
    {
        // Frame indexes start at 0, so index 2 is the third and last frame, the one a message to
        // the user calls "Frame 3".
        if (index == 2)
        {
            if (GetFileName().Find("throw") >= 0)
                AfxThrowFileException(CFileException::genericException, -1, GetFileName());
            return FALSE;
        }
        return Fill(thermo);
    }
    // Static so that the reader and the factory's LoadFirstFrame describe the same frame. It sets
    // only the type, the camera and the size; no pixel values are supplied.
    static BOOL Fill(CThermo* thermo)
    {
        thermo->m_typeId = test::kLinearTypeId;
        thermo->m_cameraId = test::kLinearCameraId;
        thermo->m_width = 4;
        thermo->m_height = 3;
        return TRUE;
    }
};

// Accepts whatever path it is asked about, and its first frame loads without error. A file of this
// kind therefore looks sound until its third frame is read, which is the case the sequence test
// needs.
class FailingSequenceFactory : public CKaloSq::factory
{
public:
    BOOL IsSequenceFile(const CString&) override { return TRUE; }
    CString GetExtension() override { return "bad"; }
    CRefcountPtr<CKaloSq> Create(const CString& path) override { return new FailingSequence(path); }
    BOOL LoadFirstFrame(const CString&, CThermo* thermo, unsigned) override { return FailingSequence::Fill(thermo); }
};

// Keeps the count and the sender of idle messages side by side, so entry n of both lists belongs
// to the same message. Messages with another code are dropped.
class IdleRecorder : public AppMessageSubscriber
{
public:
    void OnAppMessage(const AppMessage& message) override
    {
        if (message.code == kIdleAppMessage)
        {
            params.push_back(message.param);
            sources.push_back(message.source);
        }
    }
    std::vector<int> params;
    std::vector<AppMessageSender*> sources;
};
} // namespace

// The lengths sit on both sides of the limit: 519 is the last that is carried out and 520 the
// first that is not, while 20 and 5000 lie well away from it. A command that is too long gets no
// positive acknowledgement and never reaches OnDDECommand.
TEST(OpenFiles, DdeCommandsUpTo519CharactersAreAcknowledgedAndCarriedOut)
{
    RecordingApp app;
    struct Case
    {
        size_t length;
        bool carried;
    };
    for (const Case c : {Case{20, true}, Case{519, true}, Case{520, false}, Case{5000, false}})
    {
        const std::string head = "[open(\"/data/";
        const std::string tail = "\")]";
        // Pads the path to the exact length. The head has 13 characters and the tail 3, so a
        // length of 20 takes 4 letters and 519 takes 503. A length below 16 would wrap the
        // unsigned subtraction.
        const std::string text = head + std::string(c.length - head.size() - tail.size(), 'a') + tail;
        ASSERT_EQ(text.size(), c.length);
        // One application serves all four cases, so the previous command must go before the next
        // is counted.
        app.commands.clear();
        DeliverDde(app, text);
        EXPECT_EQ(TakeAcks(), c.carried ? 1 : 0) << c.length;
        ASSERT_EQ(app.commands.size(), c.carried ? 1u : 0u) << c.length;
        if (c.carried)
        {
            EXPECT_EQ(app.commands[0], text);
        }
    }
}

TEST(OpenFiles, EveryIdlePassSendsMessage21WithItsCountAndRunsTheWorkPostedForLater)
{
    KorvalisApp app;
    IdleRecorder recorder;
    // The queue has to exist before Post can accept work, and it is disposed of while the counter
    // captured by reference is still alive.
    CRunLaterQueue::Create();
    int ran = 0;
    ASSERT_TRUE(CRunLaterQueue::Post([&ran] { ++ran; }));
    // The counts climb and then return to 0, as they do when a message loop falls idle again after
    // new input. Four passes must give four messages but run the posted work just once.
    for (LONG pass : {0, 1, 2, 0})
        app.OnIdle(pass);
    CRunLaterQueue::Dispose();
    EXPECT_EQ(1, ran);
    EXPECT_EQ(recorder.params, (std::vector<int>{0, 1, 2, 0}));
    for (AppMessageSender* source : recorder.sources)
        EXPECT_EQ(source, static_cast<AppMessageSender*>(&app));
}

// The File menu's recent files are offered only while images can be opened: while live every entry
// the list put in the menu is greyed, not only the one its update ended on.
TEST(OpenFiles, RecentEntriesAreOfferedOnlyWhileImagesCanBeOpened)
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    app.SetRegistryKey("Vantrel");
    // InitInstance is not called here, so the list it would otherwise provide is put in place by
    // hand.
    app.m_pRecentFileList = new RecentFileList;
    app.m_pRecentFileList->Add((root.Path() + "/a.irsu").c_str());
    app.m_pRecentFileList->Add((root.Path() + "/b.irsu").c_str());
    for (const int mode : {1, 0}) // live, then analysis
    {
        app.GetApplicationMode().SetMode(mode, mode);
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        // The menu starts with one placeholder under the first recent id. The update has to turn
        // it into two entries, 57616 and 57617, which is why the item count is checked before
        // their states.
        menu.AppendMenu(MF_STRING, 57616, "Recent File");
        // Filled in by hand as the framework does when a popup opens: item 0 of 1 in this menu.
        CCmdUI ui;
        ui.m_nID = 57616;
        ui.m_nIndex = 0;
        ui.m_nIndexMax = 1;
        ui.m_pMenu = &menu;
        app.OnUpdateRecentEntry(&ui);
        ASSERT_EQ(2u, menu.GetMenuItemCount()) << mode;
        // Both ids are checked because the update leaves the command object on its last entry, so
        // greying through that object alone would miss the first.
        for (const UINT id : {57616u, 57617u})
            EXPECT_EQ(mode != 0, (menu.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) != 0) << mode << " " << id;
    }
}

TEST(OpenFiles, AMultiFileRecentEntryWhoseFilesAreGoneIsReportedAndRemoved)
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    app.SetRegistryKey("Vantrel");
    app.m_pRecentFileList = new RecentFileList;
    const std::string folder = root.Path() + "/folder";
    const std::string other = root.Path() + "/other.irsu";
    app.m_pRecentFileList->Add(other.c_str());
    // Two full paths joined by a semicolon are stored as the folder once and then the names:
    // "folder/a.irsu;folder/b.irsu" becomes "folder;a.irsu;b.irsu". Being added last, the entry
    // stands at index 0 and so answers to id 57616.
    app.m_pRecentFileList->Add((folder + "/a.irsu;" + folder + "/b.irsu").c_str());
    ASSERT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), folder + ";a.irsu;b.irsu")
        << "one entry of the folder and the names";
    Boxes boxes;
    // Neither file was ever written, so the open fails. TRUE still comes back, because the command
    // itself was handled.
    EXPECT_TRUE(app.OnOpenRecentEntry(57616));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(folder + " a.irsu b.irsu"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.types[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), other) << "only that entry goes";

    // A single vanished file likewise; an entry beyond the list is the framework's error.
    EXPECT_TRUE(app.OnOpenRecentEntry(57616));
    // With the first entry removed, the other file moved up to index 0, so the same id now meant
    // that one. It brought the second box and left the list empty.
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE((*app.m_pRecentFileList)[0].IsEmpty());
    bool thrown = false;
    try
    {
        // Ids run from 57616 for index 0, so adding kSize gives the first id past the last
        // possible entry.
        app.OnOpenRecentEntry(57616 + RecentFileList::kSize);
    }
    catch (CException* e)
    {
        thrown = true;
        // A framework exception is caught by pointer and must be released by whoever handles it.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST(OpenFiles, ASequenceWithAFrameThatCannotBeReadIsReportedUnlessSilent)
{
    test::ScopedQuarnetRoot root;
    test::RegisterTestTypes();
    // Static because registration is given its address and nothing here takes it back, so the
    // factory has to outlive the test.
    static FailingSequenceFactory factory;
    RegisterObject(&factory);
    KorvalisApp app;
    app.SetRegistryKey("Vantrel");
    app.m_pRecentFileList = new RecentFileList;
    // Two ways of failing, each with and without a user in control, make four runs. Both failures
    // must look the same from outside.
    for (const char* name : {"/cut.bad", "/throw.bad"})
        for (BOOL userControl : {TRUE, FALSE})
        {
            const std::string path = root.Path() + name;
            // The file only has to exist: the failing reader never looks at its content.
            std::ofstream(path) << "frames";
            AfxOleSetUserCtrl(userControl);
            // Made anew for each run, so the counts below begin at zero.
            Boxes boxes;
            EXPECT_EQ(app.OpenSequenceFile(path.c_str()), 0);
            if (userControl)
            {
                ASSERT_EQ(boxes.texts.size(), 1u) << name;
                EXPECT_NE(boxes.texts[0].find("Frame 3"), std::string::npos) << boxes.texts[0];
                EXPECT_NE(boxes.texts[0].find(path), std::string::npos);
                EXPECT_EQ(boxes.types[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
            }
            else
                EXPECT_TRUE(boxes.texts.empty()) << "an automation client gets no box";
            EXPECT_EQ(app.GetThermoDoc(), nullptr);
            EXPECT_TRUE((*app.m_pRecentFileList)[0].IsEmpty()) << "nothing is remembered";
        }
    // User control is a setting of the whole process, so it is put back for the tests that follow.
    AfxOleSetUserCtrl(TRUE);
}

// Neither path exists, so a real attempt to open one would be expected to end in a box. The empty
// list shows that the requests are dropped quietly.
TEST(OpenFiles, OpenRequestsOutsideTheAnalysisModeAreIgnored)
{
    KorvalisApp app;
    app.GetApplicationMode().SetMode(1, 0);
    EXPECT_FALSE(app.CanOpenImages());
    Boxes boxes;
    EXPECT_EQ(app.OpenDocumentFile("/nowhere/a.irsu"), nullptr);
    EXPECT_EQ(app.OpenSequenceFile("/nowhere/a.tsq"), 0);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST(OpenFiles, DeferredRequestsRunWhenTheirThreadMessageArrives)
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    // The deferred request travels as a thread message to this id. InitInstance is not run, so the
    // test names its own thread, the only one whose queue PeekMessage can read.
    app.m_nThreadID = ::GetCurrentThreadId();
    Boxes boxes;
    const std::vector<CString> missing{CString((root.Path() + "/gone.irsu").c_str())};
    app.OpenFilesLater(missing);
    EXPECT_TRUE(boxes.texts.empty()) << "nothing happens before the message is handled";
    MSG msg{};
    int handled = 0;
    // The filter takes only the deferred-open message and leaves anything else in the queue alone.
    // One call to OpenFilesLater must have posted exactly one.
    while (::PeekMessage(&msg, nullptr, kOpenLaterMessage, kOpenLaterMessage, PM_REMOVE))
    {
        EXPECT_EQ(msg.wParam, 2u);
        app.PreTranslateMessage(&msg);
        ++handled;
    }
    EXPECT_EQ(handled, 1);
    ASSERT_EQ(boxes.texts.size(), 1u) << "the image type is not recognised";
    EXPECT_EQ(boxes.types[0] & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

    // The list was taken: the same message again finds nothing to open.
    msg.wParam = 2;
    app.PreTranslateMessage(&msg);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST(OpenFiles, ChosenFilesBecomeTheImageSetAndASequenceFirstOpensAlone)
{
    test::ScopedQuarnetRoot root;
    test::RegisterTestTypes();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    // The command line holds only the program's name, so startup is given no file and the document
    // seen later comes from the calls below.
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    const std::string seq = root.Path() + "/walk.tsq";
    // Three copies of one frame with 24 equal values; the next two lines give the copies later
    // times so that the frames differ.
    std::vector<test::TestSequenceFrame> frames(3, test::TestSequenceFrame{45000.0, std::vector<uint16_t>(6 * 4, 500)});
    frames[1].time = 45000.1;
    frames[2].time = 45000.2;
    const std::vector<uint8_t> bytes = test::TestSequenceFile(6, 4, frames);
    std::ofstream(seq, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Boxes boxes;
    // The second path was never written. Three frames, one remembered path and no box together
    // show that it was left out, not tried.
    app.OpenChosenFiles({CString(seq.c_str()), CString((root.Path() + "/other.irsu").c_str())});
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr) << (boxes.texts.empty() ? "" : boxes.texts[0]);
    EXPECT_EQ(doc->GetImageSequence()->GetFrameCount(), 3);
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), seq);
    // The sequence already shown opens again at once.
    EXPECT_EQ(app.OpenSequenceFile(seq.c_str()), 1);
    // The same pointer shows that the document on show was kept and not closed and rebuilt.
    EXPECT_EQ(app.GetThermoDoc(), doc);
    EXPECT_TRUE(boxes.texts.empty());
    // Posted before Run because Run does not return until its loop ends; the command is already
    // waiting when the loop starts.
    app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
    app.Run();
}

TEST(OpenFiles, FileOpenAndAMultiFileRecentEntryOpenTheImageSet)
{
    test::ScopedQuarnetRoot root;
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    app.m_pMainWnd->MoveWindow(0, 0, 1000, 760);
    const std::string folder = root.Path() + "/roof";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(test::WriteGradientThermogram(folder + "/gradient.irsu", 640, 480));
    ASSERT_TRUE(test::WriteGradientThermogram(folder + "/b.irsu", 640, 480));

    // File Open: the dialog is asked for several files, the chosen one becomes the image set.
    DWORD flags = 0;
    std::vector<std::string> asked;
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& answer)
        {
            // Any other request is noted and answered with OK so that the test cannot hang, and is
            // reported as a failure once the hook is gone.
            if (request.kind != afx::ModalKind::FileDialog)
            {
                asked.push_back(std::string(request.text.GetString()) + "#" + std::to_string(request.templateId));
                answer.result = IDOK;
                return true;
            }
            flags = request.flags;
            answer.result = IDOK;
            answer.paths = {CString((folder + "/gradient.irsu").c_str())};
            return true;
        });
    // SendMessage returns only when the command has been carried out, so the hook is needed for
    // this one call. It must be cleared afterwards since it refers to locals of the test.
    app.m_pMainWnd->SendMessage(WM_COMMAND, 57601, 0);
    afx::SetModalHook(nullptr);
    for (const std::string& a : asked)
        ADD_FAILURE() << "asked: " << a;
    EXPECT_TRUE(flags & OFN_ALLOWMULTISELECT);
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetImageSequence()->GetFrameCount(), 1);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 0);
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), folder + "/gradient.irsu");
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    if (QWidget* widget = afx::detail::WidgetOf(app.m_pMainWnd->m_hWnd))
    {
        EXPECT_TRUE(widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/korvalis-open-gradient.png", "PNG"));
    }

    // A folder with two names opens both as one set and comes back to the top.
    app.m_pRecentFileList->Add((folder + "/gradient.irsu;" + folder + "/b.irsu").c_str());
    // This pushes the set down to index 1, behind elsewhere.irsu and ahead of the single
    // gradient.irsu, so id 57617 is the set. Opening it moves it to index 0 and elsewhere.irsu to
    // 1, while gradient.irsu stays at 2.
    app.m_pRecentFileList->Add((root.Path() + "/elsewhere.irsu").c_str());
    Boxes boxes;
    EXPECT_TRUE(app.OnOpenRecentEntry(57617));
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetImageSequence()->GetFrameCount(), 2);
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), folder + ";gradient.irsu;b.irsu")
        << "the set is remembered as its folder and names";
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[1].GetString()), root.Path() + "/elsewhere.irsu");
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[2].GetString()), folder + "/gradient.irsu");
    app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
    app.Run();
}

namespace
{
// What a user sees of the document after an open: title, picture, zoom, palette and the frame.
struct OpenedFileLook
{
    std::string title;
    int width = 0;
    int zoom = 0;
    double rangeMin = 0;
    double rangeMax = 0;
    int rangeType = -1;
    CRect frameRect;
};

// Takes a copy of plain values, so a look can be compared after its document has changed or gone.
// Without a document the defaults come back, with a width of 0 that the callers' width checks
// catch.
OpenedFileLook LookOfOpenedFile(KorvalisApp& app)
{
    OpenedFileLook look;
    ThermoDoc* doc = app.GetThermoDoc();
    if (!doc)
        return look;
    look.title = doc->GetTitle().GetString();
    look.width = doc->GetThermo() ? doc->GetThermo()->m_width : 0;
    look.zoom = doc->GetDisplay().GetZoomPercent();
    doc->GetPalScale()->GetRangeMinMax(look.rangeMin, look.rangeMax);
    look.rangeType = doc->GetPalScale()->GetRangeType();
    if (CFrameWnd* frame = doc->GetFrame())
        frame->GetWindowRect(&look.frameRect);
    return look;
}

// Opens a list of one image and then lets waiting messages run, so that a look taken afterwards
// sees the settled window. The result is read before pumping, and false means that nothing was
// opened.
bool OpenOneFile(KorvalisApp& app, const std::string& path)
{
    const int opened = app.OpenImageList(KorvalisApp::ImageList{CPreloadImage::CreateSingleImage(path.c_str())});
    afx::PumpPending();
    return opened != 0;
}
} // namespace

// The next file of a folder replaces the shown one in the same window (frame, bars and view stay),
// and the document it lands in is as a new one: none of the first file's analysis, undo, palette
// range, calibration, reference temperature or modified state is left, and the title, zoom and
// place are what the file gets when it is the first one opened.
TEST(OpenFiles, TheNextFileReplacesTheShownOneInItsWindowWithNothingOfTheFirst)
{
    test::ScopedQuarnetRoot root;
    // The process keeps one memory of picture frame places: an earlier test's window would choose
    // this test's first place and zoom.
    for (uint64_t count = 0; count < 16; ++count)
        quarnet::WindowPlacementMemory::Instance().SetPlaces(quarnet::WindowKind::ThermogramFrame, count, {});
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    app.m_pMainWnd->MoveWindow(0, 0, 1280, 960);
    const std::string first = root.Path() + "/roof_a.irsu";
    const std::string second = root.Path() + "/roof_b.irsu";
    ASSERT_TRUE(test::WriteGradientThermogram(first, 640, 480));
    ASSERT_TRUE(test::WriteGradientThermogram(second, 320, 240));

    // How the second file looks when it is the first one the program opens.
    ASSERT_TRUE(OpenOneFile(app, second));
    const OpenedFileLook alone = LookOfOpenedFile(app);
    ASSERT_EQ(alone.width, 320);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the title begins with the file name, whatever follows it.
    ASSERT_EQ(alone.title.rfind("roof_b.irsu", 0), 0u) << alone.title;

    ASSERT_TRUE(OpenOneFile(app, first));
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    CFrameWnd* frame = doc->GetFrame();
    CView* view = doc->GetView();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    // Kept as a plain handle, so it can still be tested with IsWindow after the frame object has
    // gone.
    const HWND frameWindow = frame->m_hWnd;
    EXPECT_EQ(doc->GetThermo()->m_width, 640);

    // Work on the first file: a spot with its undo step, a custom palette range, a length
    // calibration and a reference temperature.
    const AnaObjectClassInfo* point = FindAnaObjectClassById(1);
    ASSERT_NE(point, nullptr);
    AnaObject* spot = point->Create(doc->GetAnaObjectOwner(), -1);
    doc->GetAnalysisObjects()->AddObject(spot);
    // The spot is already in the document when its undo step is recorded; CanUndo later tells
    // whether that step survived.
    doc->GetUndoHistory()->AddObjectsNew({spot});
    doc->GetPalScale()->SetCustomMinMax(-100.0, 500.0);
    doc->GetPalScale()->SetRangeType(range_custom);
    ASSERT_TRUE(doc->GetCoordinateSystem()->SetCoordinateSystem(0.5, 0.5, CCoordinateSystem::unitMillimeter));
    doc->SetReferenceTemperature(CReferenceTemperature(1, 300.0));
    // Without this flag the next open would have no reason to ask, and the Cancel and No answers
    // below would not be exercised.
    doc->SetModifiedFlag(TRUE);
    // The spot and the reference temperature's own object.
    const int objects = doc->GetAnalysisObjects()->GetCount();
    EXPECT_EQ(objects, 2);

    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // The answer is captured by reference, so changing the variable from IDCANCEL to IDNO is
    // enough for the second question and the hook stays in place.
    afx::SetModalHook(
        [&](const afx::ModalRequest& request, afx::ModalAnswer& reply)
        {
            asked.push_back(request.text.GetString());
            reply.result = answer;
            return true;
        });
    // The modified document is asked about first; Cancel keeps it on show with its work.
    EXPECT_FALSE(OpenOneFile(app, second));
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(app.GetThermoDoc(), doc);
    EXPECT_EQ(doc->GetAnalysisObjects()->GetCount(), objects);
    EXPECT_TRUE(doc->GetUndoHistory()->CanUndo());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetThermo()->m_width, 640);

    // Not saved: the second file comes into the same window.
    answer = IDNO;
    ASSERT_TRUE(OpenOneFile(app, second));
    afx::SetModalHook(nullptr);
    // One question for the cancelled attempt and one for the attempt answered with No.
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(app.GetThermoDoc(), doc);
    EXPECT_EQ(doc->GetFrame(), frame);
    EXPECT_EQ(doc->GetView(), view);
    EXPECT_EQ(frame->m_hWnd, frameWindow);
    EXPECT_TRUE(::IsWindow(frameWindow));

    const OpenedFileLook replaced = LookOfOpenedFile(app);
    // The look is compared with that of the same file opened first, not with fixed numbers, so
    // zoom, range or place carried over from the 640 pixel picture would show as a difference.
    EXPECT_EQ(replaced.title, alone.title);
    EXPECT_EQ(replaced.width, 320);
    EXPECT_EQ(replaced.zoom, alone.zoom);
    EXPECT_EQ(replaced.rangeType, alone.rangeType);
    EXPECT_DOUBLE_EQ(replaced.rangeMin, alone.rangeMin);
    EXPECT_DOUBLE_EQ(replaced.rangeMax, alone.rangeMax);
    EXPECT_EQ(replaced.frameRect, alone.frameRect);
    // Zero, not one: the object belonging to the reference temperature has to go along with the
    // spot.
    EXPECT_EQ(doc->GetAnalysisObjects()->GetCount(), 0);
    EXPECT_FALSE(doc->GetUndoHistory()->CanUndo());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->GetCoordinateSystem()->IsCalibrated());
    EXPECT_EQ(doc->GetReferenceTemperature().GetEnabled(), 0);
    EXPECT_EQ(doc->GetImageSequence()->GetFrameCount(), 1);
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 0);

    // A list with nothing to open still closes the document and says so, as it always did.
    Boxes boxes;
    // The list has one entry, but it is a null image, so the open fails after the document has
    // been closed. Unlike the replacement above, the frame window goes too.
    EXPECT_FALSE(app.OpenImageList(KorvalisApp::ImageList{CRefcountPtr<CPreloadImage>()}));
    afx::PumpPending();
    EXPECT_EQ(app.GetThermoDoc(), nullptr);
    EXPECT_FALSE(::IsWindow(frameWindow));
    EXPECT_EQ(boxes.texts.size(), 1u);
    app.m_pMainWnd->PostMessage(WM_COMMAND, 403, 0);
    app.Run();
}
