/*
 * Builds, recognises and refills a Word table that shows one column per column of a
 * CSummaryTableStructure and, below a header row, one row per data row of an
 * ISummaryTableDataSource. Insert adds the bare table and leaves the rest to Update, which lays
 * out the columns, sets the row count, fills the cells through a cell operation and stores the
 * structure in the table as a record. FromWordTable reads that record back, so a handle can be
 * made from the document alone and Refresh can refill the table without being given a structure.
 * ApplyToSummaryTables makes such handles for the tables of a range and passes them to an
 * operation. Nothing here catches errors, so a failure midway leaves the table partly rebuilt.
 */
#include "SummaryTable.h"

#include "SummaryTableStructure.h"

#include "basalt/ProgramLogger.h"
#include "com/ComError.h"
#include "com/Variant.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"
#include "skandor_logic/ReportFieldValues.h"
#include "word/Word.h"

#include <cstdio>
#include <utility>

namespace quarnet
{
namespace
{
using wordcall::Arg;
namespace wd = word::dispid;

constexpr long kSummaryCollapseStart = 1;
constexpr long kSummaryCollapseEnd = 0;
constexpr long kSummaryFieldPageRef = 37;
constexpr long kSummaryBorderGrey = 16;
// Shown in a data cell when the row has no value for the column's field.
constexpr const char* kSummaryNoValue = "--";

// Sets the variant type by hand, so that a width is passed as a single-precision number.
Arg SummaryFloatArg(float value)
{
    Arg arg;
    arg.v.vt = VT_R4;
    arg.v.fltVal = value;
    return arg;
}

void SetSummaryCellText(IDispatch* cell, const CString& text)
{
    wordcall::Put(wordcall::Object(cell, wd::CellRange), wd::RangeText, Arg(text));
}

CString SummaryNumberText(long number)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%i", int(number));
    return buffer;
}

// Writes the data rows: numbers and field values at once, page numbers after the walk, when the
// document is paginated.
class CSummaryTableDataCellOperation : public Word::IWordTableCellOperation
{
public:
    // The table, structure and source are kept as a plain pointer and references, so they must
    // outlive the walk. The row count is read once and decides for the whole walk which rows count
    // as data rows.
    CSummaryTableDataCellOperation(IDispatch* table, const CSummaryTableStructure& structure,
                                   ISummaryTableDataSource& source)
        : m_table(table), m_structure(structure), m_source(source), m_rowCount(source.GetRowCount())
    {
    }

    // Word counts rows and columns from 1 and row 1 is the header, so table row 2 is data row 0
    // and shows the number 1. Cells outside the data rows or the structure's columns are emptied,
    // for example the single column kept for a structure without columns.
    bool OnCell(IDispatch* cell) override
    {
        const long row = wordcall::Long(cell, wd::CellRowIndex);
        const long column = wordcall::Long(cell, wd::CellColumnIndex);
        const long dataRow = row - 2;
        if (dataRow < 0 || dataRow >= m_rowCount || column < 1 ||
            size_t(column) > m_structure.GetColumnCount())
        {
            CSummaryTable::ClearCell(cell);
            return true;
        }
        const CSummaryTableColumn& shown = *m_structure.GetColumn(size_t(column - 1));
        // The number and page number ids are handled before any lookup, as they don't come from
        // the row's values. Page number cells are only collected here and get their content in
        // AfterEnumEnd.
        if (shown.GetFieldId() == CSummaryTableColumn::kNumberFieldId)
            SetSummaryCellText(cell, SummaryNumberText(row - 1));
        else if (shown.GetFieldId() == CSummaryTableColumn::kPageNumberFieldId)
            m_pageCells.emplace_back(CComPtr<IDispatch>(cell), dataRow);
        else
        {
            // The values of a row are fetched once and reused for its other cells, as long as the
            // cells arrive row by row.
            if (dataRow != m_heldRow)
            {
                // Emptied first, so that a collection the source doesn't set stays null and can't
                // show the previous row's values.
                m_first = nullptr;
                m_last = nullptr;
                m_source.GetRowValues(dataRow, m_first, m_last);
                m_heldRow = dataRow;
            }
            const CReportFieldValueCollection* values =
                shown.GetImageIndex() == CSummaryTableColumn::kLastImage ? m_last : m_first;
            CSummaryTable::WriteDataCell(cell, shown, values);
        }
        return true;
    }

