// How far past its time budget a formula written to hang ends: each formula runs once per
// iteration, as a value and as a condition, and the worst overrun beyond the calculator's budget
// is reported. The formulas are the ones that used to run for half a minute or more: library
// functions fed megabytes, bracket sets of millions of bytes walked at every pattern step, the
// interpreter's own long-string operations that only the count hook sees, comparisons of texts of
// megabytes (under the user's collation, where a program runs with it), the collector's work on
// chains of weak keys, compiling texts of megabytes, and keys that all hash to one chain (at run
// time and in the compiler's table of constants), which Lua moves all at once when a table grows.
// The worst overrun over all kinds closes the output.
//
// A second benchmark times what one instruction can cost within the cap on a table's nodes: the
// move of a table at the largest size allowed whose keys are all on one chain (aim: under 10 ms).
//
// The program takes the user's locale from the environment, as the programs do; run it in both:
//
//     LC_ALL=C out/bench/skandor_formula_budget
//     LC_ALL=en_US.UTF-8 out/bench/skandor_formula_budget
//
// Aim: no formula ends more than about 50 ms after its budget on an idle core.
#include "skandor_logic/ReportFormulaCalculator.h"
#include "skandor_logic/tests/support/HostileFormulas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarnet;
using quarnet::test::CollidingConstants;
using quarnet::test::ElseifChain;
using quarnet::test::WeakKeyChain;

