// Image-acquisition projects: the start-up choice, project files and their companions, master
// projects, saving and discarding, and names that could leave the projects folder.

#include "korvalis/automation/ProjectManager.h"

#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/ProgramSettings.h"
#include "basalt/SpecialInterfaceRegistry.h"
#include "basalt/WinAppRegistry.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/KorvalisProgramInfo.h"
#include "testsupport/ModalScript.h"
#include "testsupport/TempRoot.h"
#include "win/Exception.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quarnet;
namespace fs = std::filesystem;

namespace
{
// Runs ProjectManager against a temporary root, so the project files are real but belong to the
// test. Most tests first write .pproj files, or the stored name under CurrentProject, because the
// first Manager() call after a ReleaseInstance makes the start-up choice from what it finds there.
// Releasing the instance again within a test acts as a restart of the program. Results are then
// checked on three sides: the manager's own state, the files in the folder and the stored name.
// Errors arrive as thrown CException pointers, which ErrorOf turns into text, and notifications
// are collected by a Recorder.
class Projects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterKorvalisProgramInfo();
        // An instance left by earlier code would keep its own project and folder. Releasing it
        // makes the next Manager() call start from this test's files.
        ProjectManager::ReleaseInstance();
        fs::create_directories(Folder());
    }
    void TearDown() override
    {
        ProjectManager::ReleaseInstance();
        // The instance index is process-wide, and one test sets it to 1. Left there, later tests
        // would get names such as "project1-2" in place of "project1".
        SetConfigurationInstanceIndex(0);
        CSpecialInterfaceRegistry::Instance().Unregister(GetSpecialIID(ApplicationInfoCategory), IID_IApplicationInfo);
    }
    // Spelled out by hand as an independent expectation; the last test compares it with the folder
    // that the manager computes.
    std::string Folder() const { return m_root.Path() + "/ProgramData/Vantrel/Korvalis/Projects"; }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line runs. An existing file is replaced, and zero bytes inside the text are written
    // too.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name)) << text; }
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A saved project with one setting.
    void MakeProject(const std::string& name, const std::string& master = "")
    {
        // Health\Tag repeats the project's name, so a test can tell which file a value came from:
        // MakeProject("line2", "plant") stores Tag=line2 and names plant as the master.
        Write(name + ".pproj",
              "; settings profile 1\nProject\\MasterProject=" + master + "\nHealth\\Tag=" + name + "\n");
    }
    // The default "(none)" tells a name that was never stored from one that is stored but empty.
    static CString Stored() { return WinAppRegistry().GetString("CurrentProject", "(none)"); }
    static ProjectManager& Manager() { return ProjectManager::Instance(); }

    // Declared before the application object, so it is constructed first and destroyed last.
    test::ScopedQuarnetRoot m_root;
    CWinApp m_app{"Korvalis"};
};

// Listens for as long as it lives and appends one word per event, so a single string comparison
// checks the kind, number and order of the events. Tests create it after their opening steps to
// leave those events out. The destructor unregisters it, or the manager would keep a reference to
// a dead object.
struct Recorder : ProjectEventSink
{
    Recorder() { ProjectManager::AddObserver(*this); }
    ~Recorder() override { ProjectManager::RemoveObserver(*this); }
    void OnProjectChanged(ProjectManager&) override { events += "changed "; }
    void OnProjectLoaded(ProjectManager&) override { events += "loaded "; }
    void OnProjectReverted(ProjectManager&) override { events += "reverted "; }
    std::string events;
};

// Exceptions are thrown as pointers, so the text has to be copied out before Delete() ends the
// object. "(no error)" is returned when nothing was thrown; an exception of another type passes
// through and fails the test.
CString ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (CException* e)
    {
        char text[512] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        return text;
    }
    return "(no error)";
}

