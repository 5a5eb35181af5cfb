#pragma once
// The fields a summary table can show, made from a report field scheme. Until the summary
// tables come it keeps the scheme it was made from.

#include "basalt/RefCount.h"

namespace quarnet
{
class CReportFieldScheme;

class CSummaryTableFieldScheme : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static CRefcountPtr<CSummaryTableFieldScheme> Create(CReportFieldScheme* scheme);
    CReportFieldScheme* GetFieldScheme() const { return m_scheme; }

private:
    CRefcountPtr<CReportFieldScheme> m_scheme;
};
} // namespace quarnet
