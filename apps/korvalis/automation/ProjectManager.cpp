/*
 * Keeps one project current and maps its name to a settings file, from which callers get named
 * sections. At start-up the constructor takes the name stored in the registry or makes a fresh
 * one, and records the outcome for ReportStartupProblem instead of throwing. Opening goes through
 * OpenProjectFileAs, which copies files from other folders into the projects folder, switches the
 * profile, then loads the master project. Rename and save-as copy the file family and point the
 * existing profile object at the new path. Names are checked before they become paths, and
 * observers, held apart from the instance, are told after a change is in place.
 */
#include "korvalis/automation/ProjectManager.h"

#include "afx/MessageBox.h"
#include "afx/Wnd.h"
#include "basalt/CustomException.h"
#include "basalt/ProgramSettings.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "basalt/WinAppRegistry.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/Exception.h"

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace fs = std::filesystem;

namespace
{
// The dot is part of the constant because it is appended directly to names and compared with
// path::extension(), which returns the dot too.
const char kExtension[] = ".pproj";

std::unique_ptr<ProjectManager>& Holder()
{
    static std::unique_ptr<ProjectManager> holder;
    return holder;
}

// Takes over the exception: it is deleted here, so a handler may call this once and must not touch
// e afterwards. Text beyond the buffer is cut off.
CString ErrorText(CException* e)
{
    char buffer[1024] = {};
    e->GetErrorMessage(buffer, sizeof buffer);
    e->Delete();
    return buffer;
}

// A directory or a failing stat counts as no file, so a folder called "scan.pproj" does not make
// the project "scan" exist.
bool FileExists(const CString& path)
{
    struct stat st
    {
    };
    return ::stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

CString FolderOf(const CString& path)
{
    return CString(fs::path(path.GetString()).parent_path().string());
}

// Only the last extension is dropped: "/data/scan.v2.pproj" gives "scan.v2".
CString BaseNameOf(const CString& path)
{
    return CString(fs::path(path.GetString()).stem().string());
}

// Both paths are resolved first, so links and ".." do not make one folder look like two. Letter
// case is ignored as well. OpenProjectFileAs relies on the answer to decide whether files must be
// copied in.
bool SameFolder(const CString& a, const CString& b)
{
    std::error_code ec;
    const fs::path pa = fs::weakly_canonical(fs::path(a.GetString()), ec);
    const fs::path pb = fs::weakly_canonical(fs::path(b.GetString()), ec);
    return strcasecmp(pa.string().c_str(), pb.string().c_str()) == 0;
}

// The regular files "<name>.<any extension>" of a folder (sub-folders not entered).
std::vector<fs::path> FilesOf(const CString& folder, const CString& name)
{
    // The list is complete before the caller acts on it. Rename and save-as copy into the very
    // folder being listed, and a running iterator could otherwise meet the new files.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.GetString()), ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_regular_file(ec))
            continue;
        const fs::path& path = it->path();
        // The stem must match exactly: for "scan", both "scan.pproj" and "scan.clt" are taken, but
        // "scan.old.clt" has the stem "scan.old" and is left alone.
        if (path.stem().string() == name.GetString() && !path.extension().empty())
            files.push_back(path);
    }
    return files;
}

// Throws by pointer, as the catch (CException*) handlers and ErrorText, which deletes the object,
// expect.
[[noreturn]] void ThrowText(const CString& text)
{
    throw new CCustomException(text);
}

CString Conflict(const CString& name)
{
    CString message;
    // The translated text is used as the format string, so each translation has to keep exactly
    // one %s for the name.
    message.Format(TranslateText("QV001780", "Project with name '%s' already exists.").GetString(), name.GetString());
    return message;
}

CString FolderOfApp(const CString& sub)
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    CString folder;
    if (!info || !GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), sub, 1))
        folder = GetPathToExe() + "/Projects";
    return folder;
}
} // namespace

// A function-local static outlives any single manager: sinks stay registered across
// ReleaseInstance, and AddObserver works before the first Instance().
EventSourceT<ProjectEventSink>& ProjectManager::Observers()
{
    static EventSourceT<ProjectEventSink> observers;
    return observers;
}

