// The handles of the add-in's notations and report tables: each kind is recognised by its record.
#include "NotationsTable.h"
#include "ReportTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"
#include "word/Word.h"

namespace quarnet
{
bool CReportTable::FromWordTable(IDispatch* table, CRefcountPtr<CReportTable>& out)
{
    if (!AddinFieldStorage::IsTableOfRecord(table, kRecordName))
        return false;
    out = new CReportTable(table);
    return true;
}

void CReportTable::Delete()
{
    wordcall::Method(m_table, word::dispid::TableDelete);
}

bool CNotationsTable::FromWordTable(IDispatch* table, CRefcountPtr<CNotationsTable>& out)
{
    if (!AddinFieldStorage::IsTableOfRecord(table, kRecordName))
        return false;
    out = new CNotationsTable(table);
    return true;
}

void CNotationsTable::Delete()
{
    wordcall::Method(m_table, word::dispid::TableDelete);
}
} // namespace quarnet