    // Fills the collected page number cells. Data row 0 gets the bookmark "Section1" at the start
    // of its range in the document, and its cell gets a reference to the page of that bookmark.
    void AfterEnumEnd() override
    {
        CComPtr<IDispatch> document = wordcall::Object(m_table, wd::TableParent);
        wordcall::Method(document, wd::DocRepaginate);
        for (const auto& [cell, dataRow] : m_pageCells)
        {
            // Each collected row must still have a range; a null one raises E_POINTER and ends the
            // update before the record is written.
            CComPtr<IDispatch> range = m_source.GetRowRange(dataRow);
            if (!range)
                _com_issue_error(E_POINTER);
            // Collapsed so that the bookmark marks the point where the range starts, not its whole
            // extent, which may run over several pages.
            wordcall::Method(range, wd::RangeCollapse, {Arg(kSummaryCollapseStart)});
            char name[32];
            std::snprintf(name, sizeof name, "Section%i", int(dataRow + 1));
            wordcall::Method(wordcall::Object(document, wd::DocBookmarks), wd::BookmarksAdd, {Arg(name), Arg(range.p)});
            CSummaryTable::InsertPageReference(cell, name);
        }
    }

private:
    IDispatch* m_table;
    const CSummaryTableStructure& m_structure;
    ISummaryTableDataSource& m_source;
    const long m_rowCount;
    // No data row has the index -1, so the first value cell always fetches its row.
    long m_heldRow = -1;
    CRefcountPtr<CReportFieldValueCollection> m_first;
    CRefcountPtr<CReportFieldValueCollection> m_last;
    // Holds a reference to each cell with its 0-based data row until the walk is over.
    std::vector<std::pair<CComPtr<IDispatch>, long>> m_pageCells;
};

// The one row shown while the document has no report frames: each column's sample value.
class CSummaryTableSampleCellOperation : public Word::IWordTableCellOperation
{
public:
    explicit CSummaryTableSampleCellOperation(const CSummaryTableStructure& structure) : m_structure(structure) {}

    bool OnCell(IDispatch* cell) override
    {
        const long column = wordcall::Long(cell, wd::CellColumnIndex);
        // The column is checked before the lookup, because a table has a column even when the
        // structure has none; that cell is emptied.
        if (column >= 1 && size_t(column) <= m_structure.GetColumnCount())
            SetSummaryCellText(cell, m_structure.GetColumn(size_t(column - 1))->GetSampleValue());
        else
            CSummaryTable::ClearCell(cell);
        return true;
    }

private:
    const CSummaryTableStructure& m_structure;
};

// Goes depth first: a table is handled before the tables nested in it, and a false answer ends the
// walk at every level. The count is read once and tables are fetched by position, so an operation
// must not add or remove tables.
bool ApplyToSummaryTablesOf(IDispatch* tables, ISummaryTableOperation& operation)
{
    const long count = wordcall::Long(tables, wd::TablesCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> table = wordcall::Object(tables, wd::TablesItem, {Arg(i)});
        CRefcountPtr<CSummaryTable> summary;
        if (CSummaryTable::FromWordTable(table, summary) && !operation.Apply(summary))
            return false;
        if (!ApplyToSummaryTablesOf(wordcall::Object(table, wd::TableTables), operation))
            return false;
    }
    return true;
}
} // namespace

// The structure may be null, as it is for a table just inserted; until Update has given the handle
// one, Refresh raises E_POINTER.
CSummaryTable::CSummaryTable(IDispatch* table, CSummaryTableStructure* structure)
    : m_table(table), m_structure(structure)
{
}

CSummaryTable::~CSummaryTable() = default;

