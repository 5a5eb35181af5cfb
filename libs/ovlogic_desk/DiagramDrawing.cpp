/*
 * Fits a COvDiagram to the drawing interface: the constructor ties it to the measurement, its
 * shapes and the focused one, and size, content check and painting then go through that diagram.
 */
#include "ovlogic_desk/DiagramDrawing.h"

#include "ovlogic/Measurement.h"
#include "ovlogic/OvDiagram.h"

namespace quarnet
{
namespace
{
constexpr int kDrawingWidth = 600;
constexpr int kDrawingHeight = 300;
} // namespace

CDiagramDrawing::CDiagramDrawing(CMeasurement* measurement, COvShapeId focused, int)
    : m_diagram(std::make_unique<COvDiagram>())
{
    m_diagram->SetMeasurement(measurement);
    if (!measurement)
        return;
    m_diagram->SetShapeCollection(&measurement->ShapeCollection());
    if (focused.IsValid())
        m_diagram->SetFocusedObject(measurement->ShapeCollection().Find(focused));
}

CDiagramDrawing::~CDiagramDrawing() = default;

bool CDiagramDrawing::HasContent() const
{
    return m_diagram->GetMeasurement() && !m_diagram->IsEmpty();
}

CSize CDiagramDrawing::GetDrawingSize()
{
    return m_diagram->GetMeasurement() ? CSize(kDrawingWidth, kDrawingHeight) : CSize(0, 0);
}

void CDiagramDrawing::DrawDrawing(CDC* dc, const CRect& rect)
{
    // Client area and paint area are the same rect, so the whole diagram is asked for, not a part.
    m_diagram->SetClientRect(rect);
    m_diagram->Paint(dc, rect);
}
} // namespace quarnet
