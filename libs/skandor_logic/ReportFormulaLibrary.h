#pragma once
// What keeps one formula's run bounded in time: the run's budget (a deadline on the monotonic
// clock), looked at by the interpreter's count hook every few instructions (after every one once
// the formula holds large values, where a single instruction can compare or copy megabytes),
// charged before every library function runs by the length of what it reads and the most it can
// write, and by the library functions that loop in C as they go, and those library functions
// themselves. Lua's own string.rep, the pattern functions (find, match, gmatch, gsub) and the table
// functions that walk a range (concat, insert, remove, move, sort, unpack) can run for minutes
// inside one call, where no hook sees them (a repetition of the empty string, a backtracking
// pattern, a range given by a __len or walked through __index); the versions here do the same work
// but charge the budget as they go (a sort charges each comparison by the bytes it reads), and
// string.rep refuses a result larger than a formula's memory.
//
// The collector runs where no hook sees it: setmetatable refuses finalizers (__gc), which the
// interpreter runs with its hooks switched off, and weak tables (__mode), whose weak keys make a
// full collection take time quadratic in a chain of them. It installs a copy of the metatable it
// is given, which no formula can reach (getmetatable answers the table it was given), so a key
// added to that table later changes nothing.
//
// Once the budget is spent the run is stopped for good: the hook is armed to fire on every
// instruction and raises again each time, so pcall and xpcall cannot keep a stopped formula
// running.

#include <chrono>
#include <cstddef>

struct lua_State;

namespace quarnet::formula
{
struct Budget
{
    std::chrono::steady_clock::time_point deadline;
    long long work = 0;            // units charged since the clock was last read
    bool stopped = false;          // the budget ran out; every later hook and charge raises
    long long steps = 0;           // instructions counted by the hook
    long long maxSteps = 0;        // 0: no instruction limit
    bool everyInstruction = false; // large values exist: the hook looks after every instruction
    // The library functions that may write more than they read, charged for it.
    int (*format)(lua_State*) = nullptr;
    int (*pack)(lua_State*) = nullptr;
};

// The message of a stopped formula.
inline constexpr const char* kTooLong = "the formula takes too long";

// Where the state keeps its budget: the calculator puts a pointer to it into the state's extra
// space before any of the functions below run.
Budget& BudgetOf(lua_State* L);

// Starts a run of the given length.
void StartBudget(Budget& budget, std::chrono::milliseconds length, long long maxSteps);
// Charges units of work (an instruction, a byte compared, an element moved); raises the stop
// (a Lua error) when the budget is spent. Only call it where a Lua error may be raised.
void Charge(lua_State* L, long long units);
// Looks at the clock now; raises the stop when the budget is spent.
void LookAtClock(lua_State* L);
// The formula holds a large value (a block of many kilobytes was given): from now on the hook looks
// at the clock after every instruction, since one instruction over such a value (comparing two
// texts of megabytes, most of all texts of many zero bytes) can take milliseconds.
void WatchEveryInstruction(lua_State* L);
// Marks the run stopped, arms the hook to fire on every instruction and raises the stop.
[[noreturn]] void RaiseStop(lua_State* L);
// Marks the run stopped and arms the hook to raise on every instruction, without raising now
// (before the state is closed).
void StopForGood(lua_State* L);
// The hook: counts instructions, charges every library function before it runs, and raises the
// stop once the budget is spent.
void InstallHook(lua_State* L);

// Replaces the unbounded functions of the loaded string and table libraries, setmetatable and
// getmetatable.
// maxString is the longest text string.rep may make.
void InstallBoundedLibrary(lua_State* L, size_t maxString);
} // namespace quarnet::formula
