// Starting automation mode: the unattended start with its fixed order and what a failing part
// leaves; the setup dialog with its tabs, the stop question, the one-editor rule, the output check,
// closing the program while it is open, and its stored placement and page.

#include "AutomationFixture.h"

#include "afx/MessageBox.h"
#include "basalt/CustomException.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/RealtimeFactory.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/StaticRegistrations.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace quarnet;
using Dialog = ProcessControlSetupDialog;

namespace
{
// The entries of the call trace that end with the suffix.
std::vector<std::string> Trace(const std::string& suffix)
{
    // Entries keep the order in which they were traced, so a caller can compare positions as well
    // as presence. No match gives an empty list.
    std::vector<std::string> entries;
    for (const CString& entry : GetCallTrace())
    {
        // The size check must come first: for an entry shorter than the suffix the unsigned
        // subtraction would wrap, and compare would throw for a position past the end.
        const std::string text = entry.GetString();
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            entries.push_back(text);
    }
    return entries;
}

// The start steps that ran, in order.
std::vector<std::string> Starts()
{
    // Steps are recognised by how their names begin, so the list holds what ran and leaves out
    // entries such as "ImageRecomposer::Stop".
    std::vector<std::string> entries;
    for (const CString& entry : GetCallTrace())
    {
        const std::string text = entry.GetString();
        // rfind with position 0 can match only at the very start, which makes it a prefix test. A
        // "Start" further inside an entry does not count.
        if (text.rfind("Start", 0) == 0 || text.rfind("Create", 0) == 0 || text.rfind("Apply", 0) == 0)
            entries.push_back(text);
    }
    return entries;
}

using AutomationStart = test::AutomationFixture;

// The whole sequence is compared, so a step that is added, dropped or moved must be changed here
// too. StartPTZAutomation is the eleventh of the twelve, which is where the count of ten in the
// failing start comes from.
const std::vector<std::string> kStartOrder = {
    "StartImageRecomposer",    "StartPythonAutomation",  "StartConditionMonitoring", "StartUnattendedImageRecorder",
    "CreateRecordingTriggers", "StartImageStreaming",    "StartAlarmActuators",      "StartAnalogActuators",
    "StartActionRoutines",     "StartShutterAutomation", "StartPTZAutomation",       "ApplyProjectHealthSettings"};

// Gives a pointer into the step table itself, so that a test can put its own function in place of
// a step before it starts the mode. The loop has to take the steps by reference, as a change to a
// copy would not reach the start. An unknown name gives null.
AutomationStartStep* FindStep(const char* name)
{
    for (AutomationStartStep& step : GetAutomationStartSteps().parts)
        if (std::string(step.name) == name)
            return &step;
    return nullptr;
}
} // namespace

TEST_F(AutomationStart, RunsEveryPartInOrderAndEndsRunning)
{
    // The fixture's steps are left as they are, so this is the plain successful start against
    // which the failing ones below differ.
    EXPECT_TRUE(StartAutomationMode());
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_EQ(kStartOrder, Starts());
    EXPECT_TRUE(Trace("::Stop").empty()) << "nothing was stopped";
}

TEST_F(AutomationStart, APendingProjectLoadStartsNothing)
{
    // Loading the project is decided before the first part runs, so any answer that holds the
    // start back must leave the list of start steps empty.
    GetAutomationStartSteps().startProjectLoading = [](bool) { return ProjectLoadingStart::LoadPending; };
    EXPECT_FALSE(StartAutomationMode());
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_TRUE(Starts().empty());
    // A monitor that failed to start is no better.
    GetAutomationStartSteps().startProjectLoading = [](bool) { return ProjectLoadingStart::Failed; };
    // The trace is not cleared between the two attempts. An empty list therefore covers both of
    // them.
    EXPECT_FALSE(StartAutomationMode());
    EXPECT_TRUE(Starts().empty());
}

