#pragma once
// What a summary table shows: one row per report frame, each with the field values of the
// frame's first and last image, and the range of the frame's section (for page references).

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportFieldValueCollection;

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

// A summary table in the document, made one by its "SUMMARY_TABLE" record. The handle recognises
// such a table and deletes it; building and refilling come with the table's own structure.
class CSummaryTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "SUMMARY_TABLE";

    // True (out replaced) when the table is a summary table.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CSummaryTable>& out);
    IDispatch* GetWordTable() const { return m_table; }
    void Delete();

private:
    explicit CSummaryTable(IDispatch* table) : m_table(table) {}
    CComPtr<IDispatch> m_table;
};
} // namespace quarnet