void CSummaryTable::Insert(IDispatch* range, CSummaryTableStructure* structure, ISummaryTableDataSource* source,
                           CRefcountPtr<CSummaryTable>& table)
{
    if (!range || !structure || !source)
        _com_issue_error(E_POINTER);
    const long dataRows = source->GetRowCount();
    // A table has at least one column, even for a structure that lists none.
    const long columns = structure->GetColumnCount() > 0 ? long(structure->GetColumnCount()) : 1;
    // Writing the text replaces whatever the range held. The range is then collapsed behind the
    // space, so that the table is added after it and doesn't replace it.
    wordcall::Put(range, wd::RangeText, Arg(" "));
    wordcall::Method(range, wd::RangeCollapse, {Arg(kSummaryCollapseEnd)});
    CComPtr<IDispatch> tables = wordcall::Object(wordcall::Object(range, wd::RangeDocument), wd::DocTables);
    // One header row plus the data rows, so 3 data rows give 4 rows; without data there are 2, the
    // second for the sample values.
    CComPtr<IDispatch> added = wordcall::Object(
        tables, wd::TablesAdd, {Arg(range), Arg(dataRows > 0 ? dataRows + 1 : 2L), Arg(columns), Arg(1L), Arg(1L)});
    // The header row repeats on every page the table spans.
    wordcall::Put(wordcall::Object(wordcall::Object(added, wd::TableRows), wd::RowsFirst), wd::RowHeadingFormat,
                  Arg(true));
    CComPtr<IDispatch> borders = wordcall::Object(added, wd::TableBorders);
    wordcall::Put(borders, wd::BordersInsideColorIndex, Arg(kSummaryBorderGrey));
    wordcall::Put(borders, wd::BordersOutsideColorIndex, Arg(kSummaryBorderGrey));
    // The handle starts without a structure, so Update sees a different one and lays out every
    // column from the structure's own captions and widths. The caller's pointer is set before
    // Update runs and holds the new table even if Update raises an error.
    table = new CSummaryTable(added, nullptr);
    table->Update(structure, source);
}

// A null table, a table with nested tables or one without the record gives false and leaves out
// unchanged. The handle gets a structure of its own, filled from the record.
bool CSummaryTable::FromWordTable(IDispatch* table, CRefcountPtr<CSummaryTable>& out)
{
    if (!table || wordcall::Long(wordcall::Object(table, wd::TableTables), wd::TablesCount) > 0)
        return false;
    CRefcountPtr<CSummaryTableStructure> structure(new CSummaryTableStructure);
    long row = 0;
    if (!AddinFieldStorage::ReadTableAddinField(table, kRecordName, *structure, row))
        return false;
    out = new CSummaryTable(table, structure);
    return true;
}

// The order matters: columns and rows must be in place before the cells are walked, and the record
// is written after the cells. The handle takes over the new structure only once the record is
// stored.
void CSummaryTable::Update(CSummaryTableStructure* structure, ISummaryTableDataSource* source)
{
    if (!structure || !source)
        _com_issue_error(E_POINTER);
    // Both stay alive while the table is rebuilt, also when structure is the table's own.
    CRefcountPtr<CSummaryTableStructure> shown(structure);
    CRefcountPtr<ISummaryTableDataSource> data(source);
    const long dataRows = source->GetRowCount();
    CComPtr<IDispatch> rows = wordcall::Object(m_table, wd::TableRows);
    CProgramLogger("quarnet::CSummaryTable::Update")
        .Log("Summary Table: %i x %i, (u-%i). Data rows: %i", int(wordcall::Long(rows, wd::RowsCount)),
             int(wordcall::Long(wordcall::Object(m_table, wd::TableColumns), wd::ColumnsCount)),
             wordcall::Long(m_table, wd::TableUniform) != 0 ? 1 : 0, int(dataRows));

    // Compares pointers, not contents. Refresh passes the table's own structure, which skips the
    // layout and so keeps the header texts and column widths the user has changed.
    if (structure != m_structure)
        LayoutColumns(m_structure, *structure);
    Word::SetWordTableRowCount(m_table, dataRows > 0 ? dataRows + 1 : 2, 0);

    // Turns the range of the first row into the range of all rows below it. If the first row spans
    // 100 to 120 and the last ends at 180, the result is 120 to 180. The last row is looked up
    // after the row count is set, so added rows are included.
    CComPtr<IDispatch> data_range = wordcall::Object(wordcall::Object(rows, wd::RowsFirst), wd::RowRange);
    const long lastEnd = wordcall::Long(wordcall::Object(wordcall::Object(rows, wd::RowsLast), wd::RowRange), wd::RangeEnd);
    wordcall::Put(data_range, wd::RangeStart, Arg(wordcall::Long(data_range, wd::RangeEnd)));
    wordcall::Put(data_range, wd::RangeEnd, Arg(lastEnd));
    if (dataRows > 0)
    {
        CSummaryTableDataCellOperation operation(m_table, *structure, *source);
        Word::QuickEnumWordTableCells(data_range, operation);
    }
    else
    {
        CSummaryTableSampleCellOperation operation(*structure);
        Word::QuickEnumWordTableCells(data_range, operation);
    }
    // Written after the cells are filled, because setting a cell's text replaces everything in it
    // and would take a record stored there with it.
    AddinFieldStorage::WriteTableAddinField(m_table, kRecordName, *structure, 1);
    // The handle keeps a copy, so later changes the caller makes to its structure don't alter what
    // the table is compared with at the next update.
    if (structure != m_structure)
        m_structure = structure->Clone();
    // After this the user can undo neither the rebuild nor anything done in the document before
    // it.
    wordcall::Method(wordcall::Object(m_table, wd::TableParent), wd::DocUndoClear);
}

