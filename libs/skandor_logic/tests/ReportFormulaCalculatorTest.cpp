// Formulas over a frame's values: numbers with their precision and unit, texts, conditions, and a
// sandbox that keeps a document's formulas away from files, the system, loaded code, endless loops
// and unbounded memory.
#include "skandor_logic/ReportFormulaCalculator.h"

#include "skandor_logic/LuaNameBuilder.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldScheme.h"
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
// The reference the field dialog builds for a formula reads the value it names, whatever
// characters the field's id holds: the id can never end the string early or add code.
TEST(LuaNameBuilder, ReferencesReadTheFieldTheyNameAndQuoteTheId)
{
    CRefcountPtr<CReportFieldValueCollection> values(new CReportFieldValueCollection);
    values->AddFieldValue(0, "SPT_VAL", 2, CReportFieldValue("Spot 2", "40"));
    values->AddFieldValue(1, "SPT_VAL", 2, CReportFieldValue("Spot 2", "41"));
    values->AddFieldValue(1, "DATE", 0, CReportFieldValue("Date", "7"));
    values->AddFieldValue(0, "ODD\") .. os.exit(1) --\"", 0, CReportFieldValue("Odd", "5"));
    values->AddFieldValue(-1, "RATIO", 0, CReportFieldValue("Ratio", "3"));
    CRefcountPtr<CReportFieldTraits> spot =
        new CReportFieldTraits("SPT_VAL", e_ReportFieldIndexSpot, "", "", "Spot", "Value", "", "", 1.0);
    CRefcountPtr<CReportFieldTraits> ratio =
        new CReportFieldTraits("RATIO", e_ReportFieldIndexImage, "", "", "", "Ratio", "", "", 1.0);
    ratio->SetNeedsIrIndex(false);
    struct Case
    {
        const CReportFieldTraits* field;
        int image;
        const char* id;
        CReportFieldIndex index;
        const char* reference;
        const char* result;
    };
    for (const Case& c :
         {Case{spot, 1, "SPT_VAL", CReportFieldIndex(e_ReportFieldIndexSpot, 2), "value(\"SPT_VAL\", 1, 2)", "41"},
          Case{nullptr, 1, "DATE", CReportFieldIndex(), "value(\"DATE\", 1)", "7"},
          Case{ratio, 4, "RATIO", CReportFieldIndex(), "value(\"RATIO\")", "3"},
          Case{nullptr, 0, "ODD\") .. os.exit(1) --\"", CReportFieldIndex(), nullptr, "5"}})
    {
        const CString reference = LuaNameBuilder::LuaReference(c.field, c.image, c.id, c.index);
        if (c.reference)
            EXPECT_EQ(CString(c.reference), reference);
        ReportFormulaCalculator calculator(nullptr, values);
        EXPECT_EQ(CString(c.result), calculator.Calculate(reference, 0, 0)) << reference.GetString();
    }
    EXPECT_EQ(CString("\"a\\\"b\\\\\\0109\""), LuaNameBuilder::QuoteLuaString("a\"b\\\n9"))
        << "a control character is escaped with three digits, so a digit after it stays a digit";
}

// A field whose values belong to the whole frame is named with the image -1 whatever image the
// dialog shows; the others keep the image.
TEST(ReportFieldNameBuilder, DialogNamesTakeTheImageOnlyForFieldsThatNeedOne)
{
    const CReportFieldIndex spot(e_ReportFieldIndexSpot, 3);
    EXPECT_EQ(CString("[2:SPT_VAL:s3]"), CReportFieldNameBuilder::CreateFieldName(true, 2, "SPT_VAL", spot));
    EXPECT_EQ(CString("[-1:RATIO]"), CReportFieldNameBuilder::CreateFieldName(false, 2, "RATIO", CReportFieldIndex()));
}
} // namespace quarnet
