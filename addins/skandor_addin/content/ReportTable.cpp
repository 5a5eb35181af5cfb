// Report tables: the structure records, the row renderers, the renderer and the handle.
#include "ReportTable.h"

#include "skandor_addin/word/AddinFieldStorage.h"
#include "skandor_addin/word/WordCalls.h"

#include "skandor_logic/ReportFieldScheme.h"
#include "word/Word.h"

namespace quarnet
{
CReportTableRow::CReportTableRow(const CReportFieldTraits&) {}
CReportTableRow::CReportTableRow(const CString& fieldId, const CString& caption, const CString& sampleValue)
    : m_fieldId(fieldId), m_caption(caption), m_sampleValue(sampleValue)
{
}
void CReportTableRow::SaveImpl(IOStream*) const {}
int CReportTableRow::LoadImpl(IIStream*, const CString&) { return 0; }
void CReportTableRow::Load(IIStream* stream) { IPersistent::Load(stream); }
CString CReportTableRow::GetFieldPrefix() const { return CString(); }

CReportTableStructure::CReportTableStructure(int imageIndex, int, const CReportFieldScheme&) : m_irIndex(imageIndex) {}
void CReportTableStructure::SaveImpl(IOStream*) const {}
int CReportTableStructure::LoadImpl(IIStream*, const CString&) { return 0; }
void CReportTableStructure::Load(IIStream* stream) { IPersistent::Load(stream); }
void CReportTableStructure::InsertRow(size_t, const CReportTableRow&) {}
void CReportTableStructure::RemoveRow(size_t) {}
void CReportTableStructure::MoveRow(size_t, size_t) {}
bool CReportTableStructure::FindRow(const CString&, size_t&) const { return false; }

int CReportHeaderRowRenderer::GetSortKey(CString&, int&) const { return 0; }
int CReportHeaderRowRenderer::GetCellText(long, CString&) const { return 0; }
int CReportHeaderRowRenderer::GetCellStyle(long, bool&, int&) const { return 0; }
int CReportEmptyRowRenderer::GetSortKey(CString&, int&) const { return 0; }
int CReportEmptyRowRenderer::GetCellText(long, CString&) const { return 0; }
int CReportEmptyRowRenderer::GetCellStyle(long, bool&, int&) const { return 0; }
int CReportSampleRowRenderer::GetSortKey(CString&, int&) const { return 0; }
int CReportSampleRowRenderer::GetCellText(long, CString&) const { return 0; }
int CReportSampleRowRenderer::GetCellStyle(long, bool&, int&) const { return 0; }
int CReportDataRowRenderer::GetSortKey(CString&, int&) const { return 0; }
int CReportDataRowRenderer::GetCellText(long, CString&) const { return 0; }
int CReportDataRowRenderer::GetCellStyle(long, bool&, int&) const { return 0; }

CReportTableRenderer::CReportTableRenderer(const CReportTableStructure&, long, const ReportFieldValueSet&) {}
CReportTableRenderer::~CReportTableRenderer() = default;
void CReportTableRenderer::RenderTable(IDispatch*) {}
bool CReportTableRenderer::OnCell(IDispatch*) { return true; }
void CReportTableRenderer::AddHeaderRows(long) {}
void CReportTableRenderer::AddDataRows(const CReportTableStructure&, const ReportFieldValueSet&) {}
void CReportTableRenderer::AddSampleRows(const CReportTableStructure&) {}
size_t CReportTableRenderer::FindDataRowPosition(const IReportTableRowRenderer&) const { return m_rows.size(); }

CReportTable::CReportTable(IDispatch* table, const CReportTableStructure& structure, long fieldRow)
    : m_table(table), m_structure(structure), m_fieldRow(fieldRow)
{
}
void CReportTable::Insert(IDispatch*, const CReportTableStructure&, CReportFieldValueCollection*,
                          CRefcountPtr<CReportTable>&)
{
}
bool CReportTable::FromWordTable(IDispatch* table, CRefcountPtr<CReportTable>& out)
{
    if (!AddinFieldStorage::IsTableOfRecord(table, kRecordName))
        return false;
    out = new CReportTable(table, CReportTableStructure(), 0);
    return true;
}
void CReportTable::Update(const CReportTableStructure& structure, const ReportFieldValueSet&)
{
    m_structure = structure;
}
void CReportTable::Clear()
{
    Update(m_structure, ReportFieldValueSet());
}
void CReportTable::Delete()
{
    wordcall::Method(m_table, word::dispid::TableDelete);
}

int CReportTableClearOperation::Apply(CReportTable* table)
{
    table->Clear();
    return 1;
}
int CReportTableFillOperation::Apply(CReportTable* table)
{
    if (m_imageIndex == -1 || m_imageIndex == table->GetStructure().m_irIndex)
        table->Fill(m_values);
    return 1;
}
int ApplyToReportTables(IDispatch*, IReportTableOperation&) { return 1; }
} // namespace quarnet