void CSummaryTable::Refresh(ISummaryTableDataSource* source)
{
    if (!m_structure)
        _com_issue_error(E_POINTER);
    Update(m_structure, source);
}

// The handle still refers to the deleted table afterwards and must not be used for further calls
// on it.
void CSummaryTable::Delete()
{
    wordcall::Method(m_table, wd::TableDelete);
}

// Only reads the table. A column also found in the current structure keeps its width and header
// text, wherever it moves; others take theirs from the new structure. With A, B changed to B, C,
// the new first column takes over what table column 2 shows, and C starts fresh.
std::vector<CSummaryTableColumnLayout> CSummaryTable::PlanColumns(const CSummaryTableStructure* current,
                                                                  const CSummaryTableStructure& structure) const
{
    CComPtr<IDispatch> columns = wordcall::Object(m_table, wd::TableColumns);
    // Columns the user added or removed in the table break the link to the old structure.
    const bool reuse = current && long(current->GetColumnCount()) == wordcall::Long(columns, wd::ColumnsCount);
    std::vector<CSummaryTableColumnLayout> layout;
    layout.reserve(structure.GetColumnCount());
    for (const auto& column : structure.GetColumns())
    {
        CSummaryTableColumnLayout planned;
        const int kept = reuse ? current->FindColumn(*column) : -1;
        if (kept >= 0)
        {
            // FindColumn gives a 0-based index while Word counts columns from 1.
            CComPtr<IDispatch> tableColumn = wordcall::Object(columns, wd::ColumnsItem, {Arg(long(kept + 1))});
            planned.widthType = wordcall::Long(tableColumn, wd::ColumnPreferredWidthType);
            planned.width = wordcall::Float(tableColumn, wd::ColumnPreferredWidth);
            CComPtr<IDispatch> header =
                wordcall::Object(wordcall::Object(tableColumn, wd::ColumnCells), wd::CellsItem, {Arg(1L)});
            const CString text = wordcall::Text(wordcall::Object(header, wd::CellRange), wd::RangeText);
            // Without the end-of-cell mark.
            planned.caption = text.GetLength() >= 2 ? text.Left(text.GetLength() - 2) : CString();
        }
        else
        {
            // A preferred width of 0 means none is set, and the plan keeps its default width.
            // Other widths are given in centimetres and converted.
            if (column->GetPreferredWidth() != 0)
            {
                planned.widthType = CSummaryTableColumnLayout::kWidthPoints;
                planned.width = Word::CentimeterToWordPixel(column->GetPreferredWidth());
            }
            planned.caption = column->GetFullCaption();
        }
        layout.push_back(planned);
    }
    return layout;
}

// Adds or deletes columns at the right end until the count fits, then gives each position its
// planned width and caption. A column isn't moved with its data, so the data cells must be
// refilled afterwards, as Update does.
void CSummaryTable::ApplyColumns(const std::vector<CSummaryTableColumnLayout>& layout)
{
    // Read before any column is added or deleted, as they are put back afterwards.
    const long tableWidthType = wordcall::Long(m_table, wd::TablePreferredWidthType);
    const float tableWidth = wordcall::Float(m_table, wd::TablePreferredWidth);
    CComPtr<IDispatch> columns = wordcall::Object(m_table, wd::TableColumns);
    // A table keeps one column at least: deleting its last one would delete the table.
    const long wanted = layout.empty() ? 1 : long(layout.size());
    long count = wordcall::Long(columns, wd::ColumnsCount);
    for (; count < wanted; ++count)
        wordcall::Method(columns, wd::ColumnsAdd, {Arg::Missing()});
    for (; count > wanted; --count)
        wordcall::Method(wordcall::Object(columns, wd::ColumnsLast), wd::ColumnDelete);
    // Adding and deleting columns may change the table's own width; it gets back what it had.
    // An automatic width has no value to give back (giving one would make it a fixed width).
    if (tableWidthType != word::kUndefined)
        wordcall::Put(m_table, wd::TablePreferredWidthType, Arg(tableWidthType));
    if (tableWidthType != CSummaryTableColumnLayout::kWidthAuto && tableWidth != float(word::kUndefined))
        wordcall::Put(m_table, wd::TablePreferredWidth, SummaryFloatArg(tableWidth));
    for (size_t i = 0; i < layout.size(); ++i)
    {
        const CSummaryTableColumnLayout& planned = layout[i];
        CComPtr<IDispatch> column = wordcall::Object(columns, wd::ColumnsItem, {Arg(long(i + 1))});
        // A width kept from a column whose cells disagree stays as the cells have it.
        if (planned.widthType != word::kUndefined)
        {
            // The type goes first, because it decides the unit in which Word takes the width.
            wordcall::Put(column, wd::ColumnPreferredWidthType, Arg(planned.widthType));
            if (planned.widthType != CSummaryTableColumnLayout::kWidthAuto && planned.width != float(word::kUndefined))
                wordcall::Put(column, wd::ColumnPreferredWidth, SummaryFloatArg(planned.width));
        }
        CComPtr<IDispatch> header = wordcall::Object(wordcall::Object(column, wd::ColumnCells), wd::CellsItem, {Arg(1L)});
        SetSummaryCellText(header, planned.caption);
    }
}

