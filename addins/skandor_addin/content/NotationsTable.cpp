// Notations tables: the structure record, the grid of texts, the renderer and the handle.
#include "NotationsTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "skandor_logic/ReportFieldValues.h"
#include "word/Word.h"

namespace quarnet
{
void CNotationsTableStructure::SaveImpl(IOStream*) const {}
int CNotationsTableStructure::LoadImpl(IIStream*, const CString&) { return 0; }
void CNotationsTableStructure::Load(IIStream* stream) { IPersistent::Load(stream); }

void CTableTextGrid::SetText(long, long, const CString&) {}
const CString* CTableTextGrid::GetText(long, long) const { return nullptr; }
void CTableTextGrid::WriteToTable(IDispatch*, long, long) const {}

CNotationsTableRenderer::CNotationsTableRenderer(long headerRows, const CNotationsTableStructure& structure,
                                                 const CNotationsTableData*, bool)
    : m_headerRows(headerRows), m_showComments(structure.m_showComments)
{
}
void CNotationsTableRenderer::RenderTable(IDispatch*) {}
void CNotationsTableRenderer::AdjustLastRow(IDispatch*) {}
void CNotationsTableRenderer::PrepareImageRows(const NotationsTableOneImageData&) {}
void CNotationsTableRenderer::PrepareSampleRows() {}

CNotationsTable::CNotationsTable(IDispatch* table, const CNotationsTableStructure& structure, long fieldRow)
    : m_table(table), m_structure(structure), m_fieldRow(fieldRow)
{
}
void CNotationsTable::Insert(IDispatch*, const CNotationsTableStructure&, const CNotationsTableData*, bool,
                             CRefcountPtr<CNotationsTable>&)
{
}
bool CNotationsTable::FromWordTable(IDispatch* table, CRefcountPtr<CNotationsTable>& out)
{
    if (!AddinFieldStorage::IsTableOfRecord(table, kRecordName))
        return false;
    out = new CNotationsTable(table, CNotationsTableStructure(), 0);
    return true;
}
void CNotationsTable::Update(const CNotationsTableStructure& structure, const CNotationsTableData*, bool)
{
    m_structure = structure;
}
void CNotationsTable::Delete()
{
    wordcall::Method(m_table, word::dispid::TableDelete);
}

int CNotationsTableClearOperation::Apply(CNotationsTable* table)
{
    table->Clear(m_sample);
    return 1;
}
CNotationsTableFillOperation::CNotationsTableFillOperation(int imageIndex, CNotationsTableData* data, bool sample)
    : m_imageIndex(imageIndex), m_data(data), m_sample(sample)
{
}
CNotationsTableFillOperation::~CNotationsTableFillOperation() = default;
int CNotationsTableFillOperation::Apply(CNotationsTable* table)
{
    if (m_imageIndex == -1 || m_imageIndex == table->GetStructure().m_irIndex)
        table->Fill(m_data, m_sample);
    return 1;
}
int ApplyToNotationsTables(IDispatch*, INotationsTableOperation&) { return 1; }
int FormatNotationValues(const std::pair<CString, CString>& item, CString& name, CString& text)
{
    name = item.first;
    text = item.second;
    return 1;
}
CString FormatNotationComments(const NotationsTableOneImageData& data) { return data.commentsCaption + ":"; }
} // namespace quarnet
