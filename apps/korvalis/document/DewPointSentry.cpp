/*
 * Mirrors the dew-point parameter of a correction set as an isotherm of the document's palette.
 * The object is registered with the parameter from constructor to destructor, so the set has to
 * outlive it.
 */
#include "korvalis/document/DewPointSentry.h"

#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/PalScale.h"
#include "kalo/core/PaletteDefinition.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
CDewPointSentry::CDewPointSentry(ThermoDoc* document, CCorrectParameterSet* set) : m_document(document), m_set(set)
{
    if (!set)
        return;
    for (int i = 0; i < set->GetParameterCount(); ++i)
    {
        IProp* prop = set->GetParameter(i)->GetProp();
        if (prop && prop->Tag() == CCorrectParameterSet::tag_dew_point)
        {
            // The first parameter with this tag decides; if the cast fails, the pointer stays null
            // and the object does nothing.
            m_dewPoint = dynamic_cast<CPropDewPoint*>(prop);
            break;
        }
    }
    if (m_dewPoint)
        m_dewPoint->AddSink(this);
}

CDewPointSentry::~CDewPointSentry()
{
    if (m_dewPoint)
        m_dewPoint->RemoveSink(this);
}

int CDewPointSentry::EditDewPoint(CWnd* parent)
{
    if (!m_dewPoint)
        return 0;
    if (!m_dewPoint->Edit(parent, nullptr))
        return 0;
    // The edited parameter belongs to m_set, so applying the set carries the new value to the
    // image.
    CorrectionTarget(m_document, nullptr)
        .SetCorrectParameters(*m_set, CorrectionTarget::e_RecordUndo | CorrectionTarget::e_KeepDynamicEmissivity |
                                          CorrectionTarget::e_KeepDynamicBackground);
    m_document->SetModifiedFlag(TRUE);
    return 1;
}

int CDewPointSentry::OnEvent(const IProp* source, CPropEventData*)
{
    if (!m_dewPoint || source != static_cast<const IProp*>(m_dewPoint))
        return 1;
    KaloPaletteDefinition& definition = m_document->GetPalScale()->GetDefinition();
    // An isoline that is switched on while no dew point is available also removes the isotherm.
    if (m_dewPoint->IsShowIsoline() && m_dewPoint->IsAvailable())
        definition.SetIsothermT(e_IsothermDewPoint, m_dewPoint->GetValue(), this);
    else
        definition.DeleteIsotherm(e_IsothermDewPoint, this);
    return 1;
}
} // namespace quarnet
