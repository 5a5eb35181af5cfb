// The report content's small pieces that the document model needs until the content itself comes.
#include "ClipartCreationContext.h"
#include "SummaryTableFieldScheme.h"

#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
ClipartCreationContext& ClipartCreationContext::Instance()
{
    static ClipartCreationContext instance;
    return instance;
}

ClipartCreationContext::ClipartCreationContext() : m_nextTraits(new CReportClipartTraits) {}

ClipartCreationContext::~ClipartCreationContext() = default;

void ClipartCreationContext::SetDocumentManager(CReportDocumentManager* manager)
{
    m_manager = manager;
}

bool ClipartCreationContext::GetDocumentManager(CRefcountPtr<CReportDocumentManager>& manager) const
{
    manager = m_manager;
    return manager != nullptr;
}

void ClipartCreationContext::SetNextTraits(const CReportClipartTraits& traits)
{
    m_nextTraits = new CReportClipartTraits(traits);
}

CRefcountPtr<CSummaryTableFieldScheme> CSummaryTableFieldScheme::Create(CReportFieldScheme* scheme)
{
    CRefcountPtr<CSummaryTableFieldScheme> result(new CSummaryTableFieldScheme);
    result->m_scheme = scheme;
    return result;
}
} // namespace quarnet
