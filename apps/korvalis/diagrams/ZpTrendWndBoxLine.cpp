/*
 * Runs the window of a box-line trend for one analysis object: its frame curves, its scan
 * direction and a cursor tied to a marker of the line. The cursor is never toggled directly:
 * ToggleCursorAt adds or removes a marker on the line object, and SyncCursors then brings the
 * cursor into step with the line's first marker. Frame curves read by LoadImpl wait in
 * m_pendingCurves until AttachSavedObject switches them on, so loading has to come before
 * attaching.
 */
#include "korvalis/diagrams/ZpTrendWndBoxLine.h"

#include "afx/Menu.h"
#include "afx/PaintDC.h"
#include "basalt/Stream.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace quarnet
{
namespace
{
CZpDiagramWindowFactory<CZpTrendWndBoxLine> g_factory("boxline_trend_window");

// The saved keys of the frame curves by kind.
constexpr const char* kFrameCurveKeys[4] = {"frame_curve_min", "frame_curve_max", "frame_curve_avr", "frame_curve_val"};

// The result is also the index into kFrameCurveKeys, so the two must keep the same order. The -1
// lets the command handlers go on to their own switch.
int FrameCurveKind(UINT id)
{
    switch (id)
    {
    case CZpTrendWndBoxLine::kCmdFrameMin:
        return 0;
    case CZpTrendWndBoxLine::kCmdFrameMax:
        return 1;
    case CZpTrendWndBoxLine::kCmdFrameAverage:
        return 2;
    case CZpTrendWndBoxLine::kCmdFrameProfile:
        return 3;
    default:
        return -1;
    }
}
} // namespace

IPersistentFactory* CZpTrendWndBoxLine::GetWindowFactory()
{
    return &g_factory;
}

CZpTrendWndBoxLine::CZpTrendWndBoxLine(ThermoDoc* document, AnaObject* object)
    : CZpDiagramWindow(document), m_boxLine(document, &m_colorer), m_ownTable(&m_colorer),
      m_ownStyler(&m_boxLine, &m_ownTable)
{
    // The base works through these pointers, so they are set to this window's own members before
    // ShowObject passes an object on to it.
    m_factory = &g_factory;
    m_diagram = &m_boxLine;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
    if (object)
        ShowObject(object);
}

CZpTrendWndBoxLine::~CZpTrendWndBoxLine()
{
    // Cursors refer to the diagram, so they go while the members are still alive.
    m_boxLine.ClearCursors();
}

bool CZpTrendWndBoxLine::AttachSavedObject(UINT flags)
{
    if (!CZpDiagramWindow::AttachSavedObject(flags))
        return false;
    // The curves are set only after the base has attached successfully. The list is then emptied,
    // so that attaching again does not switch them on a second time.
    for (int kind : m_pendingCurves)
        m_boxLine.SetFrameCurve(kind, true);
    m_pendingCurves.clear();
    if (m_hWnd)
    {
        m_styler->OnDataSourceChange(e_UpdateData, true);
        Repaint();
    }
    return true;
}

void CZpTrendWndBoxLine::ShowObject(AnaObject* object)
{
    if (!m_boxLine.AcceptsObject(object))
        return;
    ThermoDoc* document = LiveDocument();
    // The diagram takes the object before the base shows it. Without a live document it gets an
    // empty object list.
    m_boxLine.SetObject(object, document ? document->GetAnalysisObjects()->GetObjects() : std::vector<AnaObject*>{});
    CZpDiagramWindow::ShowObject(object);
}

void CZpTrendWndBoxLine::GetDescription(CString& title, AnaObject*& object, int& part)
{
    title = m_boxLine.GetTitle();
    object = m_boxLine.GetObject();
    part = 0;
}

CZpDiagramWindow* CZpTrendWndBoxLine::CreateWindowFor(ThermoDoc* document, AnaObject* object, int)
{
    if (!m_boxLine.AcceptsObject(object))
        return nullptr;
    auto* window = new CZpTrendWndBoxLine(document, object);
    // A window that cannot be shown is discarded here, so the caller receives either a shown
    // window or null.
    if (!window->CreateAndShow(0))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

void CZpTrendWndBoxLine::BuildContextMenu(CMenu& menu)
{
    TrendDataCollectorBoxEnvelope* collector = m_boxLine.GetCollector();
    if (!collector)
        return;
    // Each insertion at position 4 pushes the earlier ones down: the last inserted comes first.
    const auto item = [&menu](UINT id, const char* text) { menu.InsertMenu(4, MF_BYPOSITION | MF_STRING, id, text); };
    const auto separator = [&menu]
    { menu.InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr)); };
    TrendDataCollectorBoxEnvelope::CBoxSetObjectInfo* description = collector->GetDescription();
    // With all groups present the menu reads from position 4 downwards: separator, Horizontal
    // Scan, Vertical Scan, separator, Show Cursor, separator, Frame Max, Frame Average, Frame Min.
    // An object without the three curves has the single Frame Profile item in their place.
    if (description->HasMinMaxAvgCurves())
    {
        item(kCmdFrameMin, "S0144_Frame Min");
        item(kCmdFrameAverage, "S0146_Frame Average");
        item(kCmdFrameMax, "S0145_Frame Max");
    }
    else
        item(kCmdFrameProfile, "QV000025_Frame Profile");
    separator();
    item(kCmdShowCursor, "S0174_Show Cursor");
    separator();
    if (description->HasScanDirection())
    {
        item(kCmdVerticalScan, "S0178_Vertical Scan");
        item(kCmdHorizontalScan, "S0179_Horizontal Scan");
        separator();
    }
}

