#pragma once
// The program started as a user starts it on a project whose camera is the synthetic test pattern:
// the samples tool's FLIR picture gives the pattern its radiometry, 25 frames a second of which 5
// are processed. The start connects the camera and shows the live picture.

#include "afx/SysParams.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "testsupport/TempRoot.h"
#include "win/Registry.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace quarnet::test
{
class LiveProgram
{
public:
    LiveProgram()
    {
        afx::SetWorkAreaForTesting(RECT{0, 0, 1600, 1000});
        ProjectManager::ReleaseInstance();
        const std::string tool = std::string("'") + QUARNET_SAMPLES_TOOL + "' '" + Samples() + "' >/dev/null";
        EXPECT_EQ(0, std::system(tool.c_str()));
        std::filesystem::create_directories(ProjectsFolder());
        std::ofstream(ProjectsFolder() + "/Live.pproj")
            << "; settings profile 1\nProject\\MasterProject=\n"
            << "CameraLinkSettings\\DriverId=TestPattern\n"
            << "CameraLinkSettings\\TestPattern=Height=240;Path=" << Samples() << "/flir.fff;Width=320\n"
            << "CameraLinkSettings\\FrameRate=25\n"
            << "CameraLinkSettings\\ProcessingFrameRate=5\n";
        HKEY key = nullptr;
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Vantrel\\Korvalis", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr);
        const char project[] = "Live";
        RegSetValueEx(key, "CurrentProject", 0, REG_SZ, reinterpret_cast<const BYTE*>(project), sizeof project);
        RegCloseKey(key);
        RealtimeFactory::Instance().SetPluginFolder(RTL_PLUGIN_FOLDER);
    }
    ~LiveProgram()
    {
        afx::ResetWorkArea();
        ProjectManager::ReleaseInstance();
    }
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    // Starts the program; its document, live, or null.
    ThermoDoc* Start()
    {
        const char* argv[] = {"Korvalis"};
        app.SetCommandLine(1, argv);
        if (!app.InitInstance() || !app.m_pMainWnd)
            return nullptr;
        afx::PumpPending();
        ThermoDoc* doc = app.GetThermoDoc();
        return doc && doc->GetRealtimeSupply() ? doc : nullptr;
    }
    // Runs the program's message loop until done answers true or the limit has passed.
    void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            afx::PumpPending();
            QApplication::processEvents();
            app.OnIdle(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    CMainFrame* Main() const { return dynamic_cast<CMainFrame*>(app.m_pMainWnd); }
    // Ends the program with File › Exit; the program's exit code.
    int Exit()
    {
        if (ThermoDoc* doc = app.GetThermoDoc())
            doc->SetModifiedFlag(FALSE);
        ProjectManager::Instance().DiscardChanges();
        app.m_pMainWnd->PostMessage(WM_COMMAND, CMainFrame::kExitCommand, 0);
        return app.Run();
    }
    std::string Samples() const { return root.Path() + "/samples"; }
    std::string ProjectsFolder() const { return root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    std::string LogText() const
    {
        std::ifstream in(root.Path() + "/ProgramData/Vantrel/Korvalis/Logs/events.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ScopedQuarnetRoot root;
    KorvalisApp app;
};
} // namespace quarnet::test
