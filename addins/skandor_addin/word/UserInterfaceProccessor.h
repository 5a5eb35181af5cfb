#pragma once
// The add-in's command processor: it runs the report commands of the ribbon and the command bar
// and hears the word processor's events for them. Its commands come with the report commands;
// until then it holds what the connection gives it and leaves every event to the others.

#include "WordAppEventHandler.h"

#include "basalt/RefCount.h"
#include "com/ComPtr.h"

namespace quarnet
{
class CReportDocumentManager;
class CReportFrameEditorManager;

class CUserInterfaceProccessor : public IWordAppEventHandler, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    CUserInterfaceProccessor(IDispatch* application, CReportDocumentManager* documents,
                             CReportFrameEditorManager* editors);
    ~CUserInterfaceProccessor() override;

private:
    CComPtr<IDispatch> m_application;
    CRefcountPtr<CReportDocumentManager> m_documents;
    CRefcountPtr<CReportFrameEditorManager> m_editors;
};
} // namespace quarnet
