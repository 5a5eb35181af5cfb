/*
 * Builds the field scheme for a summary table by copying a given scheme into a new one and
 * appending a translated group with the row number and page number. The source's groups come first
 * and the new group last. One helper makes both special fields, and
 * CSummaryTableStructure::CreateDefault takes its columns from the same two creators, so a default
 * table and the scheme agree on ids and captions.
 */
#include "SummaryTableFieldScheme.h"

#include "SummaryTableStructure.h"

#include "basalt/TranslatorCSV.h"

namespace quarnet
{
namespace
{
CRefcountPtr<CReportFieldTraits> MakeSpecialSummaryField(const char* id, const char* captionKey,
                                                          const char* captionDefault, const char* descriptionKey,
                                                          const char* descriptionDefault)
{
    // A column built from these traits copies the sample text "1" and the width 1.0, so it starts
    // one centimetre wide instead of automatic.
    CRefcountPtr<CReportFieldTraits> field(new CReportFieldTraits(
        id, e_ReportFieldIndexImage, CString(), CString(), CString(), TranslateText(captionKey, captionDefault),
        TranslateText(descriptionKey, descriptionDefault), "1", 1.0));
    // Both values belong to the table row, so a column made from the field offers no choice
    // between first and last image.
    field->SetNeedsIrIndex(false);
    return field;
}
} // namespace

CRefcountPtr<CReportFieldTraits> CSummaryTableFieldScheme::CreateNumberField()
{
    return MakeSpecialSummaryField(
        CSummaryTableColumn::kNumberFieldId, "QV000474", "Number", "QV000475",
        "Number of the image in the report. Corresponds to the row number in the summary table.");
}

CRefcountPtr<CReportFieldTraits> CSummaryTableFieldScheme::CreatePageNumberField()
{
    return MakeSpecialSummaryField(CSummaryTableColumn::kPageNumberFieldId, "QV000476", "Page", "QV000477",
                                   "Page number.");
}

CRefcountPtr<CSummaryTableFieldScheme> CSummaryTableFieldScheme::Create(const CReportFieldScheme* scheme)
{
    CRefcountPtr<CSummaryTableFieldScheme> result(new CSummaryTableFieldScheme);
    if (scheme)
    {
        // Groups are shared: a scheme's groups are not changed once it is built.
        for (const auto& group : scheme->GetGroups())
            result->AppendGroup(group);
        for (const CString& id : scheme->GetImageInfoFields())
        {
            CRefcountPtr<CReportFieldTraits> field = scheme->FindField(id);
            // An id that FindField does not know still gets an entry, carrying just the id, so the
            // list keeps its length and order. Its caption is empty and its width 0, which a
            // column takes as automatic.
            if (!field)
                field = new CReportFieldTraits(id, e_ReportFieldIndexImage, CString(), CString(), CString(),
                                               CString(), CString(), CString(), 0);
            result->AppendImageInfoField(field);
        }
        for (const CString& id : scheme->GetAnalysisInfoFields())
        {
            CRefcountPtr<CReportFieldTraits> field = scheme->FindField(id);
            if (!field)
                field = new CReportFieldTraits(id, e_ReportFieldIndexImage, CString(), CString(), CString(),
                                               CString(), CString(), CString(), 0);
            result->AppendAnalysisInfoField(field);
        }
    }
    CRefcountPtr<CReportFieldGroup> special(new CReportFieldGroup(TranslateText("QV000478", "Special"), CString()));
    special->AppendField(CreateNumberField());
    special->AppendField(CreatePageNumberField());
    result->AppendGroup(special);
    return result;
}
} // namespace quarnet
