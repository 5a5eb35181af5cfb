#pragma once
// The report factory that host programs reach through the word processor (the add-in object of
// the connection): it shows, hides and quits the word processor. Making and opening reports
// through it comes with the report editors.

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

private:
    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocumentManager> m_documents;
};
} // namespace quarnet
