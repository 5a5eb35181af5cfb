#pragma once
// A report table: a two-column table of the document listing report field values of one infrared
// image, a caption in the first column and a value in the second. Its structure record
// "REPORT_TABLE" (the image and the ordered rows, each naming a field) sits in one of its cells;
// the rows above that cell are the user's header rows and are never touched. Failed calls of the
// word processor raise COM errors; nothing here catches them.

#include "skandor_addin/word/ReportField.h"

#include "basalt/Persistent.h"
#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportFieldValues.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CReportFieldScheme;
class CReportFieldTraits;

// One row of the structure: the field whose values it shows, and what a sample row shows.
class CReportTableRow : public IPersistentStaticImpl<IPersistent>
{
public:
    CReportTableRow() = default;
    // Id, long caption and sample value of the field.
    explicit CReportTableRow(const CReportFieldTraits& traits);
    CReportTableRow(const CString& fieldId, const CString& caption, const CString& sampleValue);

    CString GetPersistID() const override { return "report_table_row"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Empties the texts before it reads.
    void Load(IIStream* stream) override;

    // The field id before its first "_"; empty when it has none. Rows of one prefix interleave
    // their values by index.
    CString GetFieldPrefix() const;

    CString m_fieldId;
    CString m_caption;
    CString m_sampleValue;
};

class CReportTableStructure : public IPersistentStaticImpl<IPersistent>
{
public:
    // The two kinds of tables the commands insert.
    enum ETableKind
    {
        e_ImageInfo = 0,
        e_AnalysisInfo = 1
    };

    CReportTableStructure() = default;
    // One row per field of the scheme's list of the kind, in its order; no rows for another kind.
    CReportTableStructure(int imageIndex, int kind, const CReportFieldScheme& scheme);

    CString GetPersistID() const override { return "report_table_structure"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;
    // Resets the image index and empties the rows before it reads.
    void Load(IIStream* stream) override;

    // A copy of the row before index (at the end for the count); an index past the end appends.
    void InsertRow(size_t index, const CReportTableRow& row);
    // Nothing for an index past the end.
    void RemoveRow(size_t index);
    // Takes the row out at from and puts it in at to, counted without it; out-of-range indexes
    // change nothing.
    void MoveRow(size_t from, size_t to);
    // The first row of the field id (compared without regard to case); false when there is none.
    bool FindRow(const CString& fieldId, size_t& index) const;

    int m_irIndex = 0;
    std::vector<CReportTableRow> m_rows;
};

// What one table row shows. A zero answer of GetCellText leaves the cell as it is; a zero answer
// of GetCellStyle leaves its style.
class IReportTableRowRenderer : public IDestroyable
{
public:
    // The row's grouping key and index; zero for rows that are not sorted.
    virtual int GetSortKey(CString& key, int& index) const = 0;
    virtual int GetCellText(long column, CString& text) const = 0;
    // The colour is the word processor's colour value as it is.
    virtual int GetCellStyle(long column, bool& bold, int& color) const = 0;
};

class CReportHeaderRowRenderer : public IReportTableRowRenderer
{
public:
    int GetSortKey(CString& key, int& index) const override;
    int GetCellText(long column, CString& text) const override;
    int GetCellStyle(long column, bool& bold, int& color) const override;
};

class CReportEmptyRowRenderer : public IReportTableRowRenderer
{
public:
    int GetSortKey(CString& key, int& index) const override;
    int GetCellText(long column, CString& text) const override;
    int GetCellStyle(long column, bool& bold, int& color) const override;
};

class CReportSampleRowRenderer : public IReportTableRowRenderer
{
public:
    explicit CReportSampleRowRenderer(const CReportTableRow& row) : m_row(row) {}
    int GetSortKey(CString& key, int& index) const override;
    int GetCellText(long column, CString& text) const override;
    int GetCellStyle(long column, bool& bold, int& color) const override;

private:
    CReportTableRow m_row;
};

class CReportDataRowRenderer : public IReportTableRowRenderer
{
public:
    CReportDataRowRenderer(const CReportTableRow& row, const CReportFieldIndexedValue& value)
        : m_row(row), m_value(value)
    {
    }
    int GetSortKey(CString& key, int& index) const override;
    int GetCellText(long column, CString& text) const override;
    // Column 2 only, and only when the value carries a style.
    int GetCellStyle(long column, bool& bold, int& color) const override;

private:
    CReportTableRow m_row;
    CReportFieldIndexedValue m_value;
};

// The row renderers of one rendering, and the writer of the table's cells from them.
class CReportTableRenderer : public Word::IWordTableCellOperation
{
public:
    // Header rows first; then data rows when the set has data values, else one sample row per
    // structure row; one empty row when nothing else was added.
    CReportTableRenderer(const CReportTableStructure& structure, long headerRows, const ReportFieldValueSet& values);
    ~CReportTableRenderer() override;
    CReportTableRenderer(const CReportTableRenderer&) = delete;
    CReportTableRenderer& operator=(const CReportTableRenderer&) = delete;

