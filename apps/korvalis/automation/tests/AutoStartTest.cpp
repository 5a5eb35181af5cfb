// Program auto-start and project switching: the settings (project, master project, registry),
// more program copies, the switch to another project with its equipment kept or renewed and its
// refusal of unsaved edits, and the auto-start dialog.

#include "AutoStartFixture.h"

#include "afx/FrameWnd.h"
#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt/CustomException.h"
#include "basalt/ProgramMultiInstance.h"
#include "basalt_desk/ModuleReloader.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/SourceSettingsText.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/AutoStartDialog.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocTemplate.h"
#include "korvalis/shell/ChangePasswordDialog.h"
#include "korvalis/shell/ProgramPassword.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/Gallery.h"
#include "testsupport/ModalScript.h"
#include "win/Exception.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
using AutoStartFixture = test::AutoStartFixture;
using test::g_autoStartLaunches;

// A running part that leases the DAQ device while automation runs, as the outputs do.
class DaqLeasingPart : public ProcessControlModeEventSink
{
public:
    void OnStarted(ProcessControlMode& mode) override
    {
        if (!held)
            mode.AcquireExistingDAQDevice(held);
    }
    void OnStopped(ProcessControlMode& mode) override { mode.ReleaseDAQDevice(held); }
    CRefcountPtr<DAQDevicePool> held;
};
} // namespace

TEST_F(AutoStartFixture, StartSettingsComeFromTheMasterAndAreWrittenIntoTheProject)
{
    MakeProject("Master", "", false, "AutoStart\\StartImageAcquisition=0\nAutoStart\\StartProcessControlMode=1\n");
    MakeProject("Line", "Master");
    MakeProject("Alone", "");
    Open("Line");
    EXPECT_FALSE(AutoStart().GetStartImageAcquisition());
    EXPECT_TRUE(AutoStart().GetStartProcessControlMode());
    Open("Alone"); // every opened project brings its own settings: the defaults here
    EXPECT_TRUE(AutoStart().GetStartImageAcquisition());
    EXPECT_FALSE(AutoStart().GetStartProcessControlMode());
    EXPECT_FALSE(ProjectManager::Instance().IsModified());
    AutoStart().SetStartProcessControlMode(true);
    EXPECT_TRUE(ProjectManager::Instance().IsModified());
    EXPECT_EQ(1,
              ProjectManager::Instance().GetProjectSection("AutoStart")->GetProfileInt("StartProcessControlMode", 0));
    EXPECT_EQ(1, ProjectManager::Instance().GetProjectSection("AutoStart")->GetProfileInt("StartImageAcquisition", 0));
    // The registry values are written at once and read back.
    AutoStart().SetPasswordLock(true);
    EXPECT_EQ(1u, m_app.GetProfileInt("AutoStart", "PasswordLock", 0));
    m_app.WriteProfileInt("AutoStart", "ProgramInstanceCount", 3);
    EXPECT_EQ(3, AutoStart().GetProgramInstanceCount());
    AutoStart().SetPasswordLock(false);
    m_app.WriteProfileInt("AutoStart", "ProgramInstanceCount", 1);
    AutoStart().Load();
}

TEST_F(AutoStartFixture, MoreInstancesStartOnlyWhileFewerRunThanConfigured)
{
    MakeProject("Line", "");
    Open("Line");
    ProgramMultiInstance self(4);
    const struct
    {
        int count;
        int launches;
    } cases[] = {{1, 0}, {2, 1}, {9, 1}}; // each copy starts one more; the largest number caps it
    for (const auto& c : cases)
    {
        g_autoStartLaunches = 0;
        AutoStart().SetProgramInstanceCount(c.count);
        EXPECT_EQ(c.launches, g_autoStartLaunches) << c.count;
    }
    // The copy that was started runs: two are enough for a count of 2.
    ProgramMultiInstance started(4);
    g_autoStartLaunches = 0;
    AutoStart().SetProgramInstanceCount(2);
    EXPECT_EQ(0, g_autoStartLaunches);
    AutoStart().SetProgramInstanceCount(1);
}

TEST_F(AutoStartFixture, RunConnectsTheCameraThenStartsAutomationThenMoreCopies)
{
    WriteImage();
    MakeProject("Line", "", true, "AutoStart\\StartImageAcquisition=0\nAutoStart\\StartProcessControlMode=1\n");
    Open("Line");
    ProgramMultiInstance self(4);
    m_app.WriteProfileInt("AutoStart", "ProgramInstanceCount", 2);
    auto* doc = new ThermoDoc;
    AutoStart().Run();
    ASSERT_NE(nullptr, doc->GetRealtimeSupply()); // automation alone still connects the camera first
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_EQ(1, g_autoStartLaunches);
    Mode().Stop();
    m_app.WriteProfileInt("AutoStart", "ProgramInstanceCount", 1);
    AutoStart().Load();
}

