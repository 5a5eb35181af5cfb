#pragma once
// The diagram of a measurement as a drawing for the exporters: the profiles of its line shapes
// with the given shape focused, at a picture size of its own.

#include "basalt/Drawing.h"
#include "ovlogic/OvShape.h"

#include <memory>

namespace quarnet
{
class CMeasurement;
class COvDiagram;

class CDiagramDrawing : public IDrawing
{
public:
    // The measurement must outlive the drawing; flags are kept for the callers' sake (0 today).
    CDiagramDrawing(CMeasurement* measurement, COvShapeId focused, int flags);
    ~CDiagramDrawing() override;
    CSize GetDrawingSize() override;
    void DrawDrawing(CDC* dc, const CRect& rect) override;
    // Whether there is anything to draw (a measurement with diagram objects).
    bool HasContent() const;

private:
    std::unique_ptr<COvDiagram> m_diagram;
};
} // namespace quarnet
