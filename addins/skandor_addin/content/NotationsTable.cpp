// Notations tables: the structure record, the grid of texts, the renderer and the handle.
#include "NotationsTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "basalt/ProgramLogger.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportFieldValues.h"
#include "word/Word.h"

namespace quarnet
{
namespace
{
// Borders of new tables: 25 % grey.
constexpr long kNotationsBorderGrey = 16;
// The word processor's _Document interface, as a table's parent answers it.
const IID kIID_NotationsTableDocument = {0x0002096B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Writes one cell of the table from the grid.
class CTableTextGridCellOperation : public Word::IWordTableCellOperation
{
public:
    // Keeps a reference to the grid, so the operation must not outlive it. The first row and
    // column are the 1-based table position at which grid cell (1, 1) lands.
    CTableTextGridCellOperation(const CTableTextGrid& grid, long firstRow, long firstColumn)
        : m_grid(grid), m_firstRow(firstRow), m_firstColumn(firstColumn)
    {
    }
    bool OnCell(IDispatch* cell) override
    {
        const long row = wordcall::Long(cell, word::dispid::CellRowIndex);
        const long column = wordcall::Long(cell, word::dispid::CellColumnIndex);
        // Cells above or to the left of the origin, such as header rows, keep their text.
        if (row < m_firstRow || column < m_firstColumn)
            return true;
        // Both sides count from 1, hence the + 1: with a first row of 3, table row 3 reads grid
        // row 3 - 3 + 1 = 1.
        const CString* text = m_grid.GetText(row - m_firstRow + 1, column - m_firstColumn + 1);
        // A table cell the grid has no text for is emptied, not skipped, so that nothing of an
        // earlier rendering stays behind.
        wordcall::Put(wordcall::Object(cell, word::dispid::CellRange), word::dispid::RangeText,
                      wordcall::Arg(text ? *text : CString()));
        return true;
    }

private:
    const CTableTextGrid& m_grid;
    long m_firstRow;
    long m_firstColumn;
};

// Empties the undo list of the table's document, so that no undo step can take a table apart
// from its record.
void ClearNotationsTableUndo(IDispatch* table)
{
    CComPtr<IDispatch> parent = wordcall::Object(table, word::dispid::TableParent);
    CComPtr<IDispatch> document;
    // The table's parent has to answer as a document; otherwise a COM error is raised and the
    // caller's remaining steps do not run.
    if (FAILED(parent->QueryInterface(kIID_NotationsTableDocument, reinterpret_cast<void**>(&document))) || !document)
        _com_issue_error(E_POINTER);
    wordcall::Method(document, word::dispid::DocUndoClear);
}

// The format must hold exactly one integer conversion, as the number is the sole argument: "Value
// %i" with 2 gives "Value 2".
CString FormatNotationNumber(const CString& format, int i)
{
    CString text;
    text.Format(format.GetString(), i);
    return text;
}
} // namespace

// ---------------------------------------------------------------------------------------------

void CNotationsTableStructure::SaveImpl(IOStream* stream) const
{
    // Each name written here must match one that LoadImpl compares with, or the value is not taken
    // back on reading.
    stream->BeginRecordOut("ir_index");
    stream->WriteInt(m_irIndex);
    stream->BeginRecordOut("show_comments");
    stream->WriteBool(m_showComments ? 1 : 0);
}

// Returns 1 when the name was known and its value has been read, 0 when the name is not one of
// this record's; in that case nothing has been read from the stream.
int CNotationsTableStructure::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "ir_index")
        m_irIndex = stream->ReadInt();
    else if (name == "show_comments")
        m_showComments = stream->ReadBool() != 0;
    else
        return 0;
    return 1;
}

void CNotationsTableStructure::Load(IIStream* stream)
{
    // Defaults come first, so that an entry absent from the record does not leave the value of an
    // earlier load in a reused structure.
    m_irIndex = 0;
    m_showComments = true;
    IPersistent::Load(stream);
}

