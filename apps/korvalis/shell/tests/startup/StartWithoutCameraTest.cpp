// Starts without a camera, as on a new machine: the automatic start finds no camera configured and
// says so as an error of the system log, in the Messages Window and its log file, without a
// message box. The Messages Window comes up where the user left it: moved to the right side,
// resized and closed, it shows there again at the next start.

#include "ProgramOutput.h"
#include "afx/SysParams.h"
#include "afx/Wnd.h"
#include "basalt/OutputWindow.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFramePanes.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "xtp/DockingPaneManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace quarnet;

namespace
{
const char kNoCamera[] = "Image acquisition auto-start failed. Error:\n'Connection to a camera is not configured.'";

// What one start showed.
struct StartSeen
{
    bool messagesShown = false;
    CRect messagesPlace;
    CString errors; // the Messages Window's error lines, one below the other
};

StartSeen StartAndLook(const std::function<void(CMainFrame&)>& user)
{
    StartSeen seen;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    test::ModalScript none; // a start without a camera asks nothing
    if (!app.InitInstance())
    {
        ADD_FAILURE() << "the program did not start";
        return seen;
    }
    afx::PumpPending();
    auto* main = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    MainFramePanes& panes = main->GetPanes();
    seen.messagesShown = !panes.GetManager().IsPaneClosed(MainFramePanes::paneMessages);
    if (OutputWindow* output = panes.GetOutputWindow())
    {
        output->GetWindowRect(&seen.messagesPlace);
        for (size_t i = 0; i < output->GetLineCount(); ++i)
            if (output->GetLineKind(i) == OutputWindow::lineError)
                seen.errors += output->GetLine(i) + "\n";
    }
    user(*main);
    main->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    ProjectManager::ReleaseInstance();
    return seen;
}

// The error entry, and no other: "(time) e: " and the text, its line break kept.
bool SaysOnlyNoCamera(const StartSeen& seen)
{
    const std::string errors = seen.errors.GetString();
    const size_t entry = errors.find(" e: ");
    return entry != std::string::npos && errors.find(" e: ", entry + 1) == std::string::npos &&
           errors.substr(entry + 4) == std::string(kNoCamera) + "\n";
}
} // namespace

using StartWithoutCamera = test::ProgramTest;

TEST_F(StartWithoutCamera, TheAutoStartSaysNoCameraIsConfiguredWhereTheUserLeftTheMessagesWindow)
{
    test::ScopedQuarnetRoot root;
    afx::SetWorkAreaForTesting(RECT{0, 0, 1600, 1000});
    CRect placed;
    const StartSeen first = StartAndLook(
        [&](CMainFrame& main)
        {
            // The user moves the Messages Window to the right side and closes it.
            CXTPDockingPaneManager& manager = main.GetPanes().GetManager();
            manager.DockPane(manager.FindPane(MainFramePanes::paneMessages), xtpPaneDockRight);
            afx::PumpPending();
            main.GetPanes().GetOutputWindow()->GetWindowRect(&placed);
            manager.ClosePane(MainFramePanes::paneMessages);
            afx::PumpPending();
        });
    const StartSeen second = StartAndLook([](CMainFrame&) {});
    afx::ResetWorkArea();
    std::ifstream in(root.Path() + "/ProgramData/Vantrel/Korvalis/Logs/events.txt");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    EXPECT_TRUE(first.messagesShown);
    EXPECT_TRUE(SaysOnlyNoCamera(first)) << first.errors.GetString();
    EXPECT_NE(std::string::npos, log.find(std::string("e: ") + kNoCamera)) << log;
    EXPECT_GT(first.messagesPlace.Height(), 0);
    EXPECT_LT(first.messagesPlace.Height(), 1000 / 3) << "the window's own size at the bottom";

    ASSERT_FALSE(placed.IsRectEmpty());
    EXPECT_GT(placed.left, 800) << "docked at the right";
    EXPECT_TRUE(second.messagesShown) << "an error of the system log brings it into view";
    EXPECT_TRUE(SaysOnlyNoCamera(second)) << second.errors.GetString();
    EXPECT_EQ(placed, second.messagesPlace) << "where the user left it";
}
