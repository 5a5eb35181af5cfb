#pragma once
// What the auto-start, project-switch and telnet tests share: the automation fixture with a
// projects folder, projects whose master holds the synthetic pattern camera, a live document
// connected to it, the system log in a file of the test's own, and started program copies counted
// instead of run.

#include "AutomationFixture.h"
#include "LogText.h"

#include "basalt/AppConfig.h"
#include "basalt/CSV.h"
#include "basalt_desk/ModuleReloader.h"
#include "feedcore/RealtimeFactory.h"
#include "feedcore/SourceSettingsText.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/automation/RealtimeAutoStart.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "testsupport/ByteBuilder.h"
#include "win/Exception.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quarnet::test
{
inline int g_autoStartLaunches = 0;
inline void CountAutoStartLaunch()
{
    ++g_autoStartLaunches;
}

class AutoStartFixture : public AutomationFixture
{
protected:
    void SetUp() override
    {
        AutomationFixture::SetUp();
        RegisterTestTypes(true);
        AppConfig::Clear();
        RealtimeFactory::Instance().SetPluginFolder(RTL_PLUGIN_FOLDER);
        std::filesystem::create_directories(Folder());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        g_autoStartLaunches = 0;
        CModuleReloader::SetInstanceLauncher(CountAutoStartLaunch);
    }
    void TearDown() override
    {
        if (ThermoDoc* doc = ThermoDoc::GetLastCreated())
            delete doc;
        CModuleReloader::SetInstanceLauncher(nullptr);
        SystemLog::Instance().SetLogFilePath(CString());
        AppConfig::Clear();
        AutomationFixture::TearDown();
    }
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    // A project file with extra lines; with camera, the pattern camera is configured in it.
    void MakeProject(const std::string& name, const std::string& master, bool camera = false,
                     const std::string& lines = "")
    {
        std::ofstream out(Folder() + "/" + name + ".pproj");
        out << "; settings profile 1\nProject\\MasterProject=" << master << "\n" << lines;
        if (camera)
            out << CameraLines(32, 24) << "CameraLinkSettings\\FrameRate=10\n";
    }
    // The project lines that configure the pattern camera with frames of the size.
    std::string CameraLines(int width, int height) const
    {
        const ThermoSourceSettings map{{"Path", ImagePath().c_str()},
                                       {"Width", std::to_string(width).c_str()},
                                       {"Height", std::to_string(height).c_str()}};
        std::string settings = WriteToString(map).GetString();
        for (size_t at = settings.find('\\'); at != std::string::npos; at = settings.find('\\', at + 2))
            settings.insert(at, 1, '\\');
        return "CameraLinkSettings\\DriverId=TestPattern\nCameraLinkSettings\\TestPattern=" + settings + "\n";
    }
    void Open(const std::string& name)
    {
        CString error;
        ProjectManager::Instance().OpenProject(name.c_str(), &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
    }
    std::string ImagePath() const { return m_root.Path() + "/scene.lin"; }
    void WriteImage() const
    {
        std::vector<uint16_t> raw(32 * 24, 2000);
        ByteBuilder b;
        b.Raw(LinearImage(32, 24, raw));
        b.WriteFile(ImagePath());
    }
    // A live document with the project's camera.
    ThermoDoc* ConnectLive()
    {
        auto* doc = new ThermoDoc;
        EXPECT_TRUE(ConnectCamera(false));
        return doc;
    }
    // The text of the switch's failure; empty when it succeeded.
    static std::string StartProjectError(const char* name)
    {
        try
        {
            RealtimeAutoStart::Instance().StartProject(name);
        }
        catch (CException* e)
        {
            const CString text = GetErrorString(e);
            e->Delete();
            return text.GetString();
        }
        return std::string();
    }
    std::string Log() const { return ReadLogFile(m_root.Path() + "/events.txt"); }
    static RealtimeAutoStart& AutoStart() { return RealtimeAutoStart::Instance(); }
};
} // namespace quarnet::test