TEST_F(Projects, AFirstStartMakesANewProjectCurrentAndWritesNothing)
{
    EXPECT_EQ(CString("project1"), Manager().GetProjectName());
    // An empty folder with no stored name is a normal start. StartupNewProject is the state for a
    // stored project that could not be used.
    EXPECT_EQ(ProjectManager::StartupOk, Manager().GetStartupState());
    EXPECT_FALSE(Manager().IsModified());
    EXPECT_TRUE(Manager().Save()); // nothing to save
    // The name project1 exists in memory alone until something is saved: no file is made and no
    // name is stored.
    EXPECT_TRUE(fs::is_empty(Folder()));
    EXPECT_EQ(CString("(none)"), Stored());
    // The second instance of the program numbers its new projects apart.
    ProjectManager::ReleaseInstance();
    // Set between the release and the next Manager() call, because the name is chosen at start-up.
    // The index counts from 0 and the suffix from 1, so index 1 gives "-2".
    SetConfigurationInstanceIndex(1);
    EXPECT_EQ(CString("project1-2"), Manager().GetProjectName());
}

TEST_F(Projects, TheFirstSaveWritesAnOwnerOnlyFileAndRemembersTheProject)
{
    Manager().GetProjectSection("Health")->WriteProfileString("SysHealthDO", "out 1");
    // Writing through a section is enough to mark the project as modified.
    EXPECT_TRUE(Manager().IsModified());
    EXPECT_TRUE(Manager().Save());
    EXPECT_FALSE(Manager().IsModified());
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(File("project1.pproj").c_str(), &st));
    // The file holds scripts the program runs: no one but its owner may change it.
    EXPECT_EQ(static_cast<mode_t>(S_IRUSR | S_IWUSR), st.st_mode & 0777);
    EXPECT_EQ(CString("project1"), Stored());
    // Without the release the value could come from memory. The new instance has to find project1
    // by its stored name and read the file.
    ProjectManager::ReleaseInstance();
    EXPECT_EQ(CString("out 1"), Manager().GetProjectSection("Health")->GetProfileString("SysHealthDO", ""));
}

// Under the usual umask, a project file that others could read is narrowed by the next save and
// stays so at every later one, and the recovery copy is owner-only as written: either can hold
// the stream login.
TEST_F(Projects, SavedProjectsAndTheRecoveryCopyAreOwnerOnlyUnderTheUsualUmask)
{
    // With mask 022 a file created in the ordinary way comes out as 0644, so a result of 0600 must
    // come from the program itself. The call returns the former mask, which is kept to be put
    // back.
    const mode_t umaskBefore = ::umask(022);
    // Uses EXPECT because a lambda that returns a value cannot contain ASSERT. The zeroed struct
    // makes a failed stat yield mode 0, which matches no expected value.
    const auto mode = [&](const std::string& name)
    {
        struct stat st = {};
        EXPECT_EQ(0, ::stat(File(name).c_str(), &st)) << name;
        return st.st_mode & 0777;
    };
    MakeProject("Alpha");
    ::chmod(File("Alpha.pproj").c_str(), 0644);
    CString opened;
    Manager().OpenProject("Alpha", &opened);
    ASSERT_EQ(CString("Alpha"), Manager().GetProjectName()) << opened.GetString();
    // The first save meets the file at 0644, the second meets the one that the first save left.
    // The value differs each time so that there is a change to save.
    for (const char* value : {"out 1", "out 2"})
    {
        Manager().GetProjectSection("Health")->WriteProfileString("SysHealthDO", value);
        EXPECT_TRUE(Manager().Save());
        EXPECT_EQ(0600u, mode("Alpha.pproj")) << "after saving " << value;
    }
    // An unsaved edit is pending when the recovery copy is written beside the project file, under
    // its full name plus ".recovery".
    Manager().GetProjectSection("Health")->WriteProfileString("SysHealthDO", "out 3");
    CString recovery, error;
    ASSERT_TRUE(Manager().SaveRecoveryCopy(recovery, error)) << error.GetString();
    EXPECT_EQ(CString(File("Alpha.pproj.recovery").c_str()), recovery);
    EXPECT_EQ(0600u, mode("Alpha.pproj.recovery"));
    ::umask(umaskBefore);
}

