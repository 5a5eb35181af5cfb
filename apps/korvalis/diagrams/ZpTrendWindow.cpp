/*
 * Handles the commands, messages and saved state of a window that draws a trend over the frames.
 * Menu commands arrive in RunKindCommand and frame changes in OnAppMessage; both move the cursor
 * through SetCursorFrame, while axis choices go through ApplyTimeAxisType to the sources. The sort
 * order belongs to the document's image sequence, not to the window. On restoring, LoadImpl must
 * run before AttachSavedObject, because it only stores the axis type that the latter applies.
 */
#include "korvalis/diagrams/ZpTrendWindow.h"

#include "afx/Cursor.h"
#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "basalt/CSV.h"
#include "basalt/DecimalByLocale.h"
#include "basalt/Stream.h"
#include "korvalis/diagrams/ZpTrend.h"
#include "korvalis/diagrams/ZpTrendCursor.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Exception.h"
#include "win/Locale.h"

namespace quarnet
{
CZpTrendWindow::CZpTrendWindow(ThermoDoc* document) : CZpDiagramWindow(document) {}

CZpTrend* CZpTrendWindow::GetTrend() const
{
    // Null when there is no diagram yet or it is not a trend, so callers test the result.
    return dynamic_cast<CZpTrend*>(m_diagram);
}

bool CZpTrendWindow::HasTooFewFrames() const
{
    ThermoDoc* document = LiveDocument();
    if (!document)
        return true;
    ImageWorkflow* workflow = document->GetWorkflow();
    // The limit holds for workflow type 1 alone: one frame there is too few, two are enough, and
    // another type passes with one. Without a live document the answer above is true, which
    // refuses the attachment.
    return workflow && workflow->GetType() == 1 && document->GetImageSequence()->GetFrameCount() < 2;
}

bool CZpTrendWindow::AttachSavedObject(UINT flags)
{
    if (HasTooFewFrames())
        return false;
    if (!CZpDiagramWindow::AttachSavedObject(flags))
        return false;
    // Comes after the base has attached, since ApplyTimeAxisType reaches only sources that are
    // already in the diagram.
    ApplyTimeAxisType(m_storedType);
    return true;
}

void CZpTrendWindow::SetCursorFrame(int frame)
{
    CZpTrend* trend = GetTrend();
    if (!trend || trend->GetCursors().empty())
        return;
    // Only the first cursor follows the frame.
    auto* cursor = dynamic_cast<CZpTrendCursor*>(trend->GetCursors().front());
    if (!cursor)
        return;
    if (m_hWnd && !IsDiagramRealtimeMode())
    {
        CClientDC dc(this);
        // The styler is told about the cursor on both sides of the move, once at its old place and
        // once at the new one. Dropping the first call would leave it uninformed about the place
        // the cursor leaves.
        m_styler->OnCursorChange(&dc, cursor);
        cursor->SetPosition(frame);
        m_styler->OnCursorChange(&dc, cursor);
        m_styler->UpdateWindow(this, true);
    }
    else
        cursor->SetPosition(frame);
}

void CZpTrendWindow::ApplyTimeAxisType(int type)
{
    if (!m_diagram)
        return;
    for (IDiagramDataSource* s : m_diagram->GetSourceList().GetSourcesList())
        if (auto* source = dynamic_cast<CZpTrendSource*>(s))
            source->SetTimeAxisType(type);
    // Without a window the sources still take the type, but nothing is redrawn and the document is
    // not marked as modified.
    if (m_hWnd)
    {
        m_styler->OnDataSourceChange(1, true);
        m_styler->UpdateWindow(this, true);
        MarkModified();
    }
}

int CZpTrendWindow::GetTimeAxisType() const
{
    // The main source answers for all of them; with no diagram or no main trend source the result
    // is 0, relative time.
    auto* main = m_diagram ? dynamic_cast<CZpTrendSource*>(m_diagram->GetSourceList().GetMainSource()) : nullptr;
    return main ? main->GetTimeAxisType() : 0;
}

bool CZpTrendWindow::ExportData(const CString& path, bool tabSeparated)
{
    CZpTrend* trend = GetTrend();
    if (!trend)
        return false;
    CWaitCursor wait;
    CDecimalByLocale decimals(0);
    const CString separator = TableSeparator(tabSeparated);
    try
    {
        CCSV csv(separator, 0);
        csv.Open(path, CCSV::modeWrite);
        // The title and an empty line precede the table that the trend writes itself.
        csv.WriteLine({trend->GetTitle()});
        csv.WriteLine({});
        trend->WriteData(csv);
        csv.Close();
    }
    catch (CException* error)
    {
        // The exception is caught by pointer, as MFC throws it, so it must be deleted here once it
        // has been reported.
        error->ReportError(MB_ICONERROR);
        error->Delete();
        return false;
    }
    return true;
}

void CZpTrendWindow::BuildContextMenu(CMenu& menu)
{
    // Each insertion at position 4 pushes the earlier ones down.
    const auto item = [&menu](UINT id, const char* text) { menu.InsertMenu(4, MF_BYPOSITION | MF_STRING, id, text); };
    const auto separator = [&menu]
    { menu.InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr)); };
    // Read from position 4 downwards, the finished menu is: separator, Sort by Frame, Sort by
    // Time, separator, Relative, Absolute, separator, Show Cursor. The middle group appears only
    // while the frames are sorted by time (order 1).
    item(kCmdShowCursor, "S0174_Show Cursor");
    separator();
    ThermoDoc* document = LiveDocument();
    if (document && document->GetImageSequence()->GetSortOrder() == 1)
    {
        item(kCmdAbsoluteTime, "QV000114_Absolute Trend Time");
        item(kCmdRelativeTime, "QV000115_Relative Trend Time");
        separator();
    }
    item(kCmdSortByTime, "D0283_Sort by Time");
    item(kCmdSortByFrame, "D0282_Sort by Frame");
    separator();
}

