/*
 * Supplies one summary table row for each section handed over, numbered from 0, and reads the
 * values from the section's cliparts on every call.
 */
#include "ReportSummaryTableDataSource.h"

#include "ReportSection.h"

#include "com/ComError.h"
#include "skandor_logic/ReportFieldValues.h"

namespace quarnet
{
CReportSummaryTableDataSource::CReportSummaryTableDataSource(std::vector<CRefcountPtr<CReportSection>> sections)
    : m_sections(std::move(sections))
{
}

CReportSummaryTableDataSource::~CReportSummaryTableDataSource() = default;

long CReportSummaryTableDataSource::GetRowCount()
{
    return long(m_sections.size());
}

bool CReportSummaryTableDataSource::GetRowValues(long row, CRefcountPtr<CReportFieldValueCollection>& first,
                                                 CRefcountPtr<CReportFieldValueCollection>& last)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    CReportSection& section = *m_sections[size_t(row)];
    // The images of a frame are numbered from 0 up to its infrared count.
    const int count = section.GetInfraredCount();
    // Three infrared cliparts give images 0 and 2, and one gives 0 and 0. None gives -1 for both,
    // where GetFieldValues finds no clipart and the row has no values.
    const int lowest = count > 0 ? 0 : -1;
    const int highest = count > 0 ? count - 1 : -1;
    if (!section.GetFieldValues(lowest, first))
        return false;
    if (lowest == highest)
    {
        // Both results then share one collection, not a copy.
        last = first;
        return true;
    }
    return section.GetFieldValues(highest, last);
}

CComPtr<IDispatch> CReportSummaryTableDataSource::GetRowRange(long row)
{
    // There is no result that could say "no such row", so a bad index raises an error.
    if (row < 0 || row >= GetRowCount())
        _com_issue_error(E_INVALIDARG);
    return m_sections[size_t(row)]->GetRange();
}
} // namespace quarnet
