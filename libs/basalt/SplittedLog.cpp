/*
 * Appends lines to one current file and moves that file aside once a line falls in another period.
 * WriteLog takes the lock, lets SplitIfDue compare the period of now with that of the last write,
 * and then opens, appends to and closes the file. PeriodOf turns a local time into a number to
 * compare, while GetSplitPath turns such a time into the dated name. After a successful rename,
 * DropOldSplits trims the older files. The remembered period and time have no lock of their own,
 * so SplitIfDue must be called with the lock held.
 */
#include "basalt/SplittedLog.h"

#include "win/Exception.h"
#include "win/Time.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace quarnet
{
namespace
{
namespace fs = std::filesystem;

// A FILETIME counts units of 100 ns: 86,400 seconds times 10,000,000.
constexpr ULONGLONG kTicksPerDay = 864000000000ULL;

std::string Native(const CString& path)
{
    std::string text(path.GetString());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

FILETIME LocalNow()
{
    FILETIME utc{}, local{};
    GetSystemTimeAsFileTime(&utc);
    // Falls back to UTC when the conversion fails, so a line still gets a period.
    return FileTimeToLocalFileTime(&utc, &local) ? local : utc;
}

// The local time of the file's last change, or false when it has none.
bool LocalModificationTime(const std::string& path, FILETIME& local)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // Seconds from 1601 to 1970.
    const long long ticks = (static_cast<long long>(info.st_mtime) + 11644473600LL) * 10000000LL;
    if (ticks < 0)
        return false;
    const FILETIME utc = FromTicks(static_cast<ULONGLONG>(ticks));
    return FileTimeToLocalFileTime(&utc, &local) != FALSE;
}
} // namespace

CSplittedLog::CSplittedLog(const CString& basePath, const CString& extension, int splitPeriod, int keepFiles,
                           int lineEnds)
    : m_base(basePath), m_extension(extension), m_period(splitPeriod), m_keepFiles(std::max(0, keepFiles)),
      m_lineEnds(lineEnds != 0), m_lastPeriod(INT64_MIN)
{
}

int64_t CSplittedLog::PeriodOf(const FILETIME& local) const
{
    // Day 0 (1 January 1601) was a Monday, so whole weeks counted from it start on Mondays.
    const int64_t day = static_cast<int64_t>(Ticks(local) / kTicksPerDay);
    switch (m_period)
    {
    case splitDaily:
        return day;
    case splitWeekly:
        return day / 7;
    case splitMonthly:
    {
        SYSTEMTIME st{};
        if (!FileTimeToSystemTime(&local, &st))
            return day;
        // Months count on across the year's end: December 2026 is 2026 * 12 + 11 = 24323 and
        // January 2027 is 24324.
        return static_cast<int64_t>(st.wYear) * 12 + (st.wMonth - 1);
    }
    default:
        return -1;
    }
}

CString CSplittedLog::GetSplitPath(const FILETIME& local) const
{
    ULONGLONG day = Ticks(local) / kTicksPerDay;
    // Back to the week's Monday, on the same count as PeriodOf: day 10 becomes day 7.
    if (m_period == splitWeekly)
        day -= day % 7;
    SYSTEMTIME st{};
    const FILETIME start = FromTicks(day * kTicksPerDay);
    FileTimeToSystemTime(&start, &st);
    if (m_period == splitMonthly)
        st.wDay = 1;
    CString path;
    path.Format("%s_%04u-%02u-%02u%s", m_base.GetString(), st.wYear, st.wMonth, st.wDay, m_extension.GetString());
    return path;
}

void CSplittedLog::SplitIfDue(const FILETIME& localNow)
{
    const int64_t now = PeriodOf(localNow);
    if (now < 0)
        return;
    const std::string current = Native(GetCurrentPath());
    if (m_lastPeriod == INT64_MIN)
    {
        // The first line of this run: the file's period is that of its last change.
        if (!LocalModificationTime(current, m_lastLocal))
        {
            // No file time to go by, so nothing is split; the line about to be written opens the
            // current period.
            m_lastPeriod = now;
            m_lastLocal = localNow;
            return;
        }
        m_lastPeriod = PeriodOf(m_lastLocal);
    }
    // Any difference splits, also an earlier period after the clock was set back.
    if (m_lastPeriod != now)
    {
        std::error_code error;
        if (fs::exists(current, error))
        {
            // A name already taken (the clock was set back) gets a number.
            std::string target = Native(GetSplitPath(m_lastLocal));
            // The number goes between date and extension, as in events_2026-12-01-2.txt.
            const std::string stem = target.substr(0, target.size() - Native(m_extension).size());
            for (int n = 2; fs::exists(target, error) && n < 1000; ++n)
                target = stem + "-" + std::to_string(n) + Native(m_extension);
            fs::rename(current, target, error);
            if (!error)
                DropOldSplits();
        }
    }
    m_lastPeriod = now;
    m_lastLocal = localNow;
}

void CSplittedLog::DropOldSplits()
{
    if (m_keepFiles <= 0)
        return;
    const fs::path base(Native(m_base));
    const std::string prefix = base.filename().string() + "_";
    const std::string extension = Native(m_extension);
    std::vector<fs::path> splits;
    std::error_code error;
    for (fs::directory_iterator it(base.parent_path().empty() ? fs::path(".") : base.parent_path(), error), end;
         !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        // The length test also keeps the subtraction below from wrapping around on names shorter
        // than the extension.
        if (name.size() > prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            splits.push_back(it->path());
    }
    // The names carry their dates year first, so their order is their age.
    std::sort(splits.begin(), splits.end());
    // Adding on the left avoids an unsigned underflow when fewer files exist than are kept. With 5
    // files and 3 to keep, indexes 0 and 1 go.
    for (size_t i = 0; i + static_cast<size_t>(m_keepFiles) < splits.size(); ++i)
        fs::remove(splits[i], error);
}

void CSplittedLog::WriteLog(const CString& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string current = Native(GetCurrentPath());
    // Must run before fopen: the rename frees the current name, and append mode then creates a new
    // file under it.
    SplitIfDue(LocalNow());
    FILE* file = std::fopen(current.c_str(), "ab");
    if (!file)
        CFileException::ThrowErrno(errno, GetCurrentPath());
    const size_t length = static_cast<size_t>(line.GetLength());
    bool ok =
        std::fwrite(line.GetString(), 1, length, file) == length && (!m_lineEnds || std::fputc('\n', file) != EOF);
    const int writeError = errno;
    // fclose stands first so that the file is closed even after a failed write; buffered bytes may
    // meet their error only here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        CFileException::ThrowErrno(writeError ? writeError : EIO, GetCurrentPath());
}
} // namespace quarnet
