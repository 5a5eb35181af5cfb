#pragma once
// The rows of a report document's summary tables: one per frame section, fixed when made, each
// with the values of the frame's lowest and highest image.

#include "skandor_addin/content/SummaryTable.h"

#include <vector>

namespace quarnet
{
class CReportSection;

class CReportSummaryTableDataSource : public ISummaryTableDataSource, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CReportSummaryTableDataSource(std::vector<CRefcountPtr<CReportSection>> sections);
    ~CReportSummaryTableDataSource() override;

    long GetRowCount() override;
    bool GetRowValues(long row, CRefcountPtr<CReportFieldValueCollection>& first,
                      CRefcountPtr<CReportFieldValueCollection>& last) override;
    CComPtr<IDispatch> GetRowRange(long row) override;

private:
    std::vector<CRefcountPtr<CReportSection>> m_sections;
};
} // namespace quarnet
