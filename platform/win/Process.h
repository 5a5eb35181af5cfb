#pragma once
// Processes: the program file of a running process and starting a program without a shell.

#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet::win
{
// The full path of the program file the process runs (its /proc entry); empty when the process
// does not exist or belongs to someone who does not let us look.
CString GetProcessProgramFile(DWORD processId);

// Starts the program with the arguments, each passed as it is (no shell sees them); the process is
// reaped in the background. False when it could not be started.
bool StartProgram(const CString& path, const std::vector<CString>& arguments);
} // namespace quarnet::win
