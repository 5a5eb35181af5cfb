#pragma once
// The image-acquisition projects: exactly one project is current; its name is kept in the
// registry value "CurrentProject" at the root of the program instance's profile, its settings in
// "<name>.pproj" in the projects folder. This is the start-up side: the choice of the project when
// the program starts, the start-up state that choice leaves, and its report to the user. The
// project files' contents and the project operations come with the automation work.

#include "win/String.h"

#include <memory>

namespace quarnet
{
// Told when the current project changes (windows whose titles name the project).
class ProjectEventSink
{
public:
    virtual ~ProjectEventSink() = default;
    virtual void OnCurrentProjectChanged() = 0;
};

class ProjectManager
{
public:
    enum StartupState
    {
        StartupOk = 0,
        StartupNewProject = 1, // the stored project failed, a new one is used
        StartupFatal = 2,      // the program will quit
        StartupMasterFailed = 3
    };

    // Created on first use; the constructor makes the start-up choice.
    static ProjectManager& Instance();
    // Drops the manager, so that the next Instance() makes the choice again (a program started
    // more than once in one process, as the tests do).
    static void ReleaseInstance();

    // How a project's settings file is opened: true when it can be used (a file that does not exist
    // yet is a new, empty project); error receives the reason otherwise. Null restores the default,
    // which refuses a path that exists but is not a readable file.
    typedef bool (*ProfileOpener)(const CString& path, CString& error);
    static void SetProfileOpener(ProfileOpener opener);

    const CString& GetProjectName() const { return m_projectName; }
    // The title followed by "/" and the current project's name. Projects have no master project
    // yet, so withMaster adds nothing.
    CString AppendProjectToTitle(const CString& title, bool withMaster) const;
    // Makes another project current and tells the sinks (the project dialog's way in).
    void ChangeProject(const CString& name);

    // Observers of the current project, by pointer; a sink removes itself before it goes. Kept
    // apart from the instance, so that observing does not make the start-up choice.
    static void AddSink(ProjectEventSink* sink);
    static void RemoveSink(ProjectEventSink* sink);
    int GetStartupState() const { return m_state; }
    const CString& GetStartupMessage() const { return m_message; }

    // "Projects" in the common application-data folder of the company and product (created), else
    // "Projects" beside the program; computed once.
    CString GetProjectsFolder();
    CString GetProjectPath(const CString& name);

    // Before the program closes: true when it may close. Nothing of a project is left unsaved
    // until projects can be edited, so it always may.
    bool QuerySaveChanges() { return true; }

    // Unsaved changes of the acquisition project (frames captured into it and their collection).
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // Writes the project; its changes are then saved.
    bool Save()
    {
        m_modified = false;
        return true;
    }
    // Drops the unsaved changes.
    void Revert() { m_modified = false; }

    // Shows the start-up message (stop icon for state 2, exclamation icon otherwise); canContinue
    // becomes 0 only for state 2.
    void ReportStartupProblem(int& canContinue);

private:
    ProjectManager();
    bool OpenProfile(const CString& name, CString& error);
    CString MakeNewProjectName();

    CString m_projectsFolder;
    CString m_projectName;
    int m_state = StartupOk;
    CString m_message;
    bool m_modified = false;
};
} // namespace quarnet
