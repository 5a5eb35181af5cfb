/*
 * Records a property edit as an undo step holding the edit text from before and after. The
 * inspector's undo object counts the history's steps when an edit starts and again when it ends,
 * and hands the edit to the provider only if the count has not moved. The colorer is separate and
 * only passes value colours on.
 */
#include "ovlogic_desk/MeasurementPropInspectorUndoProvider.h"

#include "basalt/Prop.h"
#include "ovlogic/Measurement.h"
#include "ovlogic/OvKaloImageInfo.h"

namespace quarnet
{
CMeasurementPropInspectorUndoProvider::CMeasurementPropInspectorUndoProvider(CMeasurement* measurement, int flags)
    : m_measurement(measurement), m_flags(flags)
{
}

IUndoManager* CMeasurementPropInspectorUndoProvider::GetUndoManager() const
{
    return m_measurement ? &m_measurement->GetUndoManager() : nullptr;
}

void CMeasurementPropInspectorUndoProvider::RecordEdit(IProp* prop, const CString& before, const CString& after)
{
    if (!m_measurement || !prop || before == after)
        return;
    if (m_flags & 1)
        m_measurement->SetModified(TRUE);
    // The step keeps the raw property pointer and its own copies of both texts. Undo and redo put
    // a text back through IPropString, and a property of another kind is left as it is.
    m_measurement->GetUndoManager().Add({"Edit Property",
                                         [prop, before]
                                         {
                                             if (auto* text = dynamic_cast<IPropString*>(prop))
                                                 text->SetEditValue(before, nullptr);
                                         },
                                         [prop, after]
                                         {
                                             if (auto* text = dynamic_cast<IPropString*>(prop))
                                                 text->SetEditValue(after, nullptr);
                                         }});
}

void CMeasurementInspectorUndo::OnPropertyEditing(IPropComposite*, IProp*)
{
    m_steps = Steps();
}

void CMeasurementInspectorUndo::OnPropertyEdited(IPropComposite*, IProp* prop, const CString& before,
                                                 const CString& after)
{
    // A changed count means the edit already made its own step; a second one would make the user
    // undo twice.
    if (Steps() == m_steps)
        m_provider.RecordEdit(prop, before, after);
}

int CMeasurementInspectorUndo::Steps() const
{
    CMeasurement* measurement = m_provider.GetMeasurement();
    return measurement ? measurement->GetUndoManager().GetUndoCount() : 0;
}

COLORREF CMeasurementPropertyColorer::GetTextColor(IProp* prop)
{
    COLORREF color = CLR_DEFAULT;
    // CLR_DEFAULT also covers a missing colour source.
    if (!m_colors || !m_colors->GetValueColor(prop, color))
        return CLR_DEFAULT;
    return color;
}

COLORREF CMeasurementPropertyColorer::GetBackColor(IProp*)
{
    return CLR_DEFAULT;
}
} // namespace quarnet
