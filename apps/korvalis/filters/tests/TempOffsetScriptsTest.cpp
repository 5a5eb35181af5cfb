// Offset scripts: what compiles into which calculator, every error text, the table look-up and the
// reference check against a document's measurements.
#include "korvalis/filters/TempOffsetScripts.h"
#include "kalo/tests/TemperatureSettingsScope.h"

#include "feedcore/ThermoProbeNames.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "testsupport/Seeds.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace quarnet
{
namespace
{
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer slows the code down, so the timing test at the end of the file allows itself
// more time when this is true. GCC announces the sanitizer with a macro, Clang through
// __has_feature. The second test stands in an #if of its own because a compiler without
// __has_feature could not parse the call, even behind a defined().
constexpr bool kOffsetTestSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOffsetTestSanitized = true;
#else
constexpr bool kOffsetTestSanitized = false;
#endif
#else
constexpr bool kOffsetTestSanitized = false;
#endif

// Both syntax texts are compared whole, line breaks and indentation included, so a change of
// wording in a parser has to be repeated here.
const char kTableSyntax[] = "Syntax error.\nUsage: table [linear] <measurement> <value_pair> <value_pair>...\n"
                            "       <measurement>: area|point|line <object_index> min|max|avg|val\n"
                            "       <value_pair>: <measurement_value> : <offset_value>";
const char kReferenceSyntax[] =
    "Syntax error.\nUsage: reference area|point|line <object_index> min|max|avg|val <temperature value>";

// Builds the key a script's measurement should compile to. Scripts count objects from 1 and keys
// from 0, so "area 1 max" is Id(e_ThermoProbeTypeArea, 0, e_ThermoProbeMax). Mind the names: the
// parameter kind goes into the field measurement, while the field kind takes the probe type.
ObjectMeasurementKey Id(e_ThermoProbeType type, int index, e_ThermoProbeMeasurement kind)
{
    ObjectMeasurementKey id;
    id.measurement = kind;
    id.index = index;
    id.kind = static_cast<BYTE>(type);
    return id;
}

// Measurements with fixed values and an optional thermogram.
class FixedAccess : public FilterOutsideAccess
{
public:
    CThermo* GetThermo() override { return thermo; }
    // A key that was never Set counts as a measurement the document lacks. The value is left
    // untouched then, and a null pointer merely asks whether the measurement exists.
    bool GetMeasurement(const ObjectMeasurementKey& id, double* value) override
    {
        const auto it = values.find(std::make_tuple(id.measurement, id.index, id.kind));
        if (it == values.end())
            return false;
        if (value)
            *value = it->second;
        return true;
    }
    bool TemperaturesToIntensities(const ObjectMeasurementKey&, const double*, int, double*) override { return false; }
    // Setting the same key again replaces its value, which lets one test move a measurement along
    // a table. The tuple must list the fields in the same order as the look-up in GetMeasurement.
    void Set(const ObjectMeasurementKey& id, double value)
    {
        values[std::make_tuple(id.measurement, id.index, id.kind)] = value;
    }

    std::map<std::tuple<int, int, BYTE>, double> values;
    // Borrowed, not owned: the tests keep the thermogram in a CRefcountPtr declared before the
    // access object, so it is destroyed after it. Null stands for a document without a thermogram.
    CThermo* thermo = nullptr;
};

// Hands a script to the script fuzzer's corpus: the first byte chooses its surroundings there
// (see fuzz/offset_scripts.cpp), here a main offset with the measurement, a thermogram and
// reference support.
void SaveSeed(const std::string& name, const char* script)
{
    // The names have to differ between tests, as they share one directory; hence the prefixes
    // "good" and "bad" with a running number, next to "reference" and "many".
    test::SaveFuzzSeed("apps/korvalis/filters/fuzz/corpus/offset_scripts", name, std::string(1, '\x0f') + script);
}

const ObjectMeasurementKey kArea1Max = Id(e_ThermoProbeTypeArea, 0, e_ThermoProbeMax);

// Gives null for a null calculator as well as for one of another class, so a single ASSERT_NE on
// the result covers both. The pointer is borrowed; the caller's CRefcountPtr must stay alive while
// it is used.
TempOffsetCalculatorTable* AsTable(TempOffsetCalculator* calculator)
{
    return dynamic_cast<TempOffsetCalculatorTable*>(calculator);
}

// Selects the temperature unit the way the application does at start-up; back to the default
// afterwards.
using UnitScope = test::TemperatureSettingsScope;
} // namespace

TEST(OffsetScripts, FirstWordEndsAtTheFirstBlank)
{
    // Space, tab, carriage return and line feed each end the word. Leading blanks are not skipped:
    // " table" yields an empty word, which is why such a script is later refused for its begin
    // word.
    const std::pair<const char*, const char*> cases[] = {
        {"table area 1 max", "table"},
        {"Reference\tarea", "Reference"},
        {"a\rb", "a"},
        {"a\nb c", "a"},
        {" table", ""},
        {"word", "word"},
        {"", ""},
    };
    for (const auto& [text, first] : cases)
        EXPECT_EQ(CString(first), FirstWord(text)) << text;
}

TEST(OffsetScripts, ScriptsCompileIntoTheirCalculators)
{
    struct Case
    {
        const char* script;
        bool linear;
        ObjectMeasurementKey id;
        TempOffsetCalculatorTable::Table table;
    };
    const Case cases[] = {
        {"TABLE LINEAR AREA 1 MAX 20:1 30:2", true, kArea1Max, {{20, 1}, {30, 2}}},
        {"table area 1 max 20:1 30:2", false, kArea1Max, {{20, 1}, {30, 2}}},
        // Pairs are ordered by value; white space of any kind around the colon and at the end.
        {"table\tpoint 3 avg\n30 : 2\r\n20:1  ",
         false,
         Id(e_ThermoProbeTypeSpot, 2, e_ThermoProbeAverage),
         {{20, 1}, {30, 2}}},
        // Signs, bare fractions; a repeated value keeps its first offset.
        {"table linear line 12 val -1.5:+2 .5:-3 -1.5:9",
         true,
         Id(e_ThermoProbeTypeLine, 11, e_ThermoProbeValue),
         {{-1.5, 2}, {0.5, -3}}},
        {"table area 2 avr 1:1 2:2", false, Id(e_ThermoProbeTypeArea, 1, e_ThermoProbeAverage), {{1, 1}, {2, 2}}},
        {"table area 1 min 1:1 2:2", false, Id(e_ThermoProbeTypeArea, 0, e_ThermoProbeMin), {{1, 1}, {2, 2}}},
    };
    int seed = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        SaveSeed("good" + std::to_string(seed++), c.script);
        // No document is involved here: the calculator comes from the text alone, and its
        // measurement is looked up only when an offset is computed.
        CRefcountPtr<TempOffsetCalculator> calculator = CreateTempOffsetCalculator(c.script);
        TempOffsetCalculatorTable* table = AsTable(calculator);
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(c.linear, table->IsLinear());
        EXPECT_EQ(c.table, table->GetTable());
        ObjectMeasurementKey id;
        EXPECT_TRUE(table->GetMeasurementId(id));
        EXPECT_EQ(c.id, id);
        EXPECT_FALSE(table->IsReference());
        CString error;
        // With a null access the check against a document's measurements is skipped, so a
        // well-formed table passes. The false says that the script is used as a filter, which
        // tables may be.
        EXPECT_TRUE(ValidateOffsetScript(c.script, false, nullptr, error));
    }

    SaveSeed("reference", "Reference point 2 VAL -12.25 ");
    CRefcountPtr<TempOffsetCalculator> reference = CreateTempOffsetCalculator("Reference point 2 VAL -12.25 ");
    ASSERT_NE(nullptr, reference);
    EXPECT_TRUE(reference->IsReference());
    ObjectMeasurementKey id;
    EXPECT_TRUE(reference->GetMeasurementId(id));
    EXPECT_EQ(Id(e_ThermoProbeTypeSpot, 1, e_ThermoProbeValue), id);
    FixedAccess access;
    // A reference contributes no offset of its own through ComputeOffset; its two numbers come out
    // of GetReferencePair instead.
    EXPECT_EQ(0.0, reference->ComputeOffset(access, nullptr));
    // The 7 matches neither the measurement nor the script's value, so a write on the failing path
    // would show.
    double measured = 7, wanted = 7;
    EXPECT_FALSE(reference->GetReferencePair(access, measured, wanted)); // no measurement: untouched
    EXPECT_EQ(7.0, measured);
    access.Set(id, 30.5);
    EXPECT_TRUE(reference->GetReferencePair(access, measured, wanted));
    EXPECT_EQ(30.5, measured);
    EXPECT_EQ(-12.25, wanted);
}

