/*
 * Keeps a document's notation scheme and formula collection together as one add-in field record in
 * its main text. Reading fills a fresh object and hands it over only on success, while writing
 * deletes the old records before it adds the new one. Both parts exist from construction on, so
 * saving needs no null checks.
 */
#include "ReportDocumentData.h"

#include "AddinFieldStorage.h"
#include "WordCalls.h"

#include "basalt/Stream.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "word/Word.h"

namespace quarnet
{
CReportDocumentData::CReportDocumentData() : m_scheme(new CReportFieldScheme), m_formulas(new ReportFormulaCollection)
{
}

CReportDocumentData::~CReportDocumentData() = default;

void CReportDocumentData::SaveImpl(IOStream* stream) const
{
    m_scheme->Save(stream);
    m_formulas->Save(stream);
}

int CReportDocumentData::LoadImpl(IIStream* stream, const CString& name)
{
    // Records are told apart by name, so the order in which they were saved does not matter here.
    if (name == CReportFieldScheme::kRecordName)
        m_scheme->LoadValue(stream);
    else if (name == m_formulas->GetPersistID())
        m_formulas->Load(stream);
    else
        return 0;
    return 1;
}

void CReportDocumentData::SetFieldScheme(CReportFieldScheme* scheme)
{
    if (scheme)
        m_scheme = scheme;
}

void CReportDocumentData::SetFormulas(ReportFormulaCollection* formulas)
{
    if (formulas)
        m_formulas = formulas;
}

bool ReadReportDocumentData(IDispatch* document, CRefcountPtr<CReportDocumentData>& data)
{
    CRefcountPtr<CReportDocumentData> read(new CReportDocumentData);
    if (!AddinFieldStorage::ReadAddinField(wordcall::Object(document, word::dispid::DocContent),
                                           CReportDocumentData::kRecordName, *read))
        return false;
    data = read;
    return true;
}

void WriteReportDocumentData(IDispatch* document, const CReportDocumentData& data)
{
    CComPtr<IDispatch> content = wordcall::Object(document, word::dispid::DocContent);
    AddinFieldStorage::DeleteAddinFields(content, CReportDocumentData::kRecordName);
    // Collapse direction 1 shrinks the range to its start; uncollapsed it would still span the
    // whole main text when the record is added.
    wordcall::Method(content, word::dispid::RangeCollapse, {wordcall::Arg(1L)});
    AddinFieldStorage::AddAddinField(content, CReportDocumentData::kRecordName, data);
}
} // namespace quarnet
