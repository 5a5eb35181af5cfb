/*
 * Finds the report element at a Word selection, asking Word again on each call. Fields are matched
 * by character position within the section, cliparts by the selected shapes, and tables by
 * comparing the selection's bounds with those of its one table. A Word object found this way must
 * then pass the check of the wanted kind, and one that fails it counts as not found.
 */
#include "ReportSelection.h"

#include "DocPropertyField.h"
#include "ReportDocument.h"
#include "ReportDocumentManager.h"
#include "ReportField.h"
#include "ReportSection.h"
#include "WordCalls.h"

#include "officebridge/OfficeBridge.h"
#include "skandor_addin/content/ClipartShape.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_addin/content/NotationsTable.h"
#include "skandor_addin/content/ReportTable.h"
#include "skandor_addin/content/SummaryTable.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
using namespace word::dispid;
using wordcall::Arg;
} // namespace

// Holds a counted reference to the manager, so it lives at least as long as this object.
CReportSelection::CReportSelection(IDispatch* selection, CReportDocumentManager* documents)
    : m_selection(selection), m_documents(documents)
{
}

// Defined here, where CReportDocumentManager is a complete type, because releasing the member
// needs it.
CReportSelection::~CReportSelection() = default;

void CReportSelection::GetDocument(CRefcountPtr<CReportDocument>& document)
{
    m_documents->GetReportDocument(wordcall::Object(m_selection, SelDocument), document);
}

void CReportSelection::GetSection(CRefcountPtr<CReportSection>& section)
{
    section = new CReportSection(wordcall::Object(wordcall::Object(m_selection, RangeSections), SectionsFirst));
}

// Passes each field around the selection's start to the visitor. With a code that starts at 11 and
// a result that ends at 30, positions 10 to 29 match and 30 does not. When the visitor answers
// false the search goes on, so a field of another kind wrapped around the wanted one does not hide
// it.
template <class Visit> bool CReportSelection::FindFieldAtSelection(Visit visit)
{
    const long at = wordcall::Long(m_selection, RangeStart);
    CRefcountPtr<CReportSection> section;
    GetSection(section);
    CComPtr<IDispatch> fields = wordcall::Object(section->GetRange(), RangeFields);
    const long count = wordcall::Long(fields, FieldsCount);
    // Word's collections count from 1.
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> field = wordcall::Object(fields, FieldsItem, {Arg(i)});
        // The position before the code is the field's opening mark.
        const long codeStart = wordcall::Long(wordcall::Object(field, FieldCode), RangeStart);
        // Tested before the result is asked for, which saves two Word calls for each field that
        // begins after the selection.
        if (at < codeStart - 1)
            continue;
        const long resultEnd = wordcall::Long(wordcall::Object(field, FieldResult), RangeEnd);
        if (at >= resultEnd)
            continue;
        if (visit(field.p))
            return true;
    }
    return false;
}

bool CReportSelection::GetReportField(CRefcountPtr<CReportField>& field)
{
    // FromWordField is both the test of the kind and the source of the returned object.
    return FindFieldAtSelection([&](IDispatch* wordField) { return CReportField::FromWordField(wordField, field); });
}

bool CReportSelection::GetDocPropertyField(CRefcountPtr<DocPropertyField>& field)
{
    return FindFieldAtSelection([&](IDispatch* wordField) { return DocPropertyField::FromField(wordField, field); });
}

bool CReportSelection::GetClipart(CRefcountPtr<CClipartShape>& clipart)
{
    CComPtr<IDispatch> inlineShapes = wordcall::Object(m_selection, SelInlineShapes);
    if (wordcall::Long(inlineShapes, InlineShapesCount) == 1)
    {
        CComPtr<IDispatch> shape = wordcall::Object(inlineShapes, InlineShapesItem, {Arg(1L)});
        // A single inline shape that is no clipart does not end the search; the floating shapes
        // are still tried.
        if (IsClipartInlineShape(shape))
        {
            clipart = CClipartShape::FromInlineShape(shape);
            return true;
        }
    }
    CComPtr<IDispatch> floating;
    // Attach takes over the returned reference without adding another, so it is released once. The
    // pointer can be null, hence the test before the count.
    floating.Attach(Word::SafeGetShapeRange(m_selection));
    if (floating && wordcall::Long(floating, ShapesCount) == 1)
    {
        CComPtr<IDispatch> shape = wordcall::Object(floating, ShapesItem, {Arg(1L)});
        if (IsClipartShape(shape))
        {
            clipart = CClipartShape::FromShape(shape);
            return true;
        }
    }
    return false;
}

bool CReportSelection::GetTable(bool strict, CComPtr<IDispatch>& table)
{
    CComPtr<IDispatch> tables = wordcall::Object(m_selection, RangeTables);
    // A selection that touches several tables finds none, even when it starts inside one.
    if (wordcall::Long(tables, TablesCount) != 1)
        return false;
    CComPtr<IDispatch> candidate = wordcall::Object(tables, TablesItem, {Arg(1L)});
    CComPtr<IDispatch> range = wordcall::Object(candidate, TableRange);
    const long tableStart = wordcall::Long(range, RangeStart), tableEnd = wordcall::Long(range, RangeEnd);
    const long start = wordcall::Long(m_selection, RangeStart);
    // For a table from 50 to 120, strict needs a selection of exactly 50 to 120, while loose
    // accepts a start from 50 to 119. A selection that starts before the table is refused in both
    // cases.
    const bool found = strict ? (start == tableStart && wordcall::Long(m_selection, RangeEnd) == tableEnd)
                              : (tableStart <= start && start < tableEnd);
    // On failure the caller's pointer stays as it was.
    if (found)
        table = candidate;
    return found;
}

bool CReportSelection::GetReportTable(bool strict, CRefcountPtr<CReportTable>& table)
{
    CComPtr<IDispatch> wordTable;
    return GetTable(strict, wordTable) && CReportTable::FromWordTable(wordTable, table);
}

bool CReportSelection::GetNotationsTable(bool strict, CRefcountPtr<CNotationsTable>& table)
{
    CComPtr<IDispatch> wordTable;
    return GetTable(strict, wordTable) && CNotationsTable::FromWordTable(wordTable, table);
}

bool CReportSelection::GetSummaryTable(bool strict, CRefcountPtr<CSummaryTable>& table)
{
    CComPtr<IDispatch> wordTable;
    return GetTable(strict, wordTable) && CSummaryTable::FromWordTable(wordTable, table);
}

int CReportSelection::GetClipartImageIndex()
{
    CRefcountPtr<CClipartShape> shape;
    IComNativeReportClipart* clipart = nullptr;
    // Each test relies on the one before it, so their order matters.
    if (!GetClipart(shape) || !shape->GetControl(clipart) || clipart == nullptr || clipart->GetTraits() == nullptr)
        return -1;
    // Callers must test for -1 before passing the index on: in the searches of CReportSection it
    // means any image.
    return clipart->GetTraits()->GetImageIndex();
}
} // namespace quarnet