TEST(OffsetScripts, BadScriptsGiveTheirMessagesAndNoCalculator)
{
    struct Case
    {
        const char* script;
        bool mainOffset;
        const char* error;
        // True for a script that is sound in itself but refused for where it is entered.
        // CreateTempOffsetCalculator is not told the place of use, so it still compiles a
        // reference that ValidateOffsetScript rejects as a filter.
        bool storedCompiles = false; // the place of use is checked only when entered
    };
    // The rows also fix which message wins. A table without any pairs reports too few entries, not
    // a syntax error, while index 0 has valid syntax and fails later, when the index is converted.
    // "20." is refused because a point needs a digit after it. The last message quotes the first
    // word as typed, with its capital.
    const Case cases[] = {
        {"table area 1 max 20:1", true, "Table must contain at least two entries."},
        {"table area 1 max 20:1 20:5", true, "Table must contain at least two entries."}, // one value twice
        {"table area 1 max", true, "Table must contain at least two entries."},
        {"reference area 0 max 20", true, "Unexpected regex error."},
        {"table area 0 max 20:1 30:2", true, "Unexpected regex error."},
        {"table area 99999999999 max 20:1 30:2", true, "Unexpected regex error."}, // beyond any index
        {"reference area 1 max", true, kReferenceSyntax},
        {"reference area 1 max 2e3", true, kReferenceSyntax},
        {"reference area 1 max 20 21", true, kReferenceSyntax},
        {"reference area 1 maxi 20", true, kReferenceSyntax},
        {"table area 1 max 2e3:1 30:2", true, kTableSyntax},
        {"table area 1 max 20:1 30:", true, kTableSyntax},
        {"table area 1 max 20.:1 30:2", true, kTableSyntax},
        {"table spot 1 max 20:1 30:2", true, kTableSyntax},
        {"table linear", true, kTableSyntax},
        {"table", true, kTableSyntax},
        {" table area 1 max 20:1 30:2", true, "Script begin word is invalid, should be: 'table' or 'reference'."},
        {"tables area 1 max 20:1 30:2", true, "Script begin word is invalid, should be: 'table' or 'reference'."},
        {"", true, "Script begin word is invalid, should be: 'table' or 'reference'."},
        {"Reference area 1 max 20", false, "Script 'Reference' can only be used as the main offset, not as a filter.",
         true},
    };
    int seed = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        SaveSeed("bad" + std::to_string(seed++), c.script);
        CString error;
        EXPECT_FALSE(ValidateOffsetScript(c.script, c.mainOffset, nullptr, error));
        EXPECT_EQ(CString(c.error), error);
        // The operator is called by name to get the raw pointer for the comparison with null. The
        // temporary that owns the calculator lives until the end of the statement, so the pointer
        // is valid while it is compared.
        EXPECT_EQ(c.storedCompiles, CreateTempOffsetCalculator(c.script).operator TempOffsetCalculator*() != nullptr);
    }
    // Parsing without an error text stays silent.
    CRefcountPtr<TempOffsetCalculator> none = new TempOffsetCalculator;
    // The pointer starts out holding a plain calculator, so the null found afterwards proves that
    // a failed parse clears its output and does not just leave it alone. The last argument is the
    // error text, null here.
    TempOffsetScriptParsers()[0]->Parse(none, "table area 1 max 1:1", nullptr, nullptr);
    EXPECT_EQ(nullptr, none.operator TempOffsetCalculator*());
}

