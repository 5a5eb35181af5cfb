// The commands of the view that change the document's analysis state: undo and redo, the hottest
// spot, the pixel kind on show, the visual layer's undo step, the dew point and adaptive emissivity.
#include "korvalis/document/ThermoCommandTarget.h"

#include "afx/View.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "kalo_desk/DynamicEmissivity.h"
#include "kalo_desk/DynamicEmissivityUI.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/DewPointSentry.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/DynamicEAByTemperature.h"

namespace quarnet
{
// Redo has the same shape. CanUndo is asked in the update handler, not here, and a step back
// counts as an edit like any other, so the document is marked modified.
void ThermoCommandTarget::OnUndo()
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->GetUndoHistory()->Undo();
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateUndo(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetUndoHistory()->CanUndo() ? TRUE : FALSE);
}

void ThermoCommandTarget::OnRedo()
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->GetUndoHistory()->Redo();
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateRedo(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    ui->Enable(doc && doc->GetUndoHistory()->CanRedo() ? TRUE : FALSE);
}

void ThermoCommandTarget::OnHottestSpot()
{
    ThermoDoc* doc = GetDocument();
    if (!doc)
        return;
    AnalysisExtrema* extrema = doc->GetAnalysisExtrema();
    // Taken by value because GetParameters refers to the live parameters. After SetParameters this
    // copy is what still holds the old values for the undo step.
    const ExtremaParameters previous = extrema->GetParameters();
    ExtremaParameters next;
    // When the toggle cannot settle the new parameters by itself, the hot and cold spot command
    // takes over, and no undo step is added here.
    if (!ToggleHottestSpot(previous, next))
    {
        OnHotColdSpots();
        return;
    }
    extrema->SetParameters(next);
    doc->GetUndoHistory()->AddExtremaChange(previous);
    doc->SetModifiedFlag(TRUE);
}

void ThermoCommandTarget::OnUpdateHottestSpot(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    const ExtremaParameters* p = doc ? &doc->GetAnalysisExtrema()->GetParameters() : nullptr;
    ui->Enable(TRUE);
    // Seeking hot spots with a spot count of 0 shows nothing, so it leaves the item unchecked.
    ui->SetCheck(p && p->common.seekHot && p->common.spotsNumber > 0 ? 1 : 0);
}

namespace
{
// Maps a menu id to the picture's value kind: digital counts give 4, object signal 2, and any
// other id falls to 1.
int PixelKindOf(UINT id)
{
    return id == ID_THERMO_PIXEL_DIGITAL_COUNTS ? 4 : id == ID_THERMO_PIXEL_OBJECT_SIGNAL ? 2 : 1;
}
} // namespace

void ThermoCommandTarget::OnPixelValue(UINT id)
{
    if (ThermoDoc* doc = GetDocument())
        doc->SetSelectedImageIndex(PixelKindOf(id));
}

void ThermoCommandTarget::OnUpdatePixelValue(CCmdUI* ui)
{
    ThermoDoc* doc = GetDocument();
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    int current = doc ? doc->GetSelectedImageIndex() : 0;
    // An index of 0 or below means that no kind was chosen; the check mark then goes to the kind
    // the thermogram itself holds.
    if (current <= 0 && thermo)
        current = thermo->m_valueKind;
    ui->SetCheck(current == PixelKindOf(ui->m_nID) ? 1 : 0);
}

void ThermoCommandTarget::AddVisualLayerUndo(ThermoDoc* doc, const CKaloVisualLayerInfo& before)
{
    doc->GetUndoHistory()->AddVisualLayerChange(before);
}

void ThermoCommandTarget::EditDewPoint(ThermoDoc* doc)
{
    // The parameters of the image as the image-wide corrections show them.
    CThermo* thermo = doc->GetThermo();
    if (!thermo)
        return;
    CCorrectParameterSet set(thermo, CString());
    // The sentry works on the set through a pointer, so the set must be declared first and is
    // destroyed last.
    CDewPointSentry sentry(doc, &set);
    sentry.EditDewPoint(m_view);
}

void ThermoCommandTarget::EditDynamicEmissivity(ThermoDoc* doc, AnaObject* object)
{
    // The table the target has already, if any, is the one selected at start.
    const AnaFilterList* chain = object ? object->GetFilterList() : doc->GetFilterList();
    // An adaptive emissivity of another class gives null here, and the selection then starts
    // without a preset table.
    const auto* present = dynamic_cast<const CDynamicEAByTemperature*>(FindDynamicEA(chain));
    // Cancelling, or confirming without a table, leaves the target's present correction untouched.
    CRefcountPtr<CDynamicEmissivity> chosen;
    if (!CDynamicEmissivityUI::Select(GetObjectCaption(object, true), chosen, m_view,
                                      present ? present->GetComponent() : nullptr) ||
        !chosen)
        return;
    ApplyDynamicEmissivity(doc, object, chosen);
}

void ThermoCommandTarget::ApplyDynamicEmissivity(ThermoDoc* doc, AnaObject* object, CDynamicEmissivity* component)
{
    // The component is wrapped in a fresh filter for each call, and CorrectionTarget decides
    // between the object and the whole image by whether object is null.
    CRefcountPtr<CDynamicEAByTemperature> dynamic(new CDynamicEAByTemperature(component));
    CorrectionTarget(doc, object).SetDynamicEmissivity(dynamic, TRUE);
}
} // namespace quarnet
