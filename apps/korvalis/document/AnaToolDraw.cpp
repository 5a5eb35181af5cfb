/*
 * Supplies the arrow and box drawing tools with their objects and command ids, leaving the whole
 * course of press, drag and release to the polyline and area tools they derive from.
 */
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/DrawArrowObj.h"
#include "korvalis/analysis/DrawBoxObj.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
// In open mode the arrow is not finished after two points, so further presses add more.
AnaToolDrawArrow::AnaToolDrawArrow() : AnaToolPolyline(e_DrawArrow, e_Open) {}

AnaObject* AnaToolDrawArrow::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    CPoint image;
    m_document->ViewToImagePoint(image, viewPoint);
    return new DrawArrowObj(m_document->GetAnaObjectOwner(), image);
}

AnaToolDrawBox::AnaToolDrawBox(int boxType) : AnaToolAreaImpl(e_HistRect), m_boxType(boxType)
{
    // The area type stays e_HistRect, so the drag takes hold of a rectangle corner, while the
    // reported object type is the drawing's own.
    m_objectType = boxType;
}

UINT AnaToolDrawBox::GetKind() const
{
    switch (m_boxType)
    {
    case e_DrawEllipse:
        return 226;
    case e_DrawText:
        return 228;
    default:
        return 225;
    }
}

AnaObject* AnaToolDrawBox::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    CPoint image;
    m_document->ViewToImagePoint(image, viewPoint);
    return new DrawBoxObj(m_document->GetAnaObjectOwner(), m_boxType, image);
}
} // namespace quarnet
