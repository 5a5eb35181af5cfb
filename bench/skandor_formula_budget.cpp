// How far past its time budget a formula written to hang ends: each formula runs once per
// iteration, as a value and as a condition, and the worst overrun beyond the calculator's budget
// is reported. The formulas are the ones that used to run for half a minute: library functions
// fed megabytes, bracket sets of millions of bytes walked at every pattern step, and the
// interpreter's own long-string operations that only the count hook sees.
//
//     out/bench/skandor_formula_budget
//
// Aim: no formula ends more than about 50 ms after its budget on an idle core.
#include "skandor_logic/ReportFormulaCalculator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

using namespace quarnet;

namespace
{
const char* const kHostileFormulas[] = {
    "local f, s, a = string.format, ('\\1'):rep(1e6) while true do a = f('%q', s) end",
    "string.find(string.rep('a', 10000), '[' .. string.rep('b', 100000) .. ']')",
    "string.find(string.rep('a', 10000), '[' .. string.rep('b', 3800000) .. ']')",
    "string.gsub(string.rep('a', 10000), '[' .. string.rep('b', 3000000) .. ']', 'c')",
    "for w in string.gmatch(string.rep('a', 10000), '%f[' .. string.rep('b', 3000000) .. ']') do end",
    "local s = ('x'):rep(2000000) while true do for i = 1, 8 do local t = s:lower() end end",
    "local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:upper() end end",
    "local s = ('x'):rep(2000000) while true do for i = 1, 32 do local t = s:reverse() end end",
    "local s = ('x'):rep(2000000) while true do local t = s .. s end",
    "while true do pcall(function() while true do end end) end",
    "string.find(string.rep('a', 20000), '.-.-.-.-b')",
};

double SecondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HostileFormula(benchmark::State& state)
{
    const char* script = kHostileFormulas[state.range(0)];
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
    state.counters["worst_ms"] = worst * 1000;
    state.counters["overrun_ms"] = worst * 1000 - ReportFormulaCalculator::kTimeBudgetMs;
    state.SetLabel(std::string(script).substr(0, 60));
}
} // namespace

BENCHMARK(BM_HostileFormula)
    ->DenseRange(0, int(std::size(kHostileFormulas)) - 1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
