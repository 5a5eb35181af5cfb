#pragma once
// A text log that is split over time. Lines always go to "<base><ext>"; when a line comes in a later
// period than the one the file was last written in (day, week or month by local time), the file is
// first renamed to "<base>_<first day of its period><ext>" (for example "events_2026-12-01.txt"), so
// the current log keeps one name and older periods stay beside it. The folder is the caller's: a log
// never makes one. Writes throw a CFileException* when the file cannot be opened or written; the
// caller decides what to lose.

#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <mutex>

namespace quarnet
{
class CSplittedLog
{
public:
    enum e_SplitPeriod
    {
        splitNever = 0,
        splitDaily = 1,
        splitWeekly = 2,
        splitMonthly = 3,
    };

    // keepFiles: how many split-off files are kept (the oldest go first), 0 for all of them;
    // lineEnds: non-zero to end every line written with a line feed.
    CSplittedLog(const CString& basePath, const CString& extension, int splitPeriod, int keepFiles = 0,
                 int lineEnds = 1);

    // Appends the line (and a line end); the split is decided by the current time (the platform clock).
    void WriteLog(const CString& line);

    CString GetCurrentPath() const { return m_base + m_extension; }
    // The name a file written in the period that contains the local time gets when split off.
    CString GetSplitPath(const FILETIME& local) const;

private:
    // An ordinal of the period that contains the local time, -1 for splitNever.
    int64_t PeriodOf(const FILETIME& local) const;
    void SplitIfDue(const FILETIME& localNow);
    void DropOldSplits();

    std::mutex m_lock;
    CString m_base;
    CString m_extension;
    int m_period;
    int m_keepFiles;
    bool m_lineEnds;
    // The period the file was last written in; unknown (INT64_MIN) until the first write.
    int64_t m_lastPeriod;
    FILETIME m_lastLocal{};
};
} // namespace quarnet
