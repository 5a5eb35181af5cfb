#pragma once
// The report documents of the open word processor documents: one per document, made on first
// use, told when the word processor saves or closes the document, and dropped at the next
// document change after the document has gone.

#include "WordAppEventHandler.h"

#include "basalt/RefCount.h"
#include "com/ComPtr.h"

#include <map>

namespace quarnet
{
class CReportDocument;

class CReportDocumentManager : public IWordAppEventHandler, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CReportDocumentManager(IDispatch* application);
    ~CReportDocumentManager() override;

    // The document's report document, made when it has none.
    void GetReportDocument(IDispatch* document, CRefcountPtr<CReportDocument>& reportDocument);
    // False (nothing made) when the document has none.
    bool FindReportDocument(IDispatch* document, CRefcountPtr<CReportDocument>& reportDocument);
    size_t GetDocumentCount() const { return m_documents.size(); }

    // The word processor's events; no COM error leaves them.
    void OnDocumentChange() override;
    void OnDocumentBeforeClose(IDispatch* document) override;
    void OnDocumentBeforeSave(IDispatch* document, bool saveAsUi) override;

private:
    struct Entry
    {
        CComPtr<IDispatch> document;
        CRefcountPtr<CReportDocument> reportDocument;
    };
    CComPtr<IDispatch> m_application;
    // By the identity of the document object as the word processor hands it out.
    std::map<IDispatch*, Entry> m_documents;
};
} // namespace quarnet
