#pragma once
// What the automation start, setup and panel tests share: a temporary data root with a project,
// the program's information (so projects live under that root), the program's start steps put
// back after each test, and no automation singleton left behind.

#include "afx/WinApp.h"
#include "basalt/CallTrace.h"
#include "basalt/RunLaterQueue.h"
#include "basalt/SettingsProfile.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WindowLayer.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/AutomationStart.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlPanel.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet::test
{
// A simulated DAQ device of its own name with the given outputs ("name:digital;name:analog:0:10:V");
// what its configuration refused goes to `errors`.
inline CRefcountPtr<DAQDevicePool> MakeSimulatedDAQ(const char* deviceName, const char* outputs,
                                                    std::vector<CString>& errors)
{
    CRefcountPtr<SettingsProfile> profile(new SettingsProfileFile(CString()));
    profile->WriteProfileString("DAQ\\Driver", "Simulated");
    profile->WriteProfileString("DAQ\\Device", deviceName);
    profile->WriteProfileString("DAQ\\Outputs", outputs);
    CRefcountPtr<SettingsProfile> section(new SettingsProfileSection(profile, "DAQ"));
    return CRefcountPtr<DAQDevicePool>(new DAQDevicePool(section, errors));
}

class AutomationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windows are translated as the program translates them.
        InstallBasaltIntoWindowLayer();
        RegisterKorvalisProgramInfo();
        ProjectManager::ReleaseInstance();
        ResetAutomationStartSteps();
        ClearCallTrace();
    }
    void TearDown() override
    {
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        ProjectManager::ReleaseInstance();
        ResetAutomationStartSteps();
        for (int kind = 0; kind < ProcessControlSetupDialog::kPageCount; ++kind)
            ProcessControlSetupDialog::SetPageFactory(static_cast<ProcessControlSetupDialog::PageKind>(kind), nullptr);
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    static ProcessControlMode& Mode() { return ProcessControlMode::Instance(); }
    // Starts automation mode as the start does once every part runs.
    static void StartMode() { Mode().OnStarted(CRefcountPtr<ProcessControlSession>(new ProcessControlSession)); }
    // The DAQ device the mode holds (a lease of the test's own, given back at once); null when none.
    static CRefcountPtr<DAQDevicePool> LeasedDAQDevice()
    {
        CRefcountPtr<DAQDevicePool> device;
        if (!Mode().AcquireExistingDAQDevice(device))
            return nullptr;
        CRefcountPtr<DAQDevicePool> kept = device;
        Mode().ReleaseDAQDevice(device);
        return kept;
    }

    // The automation log in the test's root ("events.txt") and a run-later queue of the test's
    // own when none exists; stopped after the mode is gone: what is still pending runs first.
    void StartEventLogAndQueue()
    {
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        if (!CRunLaterQueue::Exists())
        {
            CRunLaterQueue::Create();
            m_ownRunLaterQueue = true;
        }
    }
    void StopEventLogAndQueue()
    {
        CRunLaterQueue::RunPending();
        if (m_ownRunLaterQueue)
            CRunLaterQueue::Dispose();
        m_ownRunLaterQueue = false;
        SystemLog::Instance().SetLogFilePath(CString());
    }
    // Ends what a test of devices leaves behind: the mode (which gives its leases back), then the
    // log and queue, then the simulated devices the driver factory keeps between leases.
    void EndModeLogAndDevices()
    {
        if (ProcessControlMode::HasInstance())
            ProcessControlMode::DestroyInstance();
        StopEventLogAndQueue();
        RealtimeFactory::Instance().FreeDAQDeviceCache();
    }
    // Writes the project "Plant" (a settings profile with the given lines) and opens it.
    void OpenPlantProject(const std::string& lines = std::string())
    {
        const std::string folder = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Plant.pproj") << "; settings profile 1\nProject\\MasterProject=\n" << lines;
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }

    ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
    bool m_ownRunLaterQueue = false;
};

// The automation panel in a popup window of its own, as the panel's panes are tested.
class AutomationPanelFixture : public AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 320, 640), nullptr, 0);
        ASSERT_TRUE(
            panel.CreateEx(0, "KorvalisAutomationPanel", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 640), &parent, 7));
        parent.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        panel.DestroyWindow();
        parent.DestroyWindow();
        AutomationFixture::TearDown();
    }

    CWnd parent;
    ProcessControlPanel panel;
};
} // namespace quarnet::test