void ProjectManager::AddObserver(ProjectEventSink& sink)
{
    Observers().AddSink(sink);
}

void ProjectManager::RemoveObserver(ProjectEventSink& sink)
{
    Observers().RemoveSink(sink);
}

ProjectManager& ProjectManager::Instance()
{
    // The program asks from its main thread only; the holder makes a new manager possible in tests.
    static std::mutex lock;
    // The constructor runs while this non-recursive mutex is held, so nothing it reaches may call
    // Instance() again.
    std::lock_guard guard(lock);
    std::unique_ptr<ProjectManager>& holder = Holder();
    if (!holder)
        holder.reset(new ProjectManager);
    return *holder;
}

void ProjectManager::ReleaseInstance()
{
    Holder().reset();
}

bool ProjectManager::IsValidProjectName(const CString& name)
{
    const std::string text = name.GetString();
    // Any ".." is refused, even inside a name: "a..b" fails while "a.b" passes.
    if (text.empty() || text == "." || text.find("..") != std::string::npos)
        return false;
    for (const char c : text)
    {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters. With it, names with non-ASCII letters pass.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
        if (std::string_view("/\\*?[];:<>|\"").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

void ProjectManager::CheckName(const CString& name) const
{
    if (!IsValidProjectName(name))
    {
        CString message;
        message.Format("'%s' is not a valid project name.", name.GetString());
        ThrowText(message);
    }
}

// An invalid name gets its own message here. ProjectExists alone would answer false for it, and
// the name would then pass as free.
void ProjectManager::CheckNoConflict(const CString& name)
{
    CheckName(name);
    if (ProjectExists(name))
        ThrowText(Conflict(name));
}

CString ProjectManager::GetProjectsFolder()
{
    // If the lookup throws, call_once leaves the flag unset and the next caller tries again. After
    // success the folder stays fixed for the life of this manager.
    std::call_once(m_folderOnce, [this] { m_projectsFolder = FolderOfApp("Projects"); });
    return m_projectsFolder;
}

CString ProjectManager::GetTemplatesFolder()
{
    return FolderOfApp("Project Templates");
}

// Pure string building without a check of the name. A caller with a name from outside has to run
// CheckName or IsValidProjectName first.
CString ProjectManager::GetProjectPath(const CString& name)
{
    return GetProjectsFolder() + "/" + name + kExtension;
}

CString ProjectManager::GetCurrentProjectPath()
{
    return GetProjectPath(m_projectName);
}

CString ProjectManager::GetTemplatePath(const CString& name)
{
    return GetTemplatesFolder() + "/" + name + kExtension;
}

CString ProjectManager::GetCollectionPath()
{
    return GetProjectsFolder() + "/" + m_projectName + ".clt";
}

bool ProjectManager::ProjectExists(const CString& name)
{
    return IsValidProjectName(name) && FileExists(GetProjectPath(name));
}

namespace
{
// Appends to names without clearing it. A folder that cannot be read adds nothing and raises no
// error. The extension test is case-sensitive.
void ListFolder(const CString& folder, std::vector<CString>& names)
{
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.GetString()), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == kExtension)
            names.push_back(CString(it->path().stem().string()));
}
} // namespace

void ProjectManager::ListProjects(std::vector<CString>& names)
{
    ListFolder(GetProjectsFolder(), names);
}

void ProjectManager::ListTemplates(std::vector<CString>& names)
{
    ListFolder(GetTemplatesFolder(), names);
}

CString ProjectManager::GetMasterName(bool orProjectName) const
{
    // The && binds tighter than the ?:, so the project's own name is returned only when the master
    // name is empty and the flag is set. With the flag clear the result may be empty.
    return m_masterName.IsEmpty() && orProjectName ? m_projectName : m_masterName;
}

CRefcountPtr<SettingsProfile> ProjectManager::GetProjectSection(const CString& name)
{
    if (!m_root)
        return CRefcountPtr<SettingsProfile>(new SettingsProfileNull);
    // Built on m_root rather than on m_projectFile, because m_root stays the same object when
    // another project is opened.
    return CRefcountPtr<SettingsProfile>(new SettingsProfileSection(m_root, name));
}

CRefcountPtr<SettingsProfile> ProjectManager::GetMasterSection(const CString& name)
{
    if (!m_masterFile)
        return GetProjectSection(name);
    // Tied to the master file of this moment. SetMasterProject creates a new file object, so
    // callers should ask for the section again after the master changed.
    return CRefcountPtr<SettingsProfile>(new SettingsProfileSection(m_masterFile, name));
}

void ProjectManager::SwitchToProject(const CString& name)
{
    const CString previous = m_projectName;
    // The name must be set first because OpenCurrentProfile derives the path from it. Restoring
    // the name is enough on failure, since that method changes no member until the file object has
    // been constructed.
    m_projectName = name;
    try
    {
        OpenCurrentProfile();
    }
    catch (...)
    {
        m_projectName = previous;
        throw;
    }
    // Cleared only after the switch succeeded, so a failed open leaves the previous master in use.
    // LoadMasterReference then compares the new project's entry with an empty name.
    m_masterName.Empty();
    m_masterFile = nullptr;
}

void ProjectManager::OpenCurrentProfile()
{
    // Constructed into a local first: if this throws, m_projectFile and m_root still refer to the
    // previous project.
    CRefcountPtr<SettingsProfileFile> file(new SettingsProfileFile(GetCurrentProjectPath(), false));
    m_projectFile = file;
    // Only the profile beneath the root is exchanged. Sections handed out by GetProjectSection
    // were built on this root and would be left on a discarded one if it were created anew.
    if (m_root)
        m_root->ReplaceProfile(file);
    else
        m_root = new SettingsProfileSection(file, CString());
}

void ProjectManager::LoadMasterReference()
{
    const CString master = GetProjectSection("Project")->GetProfileString("MasterProject", CString());
    // The second test covers a name that already matches while its file is not open. When the
    // entry and the current name are both empty nothing is called, which avoids writing to the
    // project's settings merely by opening it.
    if (master != m_masterName || (!master.IsEmpty() && !m_masterFile))
        SetMasterProject(master);
}

void ProjectManager::SetMasterProject(const CString& name)
{
    CRefcountPtr<SettingsProfile> project = GetProjectSection("Project");
    m_masterFile = nullptr;
    m_masterName.Empty();
    try
    {
        // An empty name removes the master. The project's own name is treated the same way, so a
        // project never becomes its own master, and the entry is written back empty.
        if (!name.IsEmpty() && name != m_projectName)
        {
            CheckName(name);
            m_masterFile = new SettingsProfileFile(GetProjectPath(name), false);
            m_masterName = name;
        }
        project->WriteProfileString("MasterProject", m_masterName);
    }
    catch (...)
    {
        m_masterFile = nullptr;
        m_masterName.Empty();
        // The entry is emptied as well, so the next load does not try the failing master again.
        // The exception still goes on to the caller, which decides how to report it.
        project->WriteProfileString("MasterProject", CString());
        throw;
    }
}

// A project without a file on disk is not recorded, so the next start does not look for one that
// was never saved. Save calls this again once the file has been written.
void ProjectManager::StoreCurrentProjectName()
{
    if (FileExists(GetCurrentProjectPath()))
        WinAppRegistry().WriteString("CurrentProject", m_projectName);
}

// Takes the first free number. If project1.pproj exists the result is "project2". With instance
// index 1 a suffix is added, giving "project1-2", so parallel instances try different names.
CString ProjectManager::MakeNewProjectName()
{
    const int index = GetConfigurationInstanceIndex();
    CString name;
    // Past project1000 the search goes on: a name that exists would reuse another project's file.
    for (int i = 1;; ++i)
    {
        name.Format("project%d", i);
        if (index > 0)
            name.AppendFormat("-%d", index + 1);
        if (!FileExists(GetProjectPath(name)))
            return name;
    }
}

// Ends in one of four states. Suppose "scan" is stored: if it opens, the state is StartupOk, or
// StartupMasterFailed when only its master fails. If it does not open, a fresh name such as
// "project1" is tried, giving StartupNewProject, or StartupFatal when that fails too. No stored
// name leads straight to a fresh project.
ProjectManager::ProjectManager()
{
    const CString stored = WinAppRegistry().GetString("CurrentProject", CString());
    if (stored.IsEmpty() || !IsValidProjectName(stored))
    {
        m_projectName = MakeNewProjectName();
        try
        {
            OpenCurrentProfile();
        }
        catch (CException* e)
        {
            m_state = StartupFatal;
            m_message.Format("Creating new project '%s' failed:\n'%s'\nProgram will quit.", m_projectName.GetString(),
                             ErrorText(e).GetString());
        }
        return;
    }
    m_projectName = stored;
    try
    {
        OpenCurrentProfile();
    }
    catch (CException* e)
    {
        // Read before the second attempt, because both messages below need the first error and
        // ErrorText deletes the exception.
        const CString firstError = ErrorText(e);
        m_projectName = MakeNewProjectName();
        try
        {
            OpenCurrentProfile();
            m_state = StartupNewProject;
            m_message.Format(TranslateText("QV001778", "Loading project file '%s' failed with error:\n'%s'\nNew "
                                                       "project file '%s' will be used instead.")
                                 .GetString(),
                             stored.GetString(), firstError.GetString(), m_projectName.GetString());
        }
        catch (CException* e2)
        {
            m_state = StartupFatal;
            m_message.Format(TranslateText("QV001779", "Loading project file '%s' failed with error:\n'%s'\nCreating "
                                                       "new project '%s' also failed:\n'%s'\nProgram will quit.")
                                 .GetString(),
                             stored.GetString(), firstError.GetString(), m_projectName.GetString(),
                             ErrorText(e2).GetString());
        }
        return;
    }
    try
    {
        LoadMasterReference();
    }
    catch (CException* e)
    {
        m_state = StartupMasterFailed;
        m_message = TranslateText("QV002335", "Loading master project file failed with error:") + "\n" + ErrorText(e);
    }
}

void ProjectManager::CopyProjectFiles(const CString& folder, const CString& oldName, const CString& newName,
                                      std::vector<CString>& copied)
{
    const fs::path target(GetProjectsFolder().GetString());
    for (const fs::path& source : FilesOf(folder, oldName))
    {
        const fs::path destination = target / (std::string(newName.GetString()) + source.extension().string());
        std::error_code ec;
        // With copy_options::none an existing destination is an error, not overwritten. A leftover
        // "new.clt" therefore stops the copy even though CheckNoConflict, which looks only for
        // "new.pproj", let the name through.
        if (!fs::copy_file(source, destination, fs::copy_options::none, ec))
        {
            throw new CFileException(CFileException::genericException, ec.value(), CString(source.string()));
        }
        // Recorded directly after the copy, so RenameProject can remove it if a later file fails.
        copied.push_back(CString(destination.string()));
        // Templates may be installed read-only; project files are the owner's alone.
        fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
}

// Errors are ignored: a file that cannot be removed stays behind and the loop goes on with the
// others.
void ProjectManager::DeleteProjectFiles(const CString& name)
{
    std::error_code ec;
    for (const fs::path& file : FilesOf(GetProjectsFolder(), name))
        fs::remove(file, ec);
}

void ProjectManager::OpenProject(const CString& name, CString* error)
{
    // The check has to come before the path is built. OpenProjectFileAs sees only the base name,
    // and for "../x" that is the harmless-looking "x".
    CheckName(name);
    OpenProjectFileAs(GetProjectPath(name), CString(), error);
}

void ProjectManager::OpenProjectFile(const CString& path, CString* error)
{
    OpenProjectFileAs(path, CString(), error);
}

// A file from another folder is copied in under its target name, and the copy is what gets opened.
// For example "/media/scan.pproj" with asName "test" becomes "test.pproj" in the projects folder,
// its companion files with it. A file already in the projects folder is opened in place by its
// base name.
void ProjectManager::OpenProjectFileAs(const CString& path, const CString& asName, CString* error)
{
    const CString folder = FolderOf(path);
    const CString sourceName = BaseNameOf(path);
    CheckName(sourceName);
    const CString name = asName.IsEmpty() ? sourceName : asName;
    CheckName(name);
    const bool outside = !SameFolder(folder, GetProjectsFolder());
    if (outside)
    {
        CheckNoConflict(name);
        std::vector<CString> copied;
        CopyProjectFiles(folder, sourceName, name, copied);
    }
    // The outside case must go on even when the names match: the current project may have no file
    // yet, and the copy just made has to be loaded.
    if (!outside && name.CompareNoCase(m_projectName) == 0)
        return;
    SwitchToProject(name);
    StoreCurrentProjectName();
    try
    {
        LoadMasterReference();
    }
    catch (CException* e)
    {
        const CString text =
            TranslateText("QV002335", "Loading master project file failed with error:") + "\n" + ErrorText(e);
        // The master's failure does not undo the open. CreateProject passes null here, and the
        // text is then dropped.
        if (error)
            *error = text;
    }
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectLoaded(*this); });
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectChanged(*this); });
}

