#pragma once
// What the interop tests share: registering a test server, reading its log, waiting for it.

#include "com/Unknown.h"

#include <string>
#include <sys/types.h>

namespace quarnet::test
{
// Runs "<test folder>/<program> /RegServer" to its end (bounded); true on success.
bool RegisterTestServer(const std::string& program);
// The log of the server that serves the ProgID (read through its member "Log"); the server's
// process id goes to pid.
std::string ServerLog(const char16_t* progId, pid_t* pid = nullptr);
// Whether the process is gone within the time; one still there afterwards is killed.
bool WaitForProcessEnd(pid_t pid, int timeoutSeconds = 30);
} // namespace quarnet::test