// ---------------------------------------------------------------------------------------------

void CTableTextGrid::SetText(long row, long column, const CString& text)
{
    if (row < 1 || column < 1)
        _com_issue_error(E_INVALIDARG);
    // The grid grows on demand and never shrinks; rows skipped on the way exist but have no cells.
    if (static_cast<size_t>(row) > m_rows.size())
        m_rows.resize(static_cast<size_t>(row));
    // This reference is taken after the resize above, which may move the rows to other memory.
    auto& cells = m_rows[static_cast<size_t>(row - 1)];
    if (static_cast<size_t>(column) > cells.size())
        cells.resize(static_cast<size_t>(column));
    cells[static_cast<size_t>(column - 1)] = std::make_unique<CString>(text);
    // Rows may differ in length, so the grid's width is that of its widest row: two-cell notation
    // rows above a one-cell comments row give 2.
    if (column > m_columns)
        m_columns = column;
}

// Null means that no text was ever set there or that the position is outside the grid; a cell set
// to an empty text gives a pointer to it instead. The grid owns the text, and setting the same
// cell again invalidates the pointer.
const CString* CTableTextGrid::GetText(long row, long column) const
{
    if (row < 1 || column < 1 || static_cast<size_t>(row) > m_rows.size())
        return nullptr;
    const auto& cells = m_rows[static_cast<size_t>(row - 1)];
    return static_cast<size_t>(column) > cells.size() ? nullptr : cells[static_cast<size_t>(column - 1)].get();
}

void CTableTextGrid::WriteToTable(IDispatch* table, long firstRow, long firstColumn) const
{
    // The walk goes over the cells the table really has, so merged rows need no special care here.
    // Grid texts without a matching table cell are dropped, which is why RenderTable adjusts the
    // rows beforehand.
    CTableTextGridCellOperation operation(*this, firstRow, firstColumn);
    Word::QuickEnumWordTableCells(wordcall::Object(table, word::dispid::TableRange), operation);
}

// ---------------------------------------------------------------------------------------------

int FormatNotationValues(const std::pair<CString, CString>& item, CString& name, CString& text)
{
    name = item.first;
    // The values are kept one per line already.
    text = item.second;
    // Counting starts at 1 because line breaks separate lines: "a\nb" gives 2, and an empty text
    // still counts as one line.
    int count = 1;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '\n')
            ++count;
    return count;
}

CString FormatNotationComments(const NotationsTableOneImageData& data)
{
    // The caption gets a colon and each comment its own line: caption "Comments" with "a" and "b"
    // gives "Comments:\na\nb".
    CString text = data.commentsCaption + ":";
    for (const CString& line : data.comments)
        text += "\n" + line;
    return text;
}

CNotationsTableRenderer::CNotationsTableRenderer(long headerRows, const CNotationsTableStructure& structure,
                                                 const CNotationsTableData* data, bool sample)
    : m_headerRows(headerRows), m_showComments(structure.m_showComments)
{
    // Real data wins over the sample. An image that is present but has neither rows nor comments
    // ends in the empty row, even when a sample was asked for.
    if (data && data->HasImageData(structure.m_irIndex))
        PrepareImageRows(data->GetImageData(structure.m_irIndex));
    else if (sample)
        PrepareSampleRows();
    else
        PrepareEmptyRow();
}

void CNotationsTableRenderer::PrepareEmptyRow()
{
    // The empty row stands for a table with nothing to show: it has two cells, never a comments
    // row's single one.
    m_showComments = false;
    // Empty texts are set explicitly because the grid's size comes from the cells set: this makes
    // it one row by two columns, the size a new table is created with.
    m_grid.SetText(1, 1, CString());
    m_grid.SetText(1, 2, CString());
}