    // The number of row renderers, header rows included.
    long GetRowCount() const { return static_cast<long>(m_rows.size()); }
    // The renderer of 0-based row i.
    const IReportTableRowRenderer& GetRow(long i) const { return *m_rows[static_cast<size_t>(i)]; }

    // Sets the row count (when the rows can be reached one by one) and writes every cell.
    void RenderTable(IDispatch* table);
    bool OnCell(IDispatch* cell) override;

    void AddHeaderRows(long count);
    void AddDataRows(const CReportTableStructure& structure, const ReportFieldValueSet& values);
    void AddSampleRows(const CReportTableStructure& structure);
    // Where a new data row goes: behind the rows of its key with an index not above its own.
    size_t FindDataRowPosition(const IReportTableRowRenderer& row) const;

private:
    std::vector<std::unique_ptr<IReportTableRowRenderer>> m_rows;
};

class CReportTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "REPORT_TABLE";

    // A new report table at the range (its text is replaced by the table) from the values (sample
    // rows without them); out is replaced by its handle. The document's undo list is cleared.
    static void Insert(IDispatch* range, const CReportTableStructure& structure, CReportFieldValueCollection* values,
                       CRefcountPtr<CReportTable>& out);
    // True (out replaced) when the table is a report table: it holds no nested table and one of
    // its cells holds the record. Otherwise false and out is left alone.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CReportTable>& out);

    // Renders the table anew, stores the structure and adopts it.
    void Update(const CReportTableStructure& structure, const ReportFieldValueSet& values);
    void Clear();
    void Fill(const ReportFieldValueSet& values) { Update(m_structure, values); }
    // Deletes the table from the document; the handle then refers to a deleted table.
    void Delete();

    IDispatch* GetWordTable() const { return m_table; }
    const CReportTableStructure& GetStructure() const { return m_structure; }
    // The 0-based row whose first cell holds the record; rows above it are header rows.
    long GetFieldRow() const { return m_fieldRow; }

private:
    CReportTable(IDispatch* table, const CReportTableStructure& structure, long fieldRow);
    CComPtr<IDispatch> m_table;
    CReportTableStructure m_structure;
    long m_fieldRow = 0;
};

// Something done to each report table of a range; Apply answers 0 to stop the walk.
class IReportTableOperation
{
public:
    virtual ~IReportTableOperation() = default;
    virtual int Apply(CReportTable* table) = 0;
};

// Shows the sample rows in each table.
class CReportTableClearOperation : public IReportTableOperation
{
public:
    int Apply(CReportTable* table) override;
};

// Fills the tables of one image (every table for -1) from the values.
class CReportTableFillOperation : public IReportTableOperation
{
public:
    CReportTableFillOperation(int imageIndex, const ReportFieldValueSet& values)
        : m_imageIndex(imageIndex), m_values(values)
    {
    }
    int Apply(CReportTable* table) override;

private:
    int m_imageIndex;
    ReportFieldValueSet m_values;
};

// Applies the operation to every report table of the range, nested tables included, in document
// order; 0 when an operation stopped the walk.
int ApplyToReportTables(IDispatch* range, IReportTableOperation& operation);
} // namespace quarnet
