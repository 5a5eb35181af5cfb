#pragma once
// A report table: a two-column table of the document listing report field values of one infrared
// image, made one by its "REPORT_TABLE" record. The handle recognises such a table and deletes
// it; building and filling come with the table's own structure.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "REPORT_TABLE";

    // True (out replaced) when the table is a report table.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CReportTable>& out);
    IDispatch* GetWordTable() const { return m_table; }
    void Delete();

private:
    explicit CReportTable(IDispatch* table) : m_table(table) {}
    CComPtr<IDispatch> m_table;
};
} // namespace quarnet
