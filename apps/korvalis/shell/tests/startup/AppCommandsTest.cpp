// The application-wide commands as the running program answers them: the main window offers every
// command to the command target last, and the target greys what cannot be done (automation, a
// camera supply, an unsaved live image), reports a calibration program that cannot start and hands
// the log folder to the desktop's opener.

#include "afx/DocTemplate.h"
#include "afx/PrintDialog.h"
#include "afx/RecentFileList.h"
#include "afx/WndImpl.h"
#include "basalt/LanguageManager.h"
#include "basalt/Utils.h"
#include "basalt_desk/AboutWindow.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo_desk/DynamicEmissivityUI.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/tests/TestImages.h"
#include "korvalis/reports/HtmlReport.h"
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/ProgramPassword.h"
#include "korvalis/shell/ToolsPanel.h"
#include "korvalis/shell/tests/startup/ProgramInput.h"
#include "omnikit/DialogBatchOpen.h"
#include "shell/ShellExecute.h"
#include "testsupport/ModalScript.h"
#include "testsupport/SettableClock.h"
#include "testsupport/TempRoot.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"
#include "xtp/DockingPane.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quarnet;
using quarnet::testing::TestImage;

namespace
{
// Answers with fixed values, so that a language can be registered from code.
class TestLanguage : public CUiLanguage
{
public:
    CString GetName() const override { return "Testish"; }
    int GetFolder(CString&) const override { return 0; }
    int GetLocale() const override { return 1031; }
    int IsHieroglyphic() const override { return 0; }
    int GetCodePage(int* codePage) const override
    {
        *codePage = 1252;
        return 1;
    }
};

// Reports itself as acquiring and live without any camera, which makes the commands treat the
// camera as connected.
class RunningSupply : public RealtimeSupply
{
public:
    bool IsAcquiring() const override { return true; }
    bool IsLive() const override { return true; }
};

class AppCommandsTest : public ::testing::Test
{
protected:
    // Starts the real program through InitInstance. The command line holds only the program's
    // name, so no file is asked for.
    void SetUp() override
    {
        ProjectManager::ReleaseInstance();
        const char* argv[] = {"Korvalis"};
        app.SetCommandLine(1, argv);
        ASSERT_TRUE(app.InitInstance());
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        // Automation ends before the exit command is posted, so the program closes without a
        // session.
        ProcessControlMode::DestroyInstance();
        if (app.m_pMainWnd)
        {
            // The command is posted, not sent, so that it waits in the queue for Run, which
            // handles it and returns when the program quits. Without a main window there is
            // nothing to exit, and Run is not entered.
            app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
            app.Run();
        }

        ProjectManager::ReleaseInstance();
    }
    // Whether the main window shows the command enabled.
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        // Sends the same update request that menus and toolbars use. TRUE disables a command that
        // finds no handler, so an unknown id reads as greyed.
        ui.DoUpdate(frame, TRUE);
        return ui.m_bEnabled != FALSE;
    }
    int Checked(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(frame, TRUE);
        // The answer is 0 for unchecked and 1 for checked.
        return ui.m_nCheck;
    }

    // The root and the clock come before the application, so they are in place when it is
    // constructed and remain until it is gone.
    test::ScopedQuarnetRoot root;
    test::SettableClock clock;
    KorvalisApp app;
    CMainFrame* frame = nullptr;
};

} // namespace

// The target over a document of the test's own, asked directly.
class DocumentCommands : public AppCommandTarget
{
public:
    // The document comes from the override below and not from a main window, so a test can ask the
    // target about its own document or about none.
    DocumentCommands(KorvalisApp* app, ThermoDoc* doc) : AppCommandTarget(app, nullptr), m_doc(doc) {}
    ThermoDoc* GetDocument() const override { return m_doc; }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(this, TRUE);
        return ui.m_bEnabled != FALSE;
    }
    ThermoDoc* m_doc;
};

