#pragma once
// The report factory that host programs reach through the word processor (the add-in object of
// the connection): it shows, hides and quits the word processor, makes templates, opens reports
// and templates (each handed out with an editor) and starts report generations.

#include "skandor_logic/ReportFactory.h"

#include "com/ComPtr.h"

namespace quarnet
{
class CReportDocumentManager;

class CWordReportFactory : public IReportFactory, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CWordReportFactory(IDispatch* application, CReportDocumentManager* documents);
    ~CWordReportFactory() override;

    bool IsWordVisible() override;
    void SetWordVisible(bool visible) override;
    // Visible for the moment of quitting, no alerts, nothing saved.
    void QuitWord() override;
    // A new document that is itself a template based on the one at the path. A document made
    // before a failure is closed without questions before the error goes on.
    void CreateTemplate(IReportDataProvider* provider, const CString& templatePath,
                        CRefcountPtr<IReportEditor>& editor) override;
    // The document keeps its own link to its provider.
    void OpenReport(const CString& path, CRefcountPtr<IReportEditor>& editor) override;
    void CreateFileCreator(IReportDataProvider* provider, const CString& templatePath,
                           CRefcountPtr<IReportFileCreator>& creator) override;
    void OpenTemplate(const CString& path, CRefcountPtr<IReportEditor>& editor) override;

private:
    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocumentManager> m_documents;
};
} // namespace quarnet
