// The project dialogs: when the project may be changed, the master combo with its separator entry,
// renaming and copying under the name check, and new projects from templates that need a master.

#include "AutomationFixture.h"

#include "afx/Controls.h"
#include "basalt/DialogEnter.h"
#include "feedcore/DAQDevicePool.h"
#include "korvalis/automation/NewProjectDialog.h"
#include "korvalis/automation/ProjectDialog.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Drives the project dialogs through their real message handlers, against project files written
// into a temporary folder. The fixture writes projects and templates, opens one through the
// ProjectManager singleton, and then sends a dialog the WM_COMMAND messages its controls would
// send. Each test queues its answers in a ModalScript before DoModal: one answer for each modal
// window, in the order the windows appear. The callbacks work on a dialog while it is open, and
// the recorded requests are checked after it closes. A click that opens another window therefore
// uses up the next answers in the queue.
class ProjectDialogFixture : public test::AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        // An ofstream does not create missing folders, so without this MakeProject would silently
        // write nothing and the failure would show only in Open.
        fs::create_directories(Folder());
    }
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // Replaces an existing project of the same name. The extra lines must bring their own line
    // ends. The stream is a temporary that closes at the end of the statement, so the file is
    // complete on disk when this returns.
    void MakeProject(const std::string& name, const std::string& master, const std::string& lines = "")
    {
        std::ofstream(Folder() + "/" + name + ".pproj")
            << "; settings profile 1\nProject\\MasterProject=" << master << "\n"
            << lines;
    }
    // Unlike MakeProject this adds no header: the text is the whole file, which lets a test write
    // a template that is not a profile at all.
    void MakeTemplate(const std::string& name, const std::string& text)
    {
        const std::string folder = ProjectManager::Instance().GetTemplatesFolder().GetString();
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name + ".pproj") << text;
    }
    void Open(const std::string& name)
    {
        CString error;
        ProjectManager::Instance().OpenProject(name.c_str(), &error);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    // Gives the index of the first entry whose text is exactly equal, case included, or -1 if
    // there is none.
    static int FindEntry(CComboBox& combo, const CString& text)
    {
        for (int i = 0; i < combo.GetCount(); ++i)
        {
            CString entry;
            combo.GetLBText(i, entry);
            if (entry == text)
                return i;
        }
        return -1;
    }
    // SetCurSel does not send CBN_SELCHANGE, so the notification is sent by hand; without it the
    // dialog's handler would not run. The selection is set first because the handler finds the
    // combo as it stands at that moment.
    static void Choose(CWnd& dialog, UINT id, int index)
    {
        static_cast<CComboBox*>(dialog.GetDlgItem(id))->SetCurSel(index);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->GetSafeHwnd()));
    }
    // SendMessage returns only when the handler has ended, so any window the click opens has been
    // answered and closed by then. Whether the button is enabled is not looked at.
    static void Click(CWnd& dialog, UINT id)
    {
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->GetSafeHwnd()));
    }
};
} // namespace

TEST_F(ProjectDialogFixture, RefusedWhileAutomationRunsAndWarnsOfALeasedDAQDevice)
{
    MakeProject("Line", "", "DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital\n");
    Open("Line");
    StartMode();
    {
        test::ModalScript script;
        script.MessageBox(IDOK);
        ProjectDialog dialog;
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        ASSERT_EQ(1u, script.Requests().size()); // the dialog itself never asked for anything
        EXPECT_EQ(CString("You cannot change project when automation mode is active."), script.Requests()[0].text);
    }
    Mode().Stop();
    CRefcountPtr<DAQDevicePool> daq;
    // The lease is held while the second dialog runs, and that is what makes the device count as
    // in use.
    ASSERT_TRUE(Mode().TryCreateDAQDevice(daq));
    {
        test::ModalScript script;
        // The warning is answered before the dialog is, and the dialog still opens and ends with
        // IDOK: a leased device warns, whereas running automation refuses.
        script.MessageBox(IDOK).Dialog(IDOK);
        ProjectDialog dialog;
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(CString("Error: DAQ device is in use."), script.Requests()[0].text);
    }
    Mode().ReleaseDAQDevice(daq);
}

TEST_F(ProjectDialogFixture, MasterComboRenameAndSaveAs)
{
    MakeProject("Master", "");
    MakeProject("Line", "Master");
    Open("Line");
    test::ModalScript script;
    // The requests are numbered in this order: 0 is the project dialog, 1 the name entry of
    // Rename, 2 the name entry of Save As, 3 the message box that refuses 'Line', and 4 the name
    // entry shown again, which is cancelled. Requests 1 to 4 run nested inside the callback of
    // request 0.
    script
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    auto& dialog = dynamic_cast<ProjectDialog&>(window);
                    CSeparatorComboBox& combo = dialog.GetMasterCombo();
                    // The separator entry, then every project; the master is selected.
                    ASSERT_EQ(3, combo.GetCount());
                    EXPECT_EQ(CString("Master"), GetSelectedProjectName(combo));
                    EXPECT_TRUE(dialog.GetDlgItem(ProjectDialog::IDC_MASTER_LINK)->IsWindowEnabled());
                    CString name;
                    dialog.GetDlgItemText(ProjectDialog::IDC_NAME, name);
                    EXPECT_EQ(CString("Line"), name);
                    EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-project.png"));

                    // Rename: the current name is accepted and changes nothing.
                    Click(dialog, ProjectDialog::IDC_RENAME);
                    EXPECT_EQ(CString("Line"), ProjectManager::Instance().GetProjectName());
                    // Save As refuses it: the project is on disk.
                    Click(dialog, ProjectDialog::IDC_SAVE_AS);
                    // This one click used up three answers: OK on the name, the message box, and
                    // the cancel that left the project as it was.
                    EXPECT_EQ(CString("Line"), ProjectManager::Instance().GetProjectName());

                    // The separator entry clears the master.
                    int none = -1;
                    // The separator is recognised by its item data of 1, not by its text or
                    // position.
                    for (int i = 0; i < combo.GetCount(); ++i)
                        if (combo.GetItemData(i) == 1)
                            none = i;
                    ASSERT_NE(-1, none);
                    Choose(dialog, ProjectDialog::IDC_MASTER, none);
                    EXPECT_TRUE(ProjectManager::Instance().LacksMasterProject());
                    EXPECT_FALSE(dialog.GetDlgItem(ProjectDialog::IDC_MASTER_LINK)->IsWindowEnabled());
                    // And a project chosen again sets it.
                    Choose(dialog, ProjectDialog::IDC_MASTER, FindEntry(combo, "Master"));
                    EXPECT_EQ(CString("Master"), ProjectManager::Instance().GetMasterName(false));
                })
        .Dialog(IDOK,
                [](CWnd& window)
                {
                    CString text;
                    window.GetDlgItemText(CDialogEnter::kEditId, text);
                    EXPECT_EQ(CString("Line"), text);
                    EXPECT_TRUE(window.GetDlgItem(IDOK)->IsWindowEnabled());
                })
        .Dialog(IDOK)
        .MessageBox(IDOK)
        .Dialog(IDCANCEL);
    ProjectDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(CString("Project with name 'Line' already exists."), script.Requests()[3].text);
}