void ProjectManager::CreateProject(const CString& name, const CString& templateName)
{
    CheckNoConflict(name);
    if (!templateName.IsEmpty())
    {
        CheckName(templateName);
        // Templates lie in a folder of their own, so this takes the copying path, which also
        // stores the name and fires both events.
        OpenProjectFileAs(GetTemplatePath(templateName), name, nullptr);
        return;
    }
    // Without a template only OnProjectChanged is fired, and the registry keeps the earlier name
    // until a save calls StoreCurrentProjectName.
    SwitchToProject(name);
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectChanged(*this); });
}

void ProjectManager::RenameProject(const CString& newName)
{
    CheckName(newName);
    // A new name that differs only in letter case, such as "Scan" for "scan", changes nothing and
    // raises no error.
    if (newName.CompareNoCase(m_projectName) == 0)
        return;
    CheckNoConflict(newName);
    const CString previous = m_projectName;
    std::vector<CString> copied;
    try
    {
        // The order protects the data: copy first, then repoint the profile, and delete the old
        // files last. A failing copy thus leaves the old family complete. A project not yet on
        // disk has nothing to copy.
        if (FileExists(GetCurrentProjectPath()))
            CopyProjectFiles(GetProjectsFolder(), previous, newName, copied);
        m_projectName = newName;
        if (m_projectFile)
            m_projectFile->ChangeFilePath(GetCurrentProjectPath());
        DeleteProjectFiles(previous);
        StoreCurrentProjectName();
    }
    catch (...)
    {
        // Only what this rename copied goes: files of the new name that were there stay.
        m_projectName = previous;
        if (m_projectFile)
            m_projectFile->ChangeFilePath(GetCurrentProjectPath());
        std::error_code ec;
        for (const CString& file : copied)
            fs::remove(fs::path(file.GetString()), ec);
        throw;
    }
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectChanged(*this); });
}

