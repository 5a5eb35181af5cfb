// Formulas over a frame's values: numbers with their precision and unit, texts, conditions, and a
// sandbox that keeps a document's formulas away from files, the system, loaded code, endless loops
// and unbounded memory.
#include "skandor_logic/ReportFormulaCalculator.h"

#include "skandor_logic/ReportFieldValues.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnet
{
namespace
{
CRefcountPtr<CReportFieldValueCollection> Values()
{
    CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
    values->AddFieldValue(0, "SP1", 0, CReportFieldValue("Spot 1", "36.5 °C"));
    values->AddFieldValue(0, "SP2", 0, CReportFieldValue("Spot 2", "30,25 °C"));
    values->AddFieldValue(1, "SP1", 0, CReportFieldValue("Spot 1", "12"));
    values->AddFieldValue(0, "NAME", 0, CReportFieldValue("Name", "IR0001.jpg"));
    return values;
}

bool IsError(const CString& text)
{
    return std::string(text.GetString()).rfind(ReportFormulaCalculator::kErrorPrefix, 0) == 0;
}

TEST(ReportFormulaCalculator, FormulasSeeTheFramesValues)
{
    const auto values = Values();
    ReportFormulaCalculator calculator(nullptr, values);
    struct Case
    {
        const char* script;
        int precision, keepUnit;
        const char* result;
    };
    for (const Case& c :
         {Case{"value('SP1') - value('SP2')", 1, 1, "6.2 °C"}, Case{"value('SP1') - value('SP2')", 2, 0, "6.25"},
          Case{"local d = value('SP1', 1) return d * 2", 0, 1, "24"}, Case{"value('SP1', 1, 0) + 0.5", 1, 1, "12.5"},
          Case{"text('NAME')", 1, 1, "IR0001.jpg"}, Case{"value('NAME')", 1, 1, ""},
          Case{"value('SP1') > 30", 1, 1, "true"}})
        EXPECT_EQ(calculator.Calculate(c.script, c.precision, c.keepUnit), CString(c.result)) << c.script;

    EXPECT_TRUE(calculator.CalculateCondition("value('SP1') > 30"));
    EXPECT_FALSE(calculator.CalculateCondition("value('SP1') > 40"));
    EXPECT_FALSE(calculator.CalculateCondition("value('SP1') >"));
    EXPECT_FALSE(calculator.GetLastError().IsEmpty());

    ReportFormulaCalculator empty(nullptr, nullptr);
    EXPECT_EQ(empty.Calculate("value('SP1')", 1, 1), CString());
    EXPECT_TRUE(IsError(empty.Calculate("value('SP1') + 1", 1, 1))) << "arithmetic on a missing value";
}

TEST(ReportFormulaCalculator, FormulasRunSandboxed)
{
    const auto values = Values();
    ReportFormulaCalculator calculator(nullptr, values);
    for (const char* script :
         {"os.execute('touch /tmp/formula-was-here')", "io.open('/etc/passwd')", "require('os')", "load('return 1')()",
          "dofile('/etc/passwd')", "loadfile('/etc/passwd')", "debug.getinfo(1)",
          "package.loadlib('libc.so.6', 'system')", "string.dump(function() end)", "while true do end",
          "local t = {} for i = 1, 1e9 do t[i] = i end", "string.rep('x', 1 << 30)", "\x1bLua\x54\x00 bytecode",
          "value()", "value('SP1', 'x')"})
    {
        EXPECT_TRUE(IsError(calculator.Calculate(script, 1, 1))) << script;
        EXPECT_FALSE(calculator.CalculateCondition(script)) << script;
    }
    EXPECT_NE(std::string(calculator.Calculate("while true do end", 1, 1).GetString()).find("too long"),
              std::string::npos);
    EXPECT_TRUE(IsError(calculator.Calculate("function() end", 1, 1))) << "a value that cannot be shown";
    EXPECT_EQ(calculator.Calculate("1 + 1", 0, 0), CString("2")) << "a failed formula leaves no trace";
}
} // namespace
} // namespace quarnet
