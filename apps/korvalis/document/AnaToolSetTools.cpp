// The tools of the set, created in the order of the tool table.
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/document/AnaToolDelta.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/AnaToolSet.h"
#include "korvalis/document/AnaToolZoom.h"

namespace quarnet
{
// Appends 23 tools in all, fewer than the 50 slots the constructor reserves, so m_tools does not
// reallocate meanwhile. FindTool searches from the front, so if two tools report the same kind,
// the one appended earlier is found.
void AnaToolSet::CreateTools()
{
    // Has to stay first: the constructor takes the front of m_tools as the current tool.
    m_tools.push_back(std::make_unique<AnaToolSelect>());
    m_tools.push_back(std::make_unique<AnaToolDelta>());
    m_tools.push_back(std::make_unique<AnaToolZoom>());
    m_tools.push_back(std::make_unique<AnaToolClipRect>());
    m_tools.push_back(std::make_unique<AnaToolPoint>());
    // The polyline tool comes before the free line, as the polygon before the rectangle.
    for (const int mode : {AnaToolPolyline::e_Open, AnaToolPolyline::e_TwoPoints, AnaToolPolyline::e_Horizontal,
                           AnaToolPolyline::e_Vertical})
        m_tools.push_back(std::make_unique<AnaToolPolyline>(mode, mode));
    m_tools.push_back(std::make_unique<AnaToolLineCross>());
    // Each pass builds a separate object from one class, told apart by the constructor argument.
    for (const int area : {e_HistPolygon, e_HistRect, e_HistEllipse, e_HistCircle})
        m_tools.push_back(std::make_unique<AnaToolArea>(area));
    for (const int ruler : {e_Ruler, e_RulerHorizontal, e_RulerVertical})
        m_tools.push_back(std::make_unique<AnaToolRuler>(ruler));
    for (const int measure : {e_MeasureLine, e_MeasureAngle})
        m_tools.push_back(std::make_unique<AnaToolMeasure>(measure));
    m_tools.push_back(std::make_unique<AnaToolDrawArrow>());
    for (const int box : {e_DrawRect, e_DrawEllipse, e_DrawText})
        m_tools.push_back(std::make_unique<AnaToolDrawBox>(box));
}
} // namespace quarnet