TEST_F(AutomationStart, AFailingPartStopsWhatStartedInTheStopOrder)
{
    // The P&T step fails by answer, then by an exception it lets through.
    for (bool throws : {false, true})
    {
        // Without this the second pass would still see the ten steps of the first one and count
        // twenty.
        ClearCallTrace();
        // The replacement writes nothing to the trace, so the P&T step itself does not appear
        // among the started ones. It captures the flag by value because it stays in the step table
        // after this statement.
        FindStep("StartPTZAutomation")->start = [throws](ProcessControlSession&, bool interactive)
        {
            EXPECT_TRUE(interactive) << "the unattended start may wait for devices";
            // Both ways of failing must end alike: the exception may not leave
            // StartAutomationMode, which answers false just as it does for a step that returns
            // false.
            if (throws)
                throw new CCustomException("P&T device initialization failed.");
            return false;
        };
        EXPECT_FALSE(StartAutomationMode());
        EXPECT_FALSE(Mode().IsRunning());
        const std::vector<std::string> started = Starts();
        // The parts before P&T started; the health settings never were.
        ASSERT_EQ(10u, started.size());
        // StartShutterAutomation is the tenth step, directly before the P&T step that failed.
        EXPECT_EQ("StartShutterAutomation", started.back());
        // Every part stops, the outputs first and the recomposer last.
        const std::vector<std::string> stops = Trace("::Stop");
        ASSERT_FALSE(stops.empty());
        // Gives the position of a part's stop entry, or the size of the list if that part was not
        // stopped. A missing entry thus counts as coming after all others.
        const auto at = [&](const std::string& name)
        { return std::find(stops.begin(), stops.end(), name + "::Stop") - stops.begin(); };
        EXPECT_LT(at("AlarmActuatorController"), at("PTZAutomationController"));
        EXPECT_LT(at("PTZAutomationController"), at("UnattendedImageRecorder"));
        EXPECT_LT(at("UnattendedImageRecorder"), at("ActionFunctionMonitor"));
        EXPECT_LT(at("ActionFunctionMonitor"), at("ImageRecomposer"));
        // The chain above already proves that the first four were found, since each lies below
        // another position. Only the last name could still be missing and pass, so it is checked
        // against the size.
        EXPECT_LT(at("ImageRecomposer"), static_cast<long>(stops.size()));
    }
}

TEST_F(AutomationStart, ConditionStatesComeFromTheOpenSetupOrTheProject)
{
    // The counter tells the two sources apart: it rises only when a session is loaded for the
    // purpose, and stays put when the dialog's session is used.
    int loads = 0;
    GetAutomationStartSteps().loadConditions = [&](ProcessControlSession&)
    {
        ++loads;
        return true;
    };
    KaloAutomationState state;
    GetSetupConditionStates(state);
    EXPECT_EQ(1, loads) << "no setup open: a session of the project's conditions";
    Dialog dialog;
    // Constructing the dialog is enough to make it the latest one. It need not be shown, so no
    // modal script is needed here.
    EXPECT_EQ(&dialog, Dialog::GetLatest());
    GetSetupConditionStates(state);
    EXPECT_EQ(1, loads) << "the open setup's own session";
    std::vector<KaloConditionState> own;
    // The states are read straight from the dialog's session as the reference. Only their number
    // is compared, not their content.
    dialog.GetSession()->GetConditions().GetStates(own);
    EXPECT_EQ(own.size(), state.GetConditionStates().size());
}

// ---- the setup dialog

