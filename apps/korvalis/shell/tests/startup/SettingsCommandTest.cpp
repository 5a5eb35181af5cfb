// The settings command of the running program opens the settings sheet with all four pages.

#include "afx/PropertySheet.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarnet;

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

    std::vector<CString> tabs;
    {
        test::ModalScript script;
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          auto* sheet = dynamic_cast<CPropertySheet*>(&window);
                          ASSERT_NE(sheet, nullptr);
                          for (int i = 0; i < sheet->GetTabControl()->GetItemCount(); ++i)
                              tabs.push_back(sheet->GetTabControl()->GetItemText(i));
                      });
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdSettings, 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].text, "Settings");
    }
    EXPECT_EQ(tabs, (std::vector<CString>{"General", "Temperature Scale", "Reports", "Others"}));

    app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
    app.Run();
    ProjectManager::ReleaseInstance();
}