// Asks the target alone, without starting the program, under each combination in a table, and then
// checks single rules for mode, password, project and document.
TEST(AppCommandRules, AutomationAndAnUnsavedLiveImageGreyOpenSearchSettingsAndLanguage)
{
    test::ScopedQuarnetRoot root;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    CLanguageManager::Instance().AddLanguage(new TestLanguage());
    ThermoDoc doc;
    // The image is given a source file, which makes it count as saved. The check of IsUnsavedImage
    // below confirms this before the table relies on it.
    auto* saved = new TestImage("saved", 0, "sequence");
    saved->m_source = CString(root.Path().c_str()) + "/saved.irsu";
    const PreloadImageVector frames{CRefcountPtr<CPreloadImage>(saved)};
    ASSERT_TRUE(doc.GetImageSequence()->AppendFrames(frames, 1));
    ASSERT_EQ(1, doc.SelectFrame(0));
    ASSERT_FALSE(doc.IsUnsavedImage());
    DocumentCommands commands(&app, &doc);

    // The order must match the columns of the expected values, as both are read with the same
    // index.
    const UINT ids[] = {AppCommandTarget::cmdFileOpen,         AppCommandTarget::cmdFileSearch,
                        AppCommandTarget::cmdSettings,         AppCommandTarget::cmdLanguage,
                        AppCommandTarget::cmdCameraDisconnect, AppCommandTarget::cmdCameraConnect};
    struct State
    {
        const char* name;
        bool automation;
        bool supply;
        bool liveImage;
        // open, search, settings, language, disconnect, connect
        bool expected[6];
    };
    // In the third row automation greys search, settings and language, but open remains because
    // the image is saved. In the last row the live image greys open too. The supply greys connect,
    // and automation keeps disconnect grey although a supply is there.
    const State states[] = {
        {"plain", false, false, false, {true, true, true, true, false, true}},
        {"supply", false, true, false, {true, true, true, true, true, false}},
        {"automation, saved image", true, false, false, {true, false, false, false, false, true}},
        {"automation, supply, live image", true, true, true, {false, false, false, false, false, false}},
    };
    for (const State& s : states)
    {
        // Each row sets or clears all three conditions, so no row depends on what the one before
        // it left behind.
        if (s.automation)
            ProcessControlMode::Instance().OnStarted(new ProcessControlSession);
        else
            ProcessControlMode::DestroyInstance();
        doc.SetRealtimeSupply(s.supply ? new RunningSupply() : nullptr);
        if (s.liveImage)
            ASSERT_EQ(1, doc.ShowLiveImage(TestImage::Make("live", 0, "memory"), 1));
        else
            ASSERT_EQ(1, doc.SelectFrame(0));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(commands.Enabled(ids[i]), s.expected[i]) << s.name << ": command " << ids[i];
    }
    doc.SetRealtimeSupply(nullptr);
    ProcessControlMode::DestroyInstance();

    // Commands that need a document or the analysis mode.
    EXPECT_TRUE(commands.Enabled(AppCommandTarget::cmdShowAll));
    EXPECT_TRUE(commands.Enabled(AppCommandTarget::cmdSubtraction));
    // Subtraction was offered for the same document just above, so the change of mode alone makes
    // the difference.
    app.GetApplicationMode().SetMode(CApplicationMode::Realtime, 1);
    EXPECT_FALSE(commands.Enabled(AppCommandTarget::cmdSubtraction));
    EXPECT_FALSE(commands.Enabled(AppCommandTarget::cmdReportPage));
    app.GetApplicationMode().SetMode(CApplicationMode::Analysis, 1);
    // Removes a stored password first, so the lock command starts from a known state.
    ForgetProgramPassword();
    EXPECT_FALSE(commands.Enabled(AppCommandTarget::cmdLock)) << "no lock password is stored";
    ASSERT_TRUE(SetProgramPassword("lock"));
    EXPECT_TRUE(commands.Enabled(AppCommandTarget::cmdLock));
    ASSERT_TRUE(SetProgramPassword(""));
    EXPECT_FALSE(commands.Enabled(AppCommandTarget::cmdLock)) << "the empty password turns the lock off";
    EXPECT_FALSE(commands.Enabled(AppCommandTarget::cmdSaveProject));
    // A setting written into the project leaves it with unsaved changes.
    ProjectManager::Instance().GetProjectSection("FrameTag")->WriteProfileString("Tag", "north");
    EXPECT_TRUE(commands.Enabled(AppCommandTarget::cmdSaveProject));
    // Runs the command's handler directly, without a window or a message loop, so the result can
    // be checked on the next line.
    commands.OnCmdMsg(AppCommandTarget::cmdSaveProject, CN_COMMAND, nullptr, nullptr);
    EXPECT_FALSE(ProjectManager::Instance().IsModified());
    // Without a document, commands that act on one are greyed, while opening a file stays
    // possible.
    DocumentCommands none(&app, nullptr);
    EXPECT_FALSE(none.Enabled(AppCommandTarget::cmdShowAll));
    EXPECT_TRUE(none.Enabled(AppCommandTarget::cmdFileOpen));
    ProjectManager::ReleaseInstance();
}

