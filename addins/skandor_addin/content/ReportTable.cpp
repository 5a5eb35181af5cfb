// Report tables: the structure records, the row renderers, the renderer and the handle.
#include "ReportTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "basalt/ProgramLogger.h"
#include "basalt/Stream.h"
#include "com/ComError.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "word/Word.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// A Word colour index, not an RGB value: it goes into the colour index properties of the borders.
constexpr long kReportTableBorderGrey = 16;
const IID kIID_ReportTableDocument = {0x0002096B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Empties the undo list of the whole document that holds the table, so edits made elsewhere before
// this call can no longer be undone either. Raises a COM error when the table's parent does not
// offer the document interface, which makes this a step that can throw after the table has already
// been changed.
void ClearReportTableUndo(IDispatch* table)
{
    CComPtr<IDispatch> parent = wordcall::Object(table, word::dispid::TableParent);
    CComPtr<IDispatch> document;
    if (FAILED(parent->QueryInterface(kIID_ReportTableDocument, reinterpret_cast<void**>(&document))) || !document)
        _com_issue_error(E_POINTER);
    wordcall::Method(document, word::dispid::DocUndoClear);
}
} // namespace

// ---------------------------------------------------------------------------------------------

CReportTableRow::CReportTableRow(const CReportFieldTraits& traits)
    : m_fieldId(traits.GetId()), m_caption(traits.GetLongCaption()), m_sampleValue(traits.GetSampleValue())
{
}

CReportTableRow::CReportTableRow(const CString& fieldId, const CString& caption, const CString& sampleValue)
    : m_fieldId(fieldId), m_caption(caption), m_sampleValue(sampleValue)
{
}

void CReportTableRow::SaveImpl(IOStream* stream) const
{
    // The record names are the file format: LoadImpl matches the same three strings, so a name
    // changed on one side alone loses the value on loading.
    stream->BeginRecordOut("field_id");
    stream->WriteStr(m_fieldId.GetString());
    stream->BeginRecordOut("caption");
    stream->WriteStr(m_caption.GetString());
    stream->BeginRecordOut("sample_value");
    stream->WriteStr(m_sampleValue.GetString());
}

int CReportTableRow::LoadImpl(IIStream* stream, const CString& name)
{
    // Returns 1 when the record was read and 0 for a name it does not know, in which case nothing
    // has been taken from the stream.
    if (name == "field_id")
        m_fieldId = stream->ReadStr();
    else if (name == "caption")
        m_caption = stream->ReadStr();
    else if (name == "sample_value")
        m_sampleValue = stream->ReadStr();
    else
        return 0;
    return 1;
}

void CReportTableRow::Load(IIStream* stream)
{
    // A record missing from the stream leaves its field empty instead of keeping the earlier
    // value.
    m_fieldId.Empty();
    m_caption.Empty();
    m_sampleValue.Empty();
    IPersistent::Load(stream);
}

// The part of the field id before the first underscore: "spot_max" gives "spot". An id without an
// underscore, or starting with one, gives an empty prefix. Data rows are grouped by this prefix.
CString CReportTableRow::GetFieldPrefix() const
{
    const int underscore = m_fieldId.Find('_');
    return underscore < 0 ? CString() : m_fieldId.Left(underscore);
}

// ---------------------------------------------------------------------------------------------

CReportTableStructure::CReportTableStructure(int imageIndex, int kind, const CReportFieldScheme& scheme)
    : m_irIndex(imageIndex)
{
    // A kind other than these two gives no list, and the structure keeps its image index but has
    // no rows.
    const std::vector<CString>* ids = kind == e_ImageInfo      ? &scheme.GetImageInfoFields()
                                      : kind == e_AnalysisInfo ? &scheme.GetAnalysisInfoFields()
                                                               : nullptr;
    if (!ids)
        return;
    // Ids that the scheme lists but cannot find are skipped, so there may be fewer rows than ids.
    for (const CString& id : *ids)
        if (const CReportFieldTraits* traits = scheme.FindField(id))
            m_rows.emplace_back(*traits);
}