TEST_F(AutoStartFixture, AProjectOfTheSameMasterKeepsTheCameraAndLoadsItsCollection)
{
    WriteImage();
    MakeProject("Master", "", true, "DAQ\\Driver=Simulated\nDAQ\\Outputs=DO1:digital\n");
    MakeProject("A", "Master");
    MakeProject("B", "Master");
    Open("A");
    ThermoDoc* doc = ConnectLive();
    RealtimeSupply* supply = doc->GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    DaqLeasingPart part;
    Mode().Observers().AddSink(part);
    ASSERT_TRUE(Mode().TryCreateDAQDevice(part.held));
    StartMode();
    DAQDevicePool* device = static_cast<DAQDevicePool*>(part.held);

    // A's image composition; B has none of its own.
    ImageRecomposer* recomposer = supply->GetRecomposer();
    ASSERT_NE(nullptr, recomposer);
    ImageRecomposerLayout layout;
    layout.images_in_row = 3;
    recomposer->SetLayout(layout);
    recomposer->Save();
    ASSERT_TRUE(ProjectManager::Instance().Save());

    EXPECT_EQ("", StartProjectError("B"));
    // The frames are composed as the new project says.
    recomposer->GetLayout(layout);
    EXPECT_NE(3u, layout.images_in_row);
    // The device lived through the stop and the new start.
    EXPECT_EQ(device, static_cast<DAQDevicePool*>(part.held));
    EXPECT_EQ(CString("B"), ProjectManager::Instance().GetProjectName());
    EXPECT_EQ(doc, ThermoDoc::GetLastCreated());
    EXPECT_EQ(supply, doc->GetRealtimeSupply()); // the same connection
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_FALSE(doc->IsModified());

    // The current project again while it runs: nothing is reopened or restarted.
    ClearCallTrace();
    EXPECT_EQ("", StartProjectError("B"));
    for (const CString& entry : GetCallTrace())
        EXPECT_EQ(std::string::npos, std::string(entry.GetString()).find("::Stop")) << entry.GetString();

    // The new project's collection file is read into the live document.
    ASSERT_TRUE(doc->GetCollection()->SaveToText((Folder() + "/A.clt").c_str(), false));
    EXPECT_EQ("", StartProjectError("A"));
    EXPECT_EQ(CString("A"), ProjectManager::Instance().GetProjectName());
    EXPECT_EQ(supply, doc->GetRealtimeSupply());
    // A damaged one fails the switch with its reason.
    std::ofstream(Folder() + "/B.clt") << "this is no collection\n";
    const std::string error = StartProjectError("B");
    EXPECT_EQ(0u, error.find("Loading analysis collection failed. ")) << error;
    EXPECT_EQ(CString("B"), ProjectManager::Instance().GetProjectName());
    EXPECT_FALSE(doc->IsModified());
    Mode().Stop();
    Mode().Observers().RemoveSink(part);
}

TEST_F(AutoStartFixture, AnotherMasterClosesTheLiveDocumentAndConnectsAnew)
{
    WriteImage();
    MakeProject("Master", "", true);
    MakeProject("Other", "", true);
    MakeProject("A", "Master");
    // Documents are made as the program makes them: File New opens an empty thermogram window.
    m_app.AddDocTemplate(new ThermoDocTemplate(RUNTIME_CLASS(CFrameWnd)));
    Open("A");
    ThermoDoc* old = ConnectLive();
    RealtimeSupply* oldSupply = old->GetRealtimeSupply();
    ASSERT_NE(nullptr, oldSupply);
    StartMode();
    // The old document goes with its camera; the camera is connected again for the new master in
    // a new live document, and automation starts again.
    EXPECT_EQ("", StartProjectError("Other"));
    EXPECT_EQ(CString("Other"), ProjectManager::Instance().GetProjectName());
    ThermoDoc* doc = ThermoDoc::GetLastCreated();
    ASSERT_NE(nullptr, doc);
    RealtimeSupply* supply = doc->GetRealtimeSupply();
    ASSERT_NE(nullptr, supply);
    EXPECT_TRUE(supply->IsAcquiring());
    EXPECT_TRUE(Mode().IsRunning());
    EXPECT_FALSE(doc->IsModified());
    Mode().Stop();
    doc->SetRealtimeSupply(nullptr);
    doc->OnCloseDocument();
    EXPECT_EQ(nullptr, ThermoDoc::GetLastCreated());
}

