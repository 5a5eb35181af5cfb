#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
AnaToolDrawArrow::AnaToolDrawArrow() : AnaToolPolyline(e_DrawArrow, e_Open) {}

AnaObject* AnaToolDrawArrow::CreateObject(CPoint)
{
    return nullptr;
}

AnaToolDrawBox::AnaToolDrawBox(int boxType) : AnaToolAreaImpl(e_HistRect), m_boxType(boxType)
{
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

AnaObject* AnaToolDrawBox::CreateObject(CPoint)
{
    return nullptr;
}
} // namespace quarnet