TEST_F(AppCommandsTest, ProgramsThatCannotStartAreReportedWithTheirError)
{
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        // SendMessage returns only after the handler has finished, message box included, so the
        // script's requests can be read at once.
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdCalibrateCamera, 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        // The calibration program is not registered: its ProgID names no class.
        const std::string text = script.Requests()[0].text.GetString();
        // Only the program's own first line is compared in full. The system's error text after it
        // may vary, so it just has to be present.
        const std::string first = "Calibrate program cannot start.\n";
        EXPECT_EQ(text.substr(0, first.size()), first);
        EXPECT_GT(text.size(), first.size()) << "the error's own text follows";
        EXPECT_TRUE(script.Requests()[0].type & MB_ICONERROR);
    }
    // While automation runs, the test panel asks first; No stops it.
    ProcessControlMode::Instance().OnStarted(new ProcessControlSession);
    {
        test::ModalScript script;
        // A single request proves that No stopped the command: an attempt to start the program
        // would have added an error box.
        script.MessageBox(IDNO);
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdDaqTestPanel, 0);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_NE(script.Requests()[0].text.Find("Run it?"), -1);
    }
    {
        test::ModalScript script;
        // Yes leads on to the start, which fails here, so the question is followed by the error
        // report.
        script.MessageBox(IDYES).MessageBox(IDOK);
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdDaqTestPanel, 0);
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_EQ(script.Requests()[1].text.Find("Pellicor program cannot start.\n"), 0);
    }
}

TEST_F(AppCommandsTest, PaneTogglesFollowTheirPanes)
{
    CXTPDockingPaneManager& panes = frame->GetPanes().GetManager();
    // The pane may start open or closed, so all expectations are phrased relative to this state.
    const bool wasClosed = panes.IsPaneClosed(MainFramePanes::paneMessages) != FALSE;
    EXPECT_EQ(Checked(AppCommandTarget::cmdMessagesWindow), wasClosed ? 0 : 1);
    frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdMessagesWindow, 0);
    EXPECT_EQ(panes.IsPaneClosed(MainFramePanes::paneMessages) != FALSE, !wasClosed);
    EXPECT_EQ(Checked(AppCommandTarget::cmdMessagesWindow), wasClosed ? 1 : 0);
    // The second toggle must bring back the starting state.
    frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdMessagesWindow, 0);
    EXPECT_EQ(panes.IsPaneClosed(MainFramePanes::paneMessages) != FALSE, wasClosed);

    EXPECT_TRUE(Enabled(AppCommandTarget::cmdAutomationPanel));
    frame->SetAutomationPaneNoClose(true);
    EXPECT_FALSE(Enabled(AppCommandTarget::cmdAutomationPanel)) << "automation keeps its panel open";
    frame->SetAutomationPaneNoClose(false);
    // A closed Automation pane whose panel shows nothing is not offered.
    auto* panel = dynamic_cast<ProcessControlPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneAutomation));
    ASSERT_NE(panel, nullptr);
    // Two conditions together grey the command: the pane is closed and its panel has nothing to
    // show. Showing the status part again is enough to offer the command, though the pane is still
    // closed.
    panes.ClosePane(MainFramePanes::paneAutomation);
    panel->ShowPane(ProcessControlPanel::paneStatus, FALSE);
    EXPECT_FALSE(Enabled(AppCommandTarget::cmdAutomationPanel));
    panel->ShowPane(ProcessControlPanel::paneStatus, TRUE);
    EXPECT_TRUE(Enabled(AppCommandTarget::cmdAutomationPanel));
}