namespace
{
// A page that uses outputs: it counts them on the output notification of their kind.
class OutputPage : public ProcessControlSetupPage
{
public:
    OutputPage(Dialog* owner, Dialog::PageKind kind, std::vector<CString> digital)
        : ProcessControlSetupPage(owner, Dialog::GetPageTemplate(kind)), m_kind(kind), m_digital(std::move(digital))
    {
    }
    CString GetTitle() override { return Dialog::GetDefaultTitle(m_kind); }
    void Apply(ProcessControlSession&) override { ++applied; }
    bool IsModified() override { return modified; }
    // Clears the modified flag as a stored page would, so a later look at the page finds nothing
    // left to keep.
    bool Commit() override
    {
        ++commits;
        modified = false;
        return true;
    }
    void OnPageNotification(int code, void* data) override
    {
        // The data is an output map only for this code, so the check must stay ahead of the cast.
        if (code != notifyDigitalOutputs)
            return;
        // The map belongs to the sender and is shared by the pages that get the notification,
        // which is how a name used on two pages reaches a count of 2. Empty names are counted as
        // well, so leaving them out of the check is up to the dialog.
        auto& uses = *static_cast<OutputUseMap*>(data);
        for (const CString& name : m_digital)
            ++uses[name];
    }
    int applied = 0;
    int commits = 0;
    bool modified = false;

private:
    Dialog::PageKind m_kind;
    std::vector<CString> m_digital;
};

class SetupDialog : public test::AutomationFixture
{
protected:
    // Template ids identify the tabs without relying on their titles, and come in the order in
    // which the dialog holds the pages.
    std::vector<UINT> TabTemplates(const Dialog& dialog)
    {
        std::vector<UINT> ids;
        for (ProcessControlSetupPage* page : dialog.GetTabs())
            ids.push_back(page->GetTemplateId());
        return ids;
    }
    // Both actuator pages report the outputs given.
    std::vector<OutputPage*> UseOutputs(std::vector<CString> alarms, std::vector<CString> analog)
    {
        // The pointers left from an earlier dialog must go, because that dialog owned its pages
        // and may have been destroyed. Without this, pages[0] would still mean the old page.
        pages.clear();
        // The factory runs later, when a dialog makes its pages, so it copies the output names.
        // The raw pointer is noted before the page is handed to the dialog.
        Dialog::SetPageFactory(Dialog::pageAlarmActuators,
                               [this, alarms](Dialog* owner)
                               {
                                   auto page = std::make_unique<OutputPage>(owner, Dialog::pageAlarmActuators, alarms);
                                   pages.push_back(page.get());
                                   return page;
                               });
        Dialog::SetPageFactory(Dialog::pageAnalogActuators,
                               [this, analog](Dialog* owner)
                               {
                                   auto page = std::make_unique<OutputPage>(owner, Dialog::pageAnalogActuators, analog);
                                   pages.push_back(page.get());
                                   return page;
                               });
        return pages;
    }
    // Not owned. The pointers are good only as long as the dialog that received the pages, so
    // tests read the counters while that dialog is still in scope.
    std::vector<OutputPage*> pages;
};
} // namespace

TEST_F(SetupDialog, TabsComeInTabOrderAndPTZOnlyWithItsFactories)
{
    {
        // The script holds the answers before any window opens, since DoModal does not return
        // until the dialog ends. The surrounding block also ends the dialog before the ticket is
        // checked, because a dialog takes its ticket on construction.
        test::ModalScript script;
        std::vector<UINT> seen;
        CString caption;
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          auto& dialog = static_cast<Dialog&>(window);
                          seen = TabTemplates(dialog);
                          caption = dialog.GetCaptionText();
                          // Index 3 is the fourth tab, the one with template 416. The caption has
                          // a leading space before the title.
                          dialog.SelectTab(3);
                          EXPECT_EQ(CString(" Actions"), dialog.GetCaptionText());
                          dialog.SelectTab(99); // ignored
                          EXPECT_EQ(3, dialog.GetCurrentIndex());
                          dialog.SelectPage(dialog.GetPage(Dialog::pageGeneral));
                          // The General page is the last of eleven tabs while the P&T tab is
                          // present, hence index 10.
                          EXPECT_EQ(10, dialog.GetCurrentIndex());
                          EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-setup.png"));
                          // Closing stores the current tab for the next opening, so the dialog
                          // goes back to the first one before it ends.
                          dialog.SelectTab(0);
                      });
        Dialog dialog;
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        // The order is that of the tabs, not of the numbers. Template 431, the ninth entry, is the
        // P&T tab and the only one missing from the second list below.
        EXPECT_EQ((std::vector<UINT>{398, 401, 406, 416, 182, 421, 442, 412, 431, 437, 411}), seen);
        EXPECT_EQ(CString(" Conditions"), caption);
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_NE(-1, script.Requests()[0].text.Find("Automation Mode")) << script.Requests()[0].text.GetString();
    }
    EXPECT_TRUE(Mode().CanStart()) << "the ticket is given back";

    // With this module disabled no P&T factory remains, and the tab must vanish without moving the
    // others out of order.
    RealtimeFactory::Instance().DisableModules({"PTZSimulated"});
    {
        test::ModalScript script;
        std::vector<UINT> seen;
        script.Dialog(IDCANCEL, [&](CWnd& window) { seen = TabTemplates(static_cast<Dialog&>(window)); });
        Dialog dialog;
        dialog.DoModal();
        EXPECT_EQ((std::vector<UINT>{398, 401, 406, 416, 182, 421, 442, 412, 437, 411}), seen);
    }
    // An empty list lets the module in again. The factory is a single shared instance, so the
    // setting would otherwise outlast this test.
    RealtimeFactory::Instance().DisableModules({});
}

