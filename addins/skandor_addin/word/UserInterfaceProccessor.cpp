#include "UserInterfaceProccessor.h"

#include "ReportDocumentManager.h"

#include "skandor_logic/ReportFrameEditorManager.h"

namespace quarnet
{
CUserInterfaceProccessor::CUserInterfaceProccessor(IDispatch* application, CReportDocumentManager* documents,
                                                   CReportFrameEditorManager* editors)
    : m_application(application), m_documents(documents), m_editors(editors)
{
}

CUserInterfaceProccessor::~CUserInterfaceProccessor() = default;
} // namespace quarnet
