#include "ovlogic_desk/MeasurementPropInspectorUndoProvider.h"

#include "basalt/Prop.h"
#include "ovlogic/Measurement.h"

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
} // namespace quarnet
