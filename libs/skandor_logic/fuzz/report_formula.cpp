// Feeds arbitrary bytes as a report formula, as a document may hold one: whatever the script
// does, the calculator answers within its time budget with a value or an error text of a bounded
// length, a condition answers too, and the answer becomes a field value as a report shows it. The
// program's locale comes from the environment, as the programs' toolkit sets it, so formulas run
// under the user's collation and number format as they do there.
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportFormulaCalculator.h"

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quarnet;
    static CReportFieldValueCollection* const values = []
    {
        std::setlocale(LC_ALL, "");
        auto* made = new CReportFieldValueCollection;
        made->AddRef();
        made->AddFieldValue(0, "SP1", 0,
                            CReportFieldValue("Spot 1", "36.5 \xC2\xB0"
                                                        "C"));
        made->AddFieldValue(0, "SP2", 0,
                            CReportFieldValue("Spot 2", "30,25 \xC2\xB0"
                                                        "C"));
        made->AddFieldValue(1, "SP1", 0, CReportFieldValue("Spot 1", "12"));
        return made;
    }();
    const CString script(reinterpret_cast<const char*>(data), int(size));
    const auto started = std::chrono::steady_clock::now();
    ReportFormulaCalculator calculator(nullptr, values);
    const CString value = calculator.Calculate(script, 2, 1);
    calculator.CalculateCondition(script);
    CString error;
    ReportFormulaCalculator::CheckSyntax(script, error);
    // Two runs of the budget and a compile, with room for the sanitizers: more is a formula that
    // escaped its budget.
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(2))
        std::abort();
    if (size_t(value.GetLength()) > ReportFormulaCalculator::kMaxResultLength ||
        size_t(error.GetLength()) > ReportFormulaCalculator::kMaxErrorLength)
        std::abort();
    // The value as the report's field values carry it between programs.
    CRefcountPtr<CReportFieldValueCollection> shown = new CReportFieldValueCollection;
    shown->AddFieldValue(-1, "F1", 0, CReportFieldValue("F1", value));
    CRefcountPtr<CReportFieldValueCollection> read = new CReportFieldValueCollection;
    if (!read->FromText(shown->ToText()) || read->ToText() != shown->ToText())
        std::abort();
    return 0;
}