void CReportTableStructure::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("ir_index");
    stream->WriteInt(m_irIndex);
    // The rows lie together in one composite, each saved as a record of its own, which LoadImpl
    // reads until the composite has no more.
    stream->BeginRecordOut("rows");
    stream->BeginCompositeOut();
    for (const CReportTableRow& row : m_rows)
        row.Save(stream);
    stream->EndCompositeOut();
}

int CReportTableStructure::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "ir_index")
        m_irIndex = stream->ReadInt();
    else if (name == "rows")
    {
        // A value that is no composite is the archive's error, as for any mistyped value.
        stream->BeginCompositeIn();
        CString record;
        while (stream->BeginRecordIn(record))
        {
            // Records with other names are skipped whole, so the rows after them are still read.
            if (record != "report_table_row")
            {
                stream->SkipRecord();
                continue;
            }
            CReportTableRow row;
            row.Load(stream);
            // Rows are appended to those already there; Load must therefore empty the list first.
            m_rows.push_back(row);
        }
    }
    else
        return 0;
    return 1;
}

void CReportTableStructure::Load(IIStream* stream)
{
    m_irIndex = 0;
    m_rows.clear();
    IPersistent::Load(stream);
}

// An index past the end appends: 9 in a list of three rows becomes 3.
void CReportTableStructure::InsertRow(size_t index, const CReportTableRow& row)
{
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_rows.size())), row);
}

// An index out of range is ignored.
void CReportTableStructure::RemoveRow(size_t index)
{
    if (index < m_rows.size())
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
}

// The target is the row's place in the finished list, as the row is taken out before it is put
// back. Moving 0 to 2 in A B C D gives B C D, then B C A D. Both indices must name existing rows,
// otherwise nothing happens; the last index still works, since it is then the end of the shortened
// list. The row is copied first because erase destroys it.
void CReportTableStructure::MoveRow(size_t from, size_t to)
{
    if (from >= m_rows.size() || to >= m_rows.size())
        return;
    CReportTableRow row = m_rows[from];
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(from));
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(to), row);
}