// Unlike a rename, the old files stay. Files are copied as they are on disk and Save is not called
// here, so pending edits still need one afterwards.
void ProjectManager::SaveProjectAs(const CString& newName)
{
    CheckNoConflict(newName);
    std::vector<CString> copied;
    if (FileExists(GetCurrentProjectPath()))
        CopyProjectFiles(GetProjectsFolder(), m_projectName, newName, copied);
    m_projectName = newName;
    if (m_projectFile)
        m_projectFile->ChangeFilePath(GetCurrentProjectPath());
    StoreCurrentProjectName();
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectChanged(*this); });
}

bool ProjectManager::IsModified()
{
    if (!m_projectFile)
        return false;
    int modified = 0;
    // One counter passes through all sinks, so a sink without edits should leave it alone rather
    // than set it to 0, which would wipe out another sink's answer.
    Observers().Fire([&](ProjectEventSink* sink) { sink->QueryModified(*this, modified); });
    return modified == 1 || m_projectFile->IsDirty();
}

bool ProjectManager::Save()
{
    if (!IsModified())
        return true;
    int cancel = 0;
    // Sinks put their pending edits into the profile before it is written; the file would
    // otherwise lack them. Any non-zero cancel ends the save with nothing written.
    Observers().Fire([&](ProjectEventSink* sink) { sink->StoreBeforeSave(*this, cancel); });
    if (cancel)
        return false;
    try
    {
        // Written owner-only from the start, an earlier file that others could read included.
        m_projectFile->Save();
    }
    catch (CException* e)
    {
        AfxMessageBox(TranslateText("QV002424", "Project settings were not saved because of an error.") + "\n" +
                          ErrorText(e),
                      MB_ICONERROR);
        return false;
    }
    StoreCurrentProjectName();
    return true;
}

