#include "korvalis/automation/SystemLog.h"

#include "basalt/OutputWindow.h"
#include "basalt/ProgramSettings.h"
#include "basalt/Utils.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/Time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarnet
{
namespace
{
std::atomic<int> g_instanceIndex{0};

CString LocalTimeText(const FILETIME& utc)
{
    FILETIME local{};
    SYSTEMTIME st{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        return "?";
    CString text;
    text.Format("%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return text;
}
} // namespace

SystemLog& SystemLog::Instance()
{
    // Never destroyed: the program logs during its exit, after other statics are gone.
    static SystemLog* log = new SystemLog;
    return *log;
}

void SystemLog::SetInstanceIndex(int index)
{
    g_instanceIndex = index;
    SystemLog& log = Instance();
    std::lock_guard<std::mutex> guard(log.m_lock);
    log.m_path.Empty(); // chosen again at the next entry
}

CString SystemLog::GetLogsFolder()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    CString folder;
    if (info && GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), "Logs", 1))
        return folder;
    return GetPathToExe() + "/Logs";
}

CString SystemLog::GetLogFilePath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_path.IsEmpty())
        return m_path;
    CString suffix;
    if (g_instanceIndex > 0)
        suffix.Format("_i%d", g_instanceIndex + 1);
    return GetLogsFolder() + "/events" + suffix + ".txt";
}

void SystemLog::SetLogFilePath(const CString& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    m_failureReported = false;
}

void SystemLog::AddInfo(const CString& text, const FILETIME& utc)
{
    Add(0, text, utc);
}
void SystemLog::AddWarning(const CString& text, const FILETIME& utc)
{
    Add(1, text, utc);
}
void SystemLog::AddError(const CString& text, const FILETIME& utc)
{
    Add(2, text, utc);
}
void SystemLog::AddInfo(const CString& text)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    Add(0, text, now);
}

void SystemLog::Add(int severity, const CString& text, const FILETIME& utc)
{
    if (text.IsEmpty())
        return;
    const CString path = GetLogFilePath();
    CString line;
    line.Format("(%s) %c: %s", LocalTimeText(utc).GetString(), "iwe"[severity], text.GetString());
    // The messages pane shows the entry too.
    if (OutputWindow* pane = OutputWindow::GetCurrent())
        pane->AddLine(line, static_cast<OutputWindow::LineKind>(severity));
    line += "\n";
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    FILE* file = std::fopen(path.GetString(), "ab");
    bool ok = file != nullptr;
    const int openError = errno;
    if (file)
    {
        ok = std::fwrite(line.GetString(), 1, static_cast<size_t>(line.GetLength()), file) ==
             static_cast<size_t>(line.GetLength());
        ok = std::fclose(file) == 0 && ok;
    }
    if (ok)
    {
        m_failureReported = false;
        return;
    }
    if (!m_failureReported)
    {
        std::fprintf(stderr, "The system log cannot be written to \"%s\": %s. Entries are lost until it can.\n",
                     path.GetString(), std::strerror(file ? errno : openError));
        m_failureReported = true;
    }
}
} // namespace quarnet
