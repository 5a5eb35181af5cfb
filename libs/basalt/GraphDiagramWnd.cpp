/*
 * Joins a diagram to the window that shows it and lends the same diagram to exporters as a
 * drawing. Attach installs a handler on the diagram that turns its paint requests into
 * invalidations of the window, and Paint then lays the diagram out in the stored client rectangle.
 * Tooltips read the plot rectangle and x axis left by the diagram's last paint, so their answers
 * follow that layout.
 */
#include "basalt/GraphDiagramWnd.h"

#include "afx/Messages.h"
#include "basalt/GraphDiagram.h"
#include "basalt/MemDC.h"
#include "gdi/DC.h"

#include <cmath>
#include <limits>

namespace quarnet
{
namespace
{
constexpr int kDefaultDrawingWidth = 600;
constexpr int kDefaultDrawingHeight = 400;
} // namespace

CGraphDiagramWndImpl::CGraphDiagramWndImpl(GraphDiagram* diagram) : m_diagram(diagram) {}

CGraphDiagramWndImpl::~CGraphDiagramWndImpl()
{
    // The handler set by Attach captures this object, so the diagram must drop it before the
    // object is gone.
    if (m_diagram)
        m_diagram->SetPaintChangeHandler(nullptr);
}

void CGraphDiagramWndImpl::Attach(CWnd* window)
{
    m_window = window;
    if (!m_diagram)
        return;
    if (!window)
    {
        m_diagram->SetPaintChangeHandler(nullptr);
        return;
    }
    m_diagram->SetPaintChangeHandler(
        [this](int)
        {
            // A request may come while the window has no handle. FALSE skips erasing the
            // background, which would flash before the diagram is drawn.
            if (m_window && m_window->GetSafeHwnd())
                m_window->Invalidate(FALSE);
        });
}

void CGraphDiagramWndImpl::Paint(CDC* dc)
{
    if (!dc || !m_diagram || m_client.IsRectEmpty())
        return;
    CMemDC memory;
    if (memory.Init(dc, m_client))
        m_diagram->Paint(memory, m_client);
    else
        m_diagram->Paint(*dc, m_client);
}

CString CGraphDiagramWndImpl::GetToolTipText(CPoint point) const
{
    if (!m_diagram || !m_diagram->GetPlotRect().PtInRect(point))
        return CString();
    const double x = m_diagram->GetXAxis().PixelToValue(point.x);
    // Half the x span of a few pixels: the nearest node within it counts as under the mouse.
    const double reach = std::fabs(m_diagram->GetXAxis().PixelToValue(point.x + 4) - x);
    CString text;
    for (size_t i = 0; i < m_diagram->GetGraphCount(); ++i)
    {
        IGraphDiagramData* graph = m_diagram->GetGraph(i);
        if (!graph || graph->IsHidden() || !graph->HasValues())
            continue;
        CRefcountPtr<IGraphDiagramDataIterator> nodes = graph->CreateIterator();
        if (!nodes)
            continue;
        // A graph without a finite node keeps the infinite distance and so fails the reach test
        // below.
        double best = std::numeric_limits<double>::infinity(), value = 0;
        for (int64_t n = 0; n < nodes->GetNodeCount(); ++n)
        {
            nodes->SelectNode(n);
            const double distance = std::fabs(nodes->GetX() - x);
            // The strict comparison lets the first of two equally near nodes win.
            if (distance < best && std::isfinite(nodes->GetY()))
            {
                best = distance;
                value = nodes->GetY();
            }
        }
        // On a linear axis with one unit per pixel the reach is 4: a node 3 units away counts, one
        // 5 away does not.
        if (!(best <= reach))
            continue;
        CString line;
        line.Format("%s: %.2f", static_cast<const char*>(graph->GetName()), value);
        // The first graph with a node in reach also adds the heading, so the text stays empty when
        // there is none. The heading shows the mouse's x, not the node's.
        text += text.IsEmpty() ? m_diagram->FormatX(x) + "\n" + line : "\n" + line;
    }
    return text;
}

bool CGraphDiagramWndImpl::TakeOutMessage(CWnd*, UINT message, WPARAM, LPARAM lParam, LRESULT*)
{
    // Only looks at the mouse: the window goes on handling every message itself.
    if (message == WM_MOUSEMOVE && m_tips)
        m_currentTip = GetToolTipText(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    else if (message == WM_MOUSELEAVE)
        m_currentTip.Empty();
    return false;
}

GraphDiagramDrawing::GraphDiagramDrawing(GraphDiagram* diagram, int width, int height)
    : m_diagram(diagram), m_width(width), m_height(height)
{
}

CSize GraphDiagramDrawing::GetDrawingSize()
{
    if (!m_diagram)
        return CSize(0, 0);
    return CSize(m_width > 0 ? m_width : kDefaultDrawingWidth, m_height > 0 ? m_height : kDefaultDrawingHeight);
}

void GraphDiagramDrawing::DrawDrawing(CDC* dc, const CRect& rect)
{
    if (!dc || !m_diagram || rect.IsRectEmpty())
        return;
    // Painting lays the diagram out anew for the window's next paint as well; the plot of the
    // window's own size comes back with that paint.
    m_diagram->Paint(*dc, rect);
}
} // namespace quarnet
