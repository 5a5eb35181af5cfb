#pragma once
// A notations table: a table of the document listing the notations of one infrared image, made
// one by its "NOTATIONS_TABLE" record. The handle recognises such a table and deletes it;
// rendering comes with the table's own structure.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CNotationsTable : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kRecordName = "NOTATIONS_TABLE";

    // True (out replaced) when the table is a notations table.
    static bool FromWordTable(IDispatch* table, CRefcountPtr<CNotationsTable>& out);
    IDispatch* GetWordTable() const { return m_table; }
    void Delete();

private:
    explicit CNotationsTable(IDispatch* table) : m_table(table) {}
    CComPtr<IDispatch> m_table;
};
} // namespace quarnet
