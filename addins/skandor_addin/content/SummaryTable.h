#pragma once
// What a summary table shows: one row per report frame, each with the field values of the
// frame's first and last image, and the range of the frame's section (for page references).

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportFieldValueCollection;

class ISummaryTableDataSource : public virtual IRefCounterBase
{
public:
    virtual long GetRowCount() = 0;
    // False when the row is not below the count or its frame has no values.
    virtual bool GetRowValues(long row, CRefcountPtr<CReportFieldValueCollection>& first,
                              CRefcountPtr<CReportFieldValueCollection>& last) = 0;
    // The caller keeps row below the count.
    virtual CComPtr<IDispatch> GetRowRange(long row) = 0;
};
} // namespace quarnet