TEST_F(Projects, NewNamesArePastEveryExistingProject)
{
    // Empty files are enough, as the names alone count here. Going up to 1000 catches a comparison
    // as text, where "project999" sorts after "project1000" and the next name would be one already
    // taken.
    for (int i = 1; i <= 1000; ++i)
        Write("project" + std::to_string(i) + ".pproj", "");
    EXPECT_EQ(CString("project1001"), Manager().GetProjectName());
}

TEST_F(Projects, RenamesChangeNamesOrNothing)
{
    MakeProject("Line");
    MakeProject("Other");
    Write("Line.txt", "notes");
    Manager().OpenProject("Line", nullptr);
    Recorder recorder;
    // A name that differs in case alone counts as the same name: the old spelling stays and no
    // event is sent.
    Manager().RenameProject("LINE");
    EXPECT_EQ(CString("Line"), Manager().GetProjectName());
    EXPECT_EQ(CString("Project with name 'Other' already exists."), ErrorOf([] { Manager().RenameProject("Other"); }));
    EXPECT_EQ(CString("Line"), Manager().GetProjectName());
    EXPECT_EQ("", recorder.events);
    // The refused rename must not have written over the other project's file.
    EXPECT_NE(std::string::npos, Read("Other.pproj").find("Tag=Other"));

    Manager().RenameProject("Belt");
    EXPECT_EQ("changed ", recorder.events);
    EXPECT_EQ(CString("Belt"), Manager().GetProjectName());
    // The companion file moves with the project: Line.txt becomes Belt.txt with its contents, and
    // neither old file is left.
    EXPECT_EQ("notes", Read("Belt.txt"));
    EXPECT_FALSE(fs::exists(File("Line.pproj")));
    EXPECT_FALSE(fs::exists(File("Line.txt")));
    EXPECT_EQ(CString("Belt"), Stored());
}

TEST_F(Projects, AFailedRenameRemovesOnlyWhatItCopied)
{
    MakeProject("a");
    Write("a.txt", "a's notes");
    // Files of the new name that were there before the rename: one in the way of a copy.
    Write("b.txt", "b's notes");
    Write("b.log", "b's log");
    Manager().OpenProject("a", nullptr);
    // No b.pproj exists, so the name is free as a project name and copying can begin; it then
    // fails because b.txt stands in the way of a.txt.
    EXPECT_NE(CString("(no error)"), ErrorOf([] { Manager().RenameProject("b"); }));
    EXPECT_EQ(CString("a"), Manager().GetProjectName());
    EXPECT_FALSE(fs::exists(File("b.pproj")));
    EXPECT_EQ("b's notes", Read("b.txt"));
    // Project a has no .log companion, so a clean-up that removed everything named "b.*" would be
    // caught here.
    EXPECT_EQ("b's log", Read("b.log"));
    EXPECT_EQ("a's notes", Read("a.txt"));
    EXPECT_TRUE(fs::exists(File("a.pproj")));
}

TEST_F(Projects, NamesThatAreNoPlainBaseNamesAreRefused)
{
    test::TempDir outside;
    std::ofstream(outside.File("x.pproj")) << "; settings profile 1\n";
    const std::string escape = "../../" + std::string(fs::path(outside.Path()).filename()) + "/x";
    // Path separators of both kinds, wildcards, a semicolon, a control character and the parent
    // folder's name.
    for (const std::string& name : {escape, std::string("a/b"), std::string("a\\b"), std::string("*"),
                                    std::string("a;b"), std::string("p?"), std::string("x\x01"), std::string("..")})
    {
        const CString text(name);
        // The query answers false without throwing, while the four operations below it throw.
        EXPECT_FALSE(Manager().ProjectExists(text)) << name;
        EXPECT_NE(CString("(no error)"), ErrorOf([&] { Manager().OpenProject(text, nullptr); })) << name;
        EXPECT_NE(CString("(no error)"), ErrorOf([&] { Manager().CreateProject(text, ""); })) << name;
        EXPECT_NE(CString("(no error)"), ErrorOf([&] { Manager().RenameProject(text); })) << name;
        EXPECT_NE(CString("(no error)"), ErrorOf([&] { Manager().SaveProjectAs(text); })) << name;
        // Checked after each name, so a refusal that had already switched the current project
        // would show up with the name that caused it.
        EXPECT_EQ(CString("project1"), Manager().GetProjectName()) << name;
    }
    EXPECT_NE(CString("(no error)"),
              ErrorOf([&] { Manager().OpenProjectFile(CString(outside.Path().c_str()) + "/a;b.pproj", nullptr); }));
    EXPECT_TRUE(fs::is_empty(Folder()));
}

