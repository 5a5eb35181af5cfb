// How the program ends, through its real frame and views: Yes to the restart that Settings asks
// for closes the frame only once the command has returned, and the program comes back once, on
// the folder and view it showed; a close that the user refuses drops the restart; SIGTERM (a kill,
// a logout), SIGHUP (a hang-up) and SIGINT save what Exit saves, ask nothing, name on standard
// error what could not be saved, and end the program, also while a dialog is open.

#include "OlvexTestSupport.h"

#include "afx/OutermostLoop.h"
#include "afx/WndImpl.h"
#include "basalt_desk/ModuleReloader.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/formats/KaloRegistration.h"
#include "kalo/tests/TemperatureSettingsScope.h"
#include "olvex/AnalyzerView.h"
#include "olvex/DialogSettings.h"
#include "olvex/ExplorerView.h"
#include "olvex/OvAnalysisFrame.h"
#include "ovlogic/OvShapeFile.h"
#include "testsupport/ModalScript.h"
#include "testsupport/UnwritablePath.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <chrono>
#include <csignal>
#include <thread>

using namespace olvextest;

namespace
{
namespace fs = std::filesystem;

constexpr UINT kSettingsCommand = 32970;
constexpr UINT kExitCommand = 57665;

int g_launches = 0;

class ProgramEnd : public ::testing::Test
{
protected:
    test::ScopedQuarnetRoot m_root;
    HivesBack m_hives;
    test::TemperatureSettingsScope m_temperature{"C", "1"};
    std::string m_folder, m_image;

    ProgramEnd()
    {
        static const bool registered = []
        {
            RegisterBuiltinTypes();
            return true;
        }();
        (void)registered;
        SetViewFactories({&CExplorerView::GetFactoryInstance(), &CAnalyzerView::GetFactoryInstance()});
        const std::string samples = m_root.Path() + "/samples";
        EXPECT_TRUE(WriteSampleFiles(samples));
        m_folder = MakeFolder(m_root.Path() + "/Documents/Plant");
        m_image = m_folder + "/IR_0001.irsu";
        fs::copy_file(samples + "/gradient.irsu", m_image);
        g_launches = 0;
        CModuleReloader::SetRestartLauncher([] { ++g_launches; });
    }
    ~ProgramEnd() override
    {
        CModuleReloader::SetRestartLauncher(nullptr);
        SetViewFactories({});
    }

    // The analyser on the folder, and the focused image with a spot placed and not saved.
    CMeasurement* UnsavedSpot(ProgramRun& run)
    {
        CMainFrame* frame = run.Frame();
        if (!frame)
            return nullptr;
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->MoveWindow(0, 0, 1200, 800);
        frame->ShowItem(frame->GetShell()->BindToSystemPath(m_folder.c_str()), kAnalysisViewTag);
        afx::PumpPending();
        auto* view = dynamic_cast<CAnalyzerView*>(frame->GetCurrentView());
        if (!view)
            return nullptr;
        COvAnalysisView& analysis = view->GetFrame().GetAnalysisView();
        CMeasurement* image = analysis.GetFocusedMeasurement();
        if (!image || !(image->GetPath() == m_image.c_str()))
            return nullptr;
        view->GetFrame().OnCmdMsg(32890, CN_COMMAND, nullptr, nullptr);
        afx::PumpPending();
        const CRect ir = analysis.GetImageRect(image);
        const CPoint at(ir.left + ir.Width() / 4, ir.top + ir.Height() / 3);
        analysis.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        analysis.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        return image->IsModified() && image->ShapeCollection().GetCount() == 1 ? image : nullptr;
    }

    int SavedSpots() const
    {
        std::vector<COvShapePtr> shapes;
        return ReadShapeFile((m_image + ".ovshapes").c_str(), shapes, 10000, 10000) ? static_cast<int>(shapes.size())
                                                                                    : -1;
    }
};

// Clicks the dialog's OK button through Qt and delivers what that left, as the dialog's own loop
// does between the click and its next look at its result.
void ClickOk(CWnd& dialog)
{
    QWidget* button = afx::detail::WidgetOf(dialog.GetDlgItem(IDOK)->m_hWnd);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    afx::PumpPending();
}

// The signal as kill sends it (SIGTERM unless named); false (and nothing sent) when the program
// does not handle it, as the default would end this test program.
bool SendTermination(int signal = SIGTERM)
{
    struct sigaction current
    {
    };
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        return false;
    return ::raise(signal) == 0;
}

// Pumps the thread's messages until the window is gone; false when it is still there after a
// long while (heavy load included).
bool PumpUntilGone(HWND window)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::IsWindow(window))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (afx::PumpPending() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool QuitPosted()
{
    MSG quit;
    return ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}
} // namespace

