/*
 * Drives the test servers from outside in three steps: a server is registered by running it once,
 * its log is read by member name over automation, and its process is awaited at the end. The
 * process id that ServerLog delivers is what WaitForProcessEnd needs. Both waits poll every 10
 * milliseconds up to a deadline and then kill, so a hanging server cannot block the tests.
 */
#include "InteropTestSupport.h"

#include "com/Activation.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "win/Module.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quarnet::test
{
bool RegisterTestServer(const std::string& program)
{
    char self[4096];
    const DWORD n = GetModuleFileName(nullptr, self, sizeof self);
    std::string path(self, n);
    // Swaps the file name of the running test for the server's: "/t/bin/tests" becomes "/t/bin/"
    // plus program.
    path = path.substr(0, path.find_last_of('/')) + "/" + program;
    std::string flag = "/RegServer";
    char* argv[] = {path.data(), flag.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        // WNOHANG returns at once while the child still runs. Success needs a normal exit with
        // code 0.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

std::string ServerLog(const char16_t* progId, pid_t* pid)
{
    CLSID clsid{};
    // Failures come back as a text in brackets, so a comparison with the expected log fails and
    // shows the reason.
    if (FAILED(CLSIDFromProgID(progId, &clsid)))
        return "(not registered)";
    CComPtr<IDispatch> server;
    if (FAILED(server.CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER)))
        return "(not running)";
    LPOLESTR name = const_cast<LPOLESTR>(u"Log");
    DISPID id = 0;
    if (FAILED(server->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)))
        return "(no log)";
    BSTR log = nullptr;
    if (FAILED(quarnet::com::GetProperty(server.p, id, &log)))
        return "(no log)";
    const std::string text = quarnet::com::StringFromBstr(log).str();
    SysFreeString(log);
    if (pid)
    {
        LPOLESTR member = const_cast<LPOLESTR>(u"ProcessId");
        // Stays 0 if the id cannot be read; WaitForProcessEnd takes 0 as already gone.
        int value = 0;
        if (SUCCEEDED(server->GetIDsOfNames(IID_NULL, &member, 1, 0, &id)))
            quarnet::com::GetProperty(server.p, id, &value);
        *pid = value;
    }
    return text;
}

bool WaitForProcessEnd(pid_t pid, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Signal 0 sends nothing and only asks whether the process exists. Ids of 0 and below are
        // sorted out first, because kill would take them for process groups.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    // Still false after the kill: the server did not end by itself.
    return false;
}
} // namespace quarnet::test
