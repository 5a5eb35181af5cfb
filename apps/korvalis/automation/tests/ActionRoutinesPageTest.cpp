// The "Actions" page of the automation setup: the list of the session's routines with their
// triggers, the buttons and their states, the routine dialog it opens, Commit into the project and
// Apply that starts the routine controller only for a set with routines.
#include "korvalis/automation/ActionRoutinesSetupDialog.h"

#include "AutomationFixture.h"
#include "TestActionRoutine.h"
#include "afx/Controls.h"
#include "basalt/SettingsProfile.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace quarnet
{
namespace
{
using Dialog = ProcessControlSetupDialog;

class RoutinesPageCondition : public ActionCondition
{
public:
    explicit RoutinesPageCondition(const CString& name) : ActionCondition(name) {}
    // Stays at 0, so no routine is triggered by its condition, even while the controller runs
    // after Apply.
    int Evaluate(const CThermo*, ThermoProbeValueSource&, double) override { return 0; }
};

class RoutinesPageFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the project is opened in the surroundings it
        // prepares.
        test::AutomationFixture::SetUp();
        OpenPlantProject();
        test::RoutineJournal().clear();
    }
    // Runs the setup dialog on the Actions page; act works on it, then the dialog is cancelled.
    void RunSetup(std::function<void(Dialog&, ActionRoutinesSetupDialog&)> act, test::ModalScript& script)
    {
        // This only queues the step; it runs when the caller opens the dialog with DoModal. The
        // script is answered in the order in which windows open, so RunSetup comes before the
        // answers for dialogs that act opens. The function is captured by copy because RunSetup
        // has returned by then.
        script.Dialog(IDCANCEL,
                      [act](CWnd& window)
                      {
                          auto& dialog = static_cast<Dialog&>(window);
                          auto* page = static_cast<ActionRoutinesSetupDialog*>(dialog.GetPage(Dialog::pageActions));
                          dialog.SelectPage(page);
                          // The conditions go into the dialog's own session, because the routine
                          // dialogs opened later choose "Hot" and "Cold" from their trigger list
                          // by name.
                          dialog.GetSession()->GetConditions().Add(new RoutinesPageCondition("Hot"));
                          dialog.GetSession()->GetConditions().Add(new RoutinesPageCondition("Cold"));
                          act(dialog, *page);
                      });
    }
    static void Click(ActionRoutinesSetupDialog& page, UINT id)
    {
        // The command goes straight to the page, as a button would send it, but a disabled button
        // does not hold it back. Tests use this to check the handlers themselves. SendMessage
        // returns only after a dialog opened by the handler has been closed.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(page.GetDlgItem(id)->GetSafeHwnd()));
    }
    static bool Enabled(ActionRoutinesSetupDialog& page, UINT id) { return page.GetDlgItem(id)->IsWindowEnabled(); }
    static void Choose(CWnd& dialog, UINT id, const char* text)
    {
        // SetCurSel sends no notification, so CBN_SELCHANGE is sent by hand to let the dialog
        // react as to a user's choice. A text that is not in the list ends this helper but not the
        // step that called it.
        auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(static_cast<int>(id)));
        const int index = combo->FindStringExact(-1, text);
        ASSERT_GE(index, 0) << text;
        combo->SetCurSel(index);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    }
    // The answer of the routine dialog that adds a test routine with the label and trigger.
    static void AddTestRoutine(test::ModalScript& script, const char* label, const char* trigger,
                               const char* gallery = nullptr)
    {
        script.Dialog(IDOK,
                      [=](CWnd& window)
                      {
                          auto& routineDialog = static_cast<ActionRoutineDialog&>(window);
                          // The type is chosen before the label is set, because the label field
                          // lies on the panel the dialog gives for the routine.
                          Choose(window, ActionRoutineDialog::kTypeList, "Test routine");
                          Choose(window, ActionRoutineDialog::kTriggerList, trigger);
                          routineDialog.GetPanel()->SetDlgItemText(test::kTestRoutineLabel, label);
                          if (gallery)
                          {
                              EXPECT_TRUE(test::SaveGalleryWindow(window, gallery));
                          }
                      });
    }
    static std::vector<CString> Rows(ActionRoutinesSetupDialog& page)
    {
        std::vector<CString> rows;
        // A row becomes one text of both columns, such as "Test: Gate | Condition:Hot", so a
        // single comparison covers order, names and triggers.
        for (int row = 0; row < page.GetGrid().GetItemCount(); ++row)
            rows.push_back(page.GetGrid().GetItemText(row, 0) + " | " + page.GetGrid().GetCellText(row, 1));
        return rows;
    }

    test::ScopedTestRoutineType m_type;
};
} // namespace

