#pragma once
// The calculator of report formulas: a formula is a Lua expression or chunk over the values of one
// report frame. It sees the frame's data values through two functions, value(id [, image [,
// index]]) (the number a value begins with, nil when there is none) and text(id [, image [,
// index]]) (the value's text), and the standard string, math and table libraries. Formulas come
// from documents, so they run sandboxed: no files, no operating system, no modules, no debug
// library, no precompiled chunks, and with limits on the steps and the memory a formula may take.
// A formula that fails gives an error text instead of a value.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <memory>

namespace quarnet
{
class CReportFieldScheme;
class CReportFieldValueCollection;

class ReportFormulaCalculator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // What a formula may take: Lua instructions and bytes of memory.
    static constexpr long kMaxSteps = 2'000'000;
    static constexpr size_t kMaxMemory = 8u << 20;
    // The text of a failed formula begins with this.
    static constexpr const char* kErrorPrefix = "#ERROR: ";

    // Both may be null (no fields, no values).
    ReportFormulaCalculator(const CReportFieldScheme* scheme, const CReportFieldValueCollection* values);
    ~ReportFormulaCalculator() override;
    ReportFormulaCalculator(const ReportFormulaCalculator&) = delete;
    ReportFormulaCalculator& operator=(const ReportFormulaCalculator&) = delete;

    // The formula's result as text: a number with precision digits after the decimal point (and,
    // with keepUnit, the unit of the first value it read), a text as it is, true or false, an
    // empty text for nil; the error text when the formula fails.
    CString Calculate(const CString& script, int precision, int keepUnit);
    // Whether the condition holds; false when it fails.
    bool CalculateCondition(const CString& condition);
    // The error text of the last formula or condition that failed; empty after one that ran.
    const CString& GetLastError() const { return m_lastError; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    CString m_lastError;
};
} // namespace quarnet