// Compares ids without regard to case and gives the first match; index is left untouched when
// there is none.
bool CReportTableStructure::FindRow(const CString& fieldId, size_t& index) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].m_fieldId.CompareNoCase(fieldId) == 0)
        {
            index = i;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------

int CReportHeaderRowRenderer::GetSortKey(CString&, int&) const
{
    // No sort key: such a row stops the upward search in FindDataRowPosition, so data rows cannot
    // move above the headers.
    return 0;
}

int CReportHeaderRowRenderer::GetCellText(long, CString&) const
{
    // Returning 0 means the cell is not touched, so whatever the user has in a header row survives
    // rendering.
    return 0;
}

int CReportHeaderRowRenderer::GetCellStyle(long, bool&, int&) const
{
    return 0;
}

int CReportEmptyRowRenderer::GetSortKey(CString&, int&) const
{
    return 0;
}

int CReportEmptyRowRenderer::GetCellText(long, CString& text) const
{
    // Unlike a header row this returns 1 with an empty text, so the cell is cleared.
    text.Empty();
    return 1;
}

int CReportEmptyRowRenderer::GetCellStyle(long, bool&, int&) const
{
    return 0;
}

int CReportSampleRowRenderer::GetSortKey(CString&, int&) const
{
    return 0;
}

int CReportSampleRowRenderer::GetCellText(long column, CString& text) const
{
    // Columns count from 1 as in Word. Columns after the second get an empty text, which clears
    // them.
    text = column == 1 ? m_row.m_caption : column == 2 ? m_row.m_sampleValue : CString();
    return 1;
}

int CReportSampleRowRenderer::GetCellStyle(long, bool&, int&) const
{
    return 0;
}

// Rows sort by the object they belong to: the field's prefix names the group and the value's
// object index the place within it.
int CReportDataRowRenderer::GetSortKey(CString& key, int& index) const
{
    key = m_row.GetFieldPrefix();
    index = m_value.GetObjectIndex();
    return 1;
}

int CReportDataRowRenderer::GetCellText(long column, CString& text) const
{
    text = column == 1   ? m_value.GetValue().GetCaption()
           : column == 2 ? m_value.GetValue().GetValue()
                         : CString();
    return 1;
}

int CReportDataRowRenderer::GetCellStyle(long column, bool& bold, int& color) const
{
    // Only the value column can be styled; for the caption, or a value without a style, bold and
    // color are not set.
    if (column != 2 || !m_value.GetValue().HasStyle())
        return 0;
    bold = m_value.GetValue().IsBold();
    color = m_value.GetValue().GetColor();
    return 1;
}

// ---------------------------------------------------------------------------------------------

CReportTableRenderer::CReportTableRenderer(const CReportTableStructure& structure, long headerRows,
                                           const ReportFieldValueSet& values)
{
    // The header rows come first, so that the index of a renderer matches its table row. Data rows
    // and sample rows exclude each other, depending on whether the set has data values.
    AddHeaderRows(headerRows);
    if (values.GetDataValues())
        AddDataRows(structure, values);
    else
        AddSampleRows(structure);
    // When nothing followed the header rows, one empty row is added, so that the table has a row
    // to clear and Insert never asks Word for a table of no rows. A negative header count adds no
    // rows and counts as 0.
    if (m_rows.size() == static_cast<size_t>(std::max(headerRows, 0L)))
        m_rows.push_back(std::make_unique<CReportEmptyRowRenderer>());
}

CReportTableRenderer::~CReportTableRenderer() = default;

void CReportTableRenderer::AddHeaderRows(long count)
{
    for (long i = 0; i < count; ++i)
        m_rows.push_back(std::make_unique<CReportHeaderRowRenderer>());
}

void CReportTableRenderer::AddDataRows(const CReportTableStructure& structure, const ReportFieldValueSet& values)
{
    std::vector<CReportFieldIndexedValue> found;
    // A field gives one row for each value found, and none when no value is found. Each row is
    // placed among those already there, not just appended.
    for (const CReportTableRow& row : structure.m_rows)
    {
        values.FindFieldValues(structure.m_irIndex, row.m_fieldId, found);
        for (const CReportFieldIndexedValue& value : found)
        {
            auto renderer = std::make_unique<CReportDataRowRenderer>(row, value);
            const size_t at = FindDataRowPosition(*renderer);
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(renderer));
        }
    }
}

void CReportTableRenderer::AddSampleRows(const CReportTableStructure& structure)
{
    for (const CReportTableRow& row : structure.m_rows)
        m_rows.push_back(std::make_unique<CReportSampleRowRenderer>(row));
}

// Walks up from the end past rows with the same prefix and a higher object index. With fields
// spot_max and spot_min and values for spots 1 and 2 in that order, the list is first max1 max2;
// min1 passes max2 and stops at max1, min2 stays at the end, giving max1 min1 max2 min2. An equal
// index stops the walk, so within one object the fields keep the order of the structure. A row
// with another prefix or without a sort key stops it too.
size_t CReportTableRenderer::FindDataRowPosition(const IReportTableRowRenderer& row) const
{
    CString key;
    int index = 0;
    row.GetSortKey(key, index);
    size_t at = m_rows.size();
    while (at > 0)
    {
        CString beforeKey;
        int beforeIndex = 0;
        if (!m_rows[at - 1]->GetSortKey(beforeKey, beforeIndex) || beforeKey.CompareNoCase(key) != 0 ||
            beforeIndex <= index)
            break;
        --at;
    }
    return at;
}

