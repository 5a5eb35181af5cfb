/*
 * Reads and fills one section of a Word document through IDispatch calls. Lookups start from the
 * section's range, find the infrared cliparts in it and read the values they keep, so the cliparts
 * are the store and nothing is cached here. A fill goes one way: frame data into the cliparts,
 * then formula results calculated from the values, then both into the fields and tables.
 * RecalculateFormulas begins with what the cliparts already hold, so new values must be stored in
 * them before it is called.
 */
#include "ReportSection.h"

#include "ReportField.h"
#include "ReportFormula.h"
#include "WordCalls.h"

#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/WordPreviewWriter.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;
} // namespace

long CReportSection::GetIndex() const
{
    return wordcall::Long(m_section, SectionIndex);
}

CComPtr<IDispatch> CReportSection::GetRange(bool includeBreak) const
{
    CComPtr<IDispatch> range = wordcall::Object(m_section, SectionRange);
    // The break is the last character of the range, so the end moves back by one: a section from
    // 100 to 250 gives 100 to 249. This changes the range object, not the document.
    if (!includeBreak)
        wordcall::Put(range, RangeEnd, Arg(wordcall::Long(range, RangeEnd) - 1));
    return range;
}

CComPtr<IDispatch> CReportSection::GetStartRange() const
{
    CComPtr<IDispatch> range = GetRange(false);
    // Without an argument Collapse goes to the start, which is Word's default direction.
    wordcall::Method(range, RangeCollapse);
    return range;
}

bool CReportSection::GetPreview(std::vector<uint8_t>& png) const
{
    return WordPreviewWriter::CreatePreview(GetRange(), png);
}

bool CReportSection::IsTextSection() const
{
    // Image index -1 accepts any infrared clipart; only whether one exists matters here.
    IComNativeReportClipart* clipart = nullptr;
    return !FindInfraredClipart(-1, clipart);
}

int CReportSection::GetInfraredCount() const
{
    return CountCliparts(GetRange(), kInfraredClipartId);
}

bool CReportSection::FindInfraredClipart(int imageIndex, IComNativeReportClipart*& clipart) const
{
    return FindClipart(GetRange(), kInfraredClipartId, imageIndex, clipart);
}

bool CReportSection::FindInfraredCliparts(int imageIndex, std::vector<IComNativeReportClipart*>& cliparts) const
{
    return FindCliparts(GetRange(), kInfraredClipartId, imageIndex, cliparts);
}

bool CReportSection::HasClipart(const CString& clipartId) const
{
    IComNativeReportClipart* clipart = nullptr;
    return FindClipart(GetRange(), clipartId, -1, clipart);
}

CString CReportSection::GetFrameId(int imageIndex) const
{
    IComNativeReportClipart* clipart = nullptr;
    return FindInfraredClipart(imageIndex, clipart) ? clipart->GetFrameId() : CString();
}

bool CReportSection::GetNotationsTableData(int imageIndex, CRefcountPtr<CNotationsTableData>& data) const
{
    // Reset first, so the caller does not keep an older table when no clipart is found.
    data = nullptr;
    IComNativeReportClipart* clipart = nullptr;
    if (!FindInfraredClipart(imageIndex, clipart))
        return false;
    return clipart->GetNotationsTableData(data);
}

bool CReportSection::GetFieldValues(int imageIndex, CRefcountPtr<CReportFieldValueCollection>& values) const
{
    values = nullptr;
    std::vector<IComNativeReportClipart*> cliparts;
    if (!FindInfraredCliparts(imageIndex, cliparts))
        return false;
    for (IComNativeReportClipart* clipart : cliparts)
    {
        CRefcountPtr<CReportFieldValueCollection> own;
        // A clipart that keeps no values is passed over and does not spoil the result of the
        // others.
        if (!clipart->GetFieldValues(own) || !own)
            continue;
        // Made only for the first clipart with values, so a null result at the end means that none
        // had any.
        if (!values)
            values = new CReportFieldValueCollection;
        // A clipart keeps its own values under index -1. Merging under its image index keeps the
        // images apart: what the clipart of image 2 holds at -1 arrives here as image 2.
        values->Merge(own, clipart->GetTraits()->GetImageIndex());
    }
    return values != nullptr;
}

void CReportSection::FillFields(CReportFieldValueCollection* values, CReportFieldValueCollection* formulaValues)
{
    // Fields and report tables take separate operations over the same range, both with -1 so that
    // they cover every image.
    CReportFieldFillOperation fill(-1, ReportFieldValueSet(values, formulaValues));
    CComPtr<IDispatch> range = GetRange();
    ForEachReportField(range, fill);
    CReportTableFillOperation tables(-1, ReportFieldValueSet(values, formulaValues));
    ApplyToReportTables(range, tables);
}