TEST(OffsetScripts, TablesStepOrInterpolateAndExtrapolateAlongTheirEnds)
{
    struct Case
    {
        double value, stepwise, linear;
    };
    // The stepwise column takes the offset of the highest entry not above the value, or the first
    // entry's below the table: 29.999 still gives 1, and 10 gives 1 too. The linear column follows
    // the line through both entries: 25 gives 1 + (25 - 20) * (2 - 1) / (30 - 20) = 1.5, and the
    // same slope carries on outside, to 0 at 10 and 3 at 40.
    const Case cases[] = {
        {10, 1, 0}, {20, 1, 1}, {25, 1, 1.5}, {30, 2, 2}, {40, 2, 3}, {29.999, 1, 1.9999},
    };
    // The pairs are written in falling order on purpose: the steps come out right only if the
    // table is sorted by value first.
    CRefcountPtr<TempOffsetCalculator> stepwise = CreateTempOffsetCalculator("table area 1 max 30:2 20:1");
    CRefcountPtr<TempOffsetCalculator> linear = CreateTempOffsetCalculator("table linear area 1 max 20:1 30:2");
    ASSERT_NE(nullptr, AsTable(stepwise));
    ASSERT_NE(nullptr, AsTable(linear));
    FixedAccess access;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        access.Set(kArea1Max, c.value);
        EXPECT_DOUBLE_EQ(c.stepwise, stepwise->ComputeOffset(access, nullptr));
        // Interpolating at 29.999 may be off in the last digits, so the linear result gets a small
        // tolerance where the stepwise one is an entry's own offset.
        EXPECT_NEAR(c.linear, linear->ComputeOffset(access, nullptr), 1e-12);
    }
    // Three entries: each segment on its own.
    CRefcountPtr<TempOffsetCalculator> three = CreateTempOffsetCalculator("table linear area 1 max 0:0 10:10 20:0");
    // 15 lies in the second segment, which falls by 1 per unit: 10 - (15 - 10) = 5. Beyond the end
    // the same segment goes on, so 30 gives 0 - (30 - 20) = -10.
    access.Set(kArea1Max, 15);
    EXPECT_DOUBLE_EQ(5.0, three->ComputeOffset(access, nullptr));
    access.Set(kArea1Max, 30);
    EXPECT_DOUBLE_EQ(-10.0, three->ComputeOffset(access, nullptr));
    // A measurement missing at run time gives no offset; so does a table of one entry.
    EXPECT_EQ(0.0, linear->ComputeOffset(FilterOutsideAccessNull::Instance(), nullptr));
    // Built directly, because the parser refuses a table with fewer than two entries. The access
    // still holds 30 for this measurement, so the zero comes from the table and not from a missing
    // value.
    TempOffsetCalculatorTable single(true, kArea1Max, {{20, 1}});
    EXPECT_EQ(0.0, single.ComputeOffset(access, nullptr));
}

