/*
 * Holds the process's report factory, document opener and reports folder behind one mutex. The
 * setters replace a value under the lock; the readers copy it out and release the lock before they
 * call anything else, so a slow callee does not hold up other threads.
 */
#include "skandor_logic/WordReportServer.h"

#include "basalt/FolderPaths.h"
#include "basalt/ProgramLogger.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/ReportTemplate.h"

#include <exception>

namespace quarnet
{
CWordReportServer& CWordReportServer::Instance()
{
    static CWordReportServer server;
    return server;
}

CRefcountPtr<IReportFactory> CWordReportServer::GetFactory()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_factory)
            return m_factory;
    }
    // The factory found is not stored, so a later call looks for the running word processor again.
    return FindWordReportFactory();
}

void CWordReportServer::SetFactory(IReportFactory* factory)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_factory = factory;
}

void CWordReportServer::SetDocumentOpener(ReportDocumentOpener opener)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_opener = std::move(opener);
}

bool CWordReportServer::OpenDocument(const CString& path)
{
    ReportDocumentOpener opener;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Works on a copy, so the opener may itself call this server, even to replace the opener,
        // without locking the mutex twice.
        opener = m_opener;
    }
    if (!opener)
    {
        CProgramLogger("quarnet::CWordReportServer::OpenDocument").LogText(CString("No program to open ") + path +
                                                                            " with.");
        return false;
    }
    try
    {
        return opener(path);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

CString CWordReportServer::GetReportsFolder()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Empty stands for "not set": setting an empty folder brings the documents folder back.
        if (!m_reportsFolder.IsEmpty())
            return m_reportsFolder;
    }
    return GetMyDocumentsFolder(CString());
}

void CWordReportServer::SetReportsFolder(const CString& folder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_reportsFolder = folder;
}
} // namespace quarnet
