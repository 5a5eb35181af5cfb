#pragma once
// The fields a summary table can show: the report document's field scheme with one more group,
// "Special", holding the row number and the page number.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
class CSummaryTableFieldScheme : public CReportFieldScheme
{
public:
    // A copy of the scheme (an empty scheme for null) with the special group appended.
    static CRefcountPtr<CSummaryTableFieldScheme> Create(const CReportFieldScheme* scheme);
    // The traits of the two special fields, captions translated.
    static CRefcountPtr<CReportFieldTraits> CreateNumberField();
    static CRefcountPtr<CReportFieldTraits> CreatePageNumberField();

    // The scheme itself, for callers that take any field scheme.
    CReportFieldScheme* GetFieldScheme() { return this; }

private:
    CSummaryTableFieldScheme() = default;
};
} // namespace quarnet