TEST_F(SetupDialog, WhileRunningItAsksToStopAndClosesOnRefusal)
{
    StartMode();
    {
        test::ModalScript script;
        script.MessageBox(IDCANCEL);
        Dialog dialog;
        // DoModal gives IDCANCEL both when the user refuses to stop and when the opened dialog is
        // cancelled. The single request shows that here only the question appeared and no dialog.
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        ASSERT_EQ(1u, script.Requests().size());
        EXPECT_EQ(CString("Automation mode is running. Stop it?"), script.Requests()[0].text);
        // The type also carries the button bits, so the mask cuts it down to the icon before
        // comparing.
        EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION), script.Requests()[0].type & MB_ICONMASK);
    }
    EXPECT_TRUE(Mode().IsRunning());
    // OK stops it, and the dialog opens.
    test::ModalScript script;
    // The answers are used in the order given: first the question, then the dialog that opens
    // after it.
    script.MessageBox(IDOK).Dialog(IDCANCEL);
    Dialog dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_FALSE(Mode().IsRunning());
}

TEST_F(SetupDialog, ASecondEditorEndsAtOnce)
{
    // The ticket is taken by the constructor, so the first dialog blocks a second one without ever
    // being shown.
    Dialog first;
    EXPECT_TRUE(first.HasTicket());
    EXPECT_FALSE(CanOpenAutomationSetup());
    test::ModalScript script; // the second one never asks anything
    Dialog second;
    EXPECT_FALSE(second.HasTicket());
    // The second dialog is refused before any window or message appears, which the empty request
    // list confirms.
    EXPECT_EQ(IDCANCEL, second.DoModal());
    EXPECT_TRUE(script.Requests().empty());
}

TEST_F(SetupDialog, OKStartsWithTheDialogsSessionAfterStoringModifiedPages)
{
    // The two names differ, so the output check passes and the start goes on to the pages.
    UseOutputs({"DO1"}, {"AO1"});
    test::ModalScript script;
    ProcessControlSession* session = nullptr;
    script.Dialog(IDOK,
                  [&](CWnd& window)
                  {
                      // The callback runs while the dialog is open, which is when its pages and
                      // session exist and can be changed as a user would.
                      session = static_cast<Dialog&>(window).GetSession();
                      pages[0]->modified = true;
                  });
    Dialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(Mode().IsRunning());
    // The addresses are compared: the running mode works on the very session the dialog edited,
    // not on a second one loaded from the project.
    EXPECT_EQ(session, Mode().GetSession());
    EXPECT_EQ(1, pages[0]->commits);
    EXPECT_EQ(0, pages[1]->commits) << "an unmodified page is not stored";
    // Applying does not depend on the modified flag. Both pages hand their settings to the
    // session, though only one had to be stored.
    EXPECT_EQ(1, pages[0]->applied);
    EXPECT_EQ(1, pages[1]->applied);
}

