/*
 * Keeps a bounded list of message lines and paints them from a scroll position. MessageOutput
 * stamps a message, splits it at its line breaks and passes each piece to AddLine; OnPaint later
 * draws from m_firstVisible downwards. AddLine, Clear, ScrollToEnd and OnPaint hold m_lock while
 * they use the lines and that index, because lines may arrive from other threads. The constructor
 * makes the newest window the one GetCurrent returns.
 */
#include "basalt/OutputWindow.h"

#include "afx/PaintDC.h"
#include "win/Sync.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace quarnet
{
namespace
{
std::atomic<OutputWindow*> g_current{nullptr};
}

BEGIN_MESSAGE_MAP(OutputWindow, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

OutputWindow::OutputWindow()
{
    g_current = this;
}

OutputWindow::~OutputWindow()
{
    // Clears the pointer only while it still names this window, so destroying an older window
    // leaves a newer one current. The exchange needs a modifiable copy, since it overwrites its
    // first argument when the comparison fails.
    OutputWindow* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

OutputWindow* OutputWindow::GetCurrent()
{
    return g_current;
}

void OutputWindow::AddLine(const CString& text, LineKind kind)
{
    std::lock_guard lock(m_lock);
    if (m_lines.size() >= kMaxLines)
    {
        // Erasing the front moves the remaining lines down one index. The first visible index
        // follows, so the view stays on the same text: 120 becomes 119, while 0 stays.
        m_lines.erase(m_lines.begin());
        if (m_firstVisible > 0)
            --m_firstVisible;
    }
    m_lines.push_back({text, kind});
}

size_t OutputWindow::GetLineCount() const
{
    std::lock_guard lock(m_lock);
    return m_lines.size();
}

CString OutputWindow::GetLine(size_t index) const
{
    std::lock_guard lock(m_lock);
    // Lines may be removed between a caller's GetLineCount and this call, so an index past the end
    // gives an empty string.
    return index < m_lines.size() ? m_lines[index].text : CString();
}

OutputWindow::LineKind OutputWindow::GetLineKind(size_t index) const
{
    std::lock_guard lock(m_lock);
    return index < m_lines.size() ? m_lines[index].kind : lineInfo;
}

COLORREF OutputWindow::ColourOf(LineKind kind)
{
    switch (kind)
    {
    case lineWarning:
        return RGB(160, 96, 0);
    case lineError:
        return RGB(192, 0, 0);
    default:
        return RGB(0, 0, 0);
    }
}

void OutputWindow::Clear()
{
    std::lock_guard lock(m_lock);
    m_lines.clear();
    m_firstVisible = 0;
}

CString OutputWindow::TimeText(const FILETIME& local)
{
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&local, &st))
        return "?";
    CString text;
    text.Format("%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return text;
}

CString OutputWindow::TimeRangeText(const FILETIME& localStart, const FILETIME& localEnd)
{
    CString text = TimeText(localStart);
    // Both halves zero mean that there is no end time.
    const bool hasEnd = localEnd.dwLowDateTime != 0 || localEnd.dwHighDateTime != 0;
    if (hasEnd &&
        (localEnd.dwLowDateTime != localStart.dwLowDateTime || localEnd.dwHighDateTime != localStart.dwHighDateTime))
        text += " - " + TimeText(localEnd);
    return text;
}

void OutputWindow::MessageOutput(int severity, const CString& text, const FILETIME& localStart,
                                 const FILETIME& localEnd)
{
    // Keeps the value a valid index into "iwe" and a valid LineKind: 7 becomes 2, written as 'e'.
    severity = std::clamp(severity, 0, 2);
    CString line;
    line.Format("(%s) %c: %s", TimeRangeText(localStart, localEnd).GetString(), "iwe"[severity], text.GetString());
    // A message of several lines (an error with its cause below it) shows as those lines, as a
    // text control would show it, rather than as one line with the breaks swallowed.
    const std::string whole = line.GetString();
    // Only the first piece carries the stamp, but all share the severity. "a\r\nb" gives "a" and
    // "b"; a trailing break adds one empty line.
    size_t begin = 0;
    while (true)
    {
        const size_t end = whole.find('\n', begin);
        std::string part = whole.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        AddLine(CString(part.c_str()), static_cast<LineKind>(severity));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    // Only the window's own thread asks for a repaint here; lines from other threads show at the
    // next paint.
    if (m_hWnd && ::IsWindow(m_hWnd) && afx::WindowThreadId(m_hWnd) == ::GetCurrentThreadId())
        Invalidate();
}

void OutputWindow::SetColor(COLORREF text, COLORREF background)
{
    if (text == m_textColor && background == m_backColor)
        return;
    m_textColor = text;
    m_backColor = background;
    if (m_hWnd && ::IsWindow(m_hWnd))
        Invalidate();
}

LRESULT OutputWindow::ShowUp()
{
    return m_target && ::IsWindow(m_target) ? ::SendMessage(m_target, kShowMessagesRequest, 0, 0) : 0;
}

void OutputWindow::ScrollToEnd()
{
    // At least one row is assumed, so the last line stays in view even in a tiny window. A height
    // of 100 gives 100 / 16 = 6 rows, and with 50 lines the view starts at index 44.
    size_t rows = 1;
    if (m_hWnd)
    {
        CRect client;
        GetClientRect(&client);
        rows = std::max<size_t>(1, static_cast<size_t>(std::max(0, client.Height())) / LineHeight());
    }
    {
        std::lock_guard lock(m_lock);
        m_firstVisible = m_lines.size() > rows ? m_lines.size() - rows : 0;
    }
    if (m_hWnd)
        Invalidate();
}

void OutputWindow::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Both colours zero select the built-in scheme, so black on black cannot be chosen.
    const bool ownColours = m_textColor == 0 && m_backColor == 0;
    dc.FillSolidRect(&client, ownColours ? RGB(255, 255, 255) : m_backColor);
    dc.SetBkMode(TRANSPARENT);
    std::lock_guard lock(m_lock);
    int y = client.top + 1;
    // Only the top of a row is tested against the bottom edge, so a partly visible last row is
    // drawn too.
    for (size_t i = m_firstVisible; i < m_lines.size() && y < client.bottom; ++i, y += LineHeight())
    {
        dc.SetTextColor(ownColours ? ColourOf(m_lines[i].kind) : m_textColor);
        dc.TextOut(client.left + 4, y, m_lines[i].text);
    }
}
} // namespace quarnet