void CNotationsTableRenderer::PrepareImageRows(const NotationsTableOneImageData& image)
{
    // This changes the renderer's own copy only; the structure keeps the wish for comments, so
    // they can appear once an image has some.
    if (image.comments.empty())
        m_showComments = false;
    long row = 0;
    for (const auto& item : image.rows)
    {
        CString name, text;
        FormatNotationValues(item, name, text);
        ++row;
        m_grid.SetText(row, 1, name);
        m_grid.SetText(row, 2, text);
    }
    // The comments follow the last notation in a row with one cell: after three notations they go
    // to row 4. With comments alone the grid is one row by one column.
    if (m_showComments)
        m_grid.SetText(++row, 1, FormatNotationComments(image));
    if (row == 0)
        PrepareEmptyRow();
}

// Fills three numbered rows with translated placeholder texts; the comments row, when wanted, is
// row 4 and holds just its caption.
void CNotationsTableRenderer::PrepareSampleRows()
{
    CTranslatorCSV& translator = CTranslatorCSV::Instance();
    const CString category = translator.Translate(CString("**(QV001208_Category) %i"));
    const CString value = translator.Translate(CString("**(QV001209_Value) %i"));
    for (int i = 1; i <= 3; ++i)
    {
        m_grid.SetText(i, 1, FormatNotationNumber(category, i));
        m_grid.SetText(i, 2, FormatNotationNumber(value, i));
    }
    if (m_showComments)
        m_grid.SetText(4, 1, translator.Translate(CString("OV0218"), CString("Comments")));
}

void CNotationsTableRenderer::RenderTable(IDispatch* table)
{
    using namespace word::dispid;
    CProgramLogger("quarnet::CNotationsTableRenderer::RenderTable")
        .Log("Word table: %i x %i (%i). Rows: %i.", int(wordcall::Long(wordcall::Object(table, TableRows), RowsCount)),
             int(wordcall::Long(wordcall::Object(table, TableColumns), ColumnsCount)),
             wordcall::Long(table, TableUniform) ? 1 : 0, int(GetRowCount()));
    // A table that fails this test keeps its rows as they are, and the texts go into whatever
    // cells it has.
    if (Word::TestWordTablePerRowAccess(table))
    {
        // The order matters: the row count is settled first, then the last row gets its shape, and
        // the texts are written when each has a cell to go to. With two header rows the rendered
        // rows start at row 3.
        Word::SetWordTableRowCount(table, GetRowCount(), m_headerRows + 1);
        AdjustLastRow(table);
    }
    m_grid.WriteToTable(table, m_headerRows + 1, 1);
}

void CNotationsTableRenderer::AdjustLastRow(IDispatch* table)
{
    using namespace word::dispid;
    CComPtr<IDispatch> rows = wordcall::Object(table, TableRows);
    CComPtr<IDispatch> last = wordcall::Object(rows, RowsLast);
    CComPtr<IDispatch> cells = wordcall::Object(last, RowCells);
    const long count = wordcall::Long(cells, CellsCount);
    if (m_showComments)
    {
        // The comments row spans the table's width as one cell; a last row that is already a
        // single cell needs no merging.
        if (count > 1)
            wordcall::Method(cells, CellsMerge);
    }
    else if (count == 1)
    {
        // A comments row of an earlier rendering gives way to a row of two cells.
        if (wordcall::Long(last, RowIsFirst))
            wordcall::Method(wordcall::Object(cells, CellsItem, {wordcall::Arg(1L)}), CellSplit,
                             {wordcall::Arg::Missing(), wordcall::Arg(2L)});
        else
        {
            // The row count was set before, so each deletion is paired with one addition. With one
            // header row and four rendered rows, 5 rows drop to 4 and the new one goes in before
            // row 2; with one rendered row, 2 drop to 1, which is below 2, and the new one goes to
            // the end.
            wordcall::Method(last, RowDelete);
            // With a single rendered row the row to insert before went with the deleted one: the
            // new row then goes to the end, where the deleted one was.
            if (wordcall::Long(rows, RowsCount) < m_headerRows + 1)
                wordcall::Method(rows, RowsAdd, {wordcall::Arg::Missing()});
            else
            {
                // Inserting at the top shifts the old texts down a row, which does no harm as
                // RenderTable rewrites them all afterwards.
                CComPtr<IDispatch> before = wordcall::Object(rows, RowsItem, {wordcall::Arg(m_headerRows + 1)});
                wordcall::Method(rows, RowsAdd, {wordcall::Arg(before.p)});
            }
        }
    }
    SplitSingleCellRows(rows);
}