TEST_F(SetupDialog, AnOutputUsedTwiceKeepsTheDialogOpenAndNamesItOnce)
{
    // DO1 is counted once by each page and reaches 2, DO2 stays at 1. The empty name also reaches
    // 2 but means no output, so it must not show up in the message.
    UseOutputs({"DO1", "DO2", ""}, {"DO1", ""});
    test::ModalScript script;
    // The dialog stays open after the message, and the script is asked again for the same dialog.
    // That makes three requests, with the message as the middle one.
    script.Dialog(IDOK).MessageBox(IDOK).Dialog(IDCANCEL);
    Dialog dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_EQ(3u, script.Requests().size());
    EXPECT_EQ(CString("DAQ Outputs:\nMultiple use of the same output is not allowed: DO1."), script.Requests()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), script.Requests()[1].type & MB_ICONMASK);
    EXPECT_FALSE(Mode().IsRunning());
    // The check comes before the start, so no page has put anything into the session yet.
    EXPECT_EQ(0, pages[0]->applied);
}

TEST_F(SetupDialog, AFailingPageStopsEverythingAndShowsItsTitle)
{
    class FailingPage : public OutputPage
    {
    public:
        using OutputPage::OutputPage;
        // The exception leaves the page, and the dialog has to catch it and turn its text into the
        // message.
        void Apply(ProcessControlSession&) override { throw new CCustomException("No output DO7."); }
    };
    Dialog::SetPageFactory(Dialog::pageActions,
                           [](Dialog* owner) {
                               // The page reports no outputs, so the check for double use passes
                               // and the failure comes from Apply alone.
                               return std::make_unique<FailingPage>(owner, Dialog::pageActions, std::vector<CString>{});
                           });
    test::ModalScript script;
    int current = -1;
    // The second dialog entry runs after the message has been answered, so it sees the tab to
    // which the dialog has switched.
    script.Dialog(IDOK).MessageBox(IDOK).Dialog(IDCANCEL, [&](CWnd& window)
                                                { current = static_cast<Dialog&>(window).GetCurrentIndex(); });
    Dialog dialog;
    dialog.DoModal();
    ASSERT_EQ(3u, script.Requests().size());
    // The message starts with the title of the page that failed, followed by the text of the
    // exception on its own line.
    EXPECT_EQ(CString("Actions:\nNo output DO7."), script.Requests()[1].text);
    EXPECT_EQ(3, current) << "the failing page is shown";
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_FALSE(Trace("ActionFunctionMonitor::Stop").empty()) << "what started was stopped";
}

TEST_F(SetupDialog, APendingProjectLoadClosesTheDialogWithoutStarting)
{
    UseOutputs({}, {});
    // This start comes from the dialog, and the loading step gets false for the flag, unlike the
    // P&T step in the unattended start above.
    GetAutomationStartSteps().startProjectLoading = [](bool interactive)
    {
        EXPECT_FALSE(interactive);
        return ProjectLoadingStart::LoadPending;
    };
    test::ModalScript script;
    script.Dialog(IDOK);
    Dialog dialog;
    // IDOK tells only that the dialog was confirmed. A caller must ask the mode itself whether it
    // is running.
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_FALSE(Mode().IsRunning());
    EXPECT_EQ(0, pages[0]->applied);
}