TEST_F(AppCommandsTest, LogFilesHandsTheFolderToTheDesktopOpener)
{
    std::vector<std::pair<CString, CString>> opened;
    // The hook stands in for the desktop, so the request is recorded and no file manager starts.
    // Returning true reports the folder as opened.
    shell::OpenHook previous = shell::SetOpenHook(
        [&opened](const CString& verb, const CString& file)
        {
            opened.emplace_back(verb, file);
            return true;
        });
    frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdLogFiles, 0);
    // The previous hook returns before the assertions, because a failed ASSERT would leave the
    // test with a hook that refers to a local vector.
    shell::SetOpenHook(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "open");
    EXPECT_EQ(opened[0].second, SystemLog::GetLogsFolder());
}

TEST(AppCommandRules, TheReportPageIsWrittenFromTheTemplateAndHandedToTheDesktop)
{
    test::ScopedQuarnetRoot root;
    ProjectManager::ReleaseInstance();
    KorvalisApp app;
    const std::string templates = root.Path() + "/templates";
    std::filesystem::create_directories(templates + "/index_data");
    // The template has one placeholder for the image name and one link into its data folder, the
    // two things that the report has to rewrite.
    std::ofstream(templates + "/page.html") << "<p>%%TVSNAME%%</p><link href=\"index_data/a.css\">\n";
    std::ofstream(templates + "/index_data/a.css") << "p {}\n";
    HtmlReport::SetTemplateFolderOverride(templates.c_str());
    std::vector<CString> opened;
    shell::OpenHook previous = shell::SetOpenHook(
        [&opened](const CString&, const CString& file)
        {
            opened.push_back(file);
            return true;
        });

    // Without a document the command is greyed and does nothing.
    DocumentCommands none(&app, nullptr);
    // Only the greying is checked for the target without a document.
    EXPECT_FALSE(none.Enabled(AppCommandTarget::cmdReportPage));
    ThermoDoc doc;
    ASSERT_EQ(1, doc.ShowLiveImage(TestImage::Make("roof.irsu", 0, "memory"), 1));
    DocumentCommands commands(&app, &doc);
    EXPECT_TRUE(commands.Enabled(AppCommandTarget::cmdReportPage));
    const std::string page = root.Path() + "/out/report.html";
    std::filesystem::create_directories(root.Path() + "/out");
    {
        test::ModalScript script;
        // Answers the question for the page's file name with a path in a folder that already
        // exists.
        script.FileDialog({CString(page.c_str())});
        commands.OnCmdMsg(AppCommandTarget::cmdReportPage, CN_COMMAND, nullptr, nullptr);
    }
    // Both overrides are undone before the first assertion that could end the test.
    shell::SetOpenHook(previous);
    HtmlReport::SetTemplateFolderOverride(CString());
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(CString(page.c_str()), opened[0]);
    std::ifstream in(page);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::string name = doc.GetImageFileName().GetString();
    // The placeholder must have become the name that the document itself reports for its image.
    EXPECT_EQ(0u, line.find("<p>" + name + "</p><link href=\"")) << line;
    const size_t data = line.find("_data/a.css");
    ASSERT_NE(std::string::npos, data) << line;
    // Skips the six characters of href=" to reach the link's own text.
    const size_t start = line.find("href=\"") + 6;
    // The link runs from there to the end of "_data/a.css", which is 11 characters long. For a
    // link "x_data/a.css" the whole of it is cut out and looked up beside the page, which proves
    // that the style sheet was copied to where the page points.
    EXPECT_TRUE(std::filesystem::exists(root.Path() + "/out/" + line.substr(start, data + 11 - start)));
    ProjectManager::ReleaseInstance();
}