void CNotationsTableRenderer::SplitSingleCellRows(IDispatch* rows)
{
    using namespace word::dispid;
    // Rows added to reach the count are shaped like the old last row: when that was a comments
    // row they are single cells too, and a notation's value would have no cell to go to. Only the
    // comments row stays one cell.
    if (m_grid.GetColumnCount() < 2)
        return;
    // The last row is left out when it holds the comments: with one header row and 5 rows in all,
    // rows 2 to 4 are checked. Splitting a cell into two columns adds no rows, so the count stays
    // valid during the loop.
    const long count = wordcall::Long(rows, RowsCount) - (m_showComments ? 1 : 0);
    for (long r = m_headerRows + 1; r <= count; ++r)
    {
        CComPtr<IDispatch> cells = wordcall::Object(wordcall::Object(rows, RowsItem, {wordcall::Arg(r)}), RowCells);
        if (wordcall::Long(cells, CellsCount) == 1)
            wordcall::Method(wordcall::Object(cells, CellsItem, {wordcall::Arg(1L)}), CellSplit,
                             {wordcall::Arg::Missing(), wordcall::Arg(2L)});
    }
}

// ---------------------------------------------------------------------------------------------

CNotationsTable::CNotationsTable(IDispatch* table, const CNotationsTableStructure& structure, long fieldRow)
    : m_table(table), m_structure(structure), m_fieldRow(fieldRow)
{
}

void CNotationsTable::Insert(IDispatch* range, const CNotationsTableStructure& structure,
                             const CNotationsTableData* data, bool sample, CRefcountPtr<CNotationsTable>& out)
{
    using namespace word::dispid;
    using wordcall::Arg;
    Word::CWordScreenUpdatingBlocker blocker(wordcall::Object(range, RangeApplication));
    // The renderer is built before the table because its grid gives the table's size: three
    // notations with comments make 4 rows by 2 columns, and RenderTable then merges the last row.
    CNotationsTableRenderer renderer(0, structure, data, sample);
    // Whatever the range held is replaced by a single space.
    wordcall::Put(range, RangeText, Arg(" "));
    wordcall::Method(range, RangeCollapse, {Arg(0L)});
    CComPtr<IDispatch> table = wordcall::Object(wordcall::Object(range, RangeTables), TablesAdd,
                                                {Arg(range), Arg(renderer.GetRowCount()),
                                                 Arg(renderer.GetColumnCount()), Arg(1L), Arg(1L)});
    CComPtr<IDispatch> borders = wordcall::Object(table, TableBorders);
    wordcall::Put(borders, BordersInsideColorIndex, Arg(kNotationsBorderGrey));
    wordcall::Put(borders, BordersOutsideColorIndex, Arg(kNotationsBorderGrey));
    renderer.RenderTable(table);
    // FromWordTable recognises the table by this record, so both must use the same record name.
    // The row 0 agrees with the renderer's header row count of 0.
    AddinFieldStorage::WriteTableAddinField(table, kRecordName, structure, 0);
    // Comes after the last change to the table, so that the steps of building it are cleared too.
    ClearNotationsTableUndo(table);
    out = new CNotationsTable(table, structure, 0);
}

