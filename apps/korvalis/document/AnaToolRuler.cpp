#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/MeasureObj.h"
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

AnaObject* AnaToolMeasure::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    CPoint image;
    m_document->ViewToImagePoint(image, viewPoint);
    const CRect at(image, CSize(1, 1));
    AnaObjectOwner* owner = m_document->GetAnaObjectOwner();
    if (m_measureType == e_MeasureAngle)
        return new CMeasureAngleObj(owner, at);
    return new CMeasureLineObj(owner, at);
}

bool AnaToolMeasure::CanFinish() const
{
    const auto* line = dynamic_cast<const AnaBaseLineObj*>(m_object);
    return line && line->GetPointCount() >= (m_measureType == e_MeasureAngle ? 3 : 2);
}

void AnaToolMeasure::AddPointAt(CPoint viewPoint)
{
    auto* angle = dynamic_cast<CMeasureAngleObj*>(m_object);
    if (!angle || angle->GetPointCount() != 2 || !angle->AnaBaseLineObj::TestState(AnaObject::e_StateDegenerate))
    {
        AnaToolPolyline::AddPointAt(viewPoint);
        // A point added by a click is no drag: the result is brought up to date here.
        if (auto* measure = dynamic_cast<CMeasureLineObj*>(m_object))
        {
            measure->UpdateLength(m_document->GetAnaObjectOwner()->GetCoordinateSystem());
            Redraw(measure, true);
        }
        return;
    }
    // The first click gave only the apex: the second one ends the first arm rather than making
    // an arm of no length, so that the third click completes the angle.
    m_region = m_document->CollectDirtyArea({angle});
    CPoint image;
    m_document->ViewToImagePoint(image, viewPoint);
    angle->SetEndPoints(angle->GetPoints()[0], image);
    angle->UpdateLength(m_document->GetAnaObjectOwner()->GetCoordinateSystem());
    m_handle = 2;
    m_handlePoint = angle->GetHandlePoint(m_handle);
    Redraw(angle, true);
}

void AnaToolMeasure::OnAppMessage(const AppMessage& message)
{
    AnaToolPolyline::OnAppMessage(message);
    if (message.code != AppMsg::CoordinateSystemChanged || !m_document ||
        message.source != static_cast<AppMessageSender*>(m_document))
        return;
    // The results follow the document's new calibration.
    const CCoordinateSystem* system = m_document->GetAnaObjectOwner()->GetCoordinateSystem();
    std::vector<AnaObject*> measures;
    m_document->GetAnalysisObjects()->CollectObjects(measures, [this](const AnaObject* o)
                                                     { return o->GetType() == m_measureType; });
    for (AnaObject* object : measures)
        if (auto* measure = dynamic_cast<CMeasureLineObj*>(object))
        {
            Redraw(measure, false);
            measure->UpdateLength(system);
            Redraw(measure, false);
        }
}
} // namespace quarnet