TEST(OffsetScripts, ScriptsAreCheckedAgainstTheDocumentsMeasurements)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    FixedAccess access;
    CString error;
    // A measurement the document lacks, also before the entry count is looked at.
    for (const char* script : {"table area 1 max 20:1 30:2", "table area 1 max 20:1", "reference area 1 max 20"})
    {
        // The message names the measurement the way a script writes it, counted from 1, although
        // the key holds index 0.
        EXPECT_FALSE(ValidateOffsetScript(script, true, &access, error)) << script;
        EXPECT_EQ(CString("Measurement 'area 1 max' does not exist or is not supported."), error);
    }
    access.Set(kArea1Max, 20);
    EXPECT_TRUE(ValidateOffsetScript("table area 1 max 20:1 30:2", false, &access, error));
    // Without a thermogram a reference passes; with one it needs the format's support.
    EXPECT_TRUE(ValidateOffsetScript("reference area 1 max 500", true, &access, error));
    // From here on the reference check has a thermogram to look at. The value 21 is only 1 away
    // from the measured 20, so the refusal below cannot come from the size of the difference.
    access.thermo = thermo;
    EXPECT_FALSE(ValidateOffsetScript("reference area 1 max 21", true, &access, error));
    EXPECT_EQ(CString("Reference correction is not implemented for this image format."), error);
}

