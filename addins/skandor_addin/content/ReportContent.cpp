// The report content's small pieces that the document model needs until the content itself comes.
#include "ClipartCreationContext.h"
#include "SummaryTableFieldScheme.h"

#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
namespace
{
CReportDocumentManager* g_documentManager = nullptr;
} // namespace

void ClipartCreationContext::SetDocumentManager(CReportDocumentManager* manager)
{
    g_documentManager = manager;
}

CReportDocumentManager* ClipartCreationContext::GetDocumentManager()
{
    return g_documentManager;
}

CRefcountPtr<CSummaryTableFieldScheme> CSummaryTableFieldScheme::Create(CReportFieldScheme* scheme)
{
    CRefcountPtr<CSummaryTableFieldScheme> result(new CSummaryTableFieldScheme);
    result->m_scheme = scheme;
    return result;
}
} // namespace quarnet