TEST_F(ProjectDialogFixture, NameCheckAndTemplateMaster)
{
    MakeProject("Line", "");
    Open("Line");
    // With acceptCurrent the open project's own name passes, and "line" shows that case is ignored
    // there. Without it the same name is refused because the project exists, while "New" is free
    // either way.
    const struct
    {
        bool acceptCurrent;
        const char* text;
        bool valid;
    } names[] = {{true, "Line", true}, {true, "line", true}, {false, "Line", false}, {false, "New", true}};
    for (const auto& n : names)
    {
        NewNameDialogEnterCheck check(n.acceptCurrent);
        // A fresh string in each round, so a text left from an earlier name cannot satisfy the
        // check below.
        CString error;
        EXPECT_EQ(n.valid, check.Validate(n.text, error)) << n.text;
        EXPECT_EQ(n.valid ? CString() : CString("Project with name 'Line' already exists."), error);
    }
    EXPECT_FALSE(NewNameDialogEnterCheck(false).AcceptInput(""));

    MakeTemplate("Needs", "; settings profile 1\nProject\\MasterProject=Somewhere\n");
    MakeTemplate("Free", "; settings profile 1\nHealth\\Tag=x\n");
    MakeTemplate("Broken", "\x01\x02 no profile");
    // Only a template that can be read and names a master asks for one. "Needs" passes with "Line"
    // although it names "Somewhere": some master must be chosen, not that very one. Broken and
    // missing templates ask for nothing.
    const struct
    {
        const char* templateName;
        const char* master;
        bool ok;
    } templates[] = {{"Needs", "", false}, {"Needs", "Line", true}, {"Free", "", true},
                     {"Broken", "", true}, {"", "", true},          {"Missing", "", true}};
    for (const auto& t : templates)
    {
        CString error;
        EXPECT_EQ(t.ok, CheckTemplateMaster(t.templateName, t.master, error)) << t.templateName;
        EXPECT_EQ(t.ok ? CString() : CString("A master project is required by this project template."), error);
    }
}

TEST_F(ProjectDialogFixture, NewProjectDialogNeedsTheMasterItsTemplateNames)
{
    MakeProject("Line", "");
    MakeProject("Master", "");
    Open("Line");
    MakeTemplate("Needs", "; settings profile 1\nProject\\MasterProject=Master\n");
    test::ModalScript script;
    // Request 0 is the new-project dialog, 1 the message that refuses it, 2 the dialog shown
    // again. The second callback sets only the master, so the name and template checked at the end
    // also prove that the refused input was kept.
    script
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    CString name;
                    dialog.GetDlgItemText(NewProjectDialog::IDC_NAME, name);
                    EXPECT_EQ(CString("Line"), name);
                    auto* templates = static_cast<CComboBox*>(dialog.GetDlgItem(NewProjectDialog::IDC_TEMPLATE));
                    // The two entries are the one for no template and "Needs".
                    ASSERT_EQ(2, templates->GetCount());
                    EXPECT_EQ(CString(), GetSelectedProjectName(*templates)); // no template
                    dialog.SetDlgItemText(NewProjectDialog::IDC_NAME, "");
                    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
                    dialog.SetDlgItemText(NewProjectDialog::IDC_NAME, "Next");
                    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
                    // No master is chosen here, so the IDOK that follows this callback is refused.
                    Choose(dialog, NewProjectDialog::IDC_TEMPLATE, FindEntry(*templates, "Needs"));
                    EXPECT_TRUE(test::SaveGalleryWindow(dialog, "korvalis-automation-new-project.png"));
                })
        .MessageBox(IDOK)
        .Dialog(IDOK,
                [&](CWnd& dialog)
                {
                    auto* masters = static_cast<CComboBox*>(dialog.GetDlgItem(NewProjectDialog::IDC_MASTER));
                    Choose(dialog, NewProjectDialog::IDC_MASTER, FindEntry(*masters, "Master"));
                });
    CString name, templateName, masterName;
    ASSERT_TRUE(RunNewProjectDialog(nullptr, name, templateName, masterName));
    EXPECT_EQ(CString("A master project is required by this project template."), script.Requests()[1].text);
    EXPECT_EQ(CString("Next"), name);
    EXPECT_EQ(CString("Needs"), templateName);
    EXPECT_EQ(CString("Master"), masterName);
}
