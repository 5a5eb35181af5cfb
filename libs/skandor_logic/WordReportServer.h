#pragma once
// The report server of the host programs: the word processor's report add-in that makes reports
// and template documents, and where finished reports and template copies are handed to the user
// (the opener the host gives at start).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <functional>
#include <mutex>

namespace quarnet
{
class IReportFactory;

// Opens a document for the user (a finished report, a template copy to edit) in the desktop's
// word processor; false when it could not be handed over.
using ReportDocumentOpener = std::function<bool(const CString& path)>;

class CWordReportServer
{
public:
    // The one server of the process.
    static CWordReportServer& Instance();

    // The add-in's factory: the one set, else the running word processor's (found again on each
    // call while none is set). Raises the COM error of a missing word processor or add-in.
    CRefcountPtr<IReportFactory> GetFactory();
    // Replaces the factory (null: the running word processor's again).
    void SetFactory(IReportFactory* factory);

    // The host's opener; an empty one removes it.
    void SetDocumentOpener(ReportDocumentOpener opener);
    // Hands the document to the opener; false without one or when it fails (never throws).
    bool OpenDocument(const CString& path);

    // Where finished reports are saved: the user's documents folder, unless set otherwise.
    CString GetReportsFolder();
    void SetReportsFolder(const CString& folder);

private:
    CWordReportServer() = default;
    std::mutex m_lock;
    CRefcountPtr<IReportFactory> m_factory;
    ReportDocumentOpener m_opener;
    CString m_reportsFolder;
};
} // namespace quarnet