bool CZpTrendWindow::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    ThermoDoc* document = LiveDocument();
    CZpTrend* trend = GetTrend();
    const int order = document ? document->GetImageSequence()->GetSortOrder() : 0;
    switch (id)
    {
    case kCmdShowCursor:
        enabled = true;
        checked = trend && !trend->GetCursors().empty();
        return true;
    case kCmdSortByFrame:
    case kCmdSortByTime:
        enabled = !IsDiagramRealtimeMode();
        // The two sort items act as a pair: order 1 checks Sort by Time, order 0 Sort by Frame.
        // Without a document the order counts as 0.
        checked = order == (id == kCmdSortByTime ? 1 : 0);
        return true;
    case kCmdAbsoluteTime:
    case kCmdRelativeTime:
        enabled = true;
        checked = GetTimeAxisType() == (id == kCmdAbsoluteTime ? 1 : 0);
        return true;
    default:
        return false;
    }
}

bool CZpTrendWindow::RunKindCommand(UINT id)
{
    ThermoDoc* document = LiveDocument();
    CZpTrend* trend = GetTrend();
    if (!document || !trend)
        return false;
    switch (id)
    {
    case kCmdShowCursor:
    {
        CClientDC dc(this);
        if (trend->GetCursors().empty())
        {
            CZpTrendCursor* cursor = trend->MakeCursor();
            // The new cursor is placed on the current frame before the styler hears of it below.
            // Removal goes the other way round: the styler is told while the cursor still exists,
            // and only then is it cleared.
            SetCursorFrame(document->GetCurrentFrameIndex());
            m_styler->OnCursorChange(&dc, cursor);
        }
        else
        {
            m_styler->OnCursorChange(&dc, trend->GetCursors().front());
            trend->ClearCursors();
        }
        m_styler->UpdateWindow(this, true);
        MarkModified();
        return true;
    }
    case kCmdSortByFrame:
    case kCmdSortByTime:
    {
        CWaitCursor wait;
        document->GetImageSequence()->SetSortOrder(id == kCmdSortByTime ? 1 : 0);
        return true;
    }
    case kCmdAbsoluteTime:
        ApplyTimeAxisType(1);
        return true;
    case kCmdRelativeTime:
        ApplyTimeAxisType(0);
        return true;
    default:
        return false;
    }
}

void CZpTrendWindow::OnDoubleClick(const CPoint& point)
{
    ThermoDoc* document = LiveDocument();
    // Only a double click outside the plot rectangle switches the sort order, and not in realtime
    // mode.
    if (!document || !m_diagram || IsDiagramRealtimeMode() || m_diagram->GetPlotRect().PtInRect(point))
        return;
    CWaitCursor wait;
    ImageSequence* frames = document->GetImageSequence();
    frames->SetSortOrder(frames->GetSortOrder() == 0 ? 1 : 0);
}

void CZpTrendWindow::OnAppMessage(const AppMessage& message)
{
    ThermoDoc* document = LiveDocument();
    if (m_hWnd && document)
    {
        // Too few frames to draw a trend over: the window goes before its sources answer.
        if (message.code == AppMsg::ImagesRemoved && message.source == document->GetImageSequence() &&
            document->GetImageSequence()->GetFrameCount() < 2)
        {
            DestroyWindow();
            // Returns at once, so the base handler does not run for a window that has just been
            // destroyed.
            return;
        }
        if (message.code == AppMsg::FrameIndexChanged)
            SetCursorFrame(message.param);
    }
    CZpDiagramWindow::OnAppMessage(message);
}

void CZpTrendWindow::SaveImpl(IOStream* stream) const
{
    CZpDiagramWindow::SaveImpl(stream);
    stream->BeginRecordOut("time_axis_type");
    // Writes the type the main source has now, not m_storedType, which keeps the value that was
    // loaded.
    stream->WriteInt(GetTimeAxisType());
}

int CZpTrendWindow::LoadImpl(IIStream* stream, const CString& name)
{
    if (CZpDiagramWindow::LoadImpl(stream, name))
        return 1;
    if (name != "time_axis_type")
        return 0;
    // Only remembered here. When the record is absent, m_storedType keeps its initial 1 and
    // AttachSavedObject applies absolute time.
    m_storedType = stream->ReadInt();
    return 1;
}
} // namespace quarnet