TEST(OffsetScripts, AReferenceMayLieAtMostAHundredDegreesFromTheMeasuredValue)
{
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    // With this bit the thermogram counts as supporting reference correction. Without it each
    // script below would stop at the "not implemented" message, as in the test before, and the
    // limit would never be reached.
    thermo->m_presence |= 0x40000000u;
    FixedAccess access;
    access.thermo = thermo;
    access.Set(kArea1Max, 20);
    struct Case
    {
        const char* unit;
        bool temperatures;
        const char* atLimit;
        const char* beyond;
        const char* error;
    };
    // The limit itself is still allowed: 120 - 20 = 100 passes and 120.5 does not. It holds in
    // both directions, as -80 shows. The measured 20 is taken to be in the unit in force, so for
    // Fahrenheit 200 - 20 = 180 is the last value that passes. The message rounds to one decimal,
    // so -80.01 is refused but printed as -80.0; plain values are printed without decimals.
    const Case cases[] = {
        {"K", true, "reference area 1 max 120", "reference area 1 max 120.5",
         "Difference between the reference value (120.5) and the measured value (area 1 max = 20.0) is too big "
         "(>100.0). Correction won't be possible."},
        {"C", true, "reference area 1 max -80", "reference area 1 max -80.01",
         "Difference between the reference value (-80.0) and the measured value (area 1 max = 20.0) is too big "
         "(>100.0). Correction won't be possible."},
        // A difference of 100 K is 180 degrees Fahrenheit.
        {"F", true, "reference area 1 max 200", "reference area 1 max 200.5",
         "Difference between the reference value (200.5) and the measured value (area 1 max = 20.0) is too big "
         "(>180.0). Correction won't be possible."},
        // Plain values are not temperatures: the limit is 10000 in any unit.
        {"F", false, "reference area 1 max 10020", "reference area 1 max 10021",
         "Difference between the reference value (10021) and the measured value (area 1 max = 20) is too big "
         "(>10000). Correction won't be possible."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.beyond);
        // Has to come before the validation, which reads the unit for its limit, and lasts until
        // the end of the round, so the next case starts from the default again.
        UnitScope unit(c.unit);
        // One thermogram serves all cases, so each round must set or clear the flag itself. The
        // value kind counts only while pfValueKind is present; with the flag cleared the values
        // are temperatures.
        if (c.temperatures)
            thermo->m_presence &= ~CThermo::pfValueKind;
        else
        {
            thermo->m_presence |= CThermo::pfValueKind;
            thermo->m_valueKind = CThermo::vkPlainValue;
        }
        CString error;
        EXPECT_TRUE(ValidateOffsetScript(c.atLimit, true, &access, error)) << error;
        EXPECT_FALSE(ValidateOffsetScript(c.beyond, true, &access, error));
        EXPECT_EQ(CString(c.error), error);
        // Stored scripts compile without the document.
        EXPECT_NE(nullptr, CreateTempOffsetCalculator(c.beyond).operator TempOffsetCalculator*());
    }
}

TEST(OffsetScripts, OverlongScriptsAreSyntaxErrorsWithoutReachingTheMatcher)
{
    // Far beyond what the matcher's recursion survives: refused before it runs.
    std::string huge = "table area 1 max";
    // Every pair is the same 1:1. Had the script been read, it would fail for having fewer than
    // two entries; the syntax text expected below therefore shows that the length was checked
    // first.
    while (huge.size() < 200000)
        huge += " 1:1";
    std::string hugeReference = "reference area 1 max " + std::string(200000, '1');
    CString error;
    EXPECT_FALSE(ValidateOffsetScript(CString(huge), false, nullptr, error));
    EXPECT_EQ(CString(kTableSyntax), error);
    EXPECT_FALSE(ValidateOffsetScript(CString(hugeReference), true, nullptr, error));
    EXPECT_EQ(CString(kReferenceSyntax), error);
    EXPECT_EQ(nullptr, CreateTempOffsetCalculator(CString(huge)).operator TempOffsetCalculator*());

    // A script of exactly the longest length compiles; one more character does not.
    std::string longest = "table area 1 max 0:0 1:1";
    // White space at the end is legal, so padding with blanks changes nothing but the length, and
    // the two checks below differ by that one character alone. The subtraction is unsigned and
    // needs a limit of at least the 24 characters already there.
    longest += std::string(kMaxOffsetScriptLength - longest.size(), ' ');
    ASSERT_EQ(static_cast<size_t>(kMaxOffsetScriptLength), longest.size());
    EXPECT_NE(nullptr, CreateTempOffsetCalculator(CString(longest)).operator TempOffsetCalculator*());
    EXPECT_EQ(nullptr, CreateTempOffsetCalculator(CString(longest + " ")).operator TempOffsetCalculator*());
    // Many pairs up to the limit are all read.
    std::string many = "table area 1 max";
    int entries = 0;
    // One round adds a blank, the value, a colon and a one-digit offset: 7 characters for "
    // 1000:0". The 12 leaves room for values of up to nine digits, so the script cannot outgrow
    // the limit.
    while (many.size() + 12 <= static_cast<size_t>(kMaxOffsetScriptLength))
    {
        // The values rise by one and never repeat. A repeated value would be merged into its first
        // entry, and the count compared at the end would no longer match.
        many += " " + std::to_string(1000 + entries) + ":" + std::to_string(entries % 7);
        ++entries;
    }
    SaveSeed("many", many.c_str());
    CRefcountPtr<TempOffsetCalculator> table = CreateTempOffsetCalculator(CString(many));
    ASSERT_NE(nullptr, AsTable(table));
    EXPECT_EQ(static_cast<size_t>(entries), AsTable(table)->GetTable().size());
}