bool CZpTrendWndBoxLine::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    TrendDataCollectorBoxEnvelope* collector = m_boxLine.GetCollector();
    TrendDataCollectorBoxEnvelope::CBoxSetObjectInfo* description = collector ? collector->GetDescription() : nullptr;
    if (const int kind = FrameCurveKind(id); kind >= 0)
    {
        // Kinds 0 to 2 need an object with minimum, maximum and average curves, kind 3 one without
        // them. For kind 3 the right side is false, so the item is enabled just when
        // HasMinMaxAvgCurves is false.
        enabled = description && description->HasMinMaxAvgCurves() == (kind != 3);
        checked = m_boxLine.FindFrameCurve(kind) != nullptr;
        return true;
    }
    switch (id)
    {
    case kCmdVerticalScan:
    case kCmdHorizontalScan:
        enabled = description && description->HasScanDirection();
        checked = enabled && m_boxLine.IsVerticalScan() == (id == kCmdVerticalScan);
        return true;
    case kCmdShowCursor:
        enabled = collector != nullptr;
        checked = !m_boxLine.GetCursors().empty();
        return true;
    default:
        return false;
    }
}

bool CZpTrendWndBoxLine::RunKindCommand(UINT id)
{
    if (const int kind = FrameCurveKind(id); kind >= 0)
    {
        // Toggles: the curve is switched on exactly when it was not found.
        m_boxLine.SetFrameCurve(kind, m_boxLine.FindFrameCurve(kind) == nullptr);
        m_styler->OnDataSourceChange(e_UpdateData, true);
        Repaint();
        MarkModified();
        return true;
    }
    switch (id)
    {
    case kCmdVerticalScan:
    case kCmdHorizontalScan:
        m_boxLine.SetScanDirection(id == kCmdVerticalScan);
        // Every box-line diagram of the object evaluates again.
        SendAppMessage(AppMsg::DiagramObjectChanged, 0, m_boxLine.GetObject());
        MarkModified();
        return true;
    case kCmdShowCursor:
        ToggleCursorAt(GetContextPoint());
        return true;
    default:
        return false;
    }
}

void CZpTrendWndBoxLine::OnDoubleClick(const CPoint& point)
{
    // Only clicks inside the plot count, since the x position is turned into a box there.
    if (m_boxLine.GetPlotRect().PtInRect(point))
        ToggleCursorAt(point);
}

void CZpTrendWndBoxLine::ToggleCursorAt(const CPoint& point)
{
    auto* line = dynamic_cast<AnaLineObj*>(m_boxLine.GetObject());
    CZpTrendSourceBoxLines* main = m_boxLine.GetMainBoxSource();
    // Markers belong to line objects, so for another kind of object the command does nothing.
    if (!line || !main)
        return;
    InvalidateObject(true, false);
    auto* cursor =
        m_boxLine.GetCursors().empty() ? nullptr : dynamic_cast<ZpDiagramLineCursor*>(m_boxLine.GetCursors().front());
    if (cursor && cursor->GetMarker())
    {
        // Holds the marker during the removal, which takes it off the line and those linked to it.
        CRefcountPtr<AnaLineMarker> marker(cursor->GetMarker());
        line->RemoveMarkerFromLinked(marker);
    }
    else if (!cursor)
    {
        // The marker takes the box a cursor dragged to the point would take, not the raw axis value
        // (which in pixels is one more than the box, in a length unit a length).
        const int box = main->PositionToBox(m_boxLine.GetXAxis().PixelToValue(point.x));
        AnaLineObj::AddMarkerToLinked(line, box);
    }
    InvalidateObject(true, true);
    // Up to here only the line's markers have changed; this call creates or removes the cursor to
    // match.
    SyncCursors();
}

