#include "korvalis/automation/ProjectManager.h"

#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/ProgramSettings.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
std::unique_ptr<ProjectManager>& Holder()
{
    static std::unique_ptr<ProjectManager> holder;
    return holder;
}

bool DefaultOpener(const CString& path, CString& error)
{
    struct stat st
    {
    };
    if (::stat(path.GetString(), &st) != 0)
    {
        if (errno == ENOENT)
            return true; // a new project: it exists on disk once saved
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode))
    {
        error = "'" + path + "' is not a file.";
        return false;
    }
    FILE* file = std::fopen(path.GetString(), "rb");
    if (!file)
    {
        error = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

ProjectManager::ProfileOpener g_opener = &DefaultOpener;

std::vector<ProjectEventSink*>& Sinks()
{
    static std::vector<ProjectEventSink*> sinks;
    return sinks;
}

CString ReadCurrentProject()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return CString();
    HKEY key = app->GetAppRegistryKey();
    if (!key)
        return CString();
    char buffer[1024] = {};
    DWORD type = 0, size = sizeof(buffer) - 1;
    CString name;
    if (RegQueryValueEx(key, "CurrentProject", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        name = buffer;
    RegCloseKey(key);
    return name;
}
} // namespace

ProjectManager& ProjectManager::Instance()
{
    std::unique_ptr<ProjectManager>& holder = Holder();
    if (!holder)
        holder.reset(new ProjectManager);
    return *holder;
}

void ProjectManager::ReleaseInstance()
{
    Holder().reset();
}

void ProjectManager::AddSink(ProjectEventSink* sink)
{
    std::vector<ProjectEventSink*>& sinks = Sinks();
    if (sink && std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
        sinks.push_back(sink);
}

void ProjectManager::RemoveSink(ProjectEventSink* sink)
{
    std::vector<ProjectEventSink*>& sinks = Sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

CString ProjectManager::AppendProjectToTitle(const CString& title, bool /*withMaster*/) const
{
    return title + "/" + m_projectName;
}

void ProjectManager::ChangeProject(const CString& name)
{
    if (name == m_projectName)
        return;
    m_projectName = name;
    // A sink may remove itself (or another) while it is told.
    const std::vector<ProjectEventSink*> sinks = Sinks();
    for (ProjectEventSink* sink : sinks)
    {
        const std::vector<ProjectEventSink*>& now = Sinks();
        if (std::find(now.begin(), now.end(), sink) != now.end())
            sink->OnCurrentProjectChanged();
    }
}

void ProjectManager::SetProfileOpener(ProfileOpener opener)
{
    g_opener = opener ? opener : &DefaultOpener;
}

CString ProjectManager::GetProjectsFolder()
{
    if (!m_projectsFolder.IsEmpty())
        return m_projectsFolder;
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    CString folder;
    if (!info || !GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), "Projects", 1))
        folder = GetPathToExe() + "/Projects";
    m_projectsFolder = folder;
    return m_projectsFolder;
}

CString ProjectManager::GetProjectPath(const CString& name)
{
    return GetProjectsFolder() + "/" + name + ".pproj";
}

bool ProjectManager::OpenProfile(const CString& name, CString& error)
{
    return g_opener(GetProjectPath(name), error);
}

CString ProjectManager::MakeNewProjectName()
{
    const int index = GetConfigurationInstanceIndex();
    CString name;
    for (int i = 1; i <= 1000; ++i)
    {
        name.Format("project%d", i);
        if (index > 0)
            name.AppendFormat("-%d", index + 1);
        struct stat st
        {
        };
        if (::stat(GetProjectPath(name).GetString(), &st) != 0)
            break;
    }
    return name;
}

ProjectManager::ProjectManager()
{
    const CString stored = ReadCurrentProject();
    CString error;
    if (stored.IsEmpty())
    {
        m_projectName = MakeNewProjectName();
        if (!OpenProfile(m_projectName, error))
        {
            m_state = StartupFatal;
            m_message.Format("Creating new project '%s' failed:\n'%s'\nProgram will quit.", m_projectName.GetString(),
                             error.GetString());
        }
        return;
    }
    m_projectName = stored;
    if (OpenProfile(stored, error))
        return;
    const CString firstError = error;
    m_projectName = MakeNewProjectName();
    error.Empty();
    if (OpenProfile(m_projectName, error))
    {
        m_state = StartupNewProject;
        m_message.Format(TranslateText("QV001778", "Loading project file '%s' failed with error:\n'%s'\nNew project "
                                                   "file '%s' will be used instead.")
                             .GetString(),
                         stored.GetString(), firstError.GetString(), m_projectName.GetString());
        return;
    }
    m_state = StartupFatal;
    m_message.Format(TranslateText("QV001779", "Loading project file '%s' failed with error:\n'%s'\nCreating new "
                                               "project '%s' also failed:\n'%s'\nProgram will quit.")
                         .GetString(),
                     stored.GetString(), firstError.GetString(), m_projectName.GetString(), error.GetString());
}

void ProjectManager::ReportStartupProblem(int& canContinue)
{
    canContinue = m_state == StartupFatal ? 0 : 1;
    if (m_state != StartupOk && !m_message.IsEmpty())
        AfxMessageBox(m_message, m_state == StartupFatal ? MB_ICONSTOP : MB_ICONEXCLAMATION);
}
} // namespace quarnet
