#include "shell/ShellExecute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quarnet::shell
{
namespace
{
std::mutex g_mutex;
OpenHook g_hook;

HINSTANCE Answer(intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

// The desktop's opener with the path as its one argument; whether it started.
bool SpawnDesktopOpener(const std::string& file)
{
    // A name starting with a dash would read as an option.
    std::string path = file;
    if (!path.empty() && path[0] == '-')
        path = "./" + path;
    std::vector<char*> argv{const_cast<char*>("xdg-open"), path.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The opener hands the file to the desktop and ends; it is reaped in the background.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace

OpenHook SetOpenHook(OpenHook hook)
{
    std::lock_guard lock(g_mutex);
    OpenHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}
} // namespace quarnet::shell

HINSTANCE ShellExecute(HWND, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR, LPCTSTR, INT)
{
    using namespace quarnet::shell;
    const CString verb = lpOperation ? CString(lpOperation) : CString("open");
    const CString file = lpFile ? CString(lpFile) : CString();
    OpenHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    if (hook)
        return Answer(hook(verb, file) ? 33 : SE_ERR_NOASSOC);
    if (verb.CompareNoCase("open") != 0)
        return Answer(SE_ERR_NOASSOC);
    struct stat info
    {
    };
    if (file.IsEmpty() || ::stat(file.GetString(), &info) != 0)
        return Answer(SE_ERR_FNF);
    return Answer(SpawnDesktopOpener(file.GetString()) ? 33 : SE_ERR_NOASSOC);
}
