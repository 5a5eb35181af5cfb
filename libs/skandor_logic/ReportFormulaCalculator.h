#pragma once
// The calculator of report formulas: a formula is a Lua expression or chunk over the values of one
// report frame. It sees the frame's data values through two functions, value(id [, image [,
// index]]) (the number a value begins with, nil when there is none) and text(id [, image [,
// index]]) (the value's text), and the standard string, math and table libraries. Formulas come
// from documents, so they run sandboxed: no files, no operating system, no modules, no debug
// library, no coroutines, no precompiled chunks, no finalizers, no weak tables, and with limits on
// the time (compiling counts), the steps and the memory a formula may take; texts compare byte by
// byte whatever the user's language; the library functions that could loop in C for long
// are bounded too (ReportFormulaLibrary.h). A formula that fails gives an error text instead of a
// value.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CReportFieldScheme;
class CReportFieldValueCollection;

// A function the formula editor offers: what its list shows, what it inserts, how far the caret
// then moves from the inserted text's end (negative: back into it), and what it does.
struct ReportFunctionEntry
{
    CString caption;
    CString insertText;
    int caretShift = 0;
    CString description;
};

class ReportFormulaCalculator : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The functions a formula (conditions false) or a condition (true) may call.
    static void GetFunctionsList(bool conditions, std::vector<ReportFunctionEntry>& list);
    // True when the expression or script compiles within a formula's memory and time budget;
    // otherwise false with the compiler's message (or the budget's).
    static bool CheckSyntax(const CString& script, CString& errorText);

    // What a formula may take: time (compiling and running; the stop cannot be caught by the
    // formula), Lua instructions and bytes of memory. Longer texts of a result or an error are
    // not shown in a field.
    static constexpr int kTimeBudgetMs = 200;
    static constexpr long kMaxSteps = 2'000'000;
    static constexpr size_t kMaxMemory = 8u << 20;
    // The most keys a table may hold outside its list part (1, 2, 3, ...): Lua moves all of a
    // table's keys to a larger array of nodes inside the one instruction that adds a key to a full
    // one, in time quadratic in their number when they all hash alike, out of every hook's sight:
    // a few milliseconds at this size (bench/skandor_formula_budget), four times as long at twice
    // it. A larger array is refused as a memory error.
    static constexpr size_t kMaxTableNodes = 2048;
    static constexpr size_t kMaxResultLength = 65536;
    static constexpr size_t kMaxErrorLength = 300;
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
