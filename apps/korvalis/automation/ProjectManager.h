#pragma once
// Image-acquisition projects. Exactly one project is current; every part of live acquisition and
// automation reads and writes a named section of it. A project is a settings-profile file
// "<name>.pproj" in the projects folder, with companion files of the same base name (copied,
// renamed and deleted with it); its name is kept in the registry value "CurrentProject" at the
// root of the program instance's profile. A project may name a master project, from which the
// sections of the shared equipment are read.
//
// Project names are plain base names: a name with a folder separator, "..", a wildcard, ";" or a
// control character is refused everywhere (so no name can reach outside the projects folder).
// New project files are readable and writable by their owner only: they hold scripts the program
// runs.

#include "basalt/EventSource.h"
#include "basalt/RefCount.h"
#include "basalt/SettingsProfile.h"
#include "win/String.h"

#include <memory>
#include <mutex>
#include <vector>

class CWnd;

namespace quarnet
{
class ProjectManager;

// Observers of the projects; every operation is empty unless an observer needs it.
class ProjectEventSink
{
public:
    virtual ~ProjectEventSink() = default;
    // The current project's name or identity changed (open, create, rename, save as).
    virtual void OnProjectChanged(ProjectManager&) {}
    // The settings of a newly opened project are in place (sent just before OnProjectChanged).
    virtual void OnProjectLoaded(ProjectManager&) {}
    // Unsaved changes were dropped and the settings read again.
    virtual void OnProjectReverted(ProjectManager&) {}
    // An observer with unsaved edits sets modified to 1.
    virtual void QueryModified(ProjectManager&, int& /*modified*/) {}
    // An observer writes its pending edits into the project; when it cannot it sets cancel to 1.
    virtual void StoreBeforeSave(ProjectManager&, int& /*cancel*/) {}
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

    // Observers, by reference; an observer removes itself before it goes. Kept apart from the
    // instance, so that observing does not make the start-up choice.
    static void AddObserver(ProjectEventSink& sink);
    static void RemoveObserver(ProjectEventSink& sink);

    const CString& GetProjectName() const { return m_projectName; }
    // The master's name; when there is none and orProjectName is set, the project's own.
    CString GetMasterName(bool orProjectName) const;
    bool LacksMasterProject() const { return !m_masterFile; }
    // A section of the project (the null profile before any project file was opened).
    CRefcountPtr<SettingsProfile> GetProjectSection(const CString& name);
    // A section of the master project; without one the project's own.
    CRefcountPtr<SettingsProfile> GetMasterSection(const CString& name);

    // "Projects" in the common application-data folder of the company and product (created),
    // else "Projects" beside the program; computed once, also when asked from two threads.
    CString GetProjectsFolder();
    CString GetTemplatesFolder();
    CString GetProjectPath(const CString& name);
    CString GetCurrentProjectPath();
    CString GetTemplatePath(const CString& name);
    // The project's analysis collection: the project file's path with the extension "clt".
    CString GetCollectionPath();
    // Whether the project file exists; false for a name that is no plain base name.
    bool ProjectExists(const CString& name);
    void ListProjects(std::vector<CString>& names);
    void ListTemplates(std::vector<CString>& names);
    // Whether the name can name a project (a plain base name).
    static bool IsValidProjectName(const CString& name);

    // Opening a project; a failing master project does not fail the open: error receives its
    // text. Other failures throw (CCustomException or file exceptions), the current project kept.
    void OpenProject(const CString& name, CString* error);
    void OpenProjectFile(const CString& path, CString* error);
    void OpenProjectFileAs(const CString& path, const CString& asName, CString* error);
    void CreateProject(const CString& name, const CString& templateName);
    void RenameProject(const CString& newName);
    void SaveProjectAs(const CString& newName);
    void SetMasterProject(const CString& name);

    bool IsModified();
    // False when the project was not saved (an observer cancelled, or an error was shown).
    bool Save();
    // Reads the project file again; false when that failed. Observers hear OnProjectReverted.
    bool DiscardChanges();
    // Asks to save unsaved changes: false when the user cancelled.
    bool QuerySaveChanges();
    // Writes the project with its unsaved changes to "<project file>.recovery" beside it (readable
    // by its owner only), for a program that must end without asking; the project file itself is
    // not changed. False (error says why) when there is nothing to keep or it cannot be written.
    bool SaveRecoveryCopy(CString& path, CString& error);

    // The title decorated with "/<project>/" (with withMaster and a master "/<project><master>/"),
    // after " - " when the title is not empty.
    CString AppendProjectToTitle(const CString& title, bool withMaster) const;
    CString AppendProjectToWindowTitle(CWnd* window, bool withMaster) const;

    int GetStartupState() const { return m_state; }
    const CString& GetStartupMessage() const { return m_message; }
    // Shows the start-up message (stop icon for state 2, exclamation icon otherwise); canContinue
    // becomes 0 only for state 2.
    void ReportStartupProblem(int& canContinue);

private:
    ProjectManager();
    static EventSourceT<ProjectEventSink>& Observers();
    void OpenCurrentProfile();
    // Makes name the current project with its settings file, without a master; on failure the
    // previous project stays current.
    void SwitchToProject(const CString& name);
    void LoadMasterReference();
    void StoreCurrentProjectName();
    CString MakeNewProjectName();
    void CheckName(const CString& name) const;
    void CheckNoConflict(const CString& name);
    // Copies every file "<oldName>.*" of the folder into the projects folder as "<newName>.*";
    // the copies made are appended to copied (also when a later copy fails).
    void CopyProjectFiles(const CString& folder, const CString& oldName, const CString& newName,
                          std::vector<CString>& copied);
    void DeleteProjectFiles(const CString& name);

    std::once_flag m_folderOnce;
    CString m_projectsFolder;
    CString m_projectName;
    CString m_masterName;
    CRefcountPtr<SettingsProfileSection> m_root;
    CRefcountPtr<SettingsProfileFile> m_projectFile;
    CRefcountPtr<SettingsProfileFile> m_masterFile;
    int m_state = StartupOk;
    CString m_message;
};
} // namespace quarnet
