// The settings command of the running program opens the settings sheet with all four pages, centred over
// the main window; Yes to
// the restart it asks for closes the main window once the sheet has returned, and the program
// starts again once, when it has ended.

#include "afx/Controls.h"
#include "afx/PropertySheet.h"
#include "afx/WndImpl.h"
#include "basalt/DateTime.h"
#include "basalt_desk/ModuleReloader.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/AppSettingsGeneralPage.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace quarnet;

// Runs the program in-process twice and sends it the settings command with SendMessage, so the
// call returns only when the modal sheet has closed; a ModalScript set up beforehand plays the
// user inside the sheet. The first test notes the tabs and the place of the sheet and cancels. The
// second changes the date format, confirms the restart, then pumps messages by hand to watch the
// main window close before it lets Run finish. Both release the ProjectManager before and after,
// so neither run sees the other's projects, and the second puts back the process-wide date format
// and restart launcher.
TEST(SettingsCommand, OpensTheSettingsSheetWithEveryPage)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);

    // Filled by the callback while the sheet is open and compared after it is gone, so they live
    // outside the script's block.
    std::vector<CString> tabs;
    CRect shown;
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          auto* sheet = dynamic_cast<CPropertySheet*>(&window);
                          // A failed ASSERT here leaves only the callback; the test goes on, and
                          // the comparison of the tabs fails on the empty list.
                          ASSERT_NE(sheet, nullptr);
                          for (int i = 0; i < sheet->GetTabControl()->GetItemCount(); ++i)
                              tabs.push_back(sheet->GetTabControl()->GetItemText(i));
                          sheet->GetWindowRect(&shown);
                      });
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdSettings, 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].text, "Settings");
    }
    // Order and number count as well as the names. The second test relies on this order when it
    // takes the General page as page 0.
    EXPECT_EQ(tabs, (std::vector<CString>{"General", "Temperature Scale", "Reports", "Others"}));
    CRect main;
    frame->GetWindowRect(&main);
    // (The offscreen platform puts a main window's frame a few pixels off where it was placed.)
    EXPECT_NEAR(main.CenterPoint().x, shown.CenterPoint().x, 8) << "centred over the main window";
    EXPECT_NEAR(main.CenterPoint().y, shown.CenterPoint().y, 8);

    // Posted, not sent: the command waits in the queue until Run starts the loop that handles it.
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    app.Run();
    ProjectManager::ReleaseInstance();
}

namespace
{
// At namespace scope because the launcher is a lambda without captures. The test sets it to 0
// before it installs the launcher.
int g_restarts = 0;
}

TEST(SettingsCommand, YesToTheRestartClosesTheProgramOnceTheSheetHasReturnedAndStartsItOnce)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    g_restarts = 0;
    CModuleReloader::SetRestartLauncher([] { ++g_restarts; });
    const int dateFormat = CDateTime::GetDateFormat();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    // The handle can still be asked about with IsWindow after the window is destroyed, when the
    // frame pointer must no longer be used.
    const HWND handle = frame->m_hWnd;

    bool openAfterTheAnswer = false;
    {
        test::ModalScript script;
        script.Dialog(IDOK,
                      [&](CWnd& window)
                      {
                          auto* sheet = dynamic_cast<CPropertySheet*>(&window);
                          ASSERT_NE(sheet, nullptr);
                          CWnd* general = sheet->GetPage(0);
                          ASSERT_NE(general, nullptr);
                          auto* dates =
                              static_cast<CComboBox*>(general->GetDlgItem(AppSettingsGeneralPage::IDC_DATE_FORMAT));
                          ASSERT_NE(dates, nullptr);
                          // Picks an index other than the current format's number, so that OK has
                          // a change to apply: 0 gives 1, 1 gives 2, 2 gives 0.
                          dates->SetCurSel((dateFormat + 1) % 3);
                          // OK clicked through Qt, and what that leaves delivered as the sheet's own
                          // loop does before it looks at its result again.
                          QWidget* ok = afx::detail::WidgetOf(sheet->GetDlgItem(IDOK)->m_hWnd);
                          ASSERT_NE(ok, nullptr);
                          QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                          afx::PumpPending();
                          openAfterTheAnswer = ::IsWindow(handle) != FALSE;
                      });
        // The answer to the second request, the restart question, which comes up while the sheet
        // is still handling OK.
        script.MessageBox(IDYES);
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdSettings, 0);
        ASSERT_EQ(script.Requests().size(), 2u);
    }
    EXPECT_TRUE(openAfterTheAnswer) << "the main window stays while the sheet is open";
    EXPECT_TRUE(::IsWindow(handle)) << "and until the command has returned";
    EXPECT_TRUE(CModuleReloader::ForRestart().IsRestartPending());

    // Back in the loop the main window closes as Exit closes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumping by hand instead of calling Run leaves a point between the closing of the window and
    // the end of the program, where the launcher must not have run yet. It sleeps only when no
    // message was waiting, and gives up after 30 seconds.
    while (::IsWindow(handle) && std::chrono::steady_clock::now() < deadline)
        if (afx::PumpPending() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(g_restarts, 0) << "not before the program has ended";
    // Reached with a live window only when the wait above timed out; Exit then gives Run a way to
    // end.
    if (::IsWindow(handle))
        app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    app.Run();
    EXPECT_EQ(g_restarts, 1);
    EXPECT_FALSE(CModuleReloader::ForRestart().IsRestartPending());

    CDateTime::SetDateFormat(dateFormat);
    CModuleReloader::SetRestartLauncher(nullptr);
    ProjectManager::ReleaseInstance();
}
