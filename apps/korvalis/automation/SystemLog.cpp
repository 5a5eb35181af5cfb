/*
 * Writes timed entries to the output pane and to a text file, and gathers repeated errors into
 * batches written at growing intervals. Direct entries go straight to Add, while AddRepeated
 * counts in m_repeated until Flush finds a batch due and passes it to Add. m_lock is held across
 * these nested calls, so the same thread must be able to take it again. The window made by
 * CreateLogWindow ties the log to one thread: its timer drives Flush, and its refresh message lets
 * other threads have the pane raised or recoloured.
 */
#include "korvalis/automation/SystemLog.h"

#include "basalt/OutputWindow.h"
#include "basalt/ProgramSettings.h"
#include "basalt/SplittedLog.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "win/Exception.h"
#include "win/Sync.h"
#include "win/Time.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace quarnet
{
namespace
{
// Atomic because SetInstanceIndex writes it before taking the lock.
std::atomic<int> g_instanceIndex{0};

constexpr FILETIME kNoTime{};

bool IsZero(const FILETIME& time)
{
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

// Zero means "no time" and must stay zero; converting it would shift it by the zone offset into a
// real-looking time. If the conversion fails, the UTC value is used.
FILETIME ToLocal(const FILETIME& utc)
{
    if (IsZero(utc))
        return utc;
    FILETIME local{};
    return FileTimeToLocalFileTime(&utc, &local) ? local : utc;
}

FILETIME UtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// A FILETIME counts units of 100 nanoseconds, so 10000000 ticks make one second.
long long Ticks(const FILETIME& time)
{
    return static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The pause before a batch of the given step is written: 2^step - 1 seconds, at most an hour.
long long PauseSeconds(int step)
{
    // Steps 0, 1, 2 and 3 give 0, 1, 3 and 7 seconds; step 11 gives 2047, and step 12 would give
    // 4095, above the limit. Returning early also keeps the shift in range, since a step can go on
    // growing.
    if (step >= 12)
        return 3600;
    return std::min<long long>((1LL << step) - 1, 3600);
}

// "%d occurrences" with the count put in by hand, so that a translation cannot bring other
// conversions into a format call.
CString OccurrencesText(int count)
{
    CString pattern = TranslateText("QV001916", "%d occurrences");
    int at = pattern.Find("%d");
    if (at < 0)
    {
        // A translation without "%d" has no place for the count, so the English text is used,
        // where the mark is at 0. A count of 5 gives "5 occurrences".
        pattern = "%d occurrences";
        at = 0;
    }
    CString number;
    number.Format("%d", count);
    return pattern.Left(at) + number + pattern.Mid(at + 2);
}
} // namespace

BEGIN_MESSAGE_MAP(SystemLog, CWnd)
ON_WM_TIMER()
ON_MESSAGE(SystemLog::kRefreshMessage, OnRefresh)
END_MESSAGE_MAP()

SystemLog::SystemLog() = default;
SystemLog::~SystemLog() = default;

SystemLog& SystemLog::Instance()
{
    // Never destroyed: the program logs during its exit, after other statics are gone.
    static SystemLog* log = new SystemLog;
    return *log;
}

// The calling thread becomes the log thread and has to run a message loop for the timer to arrive.
// Further calls do nothing while the window exists.
void SystemLog::CreateLogWindow()
{
    std::lock_guard guard(m_lock);
    if (m_hWnd)
        return;
    if (CreateEx(0, nullptr, "SystemLog", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0))
        SetTimer(kFlushTimer, 1000);
}

void SystemLog::SetInstanceIndex(int index)
{
    g_instanceIndex = index;
    SystemLog& log = Instance();
    std::lock_guard guard(log.m_lock);
    log.m_file.reset(); // made again for the next entry
}

CString SystemLog::GetLogsFolder()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    CString folder;
    if (info && GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), "Logs", 1))
        return folder;
    return GetPathToExe() + "/Logs";
}

