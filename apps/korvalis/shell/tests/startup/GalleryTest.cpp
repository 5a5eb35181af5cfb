// For people to look at: the main window as a user start shows it (menu bar, the Main bar, status
// bar and the default panes), rendered offscreen to a PNG under the build folder.

#include "afx/WndImpl.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quarnet;

TEST(Gallery, MainWindowWithBarsAndPanes)
{
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    ProjectManager::ReleaseInstance();
    std::filesystem::create_directories(QUARNET_GALLERY_DIR);
    const std::string file = std::string(QUARNET_GALLERY_DIR) + "/korvalis-main-window.png";
    KorvalisApp app;
    const char* argv[] = {"Korvalis"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.m_pMainWnd, nullptr);
    app.m_pMainWnd->MoveWindow(0, 0, 800, 600);
    QWidget* widget = afx::detail::WidgetOf(app.m_pMainWnd->m_hWnd);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(file), "PNG"));
    CString title;
    app.m_pMainWnd->GetWindowText(title);
    EXPECT_EQ(title, "Korvalis");
    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    ProjectManager::ReleaseInstance();
}
