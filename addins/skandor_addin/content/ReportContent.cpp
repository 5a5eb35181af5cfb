// The report content's small pieces that the document model needs until the content itself comes.
#include "ClipartCreationContext.h"

#include "skandor_addin/word/ReportDocumentManager.h"
#include "skandor_logic/ReportClipartScheme.h"

namespace quarnet
{
// The one context is made on the first call and shared by every caller.
ClipartCreationContext& ClipartCreationContext::Instance()
{
    static ClipartCreationContext instance;
    return instance;
}

// Starts with default traits, so the pointer is set before the first SetNextTraits.
ClipartCreationContext::ClipartCreationContext() : m_nextTraits(new CReportClipartTraits) {}

ClipartCreationContext::~ClipartCreationContext() = default;

void ClipartCreationContext::SetDocumentManager(CReportDocumentManager* manager)
{
    m_manager = manager;
}

bool ClipartCreationContext::GetDocumentManager(CRefcountPtr<CReportDocumentManager>& manager) const
{
    // With no manager set, the caller's pointer becomes null and the result is false.
    manager = m_manager;
    return manager != nullptr;
}

void ClipartCreationContext::SetNextTraits(const CReportClipartTraits& traits)
{
    // Takes a copy, so later changes to the caller's traits have no effect here.
    m_nextTraits = new CReportClipartTraits(traits);
}
} // namespace quarnet