bool ProjectManager::SaveRecoveryCopy(CString& path, CString& error)
{
    if (!m_projectFile || !IsModified())
        return false;
    int cancel = 0;
    Observers().Fire([&](ProjectEventSink* sink) { sink->StoreBeforeSave(*this, cancel); });
    const CString projectPath = m_projectFile->GetFilePath();
    // Appended after the full file name, as in "scan.pproj.recovery". Its extension is then
    // ".recovery", so ListProjects does not show it as a project.
    path = projectPath + ".recovery";
    bool saved = true;
    try
    {
        m_projectFile->ChangeFilePath(path);
        m_projectFile->Save(); // owner-only from the start
    }
    catch (CException* e)
    {
        error = ErrorText(e);
        saved = false;
    }
    // Outside the try so that it runs after success and failure alike. Otherwise the next Save
    // would write to the recovery file.
    m_projectFile->ChangeFilePath(projectPath);
    return saved;
}

bool ProjectManager::DiscardChanges()
{
    if (!IsModified())
        return true;
    bool result = true;
    {
        try
        {
            // The root is parked on the null profile and the file objects are released before the
            // file is opened again. If the reopening fails, sections stay on the null profile
            // instead of the dropped edits.
            CRefcountPtr<SettingsProfile> null(new SettingsProfileNull);
            if (m_root)
                m_root->ReplaceProfile(null);
            m_projectFile = nullptr;
            m_masterFile = nullptr;
            // Must be emptied, or LoadMasterReference would compare against the old name.
            m_masterName.Empty();
            OpenCurrentProfile();
            LoadMasterReference();
        }
        catch (CException* e)
        {
            e->Delete();
            result = false;
        }
    }
    // Fired after a failed reload too, since the old settings are gone either way. The result is
    // also false when only the master could not be loaded.
    Observers().Fire([this](ProjectEventSink* sink) { sink->OnProjectReverted(*this); });
    return result;
}