TEST_F(Projects, ImportsRefuseAnExistingNameAndOpenTheCopy)
{
    MakeProject("Line");
    Manager().OpenProject("Line", nullptr);
    test::TempDir elsewhere;
    std::ofstream(elsewhere.File("Line.pproj")) << "; settings profile 1\nHealth\\Tag=elsewhere\n";
    std::ofstream(elsewhere.File("Cell.pproj")) << "; settings profile 1\nHealth\\Tag=cell\n";
    std::ofstream(elsewhere.File("Cell.py")) << "print(1)\n";
    EXPECT_EQ(CString("Project with name 'Line' already exists."),
              ErrorOf([&] { Manager().OpenProjectFile(CString(elsewhere.File("Line.pproj").c_str()), nullptr); }));
    // The Tag shows that the file in the projects folder is still the original and not the one
    // from elsewhere.
    EXPECT_NE(std::string::npos, Read("Line.pproj").find("Tag=Line"));
    Recorder recorder;
    CString error;
    Manager().OpenProjectFile(CString(elsewhere.File("Cell.pproj").c_str()), &error);
    // One event of each kind, with loaded before changed.
    EXPECT_EQ("loaded changed ", recorder.events);
    EXPECT_EQ(CString("Cell"), Manager().GetProjectName());
    // The script beside the imported project was copied along with it.
    EXPECT_EQ("print(1)\n", Read("Cell.py"));
    EXPECT_EQ(CString("cell"), Manager().GetProjectSection("Health")->GetProfileString("Tag", ""));
    // Opening the current project again from the projects folder does nothing.
    Manager().OpenProject("Cell", nullptr);
    EXPECT_EQ("loaded changed ", recorder.events);
}

TEST_F(Projects, MasterProjectsLendTheirSectionsAndDecorateTitles)
{
    MakeProject("plant");
    MakeProject("line2", "plant");
    Manager().OpenProject("line2", nullptr);
    EXPECT_EQ(CString("plant"), Manager().GetMasterName(false));
    // The same key is read from both projects, and the two values show that the sections are kept
    // apart.
    EXPECT_EQ(CString("plant"), Manager().GetMasterSection("Health")->GetProfileString("Tag", ""));
    EXPECT_EQ(CString("line2"), Manager().GetProjectSection("Health")->GetProfileString("Tag", ""));
    EXPECT_EQ(CString("Autostart - /line2<plant>/"), Manager().AppendProjectToTitle("Autostart", true));
    // An empty title drops the " - " separator, and false leaves out the master in angle brackets.
    EXPECT_EQ(CString("/line2/"), Manager().AppendProjectToTitle("", false));
    // The project itself as its own master stores no master.
    Manager().SetMasterProject("line2");
    EXPECT_TRUE(Manager().LacksMasterProject());
    // The default "x" would come back if the key were missing, so the empty result means that an
    // empty value is stored.
    EXPECT_EQ(CString(""), Manager().GetProjectSection("Project")->GetProfileString("MasterProject", "x"));
    // With true, a project without a master gives its own name.
    EXPECT_EQ(CString("line2"), Manager().GetMasterName(true));
}

