// Formulas over a frame's values: numbers with their precision and unit, texts, conditions, and a
// sandbox that keeps a document's formulas away from files, the system, loaded code, endless loops
// and unbounded memory.
#include "skandor_logic/ReportFormulaCalculator.h"

#include "skandor_logic/LuaNameBuilder.h"
#include "skandor_logic/ReportFieldNameBuilder.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/tests/support/HostileFormulas.h"
#include "testsupport/EnvironmentScope.h"
#include "testsupport/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFormulaTestSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFormulaTestSanitized = true;
#else
constexpr bool kFormulaTestSanitized = false;
#endif
#else
constexpr bool kFormulaTestSanitized = false;
#endif

namespace quarnet
{
namespace
{
// What a formula that has to be stopped may take: the budget with room for a loaded machine and the
// sanitizers, which make every allocation of megabytes several times dearer (the interpreter's own
// long-string operations, which only the count hook sees, pay it between two checks).
constexpr double kMostSeconds = kFormulaTestSanitized ? 1.5 : 0.5;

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

// Runs what a formula test does under a timeout of its own: a formula that still hangs ends the
// test program with its name instead of blocking the run. Answers the seconds it took.
template <class Work> double WithinTimeout(const char* what, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    std::packaged_task<void()> task(std::forward<Work>(work));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        std::fprintf(stderr, "the formula never stopped: %s\n", what);
        std::_Exit(1);
    }
    runner.join();
    done.get();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// The whole program's locale set to one of this system's or of the folder's (LOCPATH) for a
// scope, as the programs' toolkit sets it from the environment: every thread without a locale of
// its own, the formulas' among them, works under it. False when the locale is missing.
class ProgramLocaleScope
{
public:
    explicit ProgramLocaleScope(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProgramLocaleScope() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool IsSet() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};

using test::CollidingConstants;
using test::ElseifChain;
using test::WeakKeyChain;

// Formulas that would run for minutes or for ever in an unbounded interpreter: each stops with an
// error text, the loops within the time budget (the stop cannot be caught), the others at a
// limit of memory or of the library. The bound below is the budget with room for a loaded
// machine and the sanitizers; without the limits each of these runs until it is killed, or for
// half a minute (kMostSeconds).
void ExpectEveryFormulaStopsWithinTheBudget()
{
    const auto values = Values();
    const std::string tooLong = "the formula takes too long";
    struct Case
    {
        std::string script;
        const char* error; // what the error text holds
    };
    const Case cases[] = {
        // the step limit raised an ordinary error that pcall caught
        {"while true do pcall(function() while true do end end) end", "too long"},
        // a C loop that allocates nothing
        {"string.rep('', math.maxinteger)", "too many repetitions"},
        // backtracking in the pattern matcher, in each pattern function
        {"string.find(string.rep('a', 20000), '.-.-.-.-b')", "too long"},
        {"string.match(string.rep('a', 20000), '.-.-.-.-b')", "too long"},
        {"string.gsub(string.rep('a', 20000), '.-.-.-b', 'x')", "too long"},
        {"for m in string.gmatch(string.rep('a', 20000), '.-.-.-b') do end", "too long"},
        {"string.find(string.rep('a', 20000), '(.-)(.-)(.-)%3b')", "too long"},
        // a plain search whose every start compares two million bytes
        {"string.find(string.rep('a', 3000000), string.rep('a', 1500000) .. 'b', 1, true)", "too long"},
        // the stop caught and the formula going on, or returning what pcall answered
        {"local ok = pcall(function() while true do end end) while true do end", "too long"},
        {"return pcall(function() while true do end end)", "too long"},
        {"xpcall(function() while true do end end, function() while true do end end)", "too long"},
        {"while true do xpcall(function() while true do end end, function(m) return m end) end", "too long"},
        // deep recursion, also caught again and again
        {"local function f(n) return f(n + 1) + 1 end return f(1)", ""},
        {"while true do pcall(function() local function f() return f() + 1 end f() end) end", "too long"},
        {"local function f() return f() end return f()", "too long"},
        // huge tables and huge strings
        {"local t = {} for i = 1, 1e9 do t[i] = i end", ""},
        {"local t = {} while true do t = {t, t} end", ""},
        {"local s = 'x' while true do s = s .. s end", ""},
        {"string.rep('x', 1 << 30)", "too many repetitions"},
        {"string.rep('xx', 5000000)", "too large"},
        {"string.rep('x', 4000000, string.rep('y', 4000000))", "too large"},
        {"local t = {} for i = 1, 1e9 do t[i] = nil end", "too long"},
        // coroutines are not offered
        {"coroutine.wrap(function() while true do end end)()", "coroutine"},
        // ranges walked in C, made endless through metatables
        {"table.concat(setmetatable({}, {__index = table.concat}), '', 1, math.maxinteger)", "too long"},
        {"table.remove(setmetatable({}, {__len = function() return math.maxinteger end}), 1)", "too long"},
        {"table.insert(setmetatable({}, {__len = function() return math.maxinteger - 1 end}), 1, 0)", "too long"},
        {"table.move({}, 1, math.maxinteger - 1, 1)", "too long"},
        {"table.sort(setmetatable({}, {__len = function() return (1 << 31) - 2 end, __index = rawlen,"
         " __newindex = rawequal}))",
         "too long"},
        {"table.unpack(setmetatable({}, {__index = table.concat}), 1, 900000)", ""},
        // a finalizer would run with the interpreter's hooks off, and warn is gone
        {"setmetatable({}, {__gc = function() while true do end end})", "finalizer"},
        {"warn('@on')", "warn"},
        // an endless error message is cut to a readable length
        {"error(string.rep('x', 2000000))", "xxx"},
        // library functions whose one call works through megabytes, called again and again
        {"local f, s, a = string.format, ('\\1'):rep(1e6) while true do a = f('%q', s) end", "too long"},
        {"local s = ('x'):rep(2000000) while true do for i = 1, 8 do local t = s:lower() end end", "too long"},
        {"local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:upper() end end", "too long"},
        {"local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:reverse() end end", "too long"},
        {"local s = ('x'):rep(2000000) while true do local t = s:sub(2) end", "too long"},
        {"while true do local t = string.pack('c3000000', '') end", "too long"},
        // a bracket set of megabytes walked at every step of a match
        {"string.find(string.rep('a', 10000), '[' .. string.rep('b', 100000) .. ']')", "too long"},
        {"string.find(string.rep('a', 10000), '[' .. string.rep('b', 3800000) .. ']')", "too long"},
        {"string.match(string.rep('a', 10000), '[' .. string.rep('b', 3000000) .. ']*c')", "too long"},
        {"string.match(string.rep('a', 10000), '[' .. string.rep('b', 3000000) .. ']-c')", "too long"},
        {"string.gsub(string.rep('a', 10000), '[' .. string.rep('b', 3000000) .. ']', 'c')", "too long"},
        {"for w in string.gmatch(string.rep('a', 10000), '%f[' .. string.rep('b', 3000000) .. ']') do end", "too long"},
        // the interpreter's own operations on long strings, a few instructions each
        {"local s = ('x'):rep(2000000) while true do local t = s .. s end", "too long"},
        // (two strings of 3 MB may meet the memory limit before the time budget)
        {"local s, t = ('x'):rep(3000000), ('x'):rep(3000000) while true do local b = s < t end", ""},
        // the collector's work on chains of weak keys (ephemerons), quadratic in their length and
        // out of every hook's sight: weak tables are refused, and a mode added to a metatable once
        // it is given changes nothing
        {WeakKeyChain(60000, false) + "while true do local t = {} end", "weak table"},
        {WeakKeyChain(30000, true) + "while true do local t = {} end", "too long"},
        {WeakKeyChain(60000, false) + "local t = {} while true do t[#t + 1] = {} end", "weak table"},
        // the memory filled again and again: a full collection at every refused block
        {WeakKeyChain(30000, true) +
             "local t = {} while true do pcall(function() while true do t[#t + 1] = {} end end) end",
         "too long"},
        // comparisons of texts of megabytes, in a sort and in the interpreter's own instructions
        // (of zero bytes, each a stretch the comparison walks apart)
        {"local s, t = ('x'):rep(3000000), {} for i = 1, 1000 do t[i] = s end table.sort(t)", "too long"},
        {"local s = ('x'):rep(3000000) local t = s:sub(1) "
         "while true do local b = s <= t and t <= s and s <= t and t <= s and s <= t and t <= s end",
         "too long"},
        {"local s = ('\\0'):rep(3000000) local t = s:sub(1) "
         "while true do local b = s <= t and t <= s and s <= t and t <= s and s <= t and t <= s end",
         "too long"},
        // compiling counts: a comment of 30 MB, and a chain of conditions whose compilation is
        // quadratic in its length
        {"-- " + std::string(30u << 20, 'x') + "\nwhile true do end", "too long"},
        {ElseifChain(200000), "too long"},
        // keys that hash to one chain, moved all at once inside one instruction when the table
        // grows (a table of more than 2,048 such keys is refused), again and again at the largest
        // size allowed, and the compiler's own table of constants
        {test::kCollidingKeys, "memory"},
        {test::kCollidingKeysChurn, "too long"},
        {CollidingConstants(32769), "memory"},
    };
    for (const Case& c : cases)
    {
        ReportFormulaCalculator calculator(nullptr, values);
        const CString script(c.script.data(), int(c.script.size()));
        // what the messages show of a script
        const std::string shown = c.script.size() > 200 ? c.script.substr(0, 200) + "..." : c.script;
        CString result;
        bool holds = true;
        const double seconds = WithinTimeout(shown.c_str(), [&] { result = calculator.Calculate(script, 1, 1); });
        const double conditionSeconds =
            WithinTimeout(shown.c_str(), [&] { holds = calculator.CalculateCondition(script); });
        EXPECT_TRUE(IsError(result)) << shown << " gave " << result.GetString();
        // A case that stops at another limit may meet the time budget first on a loaded machine
        // (the sanitizers make every large block dearer): the budget's own text is then its answer.
        const bool stoppedInTime = result == CString(ReportFormulaCalculator::kErrorPrefix) + tooLong.c_str();
        if (!stoppedInTime)
        {
            EXPECT_NE(std::string(result.GetString()).find(c.error), std::string::npos)
                << shown << " gave " << result.GetString();
        }
        EXPECT_LE(size_t(result.GetLength()), ReportFormulaCalculator::kMaxErrorLength + 10) << shown;
        EXPECT_FALSE(holds) << shown;
        EXPECT_LT(seconds, kMostSeconds) << shown << ": a budget of " << ReportFormulaCalculator::kTimeBudgetMs
                                         << " ms";
        EXPECT_LT(conditionSeconds, kMostSeconds) << shown << " as a condition";
        if (std::string(c.error) == "too long")
        {
            EXPECT_EQ(CString(ReportFormulaCalculator::kErrorPrefix) + tooLong.c_str(), result) << shown;
        }
    }

    // The calculator goes on working after a stopped formula.
    ReportFormulaCalculator calculator(nullptr, values);
    EXPECT_TRUE(IsError(calculator.Calculate("while true do end", 1, 1)));
    EXPECT_EQ(CString("6.2 °C"), calculator.Calculate("value('SP1') - value('SP2')", 1, 1));
}

TEST(ReportFormulaCalculator, EveryFormulaStopsWithinTheBudgetWithAnErrorText)
{
    ExpectEveryFormulaStopsWithinTheBudget();
}

// The same under a language's collation, which the programs run with (the toolkit sets the
// locale from the environment): there a single comparison of two texts of megabytes takes tens of
// milliseconds, and a sort of them minutes.
TEST(ReportFormulaCalculator, EveryFormulaStopsWithinTheBudgetUnderTheUsersCollation)
{
    test::TempDir dir;
    if (!test::CompileUsEnglish(dir))
        GTEST_SKIP() << "this system cannot compile locale data (localedef and the locales package)";
    test::EnvironmentScope path("LOCPATH", dir.Path() + ":/usr/lib/locale");
    ProgramLocaleScope english("en_US.UTF-8");
    ASSERT_TRUE(english.IsSet());
    ExpectEveryFormulaStopsWithinTheBudget();
}

// The library functions that had to be bounded still do what Lua's do.
TEST(ReportFormulaCalculator, BoundedLibraryFunctionsKeepTheirMeaning)
{
    ReportFormulaCalculator calculator(nullptr, nullptr);
    struct Case
    {
        const char* script;
        const char* result;
    };
    for (const Case& c : {
             Case{"table.concat({string.find('hello world', 'o w')}, ',')", "5,7"},
             Case{"table.concat({string.find('hello', '()ll()')}, ',')", "3,4,3,5"},
             Case{"string.find('a.b', '.', 1, true)", "2"},
             Case{"string.find('abc', '^b')", ""},
             Case{"table.concat({string.match('key = value', '(%w+)%s*=%s*(%w+)')}, ',')", "key,value"},
             Case{"string.match(' x ', '^%s*(.-)%s*$')", "x"},
             Case{"string.match('f(a(b)c) d', '%b()')", "(a(b)c)"},
             Case{R"(select(2, string.match('say "hi" ok', '(["\'])(.-)%1')))", "hi"},
             Case{"string.match('a]b', '[]]')", "]"},
             Case{"(string.gsub('hello world', '(%w+)', '<%1>'))", "<hello> <world>"},
             Case{"(string.gsub('THE (quick) fox', '%f[%a]%a+', 'W'))", "W (W) W"},
             Case{"(string.gsub('abc', '%w*', '-'))", "-"},
             Case{"(string.gsub('hello world', 'o*', 'x'))", "xhxexlxlx xwxrxlxdx"},
             Case{"(string.gsub('abc', '%w', {a = 1, b = false}))", "1bc"},
             Case{"(string.gsub('abc', '%w', function(c) return c:upper() end))", "ABC"},
             Case{"(string.gsub('abc abc', '(a)(b)', '%2%1', 1))", "bac abc"},
             Case{"local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
                  "return table.concat(t, ';')",
                  "a1;b2"},
             Case{"local n = 0 for w in string.gmatch('abc', 'x*') do n = n + 1 end return n", "4"},
             Case{"string.rep('ab', 3, ',')", "ab,ab,ab"},
             Case{"('x'):rep(0)", ""},
             Case{"local t = {3, 1, 2, 5, 4} table.sort(t) return table.concat(t, ',')", "1,2,3,4,5"},
             Case{"local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
                  "3,2,1"},
             Case{"local t = {1, 2, 3} table.insert(t, 1, 0) table.remove(t, 3) return table.concat(t, ',')", "0,1,3"},
             Case{"table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')", "1,1,2,3"},
             Case{"select('#', table.unpack({1, 2, 3}, 2, 5))", "4"},
             Case{"setmetatable({}, {__index = function() return 5 end}).x", "5"},
             Case{"select(2, xpcall(function() error('x', 0) end, function(m) return m .. '!' end))", "x!"},
             Case{"select(2, pcall(string.find, 'a', '[a'))", "malformed pattern (missing ']')"},
             // metatables: getmetatable answers the table given, whose later keys change nothing
             // (the table keeps a copy), but what its fields lead to stays live
             Case{"local m = {} return getmetatable(setmetatable({}, m)) == m", "true"},
             Case{"local m = {} local t = setmetatable({}, m) m.__index = function() return 1 end return t.x", ""},
             Case{"local m = {} m.__index = m local t = setmetatable({}, m) function m.f() return 7 end return t.f()",
                  "7"},
             Case{"getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
             Case{"select(2, pcall(setmetatable, setmetatable({}, {__metatable = 1}), {}))",
                  "cannot change a protected metatable"},
             Case{"local t = setmetatable({}, {__index = function() return 1 end}) setmetatable(t, nil) return t.x",
                  ""},
             Case{"getmetatable('').__index == string", "true"},
             Case{"select(2, pcall(setmetatable, {}, {__mode = 'v'}))", "a formula cannot make a weak table (__mode)"},
             Case{"local m = getmetatable('') m.__mode = 'k' return (pcall(setmetatable, {}, m))", "false"},
         })
        EXPECT_EQ(CString(c.result), calculator.Calculate(c.script, 0, 0)) << c.script;
}

// A table holds up to its limit of keys outside its list, and its list as many elements as memory
// allows; one key more is refused as memory.
TEST(ReportFormulaCalculator, TablesHoldKeysUpToTheirLimitAndListsBeyondIt)
{
    ReportFormulaCalculator calculator(nullptr, nullptr);
    const auto keys = [](size_t count)
    {
        return CString(("local t, n = {}, 0 for i = 1, " + std::to_string(count) +
                        " do t['k' .. i] = i end for _ in pairs(t) do n = n + 1 end return n")
                           .c_str());
    };
    EXPECT_EQ(CString(std::to_string(ReportFormulaCalculator::kMaxTableNodes).c_str()),
              calculator.Calculate(keys(ReportFormulaCalculator::kMaxTableNodes), 0, 0));
    const CString over = calculator.Calculate(keys(ReportFormulaCalculator::kMaxTableNodes + 1), 0, 0);
    EXPECT_EQ(CString(ReportFormulaCalculator::kErrorPrefix) + "not enough memory", over);
    EXPECT_EQ(CString("200000"),
              calculator.Calculate("local t = {} for i = 1, 200000 do t[i] = i end return #t", 0, 0));
}

// Texts compare byte by byte whatever the user's language, in a formula's own comparisons and in
// its sorts, and the caller's collation is left as it was; numbers keep the user's format.
TEST(ReportFormulaCalculator, TextsCompareByteByByteAndNumbersKeepTheUsersFormat)
{
    test::TempDir dir;
    if (!test::CompileUsEnglish(dir) || !test::CompileGermanNumbers(dir))
        GTEST_SKIP() << "this system cannot compile locale data (localedef and the locales package)";
    test::EnvironmentScope path("LOCPATH", dir.Path() + ":/usr/lib/locale");
    ReportFormulaCalculator calculator(nullptr, nullptr);
    {
        ProgramLocaleScope english("en_US.UTF-8");
        ASSERT_TRUE(english.IsSet());
        ASSERT_LT(std::strcoll("a", "B"), 0) << "the language puts a before B";
        EXPECT_EQ(CString("false"), calculator.Calculate("'a' < 'B'", 0, 0));
        EXPECT_FALSE(calculator.CalculateCondition("'a' <= 'B'"));
        EXPECT_EQ(CString("B,a,b"),
                  calculator.Calculate("local t = {'b', 'a', 'B'} table.sort(t) return table.concat(t, ',')", 0, 0));
        EXPECT_LT(std::strcoll("a", "B"), 0) << "the caller's collation is left as it was";
    }
    {
        ProgramLocaleScope german("de_DE.UTF-8");
        ASSERT_TRUE(german.IsSet());
        EXPECT_EQ(CString("2,5"), calculator.Calculate("string.format('%.1f', 2.5)", 0, 0));
        EXPECT_EQ(CString("3.5"), calculator.Calculate("2.5 + 1", 1, 0)) << "a result's number as ever";
    }
}

// Checking a formula's syntax compiles it within a formula's memory and time.
TEST(ReportFormulaCalculator, SyntaxIsCheckedWithinTheFormulasMemory)
{
    CString error;
    EXPECT_TRUE(ReportFormulaCalculator::CheckSyntax("value('SP1') - value('SP2')", error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(ReportFormulaCalculator::CheckSyntax("value('SP1' +", error));
    EXPECT_NE(std::string(error.GetString()).find("formula:1:"), std::string::npos) << error.GetString();

    // A table constructor of three million elements compiles to more code than a formula may hold.
    std::string huge = "return {";
    for (int i = 0; i < 3'000'000; ++i)
        huge += "1,";
    huge += "}";
    WithinTimeout("a huge constructor",
                  [&] { EXPECT_FALSE(ReportFormulaCalculator::CheckSyntax(CString(huge.c_str()), error)); });
    // (on a loaded machine, or under the sanitizers, its time may run out first)
    if (error != CString("the formula takes too long"))
    {
        EXPECT_NE(std::string(error.GetString()).find("memory"), std::string::npos) << error.GetString();
    }

    // A chain of conditions whose compilation takes minutes, in time quadratic in its length.
    const std::string chain = ElseifChain(200000);
    const double seconds = WithinTimeout(
        "a chain of conditions",
        [&] { EXPECT_FALSE(ReportFormulaCalculator::CheckSyntax(CString(chain.data(), int(chain.size())), error)); });
    EXPECT_EQ(CString("the formula takes too long"), error);
    EXPECT_LT(seconds, kMostSeconds);

    // Constants that the compiler's table holds on one chain: refused before they are all moved.
    const std::string constants = CollidingConstants(32769);
    const double constantsSeconds = WithinTimeout(
        "constants on one chain",
        [&] {
            EXPECT_FALSE(ReportFormulaCalculator::CheckSyntax(CString(constants.data(), int(constants.size())), error));
        });
    EXPECT_TRUE(error == CString("not enough memory") || error == CString("the formula takes too long"))
        << error.GetString();
    EXPECT_LT(constantsSeconds, kMostSeconds);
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
        {
            EXPECT_EQ(CString(c.reference), reference);
        }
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
