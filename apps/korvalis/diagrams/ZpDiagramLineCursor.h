#pragma once
// A vertical cursor bound to one marker of the diagram's line object: dragging it moves the marker
// (and the matching markers of the linked lines).

#include "basalt/Diagram.h"
#include "basalt/RefCount.h"

namespace quarnet
{
class AnaLineMarker;
class AnaObject;
class CZpDiagram;

class ZpDiagramLineCursor : public CDiagramCursor
{
public:
    ZpDiagramLineCursor(CDiagramColorer* colorer, AnaLineMarker* marker);
    // The engine's move, then the marker takes the cursor's position truncated to an integer.
    void Move(const CPoint& point) override;
    // "A" plus the marker's index ("A", "B", ...); empty without marker.
    void GetLabel(CString& text) override;
    virtual AnaObject* GetObject() = 0;
    AnaLineMarker* GetMarker() const { return m_marker; }

protected:
    CRefcountPtr<AnaLineMarker> m_marker;
};
} // namespace quarnet