// What the two parsers take and refuse, character class by character class: white space of every
// kind between words and around the colon, letter case, signs and points of numbers, and every way
// a script can fall short of the syntax.
TEST(OffsetScripts, TheParsersTakeExactlyTheScriptSyntax)
{
    struct Case
    {
        const char* script;
        const char* error; // null: compiles
        bool linear = false;
        TempOffsetCalculatorTable::Table table = {};
    };
    // Any white space separates words, vertical tab and form feed included, but the byte \xa0 does
    // not. Numbers are compared by value: 0.5 and 00.50 are one entry, so that table is too short.
    // In "1: 2:2" the blank after the colon is allowed, so 1:2 is read as the pair and the
    // leftover ":2" is the error.
    const Case tables[] = {
        {"table area 1 max 1:2 3:4", nullptr, false, {{1, 2}, {3, 4}}},
        {"table\varea\f1\vmax\v1:2\f3:4\v", nullptr, false, {{1, 2}, {3, 4}}},
        {"TaBlE LiNeAr PoInT 7 AvR +1 : -2   .5:+.25", nullptr, true, {{1, -2}, {0.5, 0.25}}},
        {"table linear line 1 val 1:1\t2:2\r\n", nullptr, true, {{1, 1}, {2, 2}}},
        {"table area 0001 max 007:1 2.50:2", nullptr, false, {{7, 1}, {2.5, 2}}},
        {"table area 1 max 0.5:1 00.50:2", "Table must contain at least two entries."},
        {"table area 99999999999 max 1:1 2:2", "Unexpected regex error."},
        {"table area 1 max 1:2 3:4x", kTableSyntax},
        {"table area 1 max 1:2x 3:4", kTableSyntax},
        {"table area 1 max 1:23:4", kTableSyntax},
        {"table area 1 max1:2 3:4", kTableSyntax},
        {"table area 1 max 1..2:3 4:5", kTableSyntax},
        {"table area 1 max 1.2.3:1 2:2", kTableSyntax},
        {"table area 1 max +-1:1 2:2", kTableSyntax},
        {"table area 1 max 1 2:1 3:3", kTableSyntax},
        {"table area 1 max :1 2:2", kTableSyntax},
        {"table area 1 max 1: 2:2", kTableSyntax},
        {"table area 1 max 1::2 3:4", kTableSyntax},
        {"table area 1 max 1e3:1 2:2", kTableSyntax},
        {"table area 1 max 1:1 2:2\xa0", kTableSyntax},
        {"table linear linear area 1 max 1:1 2:2", kTableSyntax},
        {"table linearea 1 max 1:1 2:2", kTableSyntax},
        {"table area1 max 1:1 2:2", kTableSyntax},
        {"table area -1 max 1:1 2:2", kTableSyntax},
        {"table area 1 ma 1:1 2:2", kTableSyntax},
        {"table area 1 max, 1:1 2:2", kTableSyntax},
        {"table area 1 1:1 2:2", kTableSyntax},
        {" table area 1 max 1:1 2:2", kTableSyntax},
        {"table", kTableSyntax},
        {"tablearea 1 max 1:1 2:2", kTableSyntax},
    };
    for (const Case& c : tables)
    {
        SCOPED_TRACE(c.script);
        CRefcountPtr<TempOffsetCalculator> calculator;
        CString error;
        // Element 0 is the table parser and element 1 the reference parser. Calling it directly
        // bypasses the choice by first word, so " table" and "tablearea" get the table's syntax
        // text here and not the message about the begin word.
        TempOffsetScriptParsers()[0]->Parse(calculator, c.script, nullptr, &error);
        if (c.error)
        {
            EXPECT_EQ(nullptr, calculator.operator TempOffsetCalculator*());
            EXPECT_EQ(CString(c.error), error);
            continue;
        }
        TempOffsetCalculatorTable* table = AsTable(calculator);
        ASSERT_NE(nullptr, table) << error.GetString();
        EXPECT_EQ(c.linear, table->IsLinear());
        EXPECT_EQ(c.table, table->GetTable());
    }

    // A reference takes exactly one number with the same rules as a table's: "-.5" is fine, "5."
    // and a lone sign are not, and neither "linear" nor a pair is accepted.
    const struct
    {
        const char* script;
        const char* error;
        double value = 0;
    } references[] = {
        {"reference area 1 max -.5 \t", nullptr, -0.5},        {"REFERENCE line 3 AVG\t7", nullptr, 7},
        {"reference area 1 max 5.", kReferenceSyntax},         {"reference area 1 max 5 6", kReferenceSyntax},
        {"reference area 1 max +", kReferenceSyntax},          {"reference area 1 max", kReferenceSyntax},
        {"reference area 1 max 1:2", kReferenceSyntax},        {"reference area 1 max5", kReferenceSyntax},
        {"reference area 1 max 5x", kReferenceSyntax},         {"reference linear area 1 max 5", kReferenceSyntax},
        {"reference area 0 max 5", "Unexpected regex error."},
    };
    for (const auto& c : references)
    {
        SCOPED_TRACE(c.script);
        CRefcountPtr<TempOffsetCalculator> calculator;
        CString error;
        TempOffsetScriptParsers()[1]->Parse(calculator, c.script, nullptr, &error);
        if (c.error)
        {
            EXPECT_EQ(nullptr, calculator.operator TempOffsetCalculator*());
            EXPECT_EQ(CString(c.error), error);
            continue;
        }
        ASSERT_NE(nullptr, calculator.operator TempOffsetCalculator*()) << error.GetString();
        FixedAccess access;
        ObjectMeasurementKey id;
        ASSERT_TRUE(calculator->GetMeasurementId(id));
        // GetReferencePair fails without a measurement, so any value will do here; only the wanted
        // value, which comes from the script, is compared.
        access.Set(id, 1.0);
        double measured = 0, wanted = 0;
        ASSERT_TRUE(calculator->GetReferencePair(access, measured, wanted));
        EXPECT_EQ(c.value, wanted);
    }
}

