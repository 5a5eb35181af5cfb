// The summary table's handle: it is recognised by its record.
#include "SummaryTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"
#include "word/Word.h"

namespace quarnet
{
bool CSummaryTable::FromWordTable(IDispatch* table, CRefcountPtr<CSummaryTable>& out)
{
    if (!AddinFieldStorage::IsTableOfRecord(table, kRecordName))
        return false;
    out = new CSummaryTable(table);
    return true;
}

void CSummaryTable::Delete()
{
    wordcall::Method(m_table, word::dispid::TableDelete);
}
} // namespace quarnet