TEST_F(AutoStartFixture, UnsavedChangesRefuseASwitchAndLoseNothing)
{
    MakeProject("A", "");
    MakeProject("B", "");
    Open("A");
    StartMode();
    AutoStart().SetStartImageAcquisition(false); // an unsaved edit of A
    ClearCallTrace();
    EXPECT_EQ("The current project has unsaved changes.", StartProjectError("B"));
    EXPECT_EQ(CString("A"), ProjectManager::Instance().GetProjectName());
    EXPECT_TRUE(ProjectManager::Instance().IsModified());
    EXPECT_TRUE(Mode().IsRunning()); // nothing was stopped
    EXPECT_TRUE(ProjectManager::Instance().Save());

    // Unsaved edits of the open image set count as well.
    auto* doc = new ThermoDoc;
    doc->SetModifiedFlag(TRUE);
    EXPECT_EQ("The current project has unsaved changes.", StartProjectError("B"));
    EXPECT_EQ(CString("A"), ProjectManager::Instance().GetProjectName());
    EXPECT_TRUE(doc->IsModified());
    Mode().Stop();
}

TEST_F(AutoStartFixture, DialogWithAMasterShowsTheMastersStartSettingsLocked)
{
    MakeProject("Master", "", false, "AutoStart\\StartProcessControlMode=0\nAutoStart\\StartImageAcquisition=0\n");
    MakeProject("Line", "Master");
    Open("Line");
    test::ModalScript script;
    script.Dialog(IDOK,
                  [](CWnd& window)
                  {
                      auto& dialog = dynamic_cast<AutoStartDialog&>(window);
                      EXPECT_TRUE(dialog.IsMasterLocked());
                      EXPECT_FALSE(dialog.GetDlgItem(AutoStartDialog::IDC_START_ACQUISITION)->IsWindowEnabled());
                      EXPECT_FALSE(dialog.GetDlgItem(AutoStartDialog::IDC_START_AUTOMATION)->IsWindowEnabled());
                      EXPECT_EQ(BST_UNCHECKED, dialog.IsDlgButtonChecked(AutoStartDialog::IDC_START_ACQUISITION));
                      CString caption;
                      dialog.GetWindowText(caption);
                      EXPECT_NE(-1, caption.Find("/Line/")) << caption.GetString();
                      // A click on the locked boxes is no edit: OK writes neither.
                      dialog.CheckDlgButton(AutoStartDialog::IDC_START_ACQUISITION, BST_CHECKED);
                  });
    AutoStartDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_FALSE(AutoStart().GetStartImageAcquisition());
    EXPECT_EQ(
        CString("(none)"),
        ProjectManager::Instance().GetProjectSection("AutoStart")->GetProfileString("StartImageAcquisition", "(none)"));
    EXPECT_FALSE(ProjectManager::Instance().IsModified());
}

TEST_F(AutoStartFixture, DialogTiesAcquisitionToAutomationAndAsksForAMissingPassword)
{
    MakeProject("Line", "");
    Open("Line");
    ProgramMultiInstance self(4);
    ASSERT_TRUE(GetProgramPassword().IsEmpty());
    auto click = [](CWnd& dialog, UINT id)
    {
        dialog.CheckDlgButton(id, dialog.IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    };
    test::ModalScript script;
    script
        .Dialog(IDOK,
                [&](CWnd& window)
                {
                    using D = AutoStartDialog;
                    CWnd* acquisition = window.GetDlgItem(D::IDC_START_ACQUISITION);
                    EXPECT_TRUE(acquisition->IsWindowEnabled());
                    window.CheckDlgButton(D::IDC_START_ACQUISITION, BST_UNCHECKED);
                    click(window, D::IDC_START_AUTOMATION);
                    EXPECT_EQ(BST_CHECKED, window.IsDlgButtonChecked(D::IDC_START_ACQUISITION));
                    EXPECT_FALSE(acquisition->IsWindowEnabled());
                    click(window, D::IDC_START_AUTOMATION);
                    EXPECT_TRUE(acquisition->IsWindowEnabled());
                    EXPECT_EQ(BST_CHECKED, window.IsDlgButtonChecked(D::IDC_START_ACQUISITION)); // kept
                    click(window, D::IDC_START_AUTOMATION);
                    // The lock without a password opens the password dialog; cancelled, no lock.
                    click(window, D::IDC_PASSWORD_LOCK);
                    EXPECT_EQ(BST_UNCHECKED, window.IsDlgButtonChecked(D::IDC_PASSWORD_LOCK));
                    window.SetDlgItemText(D::IDC_INSTANCE_COUNT, "3");
                    EXPECT_TRUE(test::SaveGalleryWindow(window, "korvalis-automation-autostart.png"));
                })
        .Dialog(IDCANCEL, [](CWnd& window) { EXPECT_NE(nullptr, dynamic_cast<ChangePasswordDialog*>(&window)); });
    AutoStartDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(AutoStart().GetStartProcessControlMode());
    EXPECT_TRUE(AutoStart().GetStartImageAcquisition());
    EXPECT_FALSE(AutoStart().GetPasswordLock());
    EXPECT_EQ(3, AutoStart().GetProgramInstanceCount());
    EXPECT_EQ(1, g_autoStartLaunches); // one more copy for the new count
    AutoStart().SetProgramInstanceCount(1);
    EXPECT_TRUE(ProjectManager::Instance().IsModified());
}
