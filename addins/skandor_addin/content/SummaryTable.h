#pragma once
// A summary table in the document: a header row with one caption per column and one row per
// report frame (report section), in section order. Its structure is kept in the table's
// "SUMMARY_TABLE" record (first cell of the second row). Page numbers are PAGEREF fields to the
// bookmarks "Section1", "Section2", ... that the table places at the start of the sections.
// Failed calls of the word processor and missing objects raise COM errors; nothing here catches
// them.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CReportFieldValueCollection;
class CSummaryTableColumn;
class CSummaryTableStructure;

// What a summary table shows: one row per report frame, each with the field values of the
// frame's first and last image, and the range of the frame's section (for page references).
class ISummaryTableDataSource : public virtual IRefCounterBase
{
public:
    virtual long GetRowCount() = 0;
    // False when the row is not below the count or its frame has no values.
    virtual bool GetRowValues(long row, CRefcountPtr<CReportFieldValueCollection>& first,
                              CRefcountPtr<CReportFieldValueCollection>& last) = 0;
    // The caller keeps row below the count.
    virtual CComPtr<IDispatch> GetRowRange(long row) = 0;
};

// One planned column of the table: the word processor's preferred-width type (1 automatic,
// 3 points), the width and the header text.
struct CSummaryTableColumnLayout
{
    static constexpr long kWidthAuto = 1;
    static constexpr long kWidthPoints = 3;
    long widthType = kWidthAuto;
    float width = 0;
    CString caption;
};

class CSummaryTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "SUMMARY_TABLE";

    // A new summary table at the range, filled from the source; table receives its handle (an
    // earlier handle there is released).
    static void Insert(IDispatch* range, CSummaryTableStructure* structure, ISummaryTableDataSource* source,
                       CRefcountPtr<CSummaryTable>& table);
    // True (out replaced) when the table is a summary table: it holds no nested table and one of
    // its cells holds the record.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CSummaryTable>& out);

    IDispatch* GetWordTable() const { return m_table; }
    // The structure the table was last rendered with; null for a new table before its first
    // update.
    CSummaryTableStructure* GetStructure() const { return m_structure; }

    // Rebuilds the columns (when the structure is another one than the table's), the rows and the
    // cells, stores the structure in the table and keeps a copy of it.
    void Update(CSummaryTableStructure* structure, ISummaryTableDataSource* source);
    // Update with the table's own structure: columns, widths and header texts stay.
    void Refresh(ISummaryTableDataSource* source);
    void Delete();

    // The columns planned for structure when the table was last rendered with current (null for
    // none): columns that stay keep the width and header text they have in the table.
    std::vector<CSummaryTableColumnLayout> PlanColumns(const CSummaryTableStructure* current,
                                                       const CSummaryTableStructure& structure) const;
    void ApplyColumns(const std::vector<CSummaryTableColumnLayout>& layout);
    void LayoutColumns(const CSummaryTableStructure* current, const CSummaryTableStructure& structure);

    // The cell's text from the column's field in values (style included); "--" when values is
    // null or has no such value.
    static void WriteDataCell(IDispatch* cell, const CSummaryTableColumn& column,
                              const CReportFieldValueCollection* values);
    // Empties the cell and puts a PAGEREF field to the bookmark into it.
    static void InsertPageReference(IDispatch* cell, const CString& bookmark);
    static void ClearCell(IDispatch* cell);

private:
    CSummaryTable(IDispatch* table, CSummaryTableStructure* structure);
    ~CSummaryTable() override;

    CComPtr<IDispatch> m_table;
    CRefcountPtr<CSummaryTableStructure> m_structure;
};

// An operation on the summary tables of a range.
class ISummaryTableOperation
{
public:
    virtual ~ISummaryTableOperation() = default;
    // False stops the traversal.
    virtual bool Apply(CSummaryTable* table) = 0;
};

// Refreshes every table it is applied to from one data source.
class CSummaryTableUpdateValuesOperation : public ISummaryTableOperation
{
public:
    explicit CSummaryTableUpdateValuesOperation(ISummaryTableDataSource* source);
    ~CSummaryTableUpdateValuesOperation() override;
    bool Apply(CSummaryTable* table) override;

private:
    CRefcountPtr<ISummaryTableDataSource> m_source;
};

// Applies the operation to every summary table of the range, nested tables included, in
// document order; false when an operation stopped the traversal.
bool ApplyToSummaryTables(IDispatch* range, ISummaryTableOperation& operation);
} // namespace quarnet
