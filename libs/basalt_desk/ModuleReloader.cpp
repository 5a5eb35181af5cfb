#include "basalt_desk/ModuleReloader.h"

#include "afx/MessageBox.h"
#include "afx/OutermostLoop.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/CallTrace.h"
#include "basalt/TranslatorCSV.h"
#include "win/Sync.h"

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

extern char** environ;

namespace quarnet
{
namespace
{
CModuleReloader::RestartLauncher g_launcher = nullptr;
CModuleReloader::InstanceLauncher g_instanceLauncher = nullptr;

CString& ReloaderProgramFile()
{
    static CString path;
    return path;
}

CString& ReloaderSelfLink()
{
    static CString text;
    return text;
}

// What /proc/self/exe reads (the text tests set, when they set one); empty when it cannot be read.
CString ReadReloaderSelfLink()
{
    if (!ReloaderSelfLink().IsEmpty())
        return ReloaderSelfLink();
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return CString();
    return CString(self, static_cast<int>(length));
}

// Starts the program file with the arguments given; false with the reason when it cannot start.
bool SpawnReloadedProgram(const std::vector<CString>& arguments, CString& error)
{
    CString file = ReloaderProgramFile();
    if (file.IsEmpty())
    {
        const CString self = ReadReloaderSelfLink();
        if (self.IsEmpty())
        {
            error = "the program's own file cannot be found.";
            return false;
        }
        file = CModuleReloader::ProgramFileFromSelfLink(self, error);
        if (file.IsEmpty())
            return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.GetString()));
    for (const CString& argument : arguments)
        argv.push_back(const_cast<char*>(argument.GetString()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The new instance outlives this one; it is not waited for.
    const int failed = ::posix_spawn(&pid, file.GetString(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0)
    {
        error = file + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

// This program's arguments, its own name left out.
std::vector<CString> ReloaderArguments()
{
    std::vector<CString> arguments;
    if (CWinApp* app = AfxGetApp())
        arguments = app->GetCommandLine();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return arguments;
}

void StartProgramAgain()
{
    CString ignored;
    SpawnReloadedProgram({}, ignored);
}
} // namespace

void CModuleReloader::SetRestartLauncher(RestartLauncher launcher)
{
    g_launcher = launcher;
}

void CModuleReloader::SetProgramFile(const CString& path)
{
    ReloaderProgramFile() = path;
}

void CModuleReloader::SetSelfLink(const CString& text)
{
    ReloaderSelfLink() = text;
}

CString CModuleReloader::ProgramFileFromSelfLink(const CString& selfLink, CString& error)
{
    // The text names the file this copy was started from; one replaced or removed since then is
    // marked " (deleted)". Its old image is not started again: it would load the libraries
    // installed beside the new program, which are not its own.
    static const CString kDeleted = " (deleted)";
    CString path = selfLink;
    if (::access(path.GetString(), F_OK) != 0 && path.GetLength() > kDeleted.GetLength() &&
        path.Right(kDeleted.GetLength()) == kDeleted)
        path = path.Left(path.GetLength() - kDeleted.GetLength());
    if (::access(path.GetString(), F_OK) != 0)
    {
        error = "the program cannot be restarted: its file " + path + " is no longer there.";
        return CString();
    }
    return path;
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
}

bool CModuleReloader::StartPendingRestart(CString& error)
{
    if (!m_restart)
        return true;
    m_restart = false;
    // A program ended by a logout or a shutdown does not come back.
    if (afx::IsSessionEnding())
    {
        TraceCall("CModuleReloader: no restart while the session ends");
        return true;
    }
    TraceCall("CModuleReloader: starting the program again");
    if (g_launcher)
    {
        g_launcher();
        return true;
    }
    return SpawnReloadedProgram(m_ownArguments ? m_arguments : ReloaderArguments(), error);
}

void CModuleReloader::SetRestartArguments(const std::vector<CString>& arguments)
{
    m_arguments = arguments;
    m_ownArguments = true;
}

void CModuleReloader::CloseMainWindowForRestart()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return;
    if (afx::WindowThreadId(main->m_hWnd) != ::GetCurrentThreadId())
    {
        // Asked from another thread: the window's own loop takes the close when it comes to it.
        main->PostMessage(WM_CLOSE);
        return;
    }
    const std::weak_ptr<CModuleReloader*> self = m_self;
    afx::PostToOutermostLoop(
        [self]
        {
            const std::shared_ptr<CModuleReloader*> reloader = self.lock();
            if (!reloader || !(*reloader)->m_restart)
                return;
            CWnd* window = AfxGetMainWnd();
            if (!window || !window->m_hWnd)
                return;
            // As Exit closes it; a close that was refused (a save failed and the user kept the
            // window) drops the restart, so that a later Exit does not restart unasked.
            const HWND handle = window->m_hWnd;
            window->SendMessage(WM_CLOSE);
            if (::IsWindow(handle))
            {
                (*reloader)->m_restart = false;
                TraceCall("CModuleReloader: the main window stayed open, no restart");
            }
        });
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
    CloseMainWindowForRestart();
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
    CloseMainWindowForRestart();
    return 1;
}
} // namespace quarnet