TEST_F(RoutinesPageFixture, AnEmptyProjectShowsNoRowsWithTheButtonsOffAndApplyStartsNothing)
{
    test::ModalScript script;
    RunSetup(
        [&](Dialog& dialog, ActionRoutinesSetupDialog& page)
        {
            EXPECT_EQ(CString("Actions"), page.GetTitle());
            EXPECT_EQ(0, page.GetGrid().GetItemCount());
            EXPECT_EQ(-1, page.GetSelectedIndex());
            for (UINT id : {ActionRoutinesSetupDialog::kEdit, ActionRoutinesSetupDialog::kDelete,
                            ActionRoutinesSetupDialog::kUp, ActionRoutinesSetupDialog::kDown})
                EXPECT_FALSE(Enabled(page, id)) << id;
            EXPECT_TRUE(Enabled(page, ActionRoutinesSetupDialog::kAdd));
            // Edit, Delete and Up without a row do nothing.
            for (UINT id : {ActionRoutinesSetupDialog::kEdit, ActionRoutinesSetupDialog::kDelete,
                            ActionRoutinesSetupDialog::kUp, ActionRoutinesSetupDialog::kDown})
                Click(page, id);
            // The four clicks went past the disabled buttons to the page, and still nothing may
            // count as a change.
            EXPECT_FALSE(page.IsModified());

            // "Action" and "Trigger", 200 to 80, stretched over the list.
            CEntryGrid& grid = page.GetGrid();
            ASSERT_EQ(2, grid.GetColumnCount());
            EXPECT_EQ(CString("Action"), grid.GetColumnTitle(0));
            EXPECT_EQ(CString("Trigger"), grid.GetColumnTitle(1));
            CRect client;
            grid.GetClientRect(&client);
            EXPECT_EQ(client.Width(), grid.GetColumnWidth(0) + grid.GetColumnWidth(1));
            // With a client width of 420, for example, 420 * 200 / 280 gives 300 for the first
            // column and leaves 120 for the second. The tolerance of 1 is for the rounding of
            // other widths.
            EXPECT_NEAR(client.Width() * 200 / 280, grid.GetColumnWidth(0), 1);

            page.Apply(*dialog.GetSession());
            EXPECT_FALSE(ProcessControlMode::Instance().GetRoutineController().IsRunning());
        },
        script);
    Dialog dialog;
    dialog.DoModal();
}