void CZpTrendWndBoxLine::SyncCursors()
{
    auto* line = dynamic_cast<AnaLineObj*>(m_boxLine.GetObject());
    if (!m_boxLine.GetObject())
    {
        // The styler is told before the cursors are cleared, while they can still be reached.
        m_styler->OnAllCursorsChange(nullptr);
        m_boxLine.ClearCursors();
        return;
    }
    const bool hasMarker = line && line->GetMarkerCount() > 0;
    auto* cursor =
        m_boxLine.GetCursors().empty() ? nullptr : dynamic_cast<TrendBoxLineCursor*>(m_boxLine.GetCursors().front());
    // Covers both a line without markers and an object that is not a line.
    if (!hasMarker)
    {
        if (cursor)
        {
            m_styler->OnAllCursorsChange(nullptr);
            m_boxLine.ClearCursors();
        }
        Repaint();
        return;
    }
    // The window follows marker 0 alone; further markers of the line get no cursor here.
    AnaLineMarker* marker = line->GetMarker(0);
    // Reports the cursor at its old position, before it is replaced or moved; the call after
    // SetPosition reports the new one.
    if (cursor)
        m_styler->OnCursorChange(nullptr, cursor);
    // A cursor that already stands for this marker is kept and only moved; one for a different
    // marker is replaced.
    if (!cursor || cursor->GetMarker() != marker)
    {
        m_boxLine.ClearCursors();
        cursor = new TrendBoxLineCursor(&m_boxLine, marker);
        m_boxLine.AddCursor(cursor);
        // Gives up the creator's reference, so the diagram's own keeps the cursor alive for the
        // calls below. Releasing before AddCursor would destroy it.
        cursor->Release();
    }
    cursor->SetPosition(marker->GetPosition());
    m_styler->OnCursorChange(nullptr, cursor);
    Repaint();
}

void CZpTrendWndBoxLine::OnAppMessage(const AppMessage& message)
{
    // The collector gets the message first, so whatever it updates is done by the time the base
    // reacts.
    if (TrendDataCollectorBoxEnvelope* collector = m_boxLine.GetCollector())
        collector->OnAppMessage(message);
    CZpDiagramWindow::OnAppMessage(message);
}

void CZpTrendWndBoxLine::SaveImpl(IOStream* stream) const
{
    CZpDiagramWindow::SaveImpl(stream);
    // All four keys are written, with 0 for a curve that is not shown.
    for (int kind = 0; kind < 4; ++kind)
    {
        stream->BeginRecordOut(kFrameCurveKeys[kind]);
        stream->WriteBool(m_boxLine.FindFrameCurve(kind) ? 1 : 0);
    }
}

int CZpTrendWndBoxLine::LoadImpl(IIStream* stream, const CString& name)
{
    if (CZpDiagramWindow::LoadImpl(stream, name))
        return 1;
    const auto key = std::find_if(std::begin(kFrameCurveKeys), std::end(kFrameCurveKeys),
                                  [&name](const char* k) { return name == k; });
    if (key == std::end(kFrameCurveKeys))
        return 0;
    // A value that is not a boolean is passed over (a composite with everything inside it).
    int kind = 0, length = 0;
    const void* data = nullptr;
    stream->ReadValue(kind, data, length);
    if (kind == IStream::e_Composite)
    {
        CString inner;
        // The inner records are read to their end, so the stream stands behind the composite when
        // the next record is read.
        while (stream->BeginRecordIn(inner))
            stream->SkipRecord();
        return 1;
    }
    // The name was recognised, so the result is 1 even though the value is ignored.
    if (kind != IStream::e_Bool || length != 4 || !data)
        return 1;
    int value = 0;
    // Copying the bytes avoids assuming that the raw data is aligned for an int.
    std::memcpy(&value, data, 4);
    // The key's place in the table is the curve kind: "frame_curve_avr" is element 2, the kind
    // that FrameCurveKind gives for the average.
    const int curve = static_cast<int>(key - std::begin(kFrameCurveKeys));
    // A stored 0 queues nothing, and a key that occurs twice is queued once.
    if (value && std::find(m_pendingCurves.begin(), m_pendingCurves.end(), curve) == m_pendingCurves.end())
        m_pendingCurves.push_back(curve);
    return 1;
}
} // namespace quarnet
