/*
 * Lends an envelope diagram, its table and its styler to the base window, which reaches them only
 * through pointers set in the constructor. Menu commands act at the stored context point and
 * double clicks at the clicked point, but both end in the same add and remove helpers. Those
 * helpers change markers on the line object, and SyncCursors brings the diagram's cursors in step
 * with them. A change of scan direction is written to the rectangle first and then announced
 * through the document.
 */
#include "korvalis/diagrams/ZpDiagramWndEnvelope.h"

#include "afx/Menu.h"
#include "korvalis/analysis/AnaLineObj.h"
#include "korvalis/analysis/AnaRectObj.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
// Registers itself under this tag during static initialization, so that a saved collection can
// recreate the window.
CZpDiagramWindowFactory<CZpDiagramWndEnvelope> g_factory("envelope_window");

std::vector<AnaObject*> DocumentObjects(ThermoDoc* document)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    return objects ? objects->GetObjects() : std::vector<AnaObject*>{};
}
} // namespace

CZpDiagramWndEnvelope::CZpDiagramWndEnvelope(ThermoDoc* document, AnaObject* object)
    : CZpDiagramWindow(document), m_envelope(&m_colorer), m_ownTable(&m_colorer), m_ownStyler(&m_envelope, &m_ownTable)
{
    m_factory = &g_factory;
    // These pointers refer to members of this class, which are already destroyed when the base
    // destructor runs, so the base must not follow them there.
    m_diagram = &m_envelope;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
    if (object)
        m_envelope.SetObject(object, {});
    InvalidateObject(false, false);
}

void CZpDiagramWndEnvelope::ShowObject(AnaObject* object)
{
    // A rejected object leaves the current one on display.
    if (!m_envelope.AcceptsObject(object))
        return;
    m_envelope.SetObject(object, DocumentObjects(LiveDocument()));
    CZpDiagramWindow::ShowObject(object);
}

CZpDiagramWindow* CZpDiagramWndEnvelope::CreateWindowFor(ThermoDoc* document, AnaObject* object, int)
{
    if (!m_envelope.AcceptsObject(object))
        return nullptr;
    auto* window = new CZpDiagramWndEnvelope(document, object);
    if (!window->CreateAndShow(0))
    {
        // Cleanup goes through DiscardDiagramWindow instead of delete, because it handles an
        // object with a native window as well as one without.
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

void CZpDiagramWndEnvelope::BuildContextMenu(CMenu& menu)
{
    // Each insertion shifts the entries behind it, so the six calls must run in ascending order to
    // end up at positions 4 to 9, ahead of whatever stood at position 4.
    menu.InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    menu.InsertMenu(5, MF_BYPOSITION | MF_STRING, kCmdHorizontalScan, "S0179_Horizontal Scan");
    menu.InsertMenu(6, MF_BYPOSITION | MF_STRING, kCmdVerticalScan, "S0178_Vertical Scan");
    menu.InsertMenu(7, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    menu.InsertMenu(8, MF_BYPOSITION | MF_STRING, kCmdAddCursor, "S0168_Add Cursor");
    menu.InsertMenu(9, MF_BYPOSITION | MF_STRING, kCmdRemoveCursor, "S0167_Remove Cursor");
}

void CZpDiagramWndEnvelope::SyncCursors()
{
    DiagramEnvelopeCursorFactory factory;
    SyncMarkerCursors(this, m_envelope.GetObject(), factory);
}

bool CZpDiagramWndEnvelope::PairAtPoint(const CPoint& point, int& pair)
{
    CZpDiagramSourceEnvelope* main = m_envelope.GetMainEnvelopeSource();
    // Without a source or with an empty envelope there is no pair to name, and pair keeps its old
    // value.
    if (!main || main->GetEnvelope().empty())
        return false;
    const double x = m_envelope.GetXAxis().PixelToValue(point.x);
    // The index a dragged cursor takes there, so that the new marker lands under the pointer.
    pair = static_cast<int>(EnvelopePairAtAxisValue(x, static_cast<int>(main->GetEnvelope().size()),
                                                    main->IsPixelUnit(), main->GetExtent(), main->GetExtentInUnits()));
    return true;
}

void CZpDiagramWndEnvelope::AddCursorAt(const CPoint& point)
{
    int pair = 0;
    if (PairAtPoint(point, pair))
        AddLineMarker(dynamic_cast<AnaLineObj*>(m_envelope.GetObject()), pair);
}

void CZpDiagramWndEnvelope::RemoveCursorAt(const CPoint& point)
{
    RemoveLineMarkerAt(m_envelope, dynamic_cast<AnaLineObj*>(m_envelope.GetObject()), point);
}

bool CZpDiagramWndEnvelope::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    const CPoint point = GetContextPoint();
    const auto* rect = dynamic_cast<const AnaRectObj*>(m_envelope.GetObject());
    checked = false;
    enabled = true;
    switch (id)
    {
    case kCmdAddCursor:
        // Adding needs a plot point that no cursor occupies, removing needs a cursor there, so the
        // two are not enabled together.
        enabled = m_envelope.GetPlotRect().PtInRect(point) && !m_envelope.GetCursorAtPoint(point, nullptr);
        return true;
    case kCmdRemoveCursor:
        enabled = m_envelope.GetCursorAtPoint(point, nullptr) != nullptr;
        return true;
    case kCmdVerticalScan:
        checked = rect && rect->IsVerticalScan();
        return true;
    case kCmdHorizontalScan:
        // An object that is not a rectangle counts as horizontal, so exactly one of the two scan
        // entries is checked.
        checked = !rect || !rect->IsVerticalScan();
        return true;
    default:
        return false;
    }
}

bool CZpDiagramWndEnvelope::RunKindCommand(UINT id)
{
    switch (id)
    {
    case kCmdAddCursor:
        AddCursorAt(GetContextPoint());
        return true;
    case kCmdRemoveCursor:
        RemoveCursorAt(GetContextPoint());
        return true;
    case kCmdVerticalScan:
    case kCmdHorizontalScan:
        // For any other object the command counts as handled but changes nothing.
        if (auto* rect = dynamic_cast<AnaRectObj*>(m_envelope.GetObject()))
        {
            // The direction is set before the message goes out, so that receivers reading the
            // rectangle find the new state.
            rect->SetVerticalScan(id == kCmdVerticalScan);
            if (LiveDocument())
                LiveDocument()->SendAppMessage(AppMsg::DiagramObjectChanged, 0, rect);
            MarkModified();
        }
        return true;
    default:
        return false;
    }
}

void CZpDiagramWndEnvelope::OnDoubleClick(const CPoint& point)
{
    if (!m_envelope.GetPlotRect().PtInRect(point))
        return;
    // A double click toggles: on a cursor it removes the marker, elsewhere in the plot it adds
    // one.
    if (m_envelope.GetCursorAtPoint(point, nullptr))
        RemoveCursorAt(point);
    else
        AddCursorAt(point);
}
} // namespace quarnet
