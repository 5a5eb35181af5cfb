// The commands of the view that change the document's analysis state: undo and redo, the hottest
// spot, the pixel kind on show, the visual layer's undo step, the dew point and adaptive emissivity.
#include "korvalis/document/ThermoCommandTarget.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
void ThermoCommandTarget::OnUndo() {}

void ThermoCommandTarget::OnUpdateUndo(CCmdUI* ui)
{
    ui->Enable(FALSE);
}

void ThermoCommandTarget::OnRedo() {}

void ThermoCommandTarget::OnUpdateRedo(CCmdUI* ui)
{
    ui->Enable(FALSE);
}

void ThermoCommandTarget::OnHottestSpot() {}

void ThermoCommandTarget::OnUpdateHottestSpot(CCmdUI* ui)
{
    ui->Enable(TRUE);
}

void ThermoCommandTarget::OnPixelValue(UINT id)
{
    ThermoDoc* doc = GetDocument();
    CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    if (!thermo)
        return;
    thermo->m_valueKind = id == ID_THERMO_PIXEL_DIGITAL_COUNTS ? 4 : id == ID_THERMO_PIXEL_OBJECT_SIGNAL ? 2 : 1;
    doc->UpdateAllViews(nullptr);
}

void ThermoCommandTarget::OnUpdatePixelValue(CCmdUI* ui)
{
    const CThermo* thermo = GetThermo();
    const int kind = ui->m_nID == ID_THERMO_PIXEL_DIGITAL_COUNTS ? 4 : ui->m_nID == ID_THERMO_PIXEL_OBJECT_SIGNAL ? 2 : 1;
    ui->SetCheck(thermo && thermo->m_valueKind == kind ? 1 : 0);
}

void ThermoCommandTarget::AddVisualLayerUndo(ThermoDoc*, const CKaloVisualLayerInfo&) {}

void ThermoCommandTarget::EditDewPoint(ThermoDoc*) {}

void ThermoCommandTarget::ApplyDynamicEmissivity(ThermoDoc*, AnaObject*, double) {}
} // namespace quarnet
