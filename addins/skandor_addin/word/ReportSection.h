#pragma once
// One Word section of a report document. A section that holds an infrared clipart is a frame
// section and shows one report frame; the others are text sections. Until the report cliparts
// come, no section holds one: every section is a text section, its field values are none and its
// formulas and summary tables have nothing to change.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportFieldScheme;
class CReportFieldValueCollection;
class ISummaryTableDataSource;
class ReportFormulaCollection;

class CReportSection : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CReportSection(IDispatch* section) : m_section(section) {}

    IDispatch* GetWordSection() const { return m_section; }
    // The section's range; raises a COM error when the word processor fails.
    CComPtr<IDispatch> GetRange() const;
    int GetInfraredCount() const { return 0; }
    bool IsFrameSection() const { return GetInfraredCount() > 0; }
    // The frame's values for an image index; false when the section shows no such image.
    bool GetFieldValues(int imageIndex, CRefcountPtr<CReportFieldValueCollection>& values) const;
    void RecalculateFormulas(const CReportFieldScheme* scheme, const ReportFormulaCollection* formulas);
    void UpdateSummaryTables(ISummaryTableDataSource* source);

private:
    CComPtr<IDispatch> m_section;
};
} // namespace quarnet
