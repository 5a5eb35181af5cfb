#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
// ---------------------------------------------------------------------------------------------------
// Rulers

AnaToolRuler::AnaToolRuler(int rulerType) : AnaToolPolyline(rulerType, e_TwoPoints), m_rulerType(rulerType) {}

UINT AnaToolRuler::GetKind() const
{
    switch (m_rulerType)
    {
    case e_RulerHorizontal:
        return 44;
    case e_RulerVertical:
        return 45;
    default:
        return 43;
    }
}

AnaObject* AnaToolRuler::CreateObject(CPoint)
{
    return nullptr;
}

void AnaToolRuler::UpdateToolButton(CCmdUI* item, bool current)
{
    AnaToolPolyline::UpdateToolButton(item, current);
}

void AnaToolRuler::OnLButtonUp(UINT flags, CPoint point)
{
    AnaToolPolyline::OnLButtonUp(flags, point);
}

void AnaToolRuler::OnAppMessage(const AppMessage& message)
{
    AnaToolPolyline::OnAppMessage(message);
}

void AnaToolRuler::RebuildCoordinateSystem(AnaObject*, bool, bool) {}

// ---------------------------------------------------------------------------------------------------
// Measures

AnaToolMeasure::AnaToolMeasure(int measureType)
    : AnaToolPolyline(measureType, measureType == e_MeasureAngle ? e_Open : e_TwoPoints), m_measureType(measureType)
{
}

AnaObject* AnaToolMeasure::CreateObject(CPoint)
{
    return nullptr;
}

bool AnaToolMeasure::CanFinish() const
{
    return AnaToolPolyline::CanFinish();
}

void AnaToolMeasure::OnAppMessage(const AppMessage& message)
{
    AnaToolPolyline::OnAppMessage(message);
}
} // namespace quarnet