TEST_F(SetupDialog, ClosingTheProgramWhileOpenIsRefused)
{
    test::ModalScript script;
    // Starts as permission and is passed by address, so the dialog refuses by writing 0 into it.
    int allow = 1;
    // The message is raised inside the callback and takes the second entry of the script. Only
    // after that does the first entry's IDCANCEL end the dialog.
    script.Dialog(IDCANCEL, [&](CWnd& window) { static_cast<Dialog&>(window).OnMainFrameClosing(nullptr, &allow); })
        .MessageBox(IDOK);
    Dialog dialog;
    dialog.DoModal();
    EXPECT_EQ(0, allow);
    ASSERT_EQ(2u, script.Requests().size());
    EXPECT_EQ(CString("Please stop automation mode before closing program."), script.Requests()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), script.Requests()[1].type & MB_ICONMASK);
}

TEST_F(SetupDialog, CancelWithChangesAsksToKeepThem)
{
    // One row per answer to the question: what it is, whether the dialog then closes, and how
    // often the page is stored.
    struct Case
    {
        int answer;
        int closes;
        int commits;
    };
    // Cancel returns to the dialog with nothing stored, Yes stores once and closes, No closes and
    // drops the changes.
    for (const Case& c : {Case{IDCANCEL, 0, 0}, Case{IDYES, 1, 1}, Case{IDNO, 1, 0}})
    {
        // Has to be repeated in each pass, as the pages noted in the last one belonged to a dialog
        // that is gone.
        UseOutputs({}, {});
        test::ModalScript script;
        script.Dialog(IDCANCEL, [&](CWnd&) { pages[0]->modified = true; }).MessageBox(c.answer);
        // After the answer Cancel the dialog is still open and needs another way out. Clearing the
        // flag lets the second cancel pass without asking the question again.
        if (!c.closes)
            script.Dialog(IDCANCEL, [&](CWnd&) { pages[0]->modified = false; });
        Dialog dialog;
        // The project asks the open dialog about unsaved edits.
        int modified = 0;
        // Nothing has been changed at this point, so the dialog must leave the value it was given
        // at 0.
        dialog.QueryModified(ProjectManager::Instance(), modified);
        EXPECT_EQ(0, modified);
        // The result is the same for all three answers, so it does not tell whether the changes
        // were kept. The commit count does.
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(CString("Do you want to keep changes?"), script.Requests()[1].text);
        EXPECT_EQ(c.commits, pages[0]->commits) << c.answer;
    }
}

TEST_F(SetupDialog, GarbagePlacementAndPageOpenTheFirstTabAndAreWrittenAnew)
{
    m_app.WriteProfileString(names::ProcessControlSetupPlacement, names::Placement, "x,,;\x01 garbage");
    m_app.WriteProfileString(names::ProcessControlSetupPlacement, names::Page, "seven");
    // A word, a negative number and a number beyond the 32-bit range: each must lead to tab 0 and
    // not to an index outside the tabs.
    for (const char* page : {"seven", "-4", "99999999999"})
    {
        // Written again in each pass, because closing the dialog replaces it with the tab that was
        // last open.
        m_app.WriteProfileString(names::ProcessControlSetupPlacement, names::Page, page);
        test::ModalScript script;
        int current = -1;
        script.Dialog(IDCANCEL,
                      [&](CWnd& window)
                      {
                          auto& dialog = static_cast<Dialog&>(window);
                          current = dialog.GetCurrentIndex();
                          // Leaves on a tab other than the fallback, so that the stored 5 can only
                          // come from this closing.
                          dialog.SelectTab(5);
                      });
        Dialog dialog;
        dialog.DoModal();
        EXPECT_EQ(0, current) << page;
        // The default of -1 would show up if the value had not been written or could not be read
        // as a number.
        EXPECT_EQ(5, static_cast<int>(m_app.GetProfileInt(names::ProcessControlSetupPlacement, names::Page, -1)));
    }
    // The next opening shows the stored tab.
    test::ModalScript script;
    int current = -1;
    script.Dialog(IDCANCEL, [&](CWnd& window) { current = static_cast<Dialog&>(window).GetCurrentIndex(); });
    Dialog dialog;
    dialog.DoModal();
    // The 5 is the one stored by the last pass of the loop, so writing and reading agree across
    // two dialogs.
    EXPECT_EQ(5, current);
}
