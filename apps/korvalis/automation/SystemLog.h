#pragma once
// The program-wide event log of automation and acquisition. Every entry goes to the messages pane
// of the main frame (when there is one) and to the text file "events<suffix>.txt" in the logs
// folder, split by month, as the line "(<local time>) <i|w|e>: <text>"; the suffix is empty for the
// first program instance and "_i<n>" (instance index plus one) for the others. Errors that keep
// coming are folded into one entry per {id, text} with a count, written after growing pauses
// (2^step - 1 s counted from the first occurrence of a batch, at most an hour). State bits raised
// by the watchers of acquisition and automation health colour the pane while any is set.
//
// The program gives the log a hidden window on its main thread at start (CreateLogWindow): its timer
// (id 6, every second) writes the folded entries that other threads added, and message 1125
// refreshes the pane's colours. Without that window (the log used outside the program) folded
// entries are written when they come. Entries may come from any thread. A log file that cannot be
// written says so in the pane; logging goes on.

#include "afx/Wnd.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quarnet
{
class CSplittedLog;

class SystemLog : public CWnd
{
public:
    static constexpr UINT_PTR kFlushTimer = 6;
    static constexpr UINT kRefreshMessage = 1125;
    // The pane's colours while a state bit is set: white text on red.
    static constexpr COLORREF kAlertText = 0xFFFFFF;
    static constexpr COLORREF kAlertBackground = 0x4040C1;
    // More folded records than this are all written at the next flush and then forgotten.
    static constexpr size_t kMaxRepeatedRecords = 100;

    // The one log, built on first use.
    static SystemLog& Instance();
    // Makes the hidden window with its timer on the calling thread, once.
    void CreateLogWindow();
    // The program instance whose file the log writes; set by the program before the first entry.
    static void SetInstanceIndex(int index);

    void AddInfo(const CString& text, const FILETIME& utc);
    void AddWarning(const CString& text, const FILETIME& utc);
    void AddError(const CString& text, const FILETIME& utc);
    void AddInfo(const CString& text);
    // The error of a part's unattended start, now: format holds one "%s" for the error's text.
    void AddAutoStartFailure(const CString& format, const CString& error);
    // One error entry per text, in order.
    void AddErrors(const std::vector<CString>& texts, const FILETIME& utc);
    // An error that may repeat, folded by {id, text}; the id is a bit mask of the caller's choice.
    void AddRepeated(int id, const CString& text, const FILETIME& utc);

    unsigned GetStateMask() const;
    void SetStateBits(unsigned bits);
    // Also forgets the folded records whose id shares no bit with the bits that stay set.
    void ClearStateBits(unsigned bits);
    // Empties the messages pane; the file keeps its lines.
    void ClearOutput();

    // "Logs" in the common application-data folder of the company and product, else "Logs" beside
    // the program.
    static CString GetLogsFolder();
    // The file the entries of this program instance go to now.
    CString GetLogFilePath() const;
    // Sends the entries to exactly the given file from now on, never split (an empty path: back to
    // the logs folder), so that a test reads its own entries without touching the program's logs.
    void SetLogFilePath(const CString& path);
    // The folded records kept.
    size_t GetRepeatedRecordCount() const;

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnRefresh(WPARAM showUp, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct Repeated
    {
        FILETIME first{};
        FILETIME last{};
        int pending = 0;
        int step = 0;
    };
    using RepeatedKey = std::pair<int, std::string>;

    SystemLog();
    ~SystemLog() override;
    bool OnLogThread() const;
    void EnsureFile();
    void Add(int severity, const CString& text, const FILETIME& utcStart, const FILETIME& utcEnd);
    void Flush();
    void ShowPane();
    void PostRefresh(bool showUp);

    mutable std::recursive_mutex m_lock;
    unsigned m_stateMask = 0;
    CString m_explicitPath;
    std::unique_ptr<CSplittedLog> m_file;
    std::map<RepeatedKey, Repeated> m_repeated;
    bool m_failureReported = false;
};
} // namespace quarnet
