/*
 * Changes the filter chains of a document and records the user's changes for undo. A null target
 * stands for the image itself. Averaging and subtraction both look up an existing filter by type
 * and then change it or add a new one; an edit is bracketed by BeginFilterChange and
 * EndFilterChange of the undo history, while adding and removing take a single call. The
 * correction function at the end stands apart: it reads the emissivity filter and alters no chain.
 */
#include "korvalis/document/FilterCommands.h"

#include "afx/CmdTarget.h"
#include "kalo/core/CorrectParameterSet.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterAverage.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
constexpr int kSubtractionTypeId = 10;

// Null means no document or no active object; the callers take it as the image.
AnaObject* ActiveObject(ThermoDoc* document)
{
    return document ? document->GetAnalysisObjects()->GetActiveObject() : nullptr;
}

// Null when no known class has the id; EditSubtractionFilter then does nothing, even if the chain
// holds such a filter.
const AnaFilter::ClassInfo* FindKnownClass(int typeId)
{
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        if (info && info->GetTypeId() == typeId)
            return info;
    return nullptr;
}
} // namespace

void EndFilterChange(ThermoDoc* document, AnaObject* target, bool markModified)
{
    if (!document)
        return;
    // A filter change leaves the target's extent as it was, so the area it covers now (which
    // EndObjectChange adds for the target itself) is the one recorded when the change began.
    document->EndObjectChange(DirtyArea(), target);
    document->SendAppMessage(AppMsg::ObjectChanged, 2, target);
    if (markModified)
        document->SetModifiedFlag(TRUE);
}

void SetConstAveraging(ThermoDoc* document, int rate)
{
    if (!document)
        return;
    AnaObject* target = ActiveObject(document);
    AnaFilterList* chain = document->GetObjectFilterList(target, true);
    if (!chain)
        return;
    UndoHistory* undo = document->GetUndoHistory();
    // A missing filter and one of another class both give null here and lead to the adding branch.
    if (auto* existing = dynamic_cast<AnaFilterAverage*>(chain->FindByType(CFilterAverageConst::kTypeId)))
    {
        // Rates below 2 average nothing, so 1 removes an existing filter, whereas 4 over an
        // existing 2 changes the same filter object in place.
        if (rate < 2)
        {
            // The undo action keeps its own copy; the chain's reference is the last one.
            CRefcountPtr<AnaFilter> keep(existing);
            undo->AddFilterDeleted(target, existing);
            chain->Remove(existing);
        }
        else
        {
            // Must precede SetRate, as the undo step needs the filter's state from before the
            // change.
            undo->BeginFilterChange(target, existing);
            existing->SetRate(rate);
            undo->EndFilterChange(true);
        }
    }
    else
    {
        // Rate 1 too: the filter then leaves every value as it is, but the choice is kept.
        CRefcountPtr<AnaFilter> made(new CFilterAverageConst(rate));
        chain->Add(made);
        undo->AddFilterNew(target, made);
    }
    EndFilterChange(document, target, true);
}

void UpdateConstAveragingCommand(ThermoDoc* document, int rate, CCmdUI* ui)
{
    if (!ui)
        return;
    AnaObject* target = ActiveObject(document);
    AnaFilterList* chain = document ? document->GetObjectFilterList(target, false) : nullptr;
    // An object that cannot be measured greys the item, but a missing target does not, since the
    // image can be averaged too.
    if (!chain || (target && !IsMeasuringObject(target)))
    {
        ui->SetCheck(0);
        ui->Enable(FALSE);
        return;
    }
    ui->SetCheck(GetConstAveragingRate(*chain) == rate ? 1 : 0);
    ui->Enable(!IsAnalysisLocked(target));
}

void EditSubtractionFilter(ThermoDoc* document, CWnd* view)
{
    if (!document)
        return;
    const AnaFilter::ClassInfo* info = FindKnownClass(kSubtractionTypeId);
    if (!info)
        return;
    AnaFilterList* chain = document->GetFilterList();
    UndoHistory* undo = document->GetUndoHistory();
    // Lives on the stack and is passed by pointer to Edit and Create, so a filter must not hold on
    // to it after this function returns.
    FilterOutsideAccessDoc access(document, document->GetThermo());

    if (AnaFilter* existing = chain->FindByType(kSubtractionTypeId))
    {
        // Holds a reference across the edit, so the filter stays alive until the undo step is
        // closed.
        CRefcountPtr<AnaFilter> keep(existing);
        undo->BeginFilterChange(nullptr, existing);
        if (!existing->Edit(nullptr, view, nullptr, &access))
        {
            // A cancelled edit must still close the step opened above; false marks it as
            // unchanged, and no refresh follows.
            undo->EndFilterChange(false);
            return;
        }
        undo->EndFilterChange(true);
        EndFilterChange(document, nullptr, true);
        return;
    }

    CRefcountPtr<AnaFilter> created = info->Create(view, nullptr, &access);
    // Without a created filter, chain and undo history stay untouched.
    if (!created)
        return;
    chain->Add(created);
    undo->AddFilterNew(nullptr, created);
    EndFilterChange(document, nullptr, true);
}

void AddSubtractionFilter(ThermoDoc* document)
{
    if (!document)
        return;
    document->GetFilterList()->EnsureSubtractionFilter();
    // Runs even if the chain already had the filter, so the image is refreshed either way.
    EndFilterChange(document, nullptr, false);
}

void GetDocumentCorrectionParameters(std::unique_ptr<ThermoCorrectionScope>& scope, CThermo* thermo,
                                     ThermoDoc* document)
{
    // The thermogram's own values come back before another correction is put in.
    scope.reset();
    const AnaFilterEmissivity* filter =
        document ? FindEmissivityFilterFor(nullptr, document->GetAnaObjectOwner()) : nullptr;
    if (filter)
    {
        // The reset above matters for order: this assignment alone would build the new scope
        // before destroying the old one, whose closing would then follow the new opening.
        scope = std::make_unique<ThermoCorrectionScope>(thermo, &filter->GetCorrectParameters());
        return;
    }
    // Never destroyed: scopes may be opened until the program ends.
    static const CCorrectParameterSet* const empty = new CCorrectParameterSet(nullptr, CString());
    scope = std::make_unique<ThermoCorrectionScope>(thermo, empty);
}
} // namespace quarnet