void CReportSection::FillFrame(const std::vector<CString>& frameIds, IReportFrameData* frameData,
                               const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas)
{
    std::vector<IComNativeReportClipart*> cliparts;
    // Leaves before anything is written, so the fields and tables of a text section stay untouched
    // too.
    if (!FindInfraredCliparts(-1, cliparts))
        return;
    CReportClipartMultiFiller filler(frameIds, frameData);
    TraverseCliparts(GetRange(), filler);

    CRefcountPtr<CReportFieldValueCollection> values;
    CRefcountPtr<CNotationsTableData> notations;
    if (frameData)
    {
        frameData->GetFieldValues(values);
        frameData->GetNotationsTableData(notations);
    }
    CRefcountPtr<CReportFieldValueCollection> formulaValues;
    // Calculated once from the values of the whole frame, before they are split up per clipart.
    CalculateFormulaValues(values, scheme, formulas, formulaValues);
    for (IComNativeReportClipart* clipart : cliparts)
    {
        const int imageIndex = clipart->GetTraits()->GetImageIndex();
        CRefcountPtr<CReportFieldValueCollection> own;
        if (values)
        {
            // Takes one image out of the frame and renumbers it to -1, the index a clipart keeps
            // its own values under. With values for images 0 and 1, the clipart of image 1 gets
            // only those of 1. The formula results join them, so the clipart keeps both.
            own = values->Filter(imageIndex, -1);
            own->Merge(formulaValues, -1);
        }
        // Called with null as well when the frame has no values, so no clipart is left out.
        clipart->SetFieldValues(own);
        clipart->SetNotationsTableData(notations ? notations->Filter(imageIndex, -1) : nullptr);
    }
    // Fields get the unfiltered collections, since they may show any image of the frame.
    if (values)
        FillFields(values, formulaValues);
    if (notations)
    {
        CNotationsTableFillOperation fill(-1, notations, false);
        ApplyToNotationsTables(GetRange(), fill);
    }
}

void CReportSection::FillFromProvider(int imageIndex, IReportDataProvider* provider, const CReportFieldScheme* scheme,
                                      const ReportFormulaCollection* formulas)
{
    const CString frameId = GetFrameId(imageIndex);
    // An empty id covers both a missing clipart and one that shows no frame.
    if (frameId.IsEmpty() || provider == nullptr)
        return;
    CRefcountPtr<IReportFrameData> frameData;
    // Success with null data also ends here. FillClipart accepts null data and would hand null
    // values to the clipart, so this return keeps what it holds now.
    if (!provider->GetFrameData(frameId, frameData) || !frameData)
        return;
    FillClipart(imageIndex, frameId, frameData, scheme, formulas);
}

void CReportSection::FillClipart(int imageIndex, const CString& frameId, IReportFrameData* frameData,
                                 const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas)
{
    IComNativeReportClipart* clipart = nullptr;
    if (!FindInfraredClipart(imageIndex, clipart))
        return;
    CReportClipartSingleFiller filler(frameId, imageIndex, frameData);
    TraverseCliparts(GetRange(), filler);
    // The data of a single clipart's frame carries its image at index 0.
    CRefcountPtr<CReportFieldValueCollection> values;
    CRefcountPtr<CNotationsTableData> notations;
    if (frameData)
    {
        frameData->GetFieldValues(values);
        frameData->GetNotationsTableData(notations);
    }
    // The frame's only image moves from index 0 to -1, whatever imageIndex is; the clipart's place
    // in the section comes from its traits, not from its values.
    clipart->SetFieldValues(values ? values->Filter(0, -1) : nullptr);
    clipart->SetNotationsTableData(notations ? notations->Filter(0, -1) : nullptr);
    if (notations)
    {
        // The single clipart's data carries its image at index 0; the tables of the clipart's
        // image read it at their own index.
        CNotationsTableFillOperation fill(imageIndex, notations->Filter(0, imageIndex), false);
        ApplyToNotationsTables(GetRange(), fill);
    }
    // Must come after SetFieldValues, because it reads the values back from the cliparts. It also
    // fills the fields and report tables, so that is not done here.
    RecalculateFormulas(scheme, formulas);
}

void CReportSection::RecalculateFormulas(const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas)
{
    CRefcountPtr<CReportFieldValueCollection> values;
    // Without stored values the cliparts and fields stay as they are.
    if (!GetFieldValues(-1, values))
        return;
    CRefcountPtr<CReportFieldValueCollection> formulaValues;
    CalculateFormulaValues(values, scheme, formulas, formulaValues);
    std::vector<IComNativeReportClipart*> cliparts;
    // The result needs no check: the values just read came from at least one such clipart.
    FindInfraredCliparts(-1, cliparts);
    for (IComNativeReportClipart* clipart : cliparts)
    {
        // The reverse of the merge in GetFieldValues: the values of one image go back to index -1
        // before they are stored with the new formula results.
        CRefcountPtr<CReportFieldValueCollection> own = values->Filter(clipart->GetTraits()->GetImageIndex(), -1);
        own->Merge(formulaValues, -1);
        clipart->SetFieldValues(own);
    }
    FillFields(values, formulaValues);
}

void CReportSection::Clean()
{
    CComPtr<IDispatch> range = GetRange();
    ClearCliparts(range);
    CReportFieldCleanOperation clean;
    ForEachReportField(range, clean);
    CReportTableClearOperation clearReportTables;
    ApplyToReportTables(range, clearReportTables);
    CNotationsTableClearOperation clearNotationsTables(true);
    ApplyToNotationsTables(range, clearNotationsTables);
}

void CReportSection::UpdateSummaryTables(ISummaryTableDataSource* source)
{
    CSummaryTableUpdateValuesOperation update(source);
    // The source decides the rows, which can stand for other sections; only tables inside this
    // section are rewritten.
    ApplyToSummaryTables(GetRange(), update);
}
} // namespace quarnet