// A script of many entries with one character out of place, wherever it stands, is refused at once:
// the parser reads each character once, where a backtracking matcher would try every way of
// splitting the digits before it gives up.
TEST(OffsetScripts, ABadCharacterIsRefusedInTimeWhateverTheNumberOfEntries)
{
    constexpr double kMostSeconds = kOffsetTestSanitized ? 1.5 : 0.5;
    // The number of entries grows from 12 to 40 so that a parser whose work doubles with each
    // entry would run past the limit, whereas linear work hardly changes. The characters include
    // ones that are legal elsewhere in a script, such as the colon, point and minus sign.
    for (const int entries : {12, 16, 24, 40})
        for (const char* bad : {"x", "#", "\x01", ":", ".", "-"})
            for (const bool atEnd : {true, false})
            {
                std::string script = "table area 1 max";
                for (int i = 0; i < entries; ++i)
                {
                    script += " 1234567" + std::to_string(i) + ":98765";
                    // The character is glued to the offset just written, with no blank between,
                    // for 12 entries after the one numbered 6. Whole entries follow it, so the
                    // error lies in the middle of otherwise good text.
                    if (!atEnd && i == entries / 2)
                        script += bad;
                }
                if (atEnd)
                    script += bad;
                SCOPED_TRACE(script);
                CString error;
                // Only the validation is timed, not the building of the script, and a steady clock
                // is used so that a change of the system time cannot disturb the result.
                const auto start = std::chrono::steady_clock::now();
                EXPECT_FALSE(ValidateOffsetScript(CString(script.c_str()), false, nullptr, error));
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                EXPECT_EQ(CString(kTableSyntax), error);
                EXPECT_LT(seconds, kMostSeconds);
            }
}
} // namespace quarnet
