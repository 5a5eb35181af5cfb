#include "ReportDocumentManager.h"

#include "ReportDocument.h"
#include "WordCalls.h"

#include "skandor_addin/content/ReportClipart.h"

#include "com/ComError.h"
#include "word/Word.h"

namespace quarnet
{
CReportDocumentManager::CReportDocumentManager(IDispatch* application) : m_application(application) {}

CReportDocumentManager::~CReportDocumentManager() = default;

void CReportDocumentManager::GetReportDocument(IDispatch* document, CRefcountPtr<CReportDocument>& reportDocument)
{
    if (!document)
        _com_issue_error(E_POINTER);
    auto it = m_documents.find(document);
    if (it == m_documents.end())
    {
        Entry entry{CComPtr<IDispatch>(document), CRefcountPtr<CReportDocument>(new CReportDocument(document))};
        it = m_documents.insert_or_assign(document, std::move(entry)).first;
    }
    reportDocument = it->second.reportDocument;
}

bool CReportDocumentManager::FindReportDocument(IDispatch* document, CRefcountPtr<CReportDocument>& reportDocument)
{
    const auto it = m_documents.find(document);
    if (it == m_documents.end())
        return false;
    reportDocument = it->second.reportDocument;
    return true;
}

void CReportDocumentManager::OnDocumentChange()
{
    try
    {
        for (auto it = m_documents.begin(); it != m_documents.end();)
        {
            if (wordcall::Long(m_application, word::dispid::AppIsObjectValid, {wordcall::Arg(it->second.document.p)}))
            {
                ++it;
                continue;
            }
            // The sinks hear of it first; the entry goes whatever they do (found again by its
            // key, so a sink that asked the manager for something leaves the walk sound).
            IDispatch* const key = it->first;
            CRefcountPtr<CReportDocument> gone = it->second.reportDocument;
            try
            {
                gone->FireClosed();
            }
            catch (const _com_error&)
            {
            }
            m_documents.erase(key);
            it = m_documents.upper_bound(key);
        }
        // The report pictures' table of documents lets go of those closed, report documents or
        // not, so that a closed document and all it held go now.
        CLiveWordDocuments::ForgetClosed();
    }
    catch (const _com_error&)
    {
        // recorded by the error hook; the word processor is not told
    }
}

void CReportDocumentManager::OnDocumentBeforeClose(IDispatch* document)
{
    try
    {
        CRefcountPtr<CReportDocument> reportDocument;
        if (FindReportDocument(document, reportDocument))
            reportDocument->FireBeforeClose();
    }
    catch (const _com_error&)
    {
    }
}

void CReportDocumentManager::OnDocumentBeforeSave(IDispatch* document, bool)
{
    try
    {
        CRefcountPtr<CReportDocument> reportDocument;
        if (FindReportDocument(document, reportDocument))
            reportDocument->FireBeforeSave();
    }
    catch (const _com_error&)
    {
    }
}
} // namespace quarnet