TEST_F(RoutinesPageFixture, RoutinesAreAddedMovedEditedDeletedAndCommittedToTheProject)
{
    test::ModalScript script;
    RunSetup(
        [&](Dialog& dialog, ActionRoutinesSetupDialog& page)
        {
            // Each click opens the routine dialog, which the script answers with Gate and then
            // with Door, and returns when that dialog has closed.
            Click(page, ActionRoutinesSetupDialog::kAdd);
            Click(page, ActionRoutinesSetupDialog::kAdd);
            EXPECT_EQ((std::vector<CString>{"Test: Gate | Condition:Hot", "Test: Door | Condition:Cold"}), Rows(page));
            EXPECT_EQ(2u, dialog.GetSession()->GetRoutines().GetCount()) << "the session's set is edited";
            EXPECT_EQ(1, page.GetSelectedIndex()) << "the added row";
            EXPECT_TRUE(page.IsModified());
            // The added row is the last one, so there is nowhere further down for it to go.
            EXPECT_FALSE(Enabled(page, ActionRoutinesSetupDialog::kDown));
            EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-actions-page.png"));

            Click(page, ActionRoutinesSetupDialog::kUp);
            EXPECT_EQ((std::vector<CString>{"Test: Door | Condition:Cold", "Test: Gate | Condition:Hot"}), Rows(page));
            // The selection moves along with Door from row 1 to row 0, so the edits below change
            // Door and not Gate.
            EXPECT_EQ(0, page.GetSelectedIndex());
            EXPECT_FALSE(Enabled(page, ActionRoutinesSetupDialog::kUp));
            // Commit clears the modified flag here so that the following clicks can show whether
            // they set it again.
            ASSERT_TRUE(page.Commit());
            EXPECT_FALSE(page.IsModified());
            Click(page, ActionRoutinesSetupDialog::kUp);
            EXPECT_FALSE(page.IsModified()) << "Up on the first row";

            // A cancelled edit leaves the flag as it was; an edit taken sets it and refreshes the row.
            Click(page, ActionRoutinesSetupDialog::kEdit);
            EXPECT_FALSE(page.IsModified());
            Click(page, ActionRoutinesSetupDialog::kEdit);
            // The taken edit changed the selected row 0 from Door with Cold to "Gate house" with
            // Hot; Gate in row 1 is untouched.
            EXPECT_EQ((std::vector<CString>{"Test: Gate house | Condition:Hot", "Test: Gate | Condition:Hot"}),
                      Rows(page));
            EXPECT_TRUE(page.IsModified());

            // Delete asks first.
            page.SelectRow(1);
            // Answered with No, so both rows stay. The same click further down is answered with
            // Yes.
            Click(page, ActionRoutinesSetupDialog::kDelete);
            EXPECT_EQ(2, page.GetGrid().GetItemCount());
            Click(page, ActionRoutinesSetupDialog::kDelete);
            EXPECT_EQ((std::vector<CString>{"Test: Gate house | Condition:Hot"}), Rows(page));
            EXPECT_EQ(1u, page.GetRoutines()->GetCount());
            // The dialog is cancelled after this step, so the set read back at the end of the test
            // comes from this Commit.
            ASSERT_TRUE(page.Commit());

            ActionRoutineController& controller = ProcessControlMode::Instance().GetRoutineController();
            page.Apply(*dialog.GetSession());
            EXPECT_TRUE(controller.IsRunning());
            // Stopped inside the step, while the dialog and its session still exist.
            controller.Stop();
        },
        script);
    // The answers are queued in the order in which the clicks above ask for them: two adds, a
    // cancelled edit, an edit that is taken, then No and Yes for the deletion. They have to be in
    // the script before DoModal, which runs the step that uses them up.
    AddTestRoutine(script, "Gate", "Hot", "korvalis-automation-routine-dialog.png");
    AddTestRoutine(script, "Door", "Cold");
    script.Dialog(
        IDCANCEL, [](CWnd& window)
        { static_cast<ActionRoutineDialog&>(window).GetPanel()->SetDlgItemText(test::kTestRoutineLabel, "X"); });
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      Choose(window, ActionRoutineDialog::kTriggerList, "Hot");
                      static_cast<ActionRoutineDialog&>(window).GetPanel()->SetDlgItemText(test::kTestRoutineLabel,
                                                                                           "Gate house");
                  });
    script.MessageBox(IDNO).MessageBox(IDYES);
    {
        // The block ends the dialog before the stored set is read, so the checks at the end see
        // what the project holds and nothing from the page.
        Dialog dialog;
        dialog.DoModal();
    }
    // Request 0 is the setup dialog, 1 to 4 are the routine dialogs, 5 and 6 the two delete
    // questions. The assertion guards the index used next.
    ASSERT_GE(script.Requests().size(), 7u);
    EXPECT_EQ(CString("Delete the selected action?"), script.Requests()[5].text);

    // The stored set is read by the next setup and by the start from the project.
    CRefcountPtr<ActionRoutineSet> read(new ActionRoutineSet);
    LoadActionRoutineSet(*read);
    ASSERT_EQ(1u, read->GetCount());
    EXPECT_EQ(CString("Test: Gate house"), read->GetAt(0)->GetDescription());
    // The stored trigger is the bare condition name; "Condition:" is put in front of it just for
    // the grid.
    EXPECT_EQ(CString("Hot"), read->GetAt(0)->GetTriggerCondition());
}
} // namespace quarnet
