#pragma once
// Starting the test programs and waiting for processes, always with a bound.

#include <string>
#include <sys/types.h>
#include <vector>

namespace quarnet::test
{
// Runs a program of the test folder to its end (killed after timeoutSeconds); its exit code,
// or -1 when it had to be killed. Its standard output goes into output.
int RunTestProgram(const std::string& name, const std::vector<std::string>& args, std::string* output = nullptr,
                   int timeoutSeconds = 60);
// Whether the process is gone within the time; a process still there afterwards is killed.
bool WaitForProcessEnd(pid_t pid, int timeoutSeconds = 30);
bool ProcessAlive(pid_t pid);
} // namespace quarnet::test
