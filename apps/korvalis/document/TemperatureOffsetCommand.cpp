/*
 * Edits the constant offset filter of one filter chain, or adds a new one, as a single undoable
 * change. The active measuring object's chain is used, otherwise the document's own. An existing
 * filter is changed in place inside an undo bracket, while a new one is made first and joins the
 * chain only after its dialog has produced it. Both ways end in FinishChange, which takes the area
 * obtained before the chain was altered.
 */
#include "korvalis/document/TemperatureOffsetCommand.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/AnaFilterTempOffset.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
// The end of a confirmed change: the area filtered again, the views told, the document modified.
void FinishChange(ThermoDoc& document, const DirtyArea& area, AnaObject* target)
{
    document.EndObjectChange(area, target);
    document.SendAppMessage(AppMsg::ObjectChanged, 2, target);
    document.SetModifiedFlag(TRUE);
}
} // namespace

void EditTemperatureOffsetFilter(ThermoDoc* document, CWnd* view, AnaObject* object)
{
    if (!document)
        return;
    // Labels and other objects have no temperatures of their own: the image's offset is meant.
    AnaObject* target = IsMeasuringObject(object) ? object : nullptr;
    AnaFilterList* chain = target ? target->GetFilterList() : document->GetFilterList();
    if (!chain)
        return;
    FilterOutsideAccessDoc access(document, document->GetThermo());
    UndoHistory* undo = document->GetUndoHistory();

    if (AnaFilter* existing = chain->FindByType(AnaFilterTempOffsetConst::kTypeId))
    {
        const DirtyArea area = document->BeginObjectChange(target);
        undo->BeginFilterChange(target, existing);
        if (!existing->Edit(target, view, nullptr, &access))
        {
            // A cancelled edit closes the undo bracket with 0 and skips FinishChange, so the views
            // hear nothing and the modified flag stays as it was.
            undo->EndFilterChange(0);
            return;
        }
        undo->EndFilterChange(1);
        FinishChange(*document, area, target);
        return;
    }

    CRefcountPtr<AnaFilter> created =
        AnaFilterTempOffsetConst::ClassInfo::Instance().CreateWithDialog(view, nullptr, target, &access);
    // Up to here neither the chain nor the undo history has been touched, so a dialog without a
    // result needs no rollback.
    if (!created)
        return;
    const DirtyArea area = document->BeginObjectChange(target);
    chain->Add(created);
    undo->AddFilterNew(target, created);
    FinishChange(*document, area, target);
}
} // namespace quarnet
