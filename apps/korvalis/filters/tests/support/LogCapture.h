#pragma once
// The program's event log sent to a file of the test's own for the capture's lifetime, so that a
// test reads what the filters reported there (and nothing of other tests running beside it).

#include "korvalis/automation/SystemLog.h"
#include "testsupport/TempRoot.h"

#include <fstream>
#include <sstream>
#include <string>

namespace quarnet::test
{
class LogCapture
{
public:
    LogCapture() { SystemLog::Instance().SetLogFilePath(m_dir.File("events.txt").c_str()); }
    ~LogCapture() { SystemLog::Instance().SetLogFilePath(CString()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written to the log so far.
    std::string Read() const
    {
        std::ifstream file(m_dir.File("events.txt"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    TempDir m_dir;
};
} // namespace quarnet::test
