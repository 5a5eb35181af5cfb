/*
 * Finds a process's program file through the link /proc/<id>/exe, and starts programs with
 * posix_spawn in the caller's environment.
 */
#include "win/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>

extern char** environ;

namespace quarnet::win
{
CString GetProcessProgramFile(DWORD processId)
{
    if (processId == 0)
        return CString();
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    char target[PATH_MAX + 1];
    const ssize_t length = ::readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0)
        return CString();
    // readlink writes no terminating NUL; the array has one byte beyond PATH_MAX to hold it.
    target[length] = '\0';
    std::string path(target, static_cast<size_t>(length));
    // A program file replaced while it runs reads " (deleted)" at the end.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return CString(path.c_str());
}

bool StartProgram(const CString& path, const std::vector<CString>& arguments)
{
    if (path.IsEmpty())
        return false;
    std::vector<std::string> texts;
    texts.emplace_back(path.GetString());
    for (const CString& argument : arguments)
        texts.emplace_back(argument.GetString());
    // The pointers lead into texts, so texts must be complete by now: growing it could move the
    // strings.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, texts.front().c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Until someone waits for it, an ended child stays a zombie. The detached thread owns its copy
    // of pid.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
} // namespace quarnet::win
