#include "basalt_desk/ModuleReloader.h"

#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "basalt/TranslatorCSV.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>

extern char** environ;

namespace quarnet
{
namespace
{
CModuleReloader::RestartLauncher g_launcher = nullptr;
CModuleReloader::InstanceLauncher g_instanceLauncher = nullptr;

void StartProgramAgain()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return;
    path[length] = '\0';
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    // The new instance outlives this one; it is not waited for.
    ::posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
}
} // namespace

void CModuleReloader::SetRestartLauncher(RestartLauncher launcher)
{
    g_launcher = launcher;
}

void CModuleReloader::SetInstanceLauncher(InstanceLauncher launcher)
{
    g_instanceLauncher = launcher;
}

bool CModuleReloader::RunAnotherInstance(bool elevated)
{
    if (elevated)
    {
        TraceCall("CModuleReloader: run elevated not available");
        return false;
    }
    TraceCall("CModuleReloader::RunAnotherInstance");
    (g_instanceLauncher ? g_instanceLauncher : StartProgramAgain)();
    return true;
}

CModuleReloader& CModuleReloader::ForRestart()
{
    static CModuleReloader reloader;
    return reloader;
}

CModuleReloader::~CModuleReloader()
{
    if (m_active)
        TraceCall("CModuleReloader: restart elevated not available");
    if (m_restart)
        (g_launcher ? g_launcher : StartProgramAgain)();
}

void CModuleReloader::Activate()
{
    m_active = true;
    TraceCall("CModuleReloader::Activate");
}

void CModuleReloader::Restart()
{
    TraceCall("CModuleReloader::Restart");
    m_restart = true;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->PostMessage(WM_CLOSE);
}

int CModuleReloader::RestartWithQuestion(int, const CString& extraText)
{
    CString text;
    if (!extraText.IsEmpty())
        text = extraText + "\n\n";
    text += TranslateText("The changes take effect when the program is started again.\nRestart it now?");
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    m_restart = true;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->PostMessage(WM_CLOSE);
    return 1;
}
} // namespace quarnet