TEST_F(ProgramEnd, YesToTheRestartAfterSettingsClosesTheFrameOnceTheCommandReturnedAndRestartsOnce)
{
    {
        ProgramRun run({"/KillSplash"});
        CMainFrame* frame = run.Frame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(UnsavedSpot(run));
        const HWND handle = frame->m_hWnd;
        bool openAfterTheAnswer = false;
        {
            test::ModalScript script;
            script.Dialog(IDOK,
                          [&](CWnd& dialog)
                          {
                              dialog.SetDlgItemText(CDialogSettings::IDC_PRECISION, "2");
                              ClickOk(dialog);
                              openAfterTheAnswer = ::IsWindow(handle) != FALSE;
                          });
            script.MessageBox(IDYES);
            frame->SendMessage(WM_COMMAND, kSettingsCommand, 0);
            ASSERT_EQ(script.Requests().size(), 2u);
            EXPECT_NE(script.Requests()[1].text.Find("Restart it now?"), -1) << script.Requests()[1].text.GetString();
        }
        EXPECT_TRUE(openAfterTheAnswer) << "the frame stays while the dialog is open";
        EXPECT_TRUE(::IsWindow(handle)) << "and until the command, which refreshes the folder, has returned";
        EXPECT_TRUE(run.app->GetReloader().IsRestartPending());

        // Back in the program's loop the frame closes as Exit closes it, saving the spot.
        EXPECT_TRUE(PumpUntilGone(handle));
        EXPECT_EQ(run.app->m_pMainWnd, nullptr);
        EXPECT_EQ(SavedSpots(), 1);
        EXPECT_EQ(g_launches, 0) << "not before the program has ended";
        run.Finish();
        EXPECT_EQ(g_launches, 1);
    }
    // The copy that comes back shows the folder and the view the closed one showed.
    ProgramRun again({"/KillSplash"});
    ASSERT_TRUE(again.Frame() && again.Frame()->GetHistory().GetCurrent());
    EXPECT_EQ(again.Frame()->GetHistory().GetCurrent()->GetPath(), CString(m_folder.c_str()));
    EXPECT_EQ(again.Frame()->GetHistory().GetCurrentTag(), CString(kAnalysisViewTag));
    again.Finish();
    EXPECT_EQ(g_launches, 1) << "its own end starts nothing";
}

TEST_F(ProgramEnd, ARestartWhoseCloseTheUserRefusesIsDroppedAndALaterExitDoesNotRestart)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    CMeasurement* image = UnsavedSpot(run);
    ASSERT_TRUE(image);
    const HWND handle = frame->m_hWnd;
    // Something of another program stands where the spot is kept: the save fails.
    fs::create_directories(m_image + ".ovshapes/kept by someone");
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          dialog.SetDlgItemText(CDialogSettings::IDC_PRECISION, "2");
                          ClickOk(dialog);
                      });
        script.MessageBox(IDYES); // restart now
        script.MessageBox(IDNO);  // go on without the spot? No: the window stays
        frame->SendMessage(WM_COMMAND, kSettingsCommand, 0);
        afx::PumpPending();
        ASSERT_EQ(script.Requests().size(), 3u);
        EXPECT_NE(script.Requests()[2].text.Find("IR_0001.irsu.ovshapes"), -1) << script.Requests()[2].text.GetString();
    }
    ASSERT_TRUE(::IsWindow(handle)) << "the user kept the window";
    EXPECT_FALSE(run.app->GetReloader().IsRestartPending()) << "the restart went with the refused close";
    EXPECT_TRUE(image->IsModified());

    // Later, with the way free, Exit saves and ends the program: nothing starts again.
    fs::remove_all(m_image + ".ovshapes");
    frame->SendMessage(WM_COMMAND, kExitCommand, 0);
    EXPECT_TRUE(PumpUntilGone(handle));
    EXPECT_EQ(SavedSpots(), 1);
    run.Finish();
    EXPECT_EQ(g_launches, 0);
}