// Makes m_file match the wanted path; callers hold m_lock. An explicit path is never split, the
// default one is split monthly.
void SystemLog::EnsureFile()
{
    if (m_file && !m_explicitPath.IsEmpty())
        return;
    if (!m_explicitPath.IsEmpty())
    {
        // A dot counts as the start of an extension only after the last slash: "logs/run.txt" is
        // cut into "logs/run" and ".txt", while "a.b/run" has its dot at 1 and its slash at 3 and
        // stays whole.
        const int dot = m_explicitPath.ReverseFind('.');
        const int slash = std::max(m_explicitPath.ReverseFind('/'), m_explicitPath.ReverseFind('\\'));
        if (dot > slash)
            m_file = std::make_unique<CSplittedLog>(m_explicitPath.Left(dot), m_explicitPath.Mid(dot),
                                                    CSplittedLog::splitNever, 0, 1);
        else
            m_file = std::make_unique<CSplittedLog>(m_explicitPath, CString(), CSplittedLog::splitNever, 0, 1);
        return;
    }
    // The folder is looked up for every entry, so that a logs folder that appears later (or the
    // data root a test points elsewhere) is taken; the split state stays while the path does.
    CString suffix;
    // Index 0 has no suffix; index 1 gives "events_i2".
    if (g_instanceIndex > 0)
        suffix.Format("_i%d", g_instanceIndex + 1);
    const CString base = GetLogsFolder() + "/events" + suffix;
    if (m_file && m_file->GetCurrentPath() == base + ".txt")
        return;
    m_file = std::make_unique<CSplittedLog>(base, ".txt", CSplittedLog::splitMonthly, 0, 1);
}

CString SystemLog::GetLogFilePath() const
{
    std::lock_guard guard(m_lock);
    // Asking for the path can create or replace the file object, hence the cast.
    const_cast<SystemLog*>(this)->EnsureFile();
    return m_file->GetCurrentPath();
}

// An empty path goes back to the default logs folder. Clearing the failure flag lets a failure on
// the new path be reported again.
void SystemLog::SetLogFilePath(const CString& path)
{
    std::lock_guard guard(m_lock);
    m_explicitPath = path;
    m_file.reset();
    m_failureReported = false;
}

bool SystemLog::OnLogThread() const
{
    return m_hWnd && afx::WindowThreadId(m_hWnd) == ::GetCurrentThreadId();
}

// Touches the pane directly when there is no log window or the caller is on its thread; any other
// thread posts the request.
void SystemLog::ShowPane()
{
    if (!m_hWnd || OnLogThread())
    {
        if (OutputWindow* pane = OutputWindow::GetCurrent())
            pane->ShowUp();
    }
    else
        PostRefresh(true);
}

void SystemLog::PostRefresh(bool showUp)
{
    if (m_hWnd)
        PostMessage(kRefreshMessage, showUp ? 1 : 0, 0);
}

// Common end of all entries. The severity indexes "iwe", so it must be 0, 1 or 2; empty text is
// dropped. The pane gets the entry before the file is tried, so a file failure does not lose it
// there.
void SystemLog::Add(int severity, const CString& text, const FILETIME& utcStart, const FILETIME& utcEnd)
{
    if (text.IsEmpty())
        return;
    std::lock_guard guard(m_lock);
    const FILETIME localStart = ToLocal(utcStart);
    const FILETIME localEnd = ToLocal(utcEnd);
    OutputWindow* pane = OutputWindow::GetCurrent();
    if (pane)
    {
        pane->MessageOutput(severity, text, localStart, localEnd);
        if (severity > 0)
            ShowPane();
    }
    CString line;
    line.Format("(%s) %c: %s", OutputWindow::TimeRangeText(localStart, localEnd).GetString(), "iwe"[severity],
                text.GetString());
    try
    {
        EnsureFile();
        m_file->WriteLog(line);
        m_failureReported = false;
    }
    catch (CException* e)
    {
        char message[512] = {};
        e->GetErrorMessage(message, sizeof(message));
        e->Delete();
        // The failure goes to the pane directly, not through Add, which would try the same file
        // again. Without a pane, stderr gets it once until a write succeeds or the path is
        // changed.
        const CString failure = CString("The system log file cannot be written: ") + message;
        if (pane)
            pane->MessageOutput(2, failure, ToLocal(UtcNow()), kNoTime);
        else if (!m_failureReported)
            std::fprintf(stderr, "%s\n", failure.GetString());
        m_failureReported = true;
    }
}

void SystemLog::AddInfo(const CString& text, const FILETIME& utc)
{
    Add(0, text, utc, kNoTime);
}

void SystemLog::AddWarning(const CString& text, const FILETIME& utc)
{
    Add(1, text, utc, kNoTime);
}