TEST(DesktopOpener, GetsTheFileAsOneArgumentWithoutAShellAndMissingFilesAreRefused)
{
    // A stand-in opener first on the search path writes down the arguments it was given.
    test::TempDir bin;
    // The name is the one the desktop opener is started by, so the search path finds this script
    // first.
    const std::filesystem::path script = std::filesystem::path(bin.Path()) / "xdg-open";
    const std::filesystem::path out = std::filesystem::path(bin.Path()) / "args.txt";
    {
        // The block closes the script file before it is run; a file still open for writing could
        // not be executed.
        std::ofstream s(script);
        // The argument count and the first argument go to a temporary file that is then renamed.
        // The waiting loop below therefore never sees a half-written result.
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '" << out.string() << ".tmp' '"
          << out.string() << "'\n";
    }
    // The script needs the execute permission, which a newly written file does not have.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.Path() + ":" + savedPath).c_str(), 1);
    // The name contains a semicolon, spaces and command substitutions. A shell would split it and
    // run parts of it, creating the file "pwned"; passed as one argument it is just an odd folder
    // name.
    const CString folder = CString(bin.Path().c_str()) + "/Logs; touch pwned $(id) `id`";
    // ShellExecute reports through its handle value: above 32 means started, and smaller values
    // are error codes.
    const auto answer = [](const CString& file, const char* verb = "open")
    { return reinterpret_cast<intptr_t>(ShellExecute(nullptr, verb, file, nullptr, nullptr, SW_SHOWNORMAL)); };
    EXPECT_EQ(answer(folder), SE_ERR_FNF) << "the folder does not exist yet";
    std::filesystem::create_directories(folder.GetString());
    // The folder exists by now, so it is the verb that is refused.
    EXPECT_EQ(answer(folder, "print"), SE_ERR_NOASSOC);
    // The result is kept and the search path restored before anything is asserted, so a failure
    // does not leave the changed path to later tests.
    const intptr_t started = answer(folder);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_GT(started, 32);
    // The opener runs as a separate process, so its result is awaited in steps of 10 ms, for 5
    // seconds at most.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The count of 1 shows that the name arrived undivided, and the second line shows that no
    // character of it was changed.
    EXPECT_EQ(text.str(), std::string("1\n") + folder.GetString() + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// The commands of the menus that used to lead nowhere, chosen as a person chooses them.
class MenuCommandsTest : public AppCommandsTest
{
protected:
    // A click on the menu's title in the menu bar; the menu that opens is answered by the script.
    void ChooseFromMenu(const char* title) { test::ClickMenuBarTitle(*frame, title); }
    void SetUp() override
    {
        AppCommandsTest::SetUp();
        // The menus are chosen by clicking their titles, so the window gets a fixed size with room
        // for the menu bar, and the pending layout work is done before the first click.
        frame->MoveWindow(0, 0, 1200, 800);
        afx::PumpPending();
    }
};

TEST_F(MenuCommandsTest, CameraOpticsPopsUpTheOpticsPageOfTheToolsPanel)
{
    auto* panel = dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools));
    ASSERT_NE(panel, nullptr);
    CXTPDockingPaneManager& panes = frame->GetPanes().GetManager();
    // The page is folded and the pane closed beforehand, so the command has to undo both to pass.
    panel->ExpandPane(ToolsPanel::pageOptics, FALSE);
    panes.ClosePane(MainFramePanes::paneTools);
    {
        test::ModalScript script; // nothing but the menu: no "not available"
        script.PopupMenu(AppCommandTarget::cmdCameraOptics);
        ChooseFromMenu("View");
        ASSERT_EQ(script.Requests().size(), 1u);
    }
    EXPECT_TRUE(panel->IsPaneExpanded(ToolsPanel::pageOptics));
    EXPECT_FALSE(panes.IsPaneClosed(MainFramePanes::paneTools));
    // The pane must also become the active one, not merely be open.
    ASSERT_NE(panes.GetActivePane(), nullptr);
    EXPECT_EQ(panes.GetActivePane()->GetID(), MainFramePanes::paneTools);
}