// A kill, a hang-up (the terminal closed, the remote session dropped) and Ctrl+C end the program as
// Exit does.
TEST_F(ProgramEnd, SigtermSighupAndSigintSaveTheUnsavedSpotAsExitDoesWithoutAQuestionAndEndTheProgram)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
    {
        // As a program started from a terminal has it (a test run in the background ignores
        // interrupts, one run under nohup hang-ups).
        struct sigaction byDefault
        {
        }, before{};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ASSERT_EQ(::sigaction(signal, &byDefault, &before), 0);
        fs::remove(m_image + ".ovshapes");
        ProgramRun run({"/KillSplash"});
        CMainFrame* frame = run.Frame();
        ASSERT_TRUE(frame) << signal;
        ASSERT_TRUE(UnsavedSpot(run)) << signal;
        const HWND handle = frame->m_hWnd;
        {
            test::ModalScript script; // an unscripted question fails the test
            ASSERT_TRUE(SendTermination(signal)) << "the program handles signal " << signal;
            EXPECT_TRUE(::IsWindow(handle)) << signal << ": the handler itself only wakes the loop";
            EXPECT_TRUE(PumpUntilGone(handle)) << signal;
            EXPECT_TRUE(script.Requests().empty()) << signal;
        }
        EXPECT_EQ(SavedSpots(), 1) << signal;
        EXPECT_TRUE(QuitPosted()) << signal << ": the program's loop ends";
        EXPECT_TRUE(afx::IsSessionEnding()) << signal;
        run.Finish();
        EXPECT_EQ(g_launches, 0) << signal;
        EXPECT_FALSE(afx::IsSessionEnding()) << signal << ": the program's exit leaves nothing ending behind";
        MSG quit;
        while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
        }
        ::sigaction(signal, &before, nullptr);
    }
}

TEST_F(ProgramEnd, SigtermWhileTheSettingsDialogIsOpenCancelsItAndEndsAsExit)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(UnsavedSpot(run));
    const HWND handle = frame->m_hWnd;
    bool sent = false;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& dialog)
                      {
                          dialog.SetDlgItemText(CDialogSettings::IDC_PRECISION, "2");
                          sent = SendTermination();
                          // The dialog's loop goes on taking its messages; the frame stays meanwhile.
                          afx::PumpPending();
                          EXPECT_TRUE(::IsWindow(handle));
                      });
        frame->SendMessage(WM_COMMAND, kSettingsCommand, 0);
        ASSERT_TRUE(sent);
        EXPECT_EQ(script.Requests().size(), 1u) << "no restart question, no other question";
        EXPECT_TRUE(PumpUntilGone(handle));
    }
    EXPECT_EQ(SavedSpots(), 1);
    EXPECT_EQ(TemperaturePrecision(), 1) << "the dialog was cancelled, not confirmed";
    run.Finish();
}

TEST_F(ProgramEnd, SigtermInAFolderThatCannotBeWrittenEndsWithoutAQuestionAndNamesTheFile)
{
    ProgramRun run({"/KillSplash"});
    CMainFrame* frame = run.Frame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(UnsavedSpot(run));
    const HWND handle = frame->m_hWnd;
    test::UnwritablePath locked(m_folder);
    if (!locked.Holds())
        GTEST_SKIP() << locked.Why();
    testing::internal::CaptureStderr();
    {
        test::ModalScript script;
        const bool sent = SendTermination();
        const bool gone = sent && PumpUntilGone(handle);
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(sent);
        EXPECT_TRUE(gone) << "the program ends all the same";
        EXPECT_TRUE(script.Requests().empty()) << "nobody is asked";
        EXPECT_NE(told.find("IR_0001.irsu.ovshapes"), std::string::npos) << told;
    }
    EXPECT_FALSE(fs::exists(m_image + ".ovshapes"));
    EXPECT_TRUE(QuitPosted());
    run.Finish();
}