void SystemLog::AddError(const CString& text, const FILETIME& utc)
{
    Add(2, text, utc, kNoTime);
}

void SystemLog::AddInfo(const CString& text)
{
    Add(0, text, UtcNow(), kNoTime);
}

// The format must hold exactly one string conversion, which takes the error text.
void SystemLog::AddAutoStartFailure(const CString& format, const CString& error)
{
    CString text;
    text.Format(format.GetString(), error.GetString());
    AddError(text, UtcNow());
}

void SystemLog::AddErrors(const std::vector<CString>& texts, const FILETIME& utc)
{
    // Holding the lock over the loop keeps entries of other threads from getting between these.
    std::lock_guard guard(m_lock);
    for (const CString& text : texts)
        Add(2, text, utc, kNoTime);
}

// Occurrences with the same id and text share a record. The first one opens a batch and fixes its
// start, later ones move its end. On another thread than the log window's, the batch waits for the
// timer.
void SystemLog::AddRepeated(int id, const CString& text, const FILETIME& utc)
{
    if (text.IsEmpty())
        return;
    std::lock_guard guard(m_lock);
    Repeated& record = m_repeated[{id, std::string(text.GetString())}];
    if (record.pending == 0)
        record.first = utc;
    ++record.pending;
    record.last = utc;
    if (!m_hWnd || OnLogThread())
        Flush();
}

// A new record has step 0 and no pause, so its first error is written at once. The next batch
// waits 1 second from its own first occurrence, then 3, then 7. A record with nothing pending
// whose pause has run out falls back to step 0, so the next error is immediate again.
void SystemLog::Flush()
{
    std::lock_guard guard(m_lock);
    const long long now = Ticks(UtcNow());
    // Too many different records: all pending batches are written regardless of their pause and
    // the map is emptied after the loop, which bounds its size.
    const bool force = m_repeated.size() > kMaxRepeatedRecords;
    for (auto& [key, record] : m_repeated)
    {
        const bool due = (now - Ticks(record.first)) / 10000000LL >= PauseSeconds(record.step);
        if (record.pending != 0 && (force || due))
        {
            ++record.step;
            CString text(key.second.c_str());
            if (record.pending > 1)
                text += " (" + OccurrencesText(record.pending) + ")";
            Add(2, text, record.first, record.last);
            record.pending = 0;
        }
        else if (record.pending == 0 && due)
            record.step = 0;
    }
    if (force)
        m_repeated.clear();
}

unsigned SystemLog::GetStateMask() const
{
    std::lock_guard guard(m_lock);
    return m_stateMask;
}

void SystemLog::SetStateBits(unsigned bits)
{
    std::lock_guard guard(m_lock);
    m_stateMask |= bits;
    PostRefresh(false);
}

// Here a record's id is read as state bits. With mask 3, clearing bit 1 leaves 2: records with id
// 1 are dropped together with their counts, those with id 2 stay.
void SystemLog::ClearStateBits(unsigned bits)
{
    std::lock_guard guard(m_lock);
    m_stateMask &= ~bits;
    for (auto it = m_repeated.begin(); it != m_repeated.end();)
    {
        if ((static_cast<unsigned>(it->first.first) & m_stateMask) == 0)
            it = m_repeated.erase(it);
        else
            ++it;
    }
    PostRefresh(false);
}

// Empties the pane alone; the file and the pending records are untouched.
void SystemLog::ClearOutput()
{
    std::lock_guard guard(m_lock);
    if (OutputWindow* pane = OutputWindow::GetCurrent())
        pane->Clear();
}

size_t SystemLog::GetRepeatedRecordCount() const
{
    std::lock_guard guard(m_lock);
    return m_repeated.size();
}

void SystemLog::OnTimer(UINT_PTR id)
{
    if (id == kFlushTimer)
        Flush();
    else
        CWnd::OnTimer(id);
}

// Reads the mask on delivery, not at posting, so the colour follows the newest state even when
// several requests are queued.
LRESULT SystemLog::OnRefresh(WPARAM showUp, LPARAM)
{
    std::lock_guard guard(m_lock);
    if (OutputWindow* pane = OutputWindow::GetCurrent())
    {
        if (m_stateMask != 0)
            pane->SetColor(kAlertText, kAlertBackground);
        else
            pane->SetColor(0, 0);
        if (showUp)
            pane->ShowUp();
    }
    return 0;
}
} // namespace quarnet