TEST_F(MenuCommandsTest, TheAnalysisMenuTitlesTheAreaAndTheDrawingTools)
{
    std::vector<afx::ModalMenuItem> shown;
    {
        test::ModalScript script;
        // Choosing 0 picks no command: the menu opens, its entries are recorded, and nothing runs.
        script.PopupMenu(0);
        ChooseFromMenu("Analysis");
        ASSERT_EQ(script.Requests().size(), 1u);
        shown = script.Requests()[0].menuItems;
    }
    // Each entry: its command, or the title of the group it begins.
    std::vector<std::string> items;
    // Commands are kept as their number and titles in brackets, so that one list can be searched
    // for both.
    for (const afx::ModalMenuItem& item : shown)
        items.push_back(item.id ? std::to_string(item.id) : "[" + std::string(item.text.GetString()) + "]");
    // An entry that is not found gives the position past the end of the list.
    const auto at = [&items](const std::string& item)
    { return std::find(items.begin(), items.end(), item) - items.begin(); };
    // "Rectangle" and "Ellipse" keep their captions in both groups; the titles tell them apart.
    EXPECT_EQ(at("[Areas]") + 1, at("38"));
    // Command 228 directly follows the title. Command 225, the group's rectangle, comes further
    // down and is only checked to lie after it.
    EXPECT_EQ(at("[Drawings]") + 1, at("228"));
    EXPECT_LT(at("38"), at("[Drawings]"));
    EXPECT_LT(at("[Drawings]"), at("225"));
    for (const afx::ModalMenuItem& item : shown)
    {
        if (item.id == 38 || item.id == 225)
        {
            EXPECT_STREQ(item.text.GetString(), "Rectangle");
        }
        else if (item.id == 39 || item.id == 226)
        {
            EXPECT_STREQ(item.text.GetString(), "Ellipse");
        }
    }
}

TEST_F(MenuCommandsTest, AboutShowsTheAboutWindowWithTheVersionLine)
{
    CString name, version;
    {
        // The answers are used in order: first the menu choice, then the dialog that this choice
        // opens. The callback runs while the dialog is showing, before OK closes it.
        test::ModalScript script;
        script.PopupMenu(AppCommandTarget::cmdAbout)
            .Dialog(IDOK,
                    [&name, &version](CWnd& dialog)
                    {
                        dialog.GetDlgItemText(CAboutWindow::kNameText, name);
                        dialog.GetDlgItemText(CAboutWindow::kVersionText, version);
                        QWidget* widget = afx::detail::WidgetOf(dialog.m_hWnd);
                        // Without the widget there is no picture to take, so the callback ends
                        // here; the texts have already been read by then.
                        ASSERT_NE(widget, nullptr);
                        std::filesystem::create_directories(QUARNET_GALLERY_DIR);
                        EXPECT_TRUE(widget->grab().save(QString(QUARNET_GALLERY_DIR) + "/about-window.png", "PNG"));
                    });
        ChooseFromMenu("Help");
        // The menu counts as a request as well, so the dialog is the second one.
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_EQ(script.Requests()[1].templateId, static_cast<UINT>(CAboutWindow::IDD));
    }
    EXPECT_EQ(name, "Korvalis (64 bit)");
    EXPECT_EQ(version, "Korvalis build 1.0.0");
}

