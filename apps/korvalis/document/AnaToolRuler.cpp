/*
 * Turns drawn rulers into the document's calibration and keeps measured lengths and angles in step
 * with it. A ruler tool reacts to the document's messages about rulers of its own type, gathers
 * the rulers the container holds, gives them axis roles and sets the coordinate system from their
 * segments and lengths. The measure tools wait for the message that the coordinate system changed
 * and recompute their objects from it. Both check that a message comes from their own document
 * before they use its data. Drawing itself is left to the polyline base, apart from the second
 * click of an angle.
 */
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnaRulerObj.h"
#include "basalt/CoordinateSystem.h"
#include "afx/CmdTarget.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/MeasureObj.h"
#include "korvalis/document/AnaToolObject.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
bool IsRuler(const AnaObject* object)
{
    const int type = object->GetType();
    return type == e_Ruler || type == e_RulerHorizontal || type == e_RulerVertical;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Rulers

AnaToolRuler::AnaToolRuler(int rulerType) : AnaToolPolyline(rulerType, e_TwoPoints), m_rulerType(rulerType) {}

// OnLButtonUp hands over to other tools by these same numbers, so a change here has to be repeated
// there.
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

AnaObject* AnaToolRuler::CreateObject(CPoint viewPoint)
{
    if (!m_document)
        return nullptr;
    CPoint image;
    m_document->ViewToImagePoint(image, viewPoint);
    return new AnaRulerObj(m_document->GetAnaObjectOwner(), m_rulerType, CRect(image, CSize(1, 1)));
}

void AnaToolRuler::UpdateToolButton(CCmdUI* item, bool current)
{
    if (!item)
        return;
    // One horizontal ruler disables the horizontal tool but leaves the vertical and the free one
    // enabled; two rulers of whatever type disable all three.
    int rulers = 0;
    bool horizontal = false;
    bool vertical = false;
    if (m_document)
        for (const AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
            if (IsRuler(object))
            {
                ++rulers;
                horizontal = horizontal || object->GetType() == e_RulerHorizontal;
                vertical = vertical || object->GetType() == e_RulerVertical;
            }
    // Two rulers calibrate both axes: no further one can be drawn, nor a second one of an axis.
    const bool disabled = rulers >= 2 || (m_rulerType == e_RulerHorizontal && horizontal) ||
                          (m_rulerType == e_RulerVertical && vertical);
    item->Enable(disabled ? FALSE : TRUE);
    // A disabled button is shown unchecked even while its tool is still the current one.
    item->SetCheck(!disabled && current ? 1 : 0);
}

void AnaToolRuler::OnLButtonUp(UINT flags, CPoint point)
{
    // Releasing a button clears this flag, so it is read before the base handler runs.
    const bool pressed = Track(e_Left).pressed != 0;
    AnaToolPolyline::OnLButtonUp(flags, point);
    ThermoFrame* frame = GetFrame();
    if (!pressed || !frame || !m_document)
        return;
    // Counted after the base handler, so that the outcome of this release is included. With fewer
    // than two rulers the free ruler tool matches no branch below and stays current.
    const int rulers = m_document->GetAnalysisObjects()->CountObjects(IsRuler);
    // The next tool is the one for what is still to be drawn: the other axis, then measures.
    if (rulers >= 2)
        frame->SelectTool(46);
    else if (m_rulerType == e_RulerHorizontal)
        frame->SelectTool(45);
    else if (m_rulerType == e_RulerVertical)
        frame->SelectTool(44);
}

void AnaToolRuler::OnAppMessage(const AppMessage& message)
{
    AnaToolPolyline::OnAppMessage(message);
    const bool added = message.code == AppMsg::ObjectAdded;
    const bool removing = message.code == AppMsg::ObjectRemoving;
    // The selection tool sends parameter 1 after a handle was dragged and 0 after a whole object
    // was moved, so a plain move leaves the calibration alone.
    const bool changed = message.code == AppMsg::ObjectChanged && message.param != 0;
    if ((!added && !removing && !changed) || !m_document ||
        message.source != static_cast<AppMessageSender*>(m_document))
        return;
    // The data is taken for an object only after the message code has been narrowed to object
    // messages. Contains compares the pointer before GetType reads through it.
    auto* ruler = static_cast<AnaObject*>(message.data);
    // Each ruler is handled once: by the tool of its own type.
    if (!ruler || !m_document->GetAnalysisObjects()->Contains(ruler) || ruler->GetType() != m_rulerType)
        return;
    RebuildCoordinateSystem(ruler, removing, changed && message.param == 3);
}

// The message about a removal arrives while the ruler is still in the container, which is why it
// has to be skipped by hand here.
void AnaToolRuler::RebuildCoordinateSystem(AnaObject* about, bool removing, bool shareUnit)
{
    std::vector<AnaRulerObj*> rulers;
    for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
        if (auto* ruler = dynamic_cast<AnaRulerObj*>(object); ruler && IsRuler(object) && !(removing && object == about))
            rulers.push_back(ruler);
    CCoordinateSystem* system = m_document->GetAnaObjectOwner()->GetCoordinateSystem();
    if (!system)
        return;
    // When the last ruler goes, the system returns to its automatic state instead of keeping the
    // scale of a ruler that is no longer there.
    if (rulers.empty())
    {
        system->SetAutoCoordinateSystem(0);
        return;
    }
    AnaRulerObj* first = rulers.front();
    // Of three or more rulers the first and the last in container order set the scale; those
    // between are only redrawn.
    AnaRulerObj* second = rulers.size() >= 2 ? rulers.back() : nullptr;
    if (!second)
        first->SetAxisRole(AnaRulerObj::roleBoth);
    else
    {
        // The ruler nearer to the horizontal gives the x axis, whichever way it was drawn.
        const double a1 = CGeoAngle(first->GetSegment().Angle()).MapToFirstQuadrant().GetValueD();
        const double a2 = CGeoAngle(second->GetSegment().Angle()).MapToFirstQuadrant().GetValueD();
        // With angles of 12 and 85 degrees the first ruler becomes x and the second y. Equal
        // angles give x to the first, so the two never share an axis.
        first->SetAxisRole(a1 <= a2 ? AnaRulerObj::roleX : AnaRulerObj::roleY);
        second->SetAxisRole(a1 <= a2 ? AnaRulerObj::roleY : AnaRulerObj::roleX);
    }
    const auto* aboutRuler = dynamic_cast<AnaRulerObj*>(about);
    // The ruler the message is about decides the unit, even when it is the one being removed.
    const int unit = aboutRuler ? aboutRuler->GetUnit() : first->GetUnit();
    if (shareUnit)
        for (AnaRulerObj* ruler : {first, second})
            if (ruler)
            {
                // Marked for redrawing before and after the change, because the ruler's text may
                // take up different room in the new unit.
                Redraw(ruler, false);
                ruler->SetUnit(unit);
                Redraw(ruler, false);
            }
    for (AnaRulerObj* ruler : rulers)
        Redraw(ruler, false);
    if (second)
        system->SetCoordinateSystem(first->GetSegment(), first->GetLength(), second->GetSegment(), second->GetLength(),
                                    unit);
    else
        system->SetCoordinateSystem(first->GetSegment(), first->GetLength(), unit);
}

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
    // An angle needs its apex and two arm ends. Without an object the cast gives null and the
    // answer is false.
    return line && line->GetPointCount() >= (m_measureType == e_MeasureAngle ? 3 : 2);
}

void AnaToolMeasure::AddPointAt(CPoint viewPoint)
{
    auto* angle = dynamic_cast<CMeasureAngleObj*>(m_object);
    // The qualified call bypasses an override in the angle class and asks the line's own test,
    // which here looks at the two points alone.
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
    // The apex at index 0 stays and only the other end moves. Clicks at A, B and C thus give A
    // with a stub, then A-B, and then a third point through the base, which satisfies CanFinish.
    angle->SetEndPoints(angle->GetPoints()[0], image);
    angle->UpdateLength(m_document->GetAnaObjectOwner()->GetCoordinateSystem());
    // The end just set becomes the dragged handle, and its position is read back from the object
    // rather than taken from the mouse.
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
    // Each measure tool collects only its own type, so lines and angles are not recomputed twice.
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
