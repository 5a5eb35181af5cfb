/*
 * Gives a host program its way into the word processor: each call goes by dispatch ID to the
 * application object held here, and errors are left to the caller. Documents that are made or
 * opened become report documents through the shared document manager before an editor is wrapped
 * round them. Whole generated reports are passed on to a file creator, which works with the same
 * application and manager.
 */
#include "WordReportFactory.h"

#include "ReportDocument.h"
#include "ReportDocumentManager.h"
#include "WordCalls.h"
#include "WordReportEditor.h"
#include "WordReportFileCreator.h"

#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportDataProvider.h"
#include "word/Word.h"

namespace quarnet
{
using wordcall::Arg;

CWordReportFactory::CWordReportFactory(IDispatch* application, CReportDocumentManager* documents)
    : m_application(application), m_documents(documents)
{
}

// Defined here because the header only declares CReportDocumentManager, and releasing the counted
// pointer needs the full type.
CWordReportFactory::~CWordReportFactory() = default;

bool CWordReportFactory::IsWordVisible()
{
    return wordcall::Long(m_application, word::dispid::AppVisible) != 0;
}

void CWordReportFactory::SetWordVisible(bool visible)
{
    wordcall::Put(m_application, word::dispid::AppVisible, Arg(visible));
}

void CWordReportFactory::QuitWord()
{
    wordcall::Put(m_application, word::dispid::AppVisible, Arg(true));
    // Alerts have to be off before AppQuit, or a question could hold up the quit.
    wordcall::Put(m_application, word::dispid::AppDisplayAlerts, Arg(0L));
    wordcall::Method(m_application, word::dispid::AppQuit, {Arg(0L), Arg::Missing(), Arg::Missing()});
}

void CWordReportFactory::CreateTemplate(IReportDataProvider* provider, const CString& templatePath,
                                        CRefcountPtr<IReportEditor>& editor)
{
    CComPtr<IDispatch> documents = wordcall::Object(m_application, word::dispid::AppDocuments);
    CComPtr<IDispatch> document = wordcall::Object(documents, word::dispid::DocsAdd,
                                                   {Arg(templatePath), Arg(true), Arg::Missing(), Arg::Missing()});
    // The new document exists from here on, so a COM error in any later step must close it; a
    // failure of DocsAdd above leaves nothing to close.
    try
    {
        CRefcountPtr<CReportDocument> report;
        m_documents->GetReportDocument(document, report);
        report->SetDataProvider(provider);
        // The editor is set last, so the caller's pointer is unchanged when a COM error goes on to
        // it.
        editor = new CWordReportEditor(report);
    }
    catch (const _com_error&)
    {
        SilentCloseWordDocument(document);
        throw;
    }
}

void CWordReportFactory::OpenReport(const CString& path, CRefcountPtr<IReportEditor>& editor)
{
    CComPtr<IDispatch> documents = wordcall::Object(m_application, word::dispid::AppDocuments);
    // FileName, then the eleven optional arguments left out.
    CComPtr<IDispatch> document = wordcall::Object(
        documents, word::dispid::DocsOpen,
        {Arg(path), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(),
         Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing(), Arg::Missing()});
    try
    {
        CRefcountPtr<CReportDocument> report;
        m_documents->GetReportDocument(document, report);
        editor = new CWordReportEditor(report);
    }
    catch (const _com_error&)
    {
        SilentCloseWordDocument(document);
        throw;
    }
}

void CWordReportFactory::OpenTemplate(const CString& path, CRefcountPtr<IReportEditor>& editor)
{
    // A template is opened as the document itself, not as a new document based on it, so the steps
    // and the error handling are those of a report.
    OpenReport(path, editor);
}

void CWordReportFactory::CreateFileCreator(IReportDataProvider* provider, const CString& templatePath,
                                           CRefcountPtr<IReportFileCreator>& creator)
{
    // The constructor already makes the document and runs the start macro, so its COM errors come
    // out of this call and leave the creator pointer unset by it.
    creator = new CWordReportFileCreator(m_application, templatePath, provider, m_documents);
}
} // namespace quarnet