TEST_F(MenuCommandsTest, PrintSetupSetsUpThePrinterThatPrintsToPdf)
{
    test::ModalScript script;
    script.PopupMenu(ID_FILE_PRINT_SETUP).PrintDialog(IDOK, CString(), 0, 0, 2);
    ChooseFromMenu("File");
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_TRUE(script.Requests()[1].printSetup);
    // The choice is read back from the application's own printer blocks, which shows that it
    // outlasts the dialog.
    EXPECT_TRUE(afx::SettingsFromBlocks(app.m_hDevMode, app.m_hDevNames).landscape);
}

TEST_F(MenuCommandsTest, HelpContentsOpensTheReadmeInTheDesktopsViewer)
{
    const std::string readme = std::string(GetPathToExe().GetString()) + "/README.md";
    // The README may already lie beside the program. In that case the missing-file part is
    // skipped, and the file is not removed at the end.
    const bool existed = std::filesystem::exists(readme);
    std::vector<std::pair<CString, CString>> opened;
    bool taken = true;
    // The hook answers with the current value of the flag, so the same hook can play a desktop
    // that accepts the file and later one that refuses it.
    shell::OpenHook previous = shell::SetOpenHook(
        [&](const CString& verb, const CString& file)
        {
            opened.emplace_back(verb, file);
            return taken;
        });
    if (!existed)
    {
        // Neither help file nor README: said so, with the file looked for.
        test::ModalScript script;
        script.PopupMenu(ID_HELP).MessageBox(IDOK);
        ChooseFromMenu("Help");
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_NE(script.Requests()[1].text.Find("cannot be found"), -1);
        EXPECT_NE(script.Requests()[1].text.Find(readme.c_str()), -1);
        // The desktop must not be asked to open a file that was not found. The list also has to be
        // empty for the count of one further down.
        EXPECT_TRUE(opened.empty());
        std::ofstream(readme) << "# Korvalis\n";
    }
    {
        test::ModalScript script;
        script.PopupMenu(ID_HELP);
        ChooseFromMenu("Help");
    }
    // Only the second choice of the command reached the desktop, now that the README exists.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "open");
    EXPECT_EQ(opened[0].second, readme.c_str());
    // A desktop that cannot open it: reported.
    taken = false;
    {
        // The file is there this time, so the message must speak of opening and not of finding.
        test::ModalScript script;
        script.PopupMenu(ID_HELP).MessageBox(IDOK);
        ChooseFromMenu("Help");
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_NE(script.Requests()[1].text.Find("cannot be opened"), -1);
    }
    shell::SetOpenHook(previous);
    if (!existed)
        std::filesystem::remove(readme);
}