void CReportTableRenderer::RenderTable(IDispatch* table)
{
    using namespace word::dispid;
    CProgramLogger("quarnet::CReportTableRenderer::RenderTable")
        .Log("Word table: %i x %i (%i). Rows: %i.", int(wordcall::Long(wordcall::Object(table, TableRows), RowsCount)),
             int(wordcall::Long(wordcall::Object(table, TableColumns), ColumnsCount)),
             wordcall::Long(table, TableUniform) ? 1 : 0, int(GetRowCount()));
    // The row count is adjusted only if the table passes the test. Otherwise the cells are filled
    // as they stand: OnCell clears those in surplus rows, and rendered rows without a cell do not
    // appear.
    if (Word::TestWordTablePerRowAccess(table))
        Word::SetWordTableRowCount(table, GetRowCount(), 0);
    // The enumeration calls back into OnCell for the cells of the table.
    Word::QuickEnumWordTableCells(wordcall::Object(table, TableRange), *this);
}

bool CReportTableRenderer::OnCell(IDispatch* cell)
{
    using namespace word::dispid;
    // Word counts rows from 1 and m_rows from 0, hence the row - 1 below.
    const long row = wordcall::Long(cell, CellRowIndex);
    const long column = wordcall::Long(cell, CellColumnIndex);
    CString text;
    bool styled = false, bold = false;
    int color = 0;
    // A cell beyond the rendered rows skips this block and is written with the empty text. A
    // renderer that gives no text leaves its cell alone, and the result is still true so that the
    // enumeration goes on.
    if (row >= 1 && row <= GetRowCount())
    {
        const IReportTableRowRenderer& renderer = *m_rows[static_cast<size_t>(row - 1)];
        if (!renderer.GetCellText(column, text))
            return true;
        styled = renderer.GetCellStyle(column, bold, color) != 0;
    }
    CComPtr<IDispatch> range = wordcall::Object(cell, CellRange);
    wordcall::Put(range, RangeText, wordcall::Arg(text));
    // Cells without a style keep the font they have. Bold is written as -1, the value of true in
    // Word's object model.
    if (styled)
    {
        CComPtr<IDispatch> font = wordcall::Object(range, RangeFont);
        wordcall::Put(font, FontBold, wordcall::Arg(bold ? -1L : 0L));
        wordcall::Put(font, FontColor, wordcall::Arg(static_cast<long>(color)));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

CReportTable::CReportTable(IDispatch* table, const CReportTableStructure& structure, long fieldRow)
    : m_table(table), m_structure(structure), m_fieldRow(fieldRow)
{
}

void CReportTable::Insert(IDispatch* range, const CReportTableStructure& structure, CReportFieldValueCollection* values,
                          CRefcountPtr<CReportTable>& out)
{
    using namespace word::dispid;
    using wordcall::Arg;
    // Lives to the end of the function, so it covers the filling and the saving of the record as
    // well.
    Word::CWordScreenUpdatingBlocker blocker(wordcall::Object(range, RangeApplication));
    // Built before the table, because the number of rows to create is taken from it. A new table
    // has no header rows.
    CReportTableRenderer renderer(structure, 0, ReportFieldValueSet(values, nullptr));
    // Replaces whatever the range held with one space and collapses the range to a point, so that
    // the table is added at one place and not over text.
    wordcall::Put(range, RangeText, Arg(" "));
    wordcall::Method(range, RangeCollapse, {Arg(0L)});
    CComPtr<IDispatch> table =
        wordcall::Object(wordcall::Object(range, RangeTables), TablesAdd,
                         {Arg(range), Arg(renderer.GetRowCount()), Arg(2L), Arg(1L), Arg(1L)});
    CComPtr<IDispatch> borders = wordcall::Object(table, TableBorders);
    wordcall::Put(borders, BordersInsideColorIndex, Arg(kReportTableBorderGrey));
    wordcall::Put(borders, BordersOutsideColorIndex, Arg(kReportTableBorderGrey));
    renderer.RenderTable(table);
    // The structure is stored with the table after the rendering, which rewrites cell texts and
    // may change the row count; FromWordTable finds the report again by this record.
    AddinFieldStorage::WriteTableAddinField(table, kRecordName, structure, 0);
    ClearReportTableUndo(table);
    out = new CReportTable(table, structure, 0);
}

bool CReportTable::FromWordTable(IDispatch* table, CRefcountPtr<CReportTable>& out)
{
    // A table that contains other tables is not taken as a report table, even if it carries a
    // record; ApplyToReportTables looks at the inner ones separately.
    if (wordcall::Long(wordcall::Object(table, word::dispid::TableTables), word::dispid::TablesCount) > 0)
        return false;
    CReportTableStructure structure;
    long row = 0;
    if (!AddinFieldStorage::ReadTableAddinField(table, kRecordName, structure, row))
        return false;
    // The row where the record was found becomes the header count of later updates: with 2, the
    // first two rows are left as they are and rendering starts in the third.
    out = new CReportTable(table, structure, row);
    return true;
}

void CReportTable::Update(const CReportTableStructure& structure, const ReportFieldValueSet& values)
{
    Word::CWordScreenUpdatingBlocker blocker(
        wordcall::Object(wordcall::Object(m_table, word::dispid::TableRange), word::dispid::RangeApplication));
    // The structure may be the handle's own: keep a copy while rendering.
    const CReportTableStructure adopted = structure;
    CReportTableRenderer renderer(adopted, m_fieldRow, values);
    renderer.RenderTable(m_table);
    AddinFieldStorage::WriteTableAddinField(m_table, kRecordName, adopted, m_fieldRow);
    // The handle takes over the structure only after the table is rendered and the record written,
    // so an error thrown by either step leaves it with the old one.
    m_structure.m_irIndex = adopted.m_irIndex;
    m_structure.m_rows = adopted.m_rows;
    ClearReportTableUndo(m_table);
}

void CReportTable::Clear()
{
    // Passes the handle's own structure, the case for which Update keeps a copy. The rows remain;
    // with no data values in the set, the renderer shows their sample values.
    Update(m_structure, ReportFieldValueSet());
}

void CReportTable::Delete()
{
    // The handle still points to the removed table afterwards, so it must not be used for further
    // updates.
    wordcall::Method(m_table, word::dispid::TableDelete);
}

// ---------------------------------------------------------------------------------------------

int CReportTableClearOperation::Apply(CReportTable* table)
{
    table->Clear();
    // Returning 1 lets the walk over the tables go on; 0 would end it.
    return 1;
}

int CReportTableFillOperation::Apply(CReportTable* table)
{
    // An image index of -1 fills the tables of all images; 2 fills only those whose structure has
    // index 2. A table passed over also returns 1, so the search continues behind it.
    if (m_imageIndex == -1 || m_imageIndex == table->GetStructure().m_irIndex)
        table->Fill(m_values);
    return 1;
}

namespace
{
int ApplyToReportTablesOf(IDispatch* tables, IReportTableOperation& operation)
{
    using namespace word::dispid;
    // The count is read once and the items are fetched by number, so an operation must not add or
    // remove tables while the walk runs.
    const long count = wordcall::Long(tables, TablesCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> table = wordcall::Object(tables, TablesItem, {wordcall::Arg(i)});
        CRefcountPtr<CReportTable> report;
        // Tables that are no report tables are passed over without an error. Only an operation
        // returning 0 stops here, and that result travels up through all levels.
        if (CReportTable::FromWordTable(table, report) && !operation.Apply(report))
            return 0;
        // Goes into the nested tables after the table itself, whether or not that one was a report
        // table.
        if (!ApplyToReportTablesOf(wordcall::Object(table, TableTables), operation))
            return 0;
    }
    return 1;
}
} // namespace

int ApplyToReportTables(IDispatch* range, IReportTableOperation& operation)
{
    // Returns 1 when the walk reached its end, also for a range without tables, and 0 when the
    // operation stopped it.
    return ApplyToReportTablesOf(wordcall::Object(range, word::dispid::RangeTables), operation);
}
} // namespace quarnet
