/*
 * Keeps a trend's cursor on a sampled frame and selects that frame in the document once the cursor
 * rests. Move restarts a delay timer; when it runs out, OnTimer finds the cursor in a map shared
 * by all trend cursors. Pixels and frames are converted through the main curve, and both
 * GetPosition and I2Position end in SnapFrame, so they follow the same sampling.
 */
#include "korvalis/diagrams/ZpTrendCursor.h"

#include "afx/Wnd.h"
#include "korvalis/diagrams/ZpTrend.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <map>

namespace quarnet
{
namespace
{
// The running selection timers of all trend cursors: a windowless timer callback finds its cursor
// here, and a cursor that goes takes its entry with it.
std::map<UINT_PTR, CZpTrendCursor*>& TimerMap()
{
    static std::map<UINT_PTR, CZpTrendCursor*> map;
    return map;
}
} // namespace

CZpTrendCursor::CZpTrendCursor(CZpTrend* diagram) : CDiagramCursor(diagram->GetColorer()), m_diagram(diagram) {}

CZpTrendCursor::~CZpTrendCursor()
{
    // A timer left running would find a map entry that points at a destroyed cursor.
    StopTimer();
}

void CZpTrendCursor::StopTimer()
{
    if (!m_timer)
        return;
    ::KillTimer(nullptr, m_timer);
    TimerMap().erase(m_timer);
    m_timer = 0;
}

bool CZpTrendCursor::IsMovable()
{
    return !IsDiagramRealtimeMode();
}

void CZpTrendCursor::Move(const CPoint& point)
{
    CDiagramCursor::Move(point);
    // A timer without a window is not replaced by the next SetTimer call, so the old one must be
    // stopped or each move would add another selection.
    StopTimer();
    m_timer = ::SetTimer(nullptr, 0, kSelectDelayMs, &CZpTrendCursor::OnTimer);
    if (m_timer)
        TimerMap()[m_timer] = this;
}

void CZpTrendCursor::OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto found = TimerMap().find(id);
    if (found == TimerMap().end())
    {
        ::KillTimer(nullptr, id);
        return;
    }
    // The pointer is copied out before StopTimer erases the entry and invalidates the iterator.
    // Stopping also makes this a single shot, as a Windows timer repeats until killed.
    CZpTrendCursor* cursor = found->second;
    cursor->StopTimer();
    CZpTrendSource* main = cursor->m_diagram->GetMainTrendSource();
    ThermoDoc* document = main ? main->GetCollector()->GetDocument() : nullptr;
    if (document && document == ThermoDoc::GetLastCreated())
        document->SelectFrame(static_cast<int>(cursor->GetPosition()));
}

// Limits the frame to the range between first and last, then rounds toward first on the sampling
// grid: with first 2, step 5 and last 20, position 13.6 becomes 13 and then 2 + (11 / 5) * 5 = 12.
// Real-time mode starts from the last frame instead.
int CZpTrendCursor::SnapFrame(double position) const
{
    int f = static_cast<int>(position);
    CZpTrendSource* main = m_diagram->GetMainTrendSource();
    if (!main)
        return f;
    const int last = main->GetFrames()->GetFrameCount() - 1;
    int step = 1, first = 0;
    main->GetCollector()->GetSampling(step, first);
    int frame = f;
    if (IsDiagramRealtimeMode())
        frame = last;
    else if (first < last)
        frame = std::clamp(f, first, last);
    else
        frame = f < last ? last : std::min(f, first);
    return first + ((frame - first) / step) * step;
}

double CZpTrendCursor::GetPosition()
{
    return SnapFrame(CDiagramCursor::GetPosition());
}

int CZpTrendCursor::Position2I(double position, const IAxis* axis)
{
    CZpTrendSource* main = m_diagram->GetMainTrendSource();
    if (!main || !axis)
        return 0;
    return axis->ValueToPixel(main->XOfFrame(static_cast<int>(position)));
}

double CZpTrendCursor::I2Position(int pixel, const IAxis* axis)
{
    CZpTrendSource* main = m_diagram->GetMainTrendSource();
    if (!main || !axis)
        return 0;
    const double x = axis->PixelToValue(pixel);
    const ImageSequence& frames = *main->GetFrames();
    int frame = 0;
    if (frames.GetSortOrder() == 1)
        frame = main->GetMaker().FindFrame(x, frames);
    else
    {
        // Here x is a frame number counted from 1, so 5.7 gives index 4; an empty sequence gives
        // 0.
        const int last = frames.GetFrameCount() - 1;
        frame = last < 1 ? 0 : std::clamp(static_cast<int>(x) - 1, 0, last);
    }
    return SnapFrame(frame);
}

bool CZpTrendCursor::GetInfoString(int index, CString& caption, CString& value, COLORREF& color)
{
    const int frame = static_cast<int>(GetPosition());
    int row = 0;
    for (IDiagramDataSource* s : m_diagram->GetSourceList().GetSourcesList())
    {
        auto* source = dynamic_cast<CZpTrendSource*>(s);
        CString text, name;
        COLORREF c = 0;
        if (!source || !source->GetValueAt(frame, text, name, c))
            continue;
        if (row++ == index)
        {
            caption = name;
            value = text;
            color = c;
            return true;
        }
    }
    CZpTrendSource* main = m_diagram->GetMainTrendSource();
    if (!main)
        return false;
    CString text, name;
    main->GetXLabel(frame, text, name);
    color = GetColor();
    // After the loop row is the number of curves with a value at this frame. Name and text share
    // that row up to 12 characters together; from 13 on the text moves to row + 1.
    if (name.GetLength() + text.GetLength() < 13)
    {
        if (index != row)
            return false;
        caption = name;
        value = text;
        return true;
    }
    if (index == row)
    {
        caption = name;
        value.Empty();
        return true;
    }
    if (index == row + 1)
    {
        caption.Empty();
        value = text;
        return true;
    }
    return false;
}
} // namespace quarnet