TEST_F(MenuCommandsTest, F6AndShiftF6CycleThroughTheOpenPanes)
{
    CXTPDockingPaneManager& panes = frame->GetPanes().GetManager();
    // Takes the panes in the manager's own order, the order the key is expected to follow, and
    // leaves out those that are closed, hidden or without a window.
    std::vector<int> open;
    for (CXTPDockingPane* pane : panes.GetPaneList())
        if (!pane->IsClosed() && !pane->IsHidden() && pane->GetChild())
            open.push_back(pane->GetID());
    // With a single pane, cycling forward and backward would look the same.
    ASSERT_GE(open.size(), 2u);
    // The pane holding the keyboard focus; 0 for none.
    const auto focused = [&panes]() -> int
    {
        CWnd* focus = CWnd::GetFocus();
        // The focus may rest on the pane's window or on a control inside it; either counts as that
        // pane.
        for (CXTPDockingPane* pane : panes.GetPaneList())
            if (focus && pane->GetChild() && (focus == pane->GetChild() || pane->GetChild()->IsChild(focus)))
                return pane->GetID();
        return 0;
    };
    // The key goes to the window with the focus; the program's loop offers it to the frame's
    // shortcuts.
    const auto press = [this](Qt::KeyboardModifiers modifiers) { test::PressKey(app, *frame, Qt::Key_F6, modifiers); };
    // The focus begins on the frame and in no pane, so the first press has to lead to the first
    // open pane.
    frame->SetFocus();
    afx::PumpPending();
    frame->SetFocus();
    afx::PumpPending();
    std::vector<int> forward;
    // Presses the key once more than there are panes. With panes A, B and C the result is A, B, C,
    // A.
    for (size_t i = 0; i <= open.size(); ++i)
    {
        press(Qt::NoModifier);
        forward.push_back(focused());
    }
    std::vector<int> expected = open;
    expected.push_back(open.front()); // round again
    EXPECT_EQ(forward, expected);
    std::vector<int> backward;
    for (size_t i = 0; i < open.size(); ++i)
    {
        press(Qt::ShiftModifier);
        backward.push_back(focused());
    }
    // The forward run ended on the first pane, so going backward begins with the last. With A, B
    // and C the result is C, B, A, which is the open list reversed.
    expected.assign(open.rbegin(), open.rend());
    EXPECT_EQ(backward, expected);
}

TEST_F(AppCommandsTest, SearchOpensTheThermogramsOfAFolderAsOneImageSet)
{
    const std::string folder = root.Path() + "/survey";
    std::filesystem::create_directories(folder);
    // Three small images and one text file go into the folder, so the search has something to find
    // and something to leave out.
    for (const char* name : {"a.irsu", "b.irsu", "c.irsu"})
        ASSERT_TRUE(test::WriteGradientThermogram(folder + "/" + name, 32, 24));
    std::ofstream(folder + "/notes.txt") << "not an image";
    {
        test::ModalScript script;
        // The folder dialog appears while this callback is still running, opened by the first
        // message it sends. That is why its answer stands second in the script, ahead of the
        // dialog for the method.
        script.Dialog(IDOK,
                      [](CWnd& open)
                      {
                          open.SendMessage(WM_COMMAND, CDialogBatchOpen::IDC_ADD_FOLDER, 0);
                          open.SendMessage(WM_COMMAND, CDialogBatchOpen::IDC_SEARCH, 0);
                          CString count;
                          open.GetDlgItemText(CDialogBatchOpen::IDC_COUNT, count);
                          // The count is three and not four, since the text file is not taken for
                          // an image.
                          EXPECT_EQ(CString("3 files found"), count);
                      });
        script.FolderDialog(CString(folder.c_str()));
        script.Dialog(IDOK); // how several images are analysed: the proposed method
        frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdFileSearch, 0);
        // Search dialog, folder dialog and method dialog make three requests, so index 2 is the
        // question about the method.
        ASSERT_EQ(3u, script.Requests().size());
        EXPECT_EQ(CString("Analysis method"), script.Requests()[2].text);
    }
    ThermoDoc* doc = app.GetThermoDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(3, doc->GetImageSequence()->GetFrameCount());
    // The whole set becomes one recent entry: the folder, then the file names, separated by
    // semicolons.
    EXPECT_EQ(std::string((*app.m_pRecentFileList)[0].GetString()), folder + ";a.irsu;b.irsu;c.irsu");
}

TEST_F(AppCommandsTest, PrepareAdaptiveEmissivityOpensTheListOfTables)
{
    test::ModalScript script;
    // Cancel leaves the tables as they are; the test only asks which dialog the command opens.
    script.Dialog(IDCANCEL);
    frame->SendMessage(WM_COMMAND, AppCommandTarget::cmdAdaptiveEmissivity, 0);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(UINT(CDialogDynamicEmissivityTables::IDD), script.Requests()[0].templateId);
}
