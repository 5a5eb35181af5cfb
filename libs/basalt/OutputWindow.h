#pragma once
// The program's messages window: coloured lines that parts of the program (the system log among
// them) append, shown in a docking pane. When it wants to be seen it asks its notification target
// with message 1127, which shows the pane.

#include "afx/Wnd.h"
#include "win/Time.h"

#include <mutex>
#include <vector>

namespace quarnet
{
class OutputWindow : public CWnd
{
public:
    // The request to be shown, sent to the notification target (wParam and lParam 0).
    static constexpr UINT kShowMessagesRequest = 1127;
    // Lines kept; the oldest go first.
    static constexpr size_t kMaxLines = 5000;

    enum LineKind
    {
        lineInfo = 0,
        lineWarning = 1,
        lineError = 2,
    };

    OutputWindow();
    ~OutputWindow() override;

    // The window that is asked to show this one; null for none.
    void SetNotificationTarget(HWND target) { m_target = target; }
    HWND GetNotificationTarget() const { return m_target; }

    // Appends a line (any thread); the window repaints when it is painted next.
    void AddLine(const CString& text, LineKind kind = lineInfo);
    size_t GetLineCount() const;
    CString GetLine(size_t index) const;
    LineKind GetLineKind(size_t index) const;
    // The colour a line of that kind is drawn in.
    static COLORREF ColourOf(LineKind kind);
    // Removes every line.
    void Clear();

    // A line of the given severity (0 information, 1 warning, 2 error) stamped with its local start
    // time and, when the end is not zero and differs from the start, " - " and its end time:
    // "(<start>[ - <end>]) <i|w|e>: <text>".
    void MessageOutput(int severity, const CString& text, const FILETIME& localStart, const FILETIME& localEnd);
    // The stamp of a local time in lines: "YYYY-MM-DD hh:mm:ss" ("?" for a time that has no date).
    static CString TimeText(const FILETIME& local);
    // "<start>[ - <end>]" as MessageOutput writes it.
    static CString TimeRangeText(const FILETIME& localStart, const FILETIME& localEnd);
    // Draws every line in the text colour on the background colour; (0, 0) gives back the
    // window's own colours (white, and a colour for each kind of line).
    void SetColor(COLORREF text, COLORREF background);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBackgroundColor() const { return m_backColor; }

    // Asks the notification target to show the window (message 1127); its answer, 0 without a target.
    LRESULT ShowUp();
    // The last line comes into view.
    void ScrollToEnd();
    // The first line in view.
    size_t GetFirstVisibleLine() const { return m_firstVisible; }

    // The window the program's lines go to (the last one created and not yet destroyed); null for none.
    static OutputWindow* GetCurrent();

    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    struct Line
    {
        CString text;
        LineKind kind;
    };
    int LineHeight() const { return 16; }
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
    size_t m_firstVisible = 0;
    HWND m_target = nullptr;
    COLORREF m_textColor = 0;
    COLORREF m_backColor = 0;
};
} // namespace quarnet
