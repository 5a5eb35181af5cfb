/*
 * Shows the histogram of one object and switches its cursor on and off, from the context menu or
 * by a double click in the plot. The diagram's cursor list is itself the state: the check mark and
 * the toggle both read whether it is empty, so no separate flag has to be kept in step. The styler
 * is told about the cursor on showing and on hiding.
 */
#include "korvalis/diagrams/ZpDiagramWndHistogram.h"

#include "afx/Menu.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
CZpDiagramWindowFactory<CZpDiagramWndHistogram> g_factory("histogram_window");

std::vector<AnaObject*> DocumentObjects(ThermoDoc* document)
{
    AnalysisObjects* objects = document ? document->GetAnalysisObjects() : nullptr;
    return objects ? objects->GetObjects() : std::vector<AnaObject*>{};
}
} // namespace

CZpDiagramWndHistogram::CZpDiagramWndHistogram(ThermoDoc* document, AnaObject* object)
    : CZpDiagramWindow(document), m_histogram(&m_colorer), m_ownTable(&m_colorer),
      m_ownStyler(&m_histogram, &m_ownTable)
{
    m_factory = &g_factory;
    m_diagram = &m_histogram;
    m_table = &m_ownTable;
    m_styler = &m_ownStyler;
    // The restoring factory passes no object, so the diagram then starts out empty.
    if (object)
        m_histogram.SetObject(object, DocumentObjects(document));
}

void CZpDiagramWndHistogram::ShowObject(AnaObject* object)
{
    if (!m_histogram.AcceptsObject(object))
        return;
    m_histogram.SetObject(object, DocumentObjects(LiveDocument()));
    CZpDiagramWindow::ShowObject(object);
}

CZpDiagramWindow* CZpDiagramWndHistogram::CreateWindowFor(ThermoDoc* document, AnaObject* object, int)
{
    if (!m_histogram.AcceptsObject(object))
        return nullptr;
    auto* window = new CZpDiagramWndHistogram(document, object);
    if (!window->CreateAndShow(0))
    {
        DiscardDiagramWindow(window);
        return nullptr;
    }
    return window;
}

void CZpDiagramWndHistogram::InvalidateObject(bool modified, bool)
{
    if (modified)
        MarkModified();
}

void CZpDiagramWndHistogram::BuildContextMenu(CMenu& menu)
{
    menu.InsertMenu(4, MF_BYPOSITION | MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    menu.InsertMenu(5, MF_BYPOSITION | MF_STRING, kCmdShowCursor, "S0174_Show Cursor");
}

bool CZpDiagramWndHistogram::QueryKindCommand(UINT id, bool& enabled, bool& checked)
{
    if (id != kCmdShowCursor)
        return false;
    enabled = true;
    checked = !m_histogram.GetCursors().empty();
    return true;
}

bool CZpDiagramWndHistogram::RunKindCommand(UINT id)
{
    if (id != kCmdShowCursor)
        return false;
    // Without an object there is nothing to show, and control goes to the other branch, where an
    // empty list is simply cleared again.
    if (m_histogram.GetCursors().empty() && m_histogram.GetObject())
    {
        m_histogram.ShowHistogramCursor(m_histogram.GetObject(), true);
        // The list is tested again because front() on an empty list is undefined, should no cursor
        // have been made.
        if (!m_histogram.GetCursors().empty())
            m_ownStyler.OnCursorChange(nullptr, m_histogram.GetCursors().front());
    }
    else
    {
        // The styler gets the cursor while the list still holds it, so this call has to come
        // before ClearCursors.
        if (!m_histogram.GetCursors().empty())
            m_ownStyler.OnCursorChange(nullptr, m_histogram.GetCursors().front());
        m_histogram.ClearCursors();
    }
    MarkModified();
    Repaint();
    return true;
}

void CZpDiagramWndHistogram::OnDoubleClick(const CPoint& point)
{
    // Running the menu command keeps both ways of toggling identical, including the modified mark
    // and the repaint.
    if (m_histogram.GetPlotRect().PtInRect(point))
        RunKindCommand(kCmdShowCursor);
}
} // namespace quarnet
