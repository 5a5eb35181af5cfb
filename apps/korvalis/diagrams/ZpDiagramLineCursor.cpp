/*
 * Keeps a diagram cursor and a line marker in step: the marker's position seeds the cursor, and a
 * move of the cursor is written back to the marker.
 */
#include "korvalis/diagrams/ZpDiagramLineCursor.h"

#include "korvalis/analysis/AnaLineObj.h"

#include <cmath>
#include <limits>

namespace quarnet
{
ZpDiagramLineCursor::ZpDiagramLineCursor(CDiagramColorer* colorer, AnaLineMarker* marker)
    : CDiagramCursor(colorer), m_marker(marker)
{
    if (marker)
        SetPosition(marker->GetPosition());
}

void ZpDiagramLineCursor::Move(const CPoint& point)
{
    CDiagramCursor::Move(point);
    if (!m_marker)
        return;
    const double position = CDiagramCursor::GetPosition();
    // Casting NaN or a value beyond the int range is undefined, so the marker then stays put.
    if (!std::isfinite(position) || std::abs(position) > std::numeric_limits<int>::max())
        return;
    m_marker->SetPositionWithLinked(static_cast<int>(position));
}

void ZpDiagramLineCursor::GetLabel(CString& text)
{
    text.Empty();
    const int index = m_marker ? m_marker->GetIndex() : -1;
    if (index >= 0)
        text = CString(static_cast<char>('A' + index % 26));
}
} // namespace quarnet
