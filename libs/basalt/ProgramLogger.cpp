/*
 * Formats log lines and hands them to one process-wide state that keeps the latest in memory and
 * appends each to a file. Log turns its arguments into text and passes it to LogText, which does
 * both steps under a single lock. The readers of the recent lines take the same lock.
 */
#include "basalt/ProgramLogger.h"

#include "basalt/AppDataFolder.h"
#include "win/Time.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace quarnet
{
namespace
{
constexpr size_t kRecentLines = 1000;
// Past this size the log starts anew, keeping the previous one as "program.log.old".
constexpr uintmax_t kMaxLogBytes = 1024 * 1024;

struct LogState
{
    std::mutex lock;
    std::deque<CProgramLogger::Line> recent;
};

LogState& TheLog()
{
    // Never destroyed: modules log from static destructors at process exit.
    static LogState* log = new LogState;
    return *log;
}

// Runs with the log's lock held, so threads of this process cannot interleave the size check, the
// rename and the append.
void AppendToFile(const CProgramLogger::Line& line)
{
    CString folder;
    if (!GetAppDataFolder(folder, "Vantrel", "Logs", CString()))
        return;
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder.GetString()) / "program.log";
    std::error_code ec;
    // file_size returns the largest possible value on failure, as for a log that does not exist
    // yet, so the error code must be checked as well.
    if (fs::file_size(path, ec) > kMaxLogBytes && !ec)
        fs::rename(path, fs::path(path).concat(".old"), ec);
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out)
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64]; // room for any value of each field, so the stamp is never cut short
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(now.wYear), unsigned(now.wMonth),
                  unsigned(now.wDay), unsigned(now.wHour), unsigned(now.wMinute), unsigned(now.wSecond),
                  unsigned(now.wMilliseconds));
    out << stamp << ' ' << line.scope.GetString() << ": " << line.text.GetString() << "\r\n";
}
} // namespace

void CProgramLogger::Log(const char* format, ...) const
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures. It uses up the copied argument list, leaving args untouched for the
    // pass that writes.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    CString text;
    // When formatting fails, the bare format string is logged rather than nothing.
    if (length < 0)
        text = format;
    else
    {
        // One byte more for the terminating zero: "%d items" with 12 measures 8 and needs 9.
        std::string buffer(size_t(length) + 1, '\0');
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text = CString(buffer.c_str());
    }
    va_end(args);
    LogText(text);
}

void CProgramLogger::LogText(const CString& text) const
{
    Line line{m_scope, text};
    LogState& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    // The oldest line leaves before the new one enters, so the queue never exceeds kRecentLines.
    if (log.recent.size() >= kRecentLines)
        log.recent.pop_front();
    log.recent.push_back(line);
    AppendToFile(line);
}

std::vector<CProgramLogger::Line> CProgramLogger::GetRecentLines()
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    // The caller gets a copy made under the lock, so later logging does not disturb it.
    return std::vector<Line>(log.recent.begin(), log.recent.end());
}

void CProgramLogger::ClearRecentLines()
{
    LogState& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.recent.clear();
}
} // namespace quarnet
