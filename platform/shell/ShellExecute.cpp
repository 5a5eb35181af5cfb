#include "shell/ShellExecute.h"

#include "shell/ItemIdList.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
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

// How long the opener's answer is waited for: it hands the file to the desktop and ends, and
// says by its exit status whether that worked.
constexpr auto kOpenerAnswerTime = std::chrono::seconds(5);

// The desktop's opener with the path as its one argument; whether it started and did not report
// a failure.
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
    const auto until = std::chrono::steady_clock::now() + kOpenerAnswerTime;
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50)))
    {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return true; // reaped elsewhere: nothing to say against it
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(pause);
    }
    // Still busy (an opener that waits for the program it started): taken as opened, and reaped in
    // the background.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace

bool IsUrl(const CString& text)
{
    // scheme ":" with a scheme of a letter followed by letters, digits, "+", "-" or "."; a single
    // letter is not taken as a scheme (it would be a drive on the other platform).
    const std::string s = text.GetString();
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (size_t i = 1; i < colon; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return colon + 1 < s.size();
}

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
    if (!IsUrl(file) && (file.IsEmpty() || ::stat(file.GetString(), &info) != 0))
        return Answer(SE_ERR_FNF);
    return Answer(SpawnDesktopOpener(file.GetString()) ? 33 : SE_ERR_NOASSOC);
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo)
{
    if (!pExecInfo)
        return FALSE;
    CString file = pExecInfo->lpFile ? CString(pExecInfo->lpFile) : CString();
    if ((pExecInfo->fMask & SEE_MASK_IDLIST) && pExecInfo->lpIDList)
    {
        // The list is the caller's own; it names the item when no file is given.
        CString path;
        if (file.IsEmpty() && !quarnet::shell::PathFromIdList(static_cast<LPCITEMIDLIST>(pExecInfo->lpIDList), path))
        {
            pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_FNF));
            return FALSE;
        }
        if (file.IsEmpty())
            file = path;
    }
    pExecInfo->hInstApp = ShellExecute(pExecInfo->hwnd, pExecInfo->lpVerb, file, pExecInfo->lpParameters,
                                       pExecInfo->lpDirectory, pExecInfo->nShow);
    return reinterpret_cast<intptr_t>(pExecInfo->hInstApp) > 32 ? TRUE : FALSE;
}