namespace
{
struct Hostile
{
    const char* kind;
    std::string script;
};

const std::vector<Hostile>& HostileFormulas()
{
    static const std::vector<Hostile> formulas = {
        {"format %q", "local f, s, a = string.format, ('\\1'):rep(1e6) while true do a = f('%q', s) end"},
        {"set of 100 KB", "string.find(string.rep('a', 10000), '[' .. string.rep('b', 100000) .. ']')"},
        {"set of 3.8 MB", "string.find(string.rep('a', 10000), '[' .. string.rep('b', 3800000) .. ']')"},
        {"gsub set", "string.gsub(string.rep('a', 10000), '[' .. string.rep('b', 3000000) .. ']', 'c')"},
        {"gmatch frontier",
         "for w in string.gmatch(string.rep('a', 10000), '%f[' .. string.rep('b', 3000000) .. ']') do end"},
        {"lower", "local s = ('x'):rep(2000000) while true do for i = 1, 8 do local t = s:lower() end end"},
        {"upper", "local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:upper() end end"},
        {"reverse", "local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:reverse() end end"},
        {"concat", "local s = ('x'):rep(2000000) while true do local t = s .. s end"},
        {"pcall loop", "while true do pcall(function() while true do end end) end"},
        {"backtracking", "string.find(string.rep('a', 20000), '.-.-.-.-b')"},
        {"weak-key chain", WeakKeyChain(60000, false) + "while true do local t = {} end"},
        {"__mode after setmetatable", WeakKeyChain(30000, true) + "while true do local t = {} end"},
        {"chain, memory filled", WeakKeyChain(60000, false) + "local t = {} while true do t[#t + 1] = {} end"},
        {"chain after, memory filled",
         WeakKeyChain(30000, true) +
             "local t = {} while true do pcall(function() while true do t[#t + 1] = {} end end) end"},
        {"sort of a 3 MB text", "local s, t = ('x'):rep(3000000), {} for i = 1, 1000 do t[i] = s end table.sort(t)"},
        {"sort of 100,000 references",
         "local s, t = ('x'):rep(3000000), {} for i = 1, 100000 do t[i] = s end table.sort(t)"},
        {"<= of 3 MB texts",
         "local s = ('x'):rep(3000000) local t = s:sub(1) "
         "while true do local b = s <= t and t <= s and s <= t and t <= s and s <= t and t <= s end"},
        {"<= of 3 MB zero bytes",
         "local s = ('\\0'):rep(3000000) local t = s:sub(1) "
         "while true do local b = s <= t and t <= s and s <= t and t <= s and s <= t and t <= s end"},
        {"comment of 30 MB", "-- " + std::string(30u << 20, 'x') + "\nwhile true do end"},
        {"elseif chain", ElseifChain(200000)},
        {"keys on one chain", quarnet::test::kCollidingKeys},
        {"keys on one chain, moved at every turn", quarnet::test::kCollidingKeysChurn},
        {"constants on one chain", CollidingConstants(32769)},
    };
    return formulas;
}

// The worst overrun of all kinds run, and its kind.
double g_worstOverrunMs = -1e9;
std::string g_worstKind;

double SecondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HostileFormula(benchmark::State& state)
{
    const Hostile& hostile = HostileFormulas()[size_t(state.range(0))];
    const CString script(hostile.script.data(), int(hostile.script.size()));
    double worst = 0;
    for (auto _ : state)
    {
        ReportFormulaCalculator calculator(nullptr, nullptr);
        CString value;
        bool holds = true;
        worst = std::max(worst, SecondsOf([&] { value = calculator.Calculate(script, 1, 1); }));
        worst = std::max(worst, SecondsOf([&] { holds = calculator.CalculateCondition(script); }));
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(holds);
        if (value.Find(ReportFormulaCalculator::kErrorPrefix) != 0 || holds)
        {
            state.SkipWithError("the formula did not end with an error");
            return;
        }
    }
    const double overrun = worst * 1000 - ReportFormulaCalculator::kTimeBudgetMs;
    state.counters["worst_ms"] = worst * 1000;
    state.counters["overrun_ms"] = overrun;
    state.SetLabel(hostile.kind);
    if (overrun > g_worstOverrunMs)
    {
        g_worstOverrunMs = overrun;
        g_worstKind = hostile.kind;
    }
}

// A table of the most nodes allowed, every key on one chain, then turns that each remove a key and
// add another, so that each addition moves every key along the chain: the time of one such move
// is the difference to the same formula without the turns, over their number. The turns are few
// enough that both stay within the budget on a loaded core.
void BM_OneChainMoveAtTheCap(benchmark::State& state)
{
    const std::string nodes = std::to_string(ReportFormulaCalculator::kMaxTableNodes);
    const std::string filled = "local t, M = {}, " + std::to_string(ReportFormulaCalculator::kMaxTableNodes - 1) +
                               " for i = 1, " + nodes + " do t[i * M] = true end ";
    constexpr int kTurns = 4;
    const CString alone((filled + "return 1").c_str());
    const CString turning((filled + "for k = " + nodes + " + 1, " + nodes + " + " + std::to_string(kTurns) +
                           " do t[(k - " + nodes + ") * M] = nil t[k * M] = true end return 1")
                              .c_str());
    double fastestAlone = 1e9, fastestTurning = 1e9;
    for (auto _ : state)
    {
        ReportFormulaCalculator calculator(nullptr, nullptr);
        CString value;
        fastestAlone = std::min(fastestAlone, SecondsOf([&] { value = calculator.Calculate(alone, 0, 0); }));
        if (value != CString("1"))
        {
            state.SkipWithError(value.GetString());
            return;
        }
        fastestTurning = std::min(fastestTurning, SecondsOf([&] { value = calculator.Calculate(turning, 0, 0); }));
        if (value != CString("1"))
        {
            state.SkipWithError(value.GetString());
            return;
        }
    }
    state.counters["nodes"] = double(ReportFormulaCalculator::kMaxTableNodes);
    state.counters["move_ms"] = (fastestTurning - fastestAlone) * 1000 / kTurns;
}
} // namespace

BENCHMARK(BM_HostileFormula)
    ->DenseRange(0, int(HostileFormulas().size()) - 1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneChainMoveAtTheCap)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, ""); // as the programs' toolkit does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_worstKind.empty())
        std::printf("worst overrun over all kinds: %.1f ms (%s)\n", g_worstOverrunMs, g_worstKind.c_str());
    return 0;
}