bool CNotationsTable::FromWordTable(IDispatch* table, CRefcountPtr<CNotationsTable>& out)
{
    // A table that contains other tables is not taken as a notations table; the nested ones are
    // still examined on their own by ApplyToNotationsTablesOf. On false, the output handle is left
    // unchanged.
    if (wordcall::Long(wordcall::Object(table, word::dispid::TableTables), word::dispid::TablesCount) > 0)
        return false;
    CNotationsTableStructure structure;
    long row = 0;
    if (!AddinFieldStorage::ReadTableAddinField(table, kRecordName, structure, row))
        return false;
    out = new CNotationsTable(table, structure, row);
    return true;
}

void CNotationsTable::Update(const CNotationsTableStructure& structure, const CNotationsTableData* data, bool sample)
{
    Word::CWordScreenUpdatingBlocker blocker(
        wordcall::Object(wordcall::Object(m_table, word::dispid::TableRange), word::dispid::RangeApplication));
    // The structure may be the handle's own: keep a copy while rendering.
    const CNotationsTableStructure adopted = structure;
    // The field's row doubles as the number of header rows: with the field in row 2, rendering
    // starts at row 3 and rows 1 and 2 keep their text.
    CNotationsTableRenderer renderer(m_fieldRow, adopted, data, sample);
    renderer.RenderTable(m_table);
    AddinFieldStorage::WriteTableAddinField(m_table, kRecordName, adopted, m_fieldRow);
    // The handle takes the new structure over only after the table and its record have been
    // written, so an error raised earlier leaves its old values.
    m_structure.m_irIndex = adopted.m_irIndex;
    m_structure.m_showComments = adopted.m_showComments;
    ClearNotationsTableUndo(m_table);
}

void CNotationsTable::Delete()
{
    // The handle still refers to the deleted table afterwards, so it must not be used for further
    // updates.
    wordcall::Method(m_table, word::dispid::TableDelete);
}

// ---------------------------------------------------------------------------------------------

int CNotationsTableClearOperation::Apply(CNotationsTable* table)
{
    table->Clear(m_sample);
    // A nonzero result lets the walk go on to the next table.
    return 1;
}

CNotationsTableFillOperation::CNotationsTableFillOperation(int imageIndex, CNotationsTableData* data, bool sample)
    : m_imageIndex(imageIndex), m_data(data), m_sample(sample)
{
}

CNotationsTableFillOperation::~CNotationsTableFillOperation() = default;

int CNotationsTableFillOperation::Apply(CNotationsTable* table)
{
    // An image index of -1 fills every notations table visited; an index of 2 fills just those
    // whose structure holds 2. Tables passed over also return 1, so they do not end the walk.
    if (m_imageIndex == -1 || m_imageIndex == table->GetStructure().m_irIndex)
        table->Fill(m_data, m_sample);
    return 1;
}

namespace
{
// The tables of a Tables collection in order, each followed by its own nested tables.
int ApplyToNotationsTablesOf(IDispatch* tables, INotationsTableOperation& operation)
{
    using namespace word::dispid;
    // The count is read once, so an operation must not add or remove tables in this collection:
    // deleting table 1 of 3 would move the others down and leave no table 3.
    const long count = wordcall::Long(tables, TablesCount);
    for (long i = 1; i <= count; ++i)
    {
        CComPtr<IDispatch> table = wordcall::Object(tables, TablesItem, {wordcall::Arg(i)});
        CRefcountPtr<CNotationsTable> notations;
        if (CNotationsTable::FromWordTable(table, notations) && !operation.Apply(notations))
            return 0;
        // A 0 from any depth is handed up through each level and ends the whole walk.
        if (!ApplyToNotationsTablesOf(wordcall::Object(table, TableTables), operation))
            return 0;
    }
    return 1;
}
} // namespace

// Returns 1 when all tables of the range were visited, also when there were none, and 0 when the
// operation stopped the walk.
int ApplyToNotationsTables(IDispatch* range, INotationsTableOperation& operation)
{
    return ApplyToNotationsTablesOf(wordcall::Object(range, word::dispid::RangeTables), operation);
}
} // namespace quarnet