TEST_F(Projects, NoToTheSaveQuestionReadsTheFileAgain)
{
    MakeProject("Line");
    Manager().OpenProject("Line", nullptr);
    // Taken before the revert and read after it, to show that a section already held follows the
    // project back to the file's values.
    CRefcountPtr<SettingsProfile> health = Manager().GetProjectSection("Health");
    health->WriteProfileString("Tag", "edited");
    Recorder recorder;
    test::ModalScript script;
    script.MessageBox(IDNO);
    // True lets the caller go on: answering No gives up the edit, not the action that asked.
    EXPECT_TRUE(Manager().QuerySaveChanges());
    EXPECT_EQ("reverted ", recorder.events);
    // Sections kept by observers read the project as it is on disk.
    EXPECT_EQ(CString("Line"), health->GetProfileString("Tag", ""));
    EXPECT_FALSE(Manager().IsModified());
    // Exactly one question was asked; the assertion also guards the index on the next line.
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_NE(-1, script.Requests()[0].text.Find("'Line'"));
}

TEST_F(Projects, BadFilesGiveStartUpStatesAndStayUntouched)
{
    // A stored project whose file is damaged: a new project is used and the file is kept.
    Write("broken.pproj", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // Start-up follows this stored name, so it is written before the first Manager() call.
    WinAppRegistry().WriteString("CurrentProject", "broken");
    EXPECT_EQ(ProjectManager::StartupNewProject, Manager().GetStartupState());
    EXPECT_EQ(CString("project1"), Manager().GetProjectName());
    EXPECT_NE(-1, Manager().GetStartupMessage().Find("broken"));
    // The file was written with an explicit length of 10, which keeps its two trailing zero bytes.
    // The same size afterwards shows that the new project did not overwrite it.
    EXPECT_EQ(10u, fs::file_size(File("broken.pproj")));

    // A master that does not open.
    ProjectManager::ReleaseInstance();
    MakeProject("line", "plant");
    Write("plant.pproj", "not a profile\n");
    WinAppRegistry().WriteString("CurrentProject", "line");
    // A failing master does not cost the project itself: "line" is opened and goes on without a
    // master.
    EXPECT_EQ(ProjectManager::StartupMasterFailed, Manager().GetStartupState());
    EXPECT_EQ(CString("line"), Manager().GetProjectName());
    EXPECT_TRUE(Manager().LacksMasterProject());

    // A stored name that could leave the folder is not followed.
    ProjectManager::ReleaseInstance();
    WinAppRegistry().WriteString("CurrentProject", "../../etc/passwd");
    EXPECT_EQ(CString("project1"), Manager().GetProjectName());
}

TEST_F(Projects, WithoutAProjectFileSectionsAreNullProfiles)
{
    // The new project's file cannot be opened: the start is fatal and nothing is kept.
    fs::create_directories(File("project1.pproj"));
    EXPECT_EQ(ProjectManager::StartupFatal, Manager().GetStartupState());
    CRefcountPtr<SettingsProfile> section = Manager().GetProjectSection("Health");
    // The cast shows that the caller gets a real object of the null type and not an empty pointer,
    // so sections can be used without a check.
    EXPECT_NE(nullptr, dynamic_cast<SettingsProfileNull*>(static_cast<SettingsProfile*>(section)));
    section->WriteProfileString("Tag", "x");
    // The write was dropped, so the read falls back to its default.
    EXPECT_EQ(CString("d"), section->GetProfileString("Tag", "d"));
    test::ModalScript script;
    script.MessageBox(IDOK);
    // Starts at 1, so the 0 expected below must have been set by the call.
    int canContinue = 1;
    Manager().ReportStartupProblem(canContinue);
    EXPECT_EQ(0, canContinue);
    ASSERT_EQ(1u, script.Requests().size());
    EXPECT_EQ(static_cast<UINT>(MB_ICONSTOP), script.Requests()[0].type & MB_ICONMASK);
}

TEST_F(Projects, TheProjectsFolderIsComputedOnceForEveryThread)
{
    CString first, second;
    // Nothing has called Manager() in this test yet, so the two threads may meet in creating the
    // instance as well as in computing the folder.
    std::thread a([&] { first = Manager().GetProjectsFolder(); });
    std::thread b([&] { second = Manager().GetProjectsFolder(); });
    // Both joins come before the comparison, so the threads have finished writing the strings that
    // it reads.
    a.join();
    b.join();
    EXPECT_EQ(CString(Folder().c_str()), first);
    EXPECT_EQ(first, second);
}
} // namespace
