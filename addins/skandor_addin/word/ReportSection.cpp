#include "ReportSection.h"

#include "WordCalls.h"

#include "word/Word.h"

namespace quarnet
{
CComPtr<IDispatch> CReportSection::GetRange() const
{
    return wordcall::Object(m_section, word::dispid::SectionRange);
}

bool CReportSection::GetFieldValues(int, CRefcountPtr<CReportFieldValueCollection>&) const
{
    return false;
}

void CReportSection::RecalculateFormulas(const CReportFieldScheme*, const ReportFormulaCollection*) {}

void CReportSection::UpdateSummaryTables(ISummaryTableDataSource*) {}
} // namespace quarnet