// The plan must be complete before anything is applied: applying overwrites header cells and
// widths that later columns of the plan may still have to read.
void CSummaryTable::LayoutColumns(const CSummaryTableStructure* current, const CSummaryTableStructure& structure)
{
    ApplyColumns(PlanColumns(current, structure));
}

// Writes the no-value text when there is no collection or it has no value for the column's field
// id and index. A cell whose value has no style keeps the font settings it has.
void CSummaryTable::WriteDataCell(IDispatch* cell, const CSummaryTableColumn& column,
                                  const CReportFieldValueCollection* values)
{
    CReportFieldValue value;
    if (!values || !values->FindFieldValue(-1, column.GetFieldId(), column.GetFieldIndex().GetValue(), value))
    {
        SetSummaryCellText(cell, kSummaryNoValue);
        return;
    }
    CComPtr<IDispatch> range = wordcall::Object(cell, wd::CellRange);
    wordcall::Put(range, wd::RangeText, Arg(value.GetValue()));
    if (!value.HasStyle())
        return;
    CComPtr<IDispatch> font = wordcall::Object(range, wd::RangeFont);
    // Word's Bold is a number, not a boolean: -1 is on and 0 is off.
    wordcall::Put(font, wd::FontBold, Arg(value.IsBold() ? -1L : 0L));
    wordcall::Put(font, wd::FontColor, Arg(long(value.GetColor())));
}

// Replaces the cell's content with a PAGEREF field. For the bookmark "Section3" the field text is
// "Section3 \h", where the switch makes the page number a link to the bookmark.
void CSummaryTable::InsertPageReference(IDispatch* cell, const CString& bookmark)
{
    ClearCell(cell);
    CComPtr<IDispatch> range = wordcall::Object(cell, wd::CellRange);
    // The range of an emptied cell still covers the end-of-cell mark; collapsing it gives an
    // insertion point in front of the mark.
    wordcall::Method(range, wd::RangeCollapse, {Arg(kSummaryCollapseStart)});
    wordcall::Method(wordcall::Object(range, wd::RangeFields), wd::FieldsAdd,
                     {Arg(range.p), Arg(kSummaryFieldPageRef), Arg(bookmark + " \\h"), Arg(false)});
}

void CSummaryTable::ClearCell(IDispatch* cell)
{
    SetSummaryCellText(cell, CString());
}

// ---------------------------------------------------------------------------------------------

CSummaryTableUpdateValuesOperation::CSummaryTableUpdateValuesOperation(ISummaryTableDataSource* source)
    : m_source(source)
{
}

CSummaryTableUpdateValuesOperation::~CSummaryTableUpdateValuesOperation() = default;

// Always lets the walk go on, so only an error ends it early. Tables found by the walk carry the
// structure read from their record, which Refresh requires.
bool CSummaryTableUpdateValuesOperation::Apply(CSummaryTable* table)
{
    table->Refresh(m_source);
    return true;
}

// Gives false when an operation stopped the walk, and true when all tables were visited or there
// were none.
bool ApplyToSummaryTables(IDispatch* range, ISummaryTableOperation& operation)
{
    return ApplyToSummaryTablesOf(wordcall::Object(range, wd::RangeTables), operation);
}
} // namespace quarnet