bool ProjectManager::QuerySaveChanges()
{
    if (!IsModified())
        return true;
    CString question;
    question.Format(TranslateText("QV001792", "Do you want to save changes made to project '%s'?").GetString(),
                    m_projectName.GetString());
    switch (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION))
    {
    case IDCANCEL:
        return false;
    case IDNO:
        DiscardChanges();
        return true;
    // Yes lands here. A save that fails or is cancelled by an observer returns false, so the
    // caller stops just as it does for Cancel.
    default:
        return Save();
    }
}

// With title "Viewer", project "scan" and master "rig" the result is "Viewer - /scan<rig>/"; with
// an empty title and no master it is "/scan/".
CString ProjectManager::AppendProjectToTitle(const CString& title, bool withMaster) const
{
    CString decoration = m_projectName;
    if (withMaster && m_masterFile)
        decoration += "<" + m_masterName + ">";
    decoration = "/" + decoration + "/";
    return title.IsEmpty() ? decoration : title + " - " + decoration;
}

CString ProjectManager::AppendProjectToWindowTitle(CWnd* window, bool withMaster) const
{
    CString title;
    // A null window is treated as an empty title, so only the decoration is returned.
    if (window)
        window->GetWindowText(title);
    return AppendProjectToTitle(title, withMaster);
}

void ProjectManager::ReportStartupProblem(int& canContinue)
{
    // Set before the message box appears, and set for every state, so the caller can rely on it
    // even when nothing is shown.
    canContinue = m_state == StartupFatal ? 0 : 1;
    if (m_state != StartupOk && !m_message.IsEmpty())
        AfxMessageBox(m_message, m_state == StartupFatal ? MB_ICONSTOP : MB_ICONEXCLAMATION);
}
} // namespace quarnet
