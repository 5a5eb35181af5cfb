// The unattended restart of the whole program (a DAQ device found reset while automation starts
// by itself): the program asks nothing, keeps the project's unsaved changes in a recovery copy
// beside it, closes its document without the question, really ends and really starts a child
// program with the arguments it was started with; a program file that cannot start is reported.

#include "LogText.h"
#include "afx/MessageBox.h"
#include "basalt/RunLaterQueue.h"
#include "basalt_desk/ModuleReloader.h"
#include "kalo/tests/support/GradientThermogram.h"
#include "kalo/tests/support/TestTypes.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/KorvalisApp.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace quarnet
{
namespace
{
std::string ReadRestartFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterTestTypes(true);
        ProjectManager::ReleaseInstance();
        const std::string projects = m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects";
        std::filesystem::create_directories(projects);
        m_project = projects + "/Plant.pproj";
        std::ofstream(m_project) << "; settings profile 1\nProject\\MasterProject=\nNotes\\Shift=early\n";
        // The child stands for the program: it writes the arguments it got, one a line.
        m_child = m_root.Path() + "/child.sh";
        m_arguments = m_root.Path() + "/arguments.txt";
        std::ofstream(m_child) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << m_arguments
                               << ".tmp'\nmv '" << m_arguments << ".tmp' '" << m_arguments << "'\n";
        ::chmod(m_child.c_str(), 0700);
        CModuleReloader::SetProgramFile(m_child.c_str());
    }
    void TearDown() override
    {
        CModuleReloader::SetProgramFile(CString());
        SystemLog::Instance().SetLogFilePath(CString());
        ProjectManager::ReleaseInstance();
    }
    // Starts the program with the arguments and opens the project and an image, both with unsaved
    // changes.
    void StartWithChanges(std::vector<const char*> argv)
    {
        m_app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_TRUE(m_app.InitInstance());
        SystemLog::Instance().SetLogFilePath(CString((m_root.Path() + "/events.txt").c_str()));
        CString error;
        ProjectManager::Instance().OpenProject("Plant", &error);
        ASSERT_TRUE(error.IsEmpty()) << error.GetString();
        ProjectManager::Instance().GetProjectSection("Notes")->WriteProfileString("Shift", "late");
        ASSERT_TRUE(ProjectManager::Instance().IsModified());
        const std::string image = m_root.Path() + "/kiln.irsu";
        ASSERT_TRUE(test::WriteGradientThermogram(image, 16, 12));
        ASSERT_NE(nullptr, m_app.OpenDocumentFile(image.c_str()));
        ThermoDoc* document = m_app.GetThermoDoc();
        ASSERT_NE(nullptr, document);
        document->SetModifiedFlag(TRUE);
    }
    std::string Log() const { return test::ReadLogFile(m_root.Path() + "/events.txt"); }

    test::ScopedQuarnetRoot m_root;
    KorvalisApp m_app;
    std::string m_project;
    std::string m_child;
    std::string m_arguments;
};
} // namespace

TEST_F(ProgramRestart, AsksNothingKeepsTheChangesAndStartsTheProgramWithItsArguments)
{
    StartWithChanges({"Korvalis", "/NoSplash", "-Shift=night crew", "/\xC3\xA4"});
    // Any question would reach the script, which has no answer for it: the test would fail.
    test::ModalScript script;
    HealthMonitors::RestartProgram();
    EXPECT_EQ(nullptr, m_app.GetThermoDoc()) << "the document closed without its question";
    m_app.Run();
    EXPECT_TRUE(script.Requests().empty());

    // The child ran with the program's arguments.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(m_arguments) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ("/NoSplash\n-Shift=night crew\n/\xC3\xA4\n", ReadRestartFile(m_arguments));

    // The project file is as it was; the changes are in the recovery copy beside it, which the log
    // names, readable by its owner alone.
    EXPECT_NE(std::string::npos, ReadRestartFile(m_project).find("Notes\\Shift=early"));
    const std::string recovery = m_project + ".recovery";
    EXPECT_NE(std::string::npos, ReadRestartFile(recovery).find("Notes\\Shift=late"));
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(recovery.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    const std::string log = Log();
    EXPECT_EQ(1, test::CountOf(log, "The unsaved changes of project 'Plant' were kept in '" + recovery +
                                        "'; the project file is unchanged."))
        << log;
    EXPECT_EQ(1, test::CountOf(log, "The program restarts."));
    EXPECT_EQ(0, test::CountOf(log, "could not be started again"));
}

TEST(ProgramRestartFailure, AProgramFileThatCannotStartIsReported)
{
    CModuleReloader reloader;
    CString error;
    EXPECT_TRUE(reloader.StartPendingRestart(error)) << "nothing pending, nothing to start";
    CModuleReloader::SetProgramFile("/nonexistent/Korvalis");
    reloader.Restart();
    EXPECT_TRUE(reloader.IsRestartPending());
    EXPECT_FALSE(reloader.StartPendingRestart(error));
    EXPECT_EQ(CString("/nonexistent/Korvalis: No such file or directory"), error);
    EXPECT_FALSE(reloader.IsRestartPending()) << "tried once";
    CModuleReloader::SetProgramFile(CString());
}
} // namespace quarnet
