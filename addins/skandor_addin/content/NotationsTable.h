#pragma once
// A notations table: a table of the document listing the notations of one infrared image of a
// report frame, one row per notation (its name, then its values) and, on request, a last row with
// the image's comments. What makes a table one is its structure record "NOTATIONS_TABLE" in one of
// its cells; the rows above the cell that holds the record are the user's header rows and are
// never touched. Failed calls of the word processor raise COM errors; nothing here catches them.

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <memory>
#include <utility>
#include <vector>

namespace quarnet
{
class CNotationsTableData;
struct NotationsTableOneImageData;

// The record stored in the table: which image of the frame it shows and whether a comments row
// ends it. Missing keys keep their defaults; unknown keys are skipped.
class CNotationsTableStructure : public IPersistentStaticImpl<IPersistent>
{
public:
    CString GetPersistID() const override { return "notations_table_structure"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Resets the fields to their defaults before it reads.
    void Load(IIStream* stream) override;

    int m_irIndex = 0;
    bool m_showComments = true;
};

// Texts by 1-based row and column; a place never set holds no text.
class CTableTextGrid
{
public:
    // Grows the grid as needed and replaces any earlier text there; a row or column below 1
    // raises E_INVALIDARG.
    void SetText(long row, long column, const CString& text);
    // The text at the place, or null when none was set there.
    const CString* GetText(long row, long column) const;
    long GetRowCount() const { return static_cast<long>(m_rows.size()); }
    long GetColumnCount() const { return m_columns; }
    // Writes every cell of the table from table row firstRow and column firstColumn on (1-based):
    // the grid's text at the matching place, or the empty text where the grid has none. Cells
    // above or left of that corner keep their texts.
    void WriteToTable(IDispatch* table, long firstRow, long firstColumn) const;

private:
    std::vector<std::vector<std::unique_ptr<CString>>> m_rows;
    long m_columns = 0;
};

// The rows one rendering of a notations table writes, prepared from the structure and the data.
class CNotationsTableRenderer
{
public:
    // headerRows: the table rows above the rendered part (0 for a new table). Without data for the
    // structure's image the sample rows are prepared when sample is set, else one empty row.
    CNotationsTableRenderer(long headerRows, const CNotationsTableStructure& structure,
                            const CNotationsTableData* data, bool sample);

    // Header rows plus the grid's rows.
    long GetRowCount() const { return m_headerRows + m_grid.GetRowCount(); }
    long GetColumnCount() const { return m_grid.GetColumnCount(); }
    bool GetShowComments() const { return m_showComments; }
    const CTableTextGrid& GetGrid() const { return m_grid; }

    // Sets the table's row count (when its rows can be reached one by one), fits the last row to
    // the comments switch and writes the grid below the header rows.
    void RenderTable(IDispatch* table);
    // A comments row is one merged cell; any other last row has two cells.
    void AdjustLastRow(IDispatch* table);

private:
    void PrepareImageRows(const NotationsTableOneImageData& image);
    void PrepareSampleRows();
    void PrepareEmptyRow();
    void SplitSingleCellRows(IDispatch* rows);

    long m_headerRows;
    bool m_showComments;
    CTableTextGrid m_grid;
};

class CNotationsTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "NOTATIONS_TABLE";

    // A new notations table at the range (its text is replaced by the table), with the structure
    // stored in its first row; out is replaced by its handle. The document's undo list is cleared.
    static void Insert(IDispatch* range, const CNotationsTableStructure& structure, const CNotationsTableData* data,
                       bool sample, CRefcountPtr<CNotationsTable>& out);
    // True (out replaced) when the table is a notations table: it holds no nested table and one
    // of its cells holds the record. Otherwise false and out is left alone.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CNotationsTable>& out);

    // Renders the table anew with the structure and data, stores the structure and adopts it.
    void Update(const CNotationsTableStructure& structure, const CNotationsTableData* data, bool sample);
    void Clear(bool sample) { Update(m_structure, nullptr, sample); }
    void Fill(const CNotationsTableData* data, bool sample) { Update(m_structure, data, sample); }
    // Deletes the table from the document; the handle then refers to a deleted table.
    void Delete();

    IDispatch* GetWordTable() const { return m_table; }
    const CNotationsTableStructure& GetStructure() const { return m_structure; }
    // The 0-based row whose first cell holds the record; rows above it are header rows.
    long GetFieldRow() const { return m_fieldRow; }

private:
    CNotationsTable(IDispatch* table, const CNotationsTableStructure& structure, long fieldRow);
    CComPtr<IDispatch> m_table;
    CNotationsTableStructure m_structure;
    long m_fieldRow = 0;
};

// Something done to each notations table of a range; Apply answers 0 to stop the walk.
class INotationsTableOperation
{
public:
    virtual ~INotationsTableOperation() = default;
    virtual int Apply(CNotationsTable* table) = 0;
};

// Renders each table with its own structure and no data.
class CNotationsTableClearOperation : public INotationsTableOperation
{
public:
    explicit CNotationsTableClearOperation(bool sample) : m_sample(sample) {}
    int Apply(CNotationsTable* table) override;

private:
    bool m_sample;
};

// Renders the tables of one image (every table for -1) with the data.
class CNotationsTableFillOperation : public INotationsTableOperation
{
public:
    CNotationsTableFillOperation(int imageIndex, CNotationsTableData* data, bool sample);
    ~CNotationsTableFillOperation() override;
    int Apply(CNotationsTable* table) override;

private:
    int m_imageIndex;
    CRefcountPtr<CNotationsTableData> m_data;
    bool m_sample;
};

// Applies the operation to every notations table of the range, nested tables included, in
// document order; 0 when an operation stopped the walk.
int ApplyToNotationsTables(IDispatch* range, INotationsTableOperation& operation);

// The item's name and its values, one per line; answers the number of values.
int FormatNotationValues(const std::pair<CString, CString>& item, CString& name, CString& text);
// The comments text: the caption, ":", then each comment line on a line of its own.
CString FormatNotationComments(const NotationsTableOneImageData& data);
} // namespace quarnet
