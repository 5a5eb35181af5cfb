/*
 * Runs programs from the test folder and waits for processes, with every wait bounded by a
 * steady-clock deadline. RunTestProgram spends one deadline on two phases: it drains the child's
 * output from a pipe, then polls for the exit status. WaitForProcessEnd probes with ProcessAlive
 * instead of waitpid, so it also works for processes that are not children of the caller. Both
 * fall back to SIGKILL when time runs out.
 */
#include "ProcessHelpers.h"
#include "RegistrySnapshot.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quarnet::test
{
int RunTestProgram(const std::string& name, const std::vector<std::string>& args, std::string* output,
                   int timeoutSeconds)
{
    const std::string path = TestProgramFolder() + "/" + name;
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec drops both pipe ends in the child; only the copy that dup2 puts on descriptor
    // 1 survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next: while it stayed open, read could never report end of
    // file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0)
    {
        ::close(pipeFds[0]);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    std::string text;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (output)
        *output = text;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // A child ended by a signal has no exit code and yields -1 as well.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool ProcessAlive(pid_t pid)
{
    // Zero and negative ids would address process groups. A failure such as EPERM still proves
    // that the process exists.
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

bool WaitForProcessEnd(pid_t pid, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (!ProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    return false;
}
} // namespace quarnet::test
