#pragma once
// The program-wide event log of automation and acquisition, file side: every entry is a line
// "(<local time>) <i|w|e>: <text>" appended to "events<suffix>.txt" in the logs folder, where the
// suffix is empty for the first program instance and "_i<n>" (instance index plus one) for the
// others. A log that cannot be written says so once on standard error and keeps trying; it never
// stops the program. Entries may come from any thread.

#include "win/String.h"
#include "win/Types.h"

#include <atomic>
#include <mutex>

namespace quarnet
{
class SystemLog
{
public:
    // The one log, built on first use.
    static SystemLog& Instance();
    // The program instance whose file the log writes; set by the program before the first entry.
    static void SetInstanceIndex(int index);

    void AddInfo(const CString& text, const FILETIME& utc);
    void AddWarning(const CString& text, const FILETIME& utc);
    void AddError(const CString& text, const FILETIME& utc);
    void AddInfo(const CString& text);

    // State bits of the program that observers mirror (bit value 2: the camera state).
    void SetStateBits(unsigned bits) { m_stateMask |= bits; }
    void ClearStateBits(unsigned bits) { m_stateMask &= ~bits; }
    unsigned GetStateMask() const { return m_stateMask.load(); }

    // "Logs" in the common application-data folder of the company and product, else "Logs" beside
    // the program.
    static CString GetLogsFolder();
    // The file the entries of this program instance go to.
    CString GetLogFilePath() const;
    // Sends the entries to the given file from now on (an empty path: back to the logs folder), so
    // that a test reads its own entries without touching the program's logs.
    void SetLogFilePath(const CString& path);

private:
    SystemLog() = default;
    void Add(int severity, const CString& text, const FILETIME& utc);

    mutable std::mutex m_lock;
    CString m_path;
    bool m_failureReported = false;
    std::atomic<unsigned> m_stateMask{0};
};
} // namespace quarnet
