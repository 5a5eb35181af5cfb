#include "skandor_logic/ReportFormulaCalculator.h"

#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "skandor_logic/ReportFormulaLibrary.h"

#include "basalt/LocaleGuard.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>

namespace quarnet
{
namespace
{
// Blocks from this size on are given only within the budget, and make the hook look after every
// instruction (see Allocate).
constexpr size_t kLookAtBlocksOf = 64u << 10;
// From tables of this many nodes on, the hook looks after every instruction: an instruction that
// adds a key to a full table moves all of its keys, in time quadratic in their number when they
// hash alike, and a loop that removes one key and adds another does so at every turn.
constexpr size_t kWatchTableNodes = 1024;
// The compiler reads a formula's text in chunks of this size, the clock looked at before each: a
// chain of conditions (elseif, and, or) compiles in time quadratic in its length, so a chunk late
// in a long chain costs far more than its bytes.
constexpr size_t kCompileChunk = 1024;

// A number at the start of a value's text ("36.5 °C", "-2,5 K"), and the unit after it.
bool ParseLeadingNumber(const std::string& text, double& number, std::string& unit)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    std::string digits = text.substr(start);
    if (!digits.empty() && digits[0] == '+')
        digits.erase(0, 1);
    // A decimal comma of the user's locale reads as a point.
    const size_t comma = digits.find(',');
    if (comma != std::string::npos && comma + 1 < digits.size() && digits.find('.') == std::string::npos &&
        std::isdigit(static_cast<unsigned char>(digits[comma + 1])) && comma > 0 &&
        std::isdigit(static_cast<unsigned char>(digits[comma - 1])))
        digits[comma] = '.';
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc())
        return false;
    unit = std::string(end, static_cast<size_t>(digits.data() + digits.size() - end));
    const size_t first = unit.find_first_not_of(" \t");
    unit = first == std::string::npos ? std::string() : unit.substr(first);
    while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t'))
        unit.pop_back();
    return true;
}

// The size of one node of a table's hash part in the Lua the program runs with (not in its
// public headers): the block that a table with room for 1024 keys asks for, over 1024.
size_t FormulaTableNodeSize()
{
    static const size_t size = []
    {
        constexpr int kKeys = 1024;
        size_t largest = 0;
        const lua_Alloc recordLargest = [](void* ud, void* ptr, size_t, size_t nsize) -> void*
        {
            if (nsize == 0)
            {
                std::free(ptr);
                return nullptr;
            }
            size_t& most = *static_cast<size_t*>(ud);
            most = std::max(most, nsize);
            return std::realloc(ptr, nsize);
        };
        lua_State* L = lua_newstate(recordLargest, &largest);
        if (!L)
            return size_t(0);
        lua_createtable(L, 0, kKeys);
        lua_close(L);
        return largest / kKeys;
    }();
    return size;
}

// The number of nodes of a block of nsize bytes that Lua asks for afresh as a vector of its own
// (no object of a type): a table's array of nodes is always a power of two of them; 0 for a block
// of another size. (A list part of exactly three times a power of two elements, made at once,
// has the same size; the cap below is far beyond what report formulas hold in a list made so.)
size_t FormulaTableNodesIn(size_t nsize)
{
    const size_t node = FormulaTableNodeSize();
    if (node == 0 || nsize % node != 0)
        return 0;
    const size_t nodes = nsize / node;
    return (nodes & (nodes - 1)) == 0 ? nodes : 0;
}

std::string FormatNumber(double value, int precision)
{
    precision = std::clamp(precision, 0, 15);
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (error != std::errc())
        return std::to_string(value);
    return std::string(buffer, end);
}
} // namespace

struct ReportFormulaCalculator::Impl : formula::Budget
{
    CRefcountPtr<CReportFieldScheme> scheme;
    CRefcountPtr<CReportFieldValueCollection> values;

    // The state of one evaluation.
    lua_State* state = nullptr;
    size_t memoryUsed = 0;
    std::string firstUnit;
    bool unitTaken = false;

    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize)
    {
        Impl* self = static_cast<Impl*>(ud);
        const size_t old = ptr ? osize : 0;
        if (nsize == 0)
        {
            std::free(ptr);
            self->memoryUsed -= old;
            return nullptr;
        }
        // Lua asks for a table's nodes afresh (no old block, and a type tag of 0), then moves
        // every key of the table into them within the same instruction: a table whose keys all
        // hash to one chain takes time quadratic in their number there, over a second at 65,536
        // keys, which no look at the clock can cut short. The array is bounded in size instead, so
        // that the worst such move stays a few milliseconds.
        const size_t tableNodes = !ptr && osize == 0 ? FormulaTableNodesIn(nsize) : 0;
        if (tableNodes > kMaxTableNodes || self->memoryUsed - old + nsize > kMaxMemory)
            return self->Refuse();
        if (tableNodes >= kWatchTableNodes && self->state)
            formula::WatchEveryInstruction(self->state);
        // A single instruction that makes a block this large (joining, repeating or changing
        // strings of megabytes) can cost milliseconds, more so under a loaded core: the clock is
        // read before such a block is given, so the work stops at the budget rather than at the
        // hook's next look, and from then on the hook looks after every instruction (one that
        // compares such strings costs as much). A shrinking block is never refused: Lua counts on
        // that.
        if (nsize >= kLookAtBlocksOf && nsize > old && self->state)
        {
            if (self->stopped || std::chrono::steady_clock::now() >= self->deadline)
            {
                formula::StopForGood(self->state);
                return nullptr; // Lua raises its memory error; the run reports the stop
            }
            formula::WatchEveryInstruction(self->state);
        }
        void* block = std::realloc(ptr, nsize);
        if (block)
            self->memoryUsed = self->memoryUsed - old + nsize;
        return block;
    }

    // A block refused: Lua answers with a full collection and a second try, before it raises its
    // out-of-memory error. A formula that is refused again and again collects once per refusal,
    // the clock looked at before each.
    void* Refuse()
    {
        if (state && !stopped && std::chrono::steady_clock::now() >= deadline)
            formula::StopForGood(state);
        return nullptr;
    }

    static Impl* Of(lua_State* L) { return static_cast<Impl*>(&formula::BudgetOf(L)); }

    // The value of the arguments (id [, image [, index]]): with an image the one of that image and
    // index (0 when not given), without one the first value of the id. The arguments are checked
    // before any object is made: a Lua error leaves the function without running destructors.
    const CReportFieldIndexedValue* Lookup(lua_State* L) const
    {
        const char* id = luaL_checkstring(L, 1);
        const bool anyImage = lua_isnoneornil(L, 2);
        const lua_Integer image = anyImage ? 0 : luaL_checkinteger(L, 2);
        const lua_Integer index = luaL_optinteger(L, 3, 0);
        if (!values)
            return nullptr;
        if (anyImage)
        {
            for (const CReportFieldIndexedValue& v : values->GetValues())
                if (v.GetFieldId() == id)
                    return &v;
            return nullptr;
        }
        return values->Find(int(image), CString(id), int(index));
    }

    static int Value(lua_State* L)
    {
        Impl* self = Of(L);
        const CReportFieldIndexedValue* found = self->Lookup(L);
        double number = 0;
        std::string unit;
        if (!found || !ParseLeadingNumber(found->GetValue().GetValue().GetString(), number, unit))
        {
            lua_pushnil(L);
            return 1;
        }
        if (!self->unitTaken)
        {
            self->unitTaken = true;
            self->firstUnit = unit;
        }
        lua_pushnumber(L, number);
        return 1;
    }

    static int Text(lua_State* L)
    {
        const CReportFieldIndexedValue* found = Of(L)->Lookup(L);
        if (!found)
            lua_pushnil(L);
        else
            lua_pushstring(L, found->GetValue().GetValue().GetString());
        return 1;
    }

    // A fresh state with the capped allocator and this run's budget, nothing loaded yet.
    lua_State* NewBareState()
    {
        state = nullptr;
        memoryUsed = 0;
        firstUnit.clear();
        unitTaken = false;
        formula::StartBudget(*this, std::chrono::milliseconds(kTimeBudgetMs), kMaxSteps);
        lua_State* L = lua_newstate(&Allocate, this);
        if (L)
        {
            *static_cast<formula::Budget**>(lua_getextraspace(L)) = this;
            state = L;
        }
        return L;
    }

    // A fresh state for one evaluation: only the safe libraries, bounded, the two lookups, the
    // limits.
    lua_State* NewState()
    {
        lua_State* L = NewBareState();
        if (!L)
            return nullptr;
        // Opening the libraries needs memory only; a failure there is a memory error.
        lua_pushcfunction(L, &OpenLibraries);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        {
            Close(L);
            return nullptr;
        }
        formula::InstallHook(L);
        return L;
    }

    static int OpenLibraries(lua_State* L)
    {
        luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
        luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
        luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
        luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
        lua_pop(L, 4);
        // What could reach files, load code of any kind, print, or warn.
        for (const char* name : {"dofile", "loadfile", "load", "require", "collectgarbage", "print", "warn"})
        {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        lua_getglobal(L, LUA_STRLIBNAME);
        lua_pushnil(L);
        lua_setfield(L, -2, "dump");
        lua_pop(L, 1);
        formula::InstallBoundedLibrary(L, kMaxMemory);
        lua_register(L, "value", &Value);
        lua_register(L, "text", &Text);
        return 0;
    }

    // Closes the state with the run stopped: whatever the interpreter would still run of the
    // formula on the way (pending to-be-closed values) raises at its first instruction.
    static void Close(lua_State* L)
    {
        formula::StopForGood(L);
        lua_close(L);
    }

    // Compiles the formula as an expression, else as a chunk (text only, never bytecode), and runs
    // it; true with its first result on the stack, else false with the error message there.
    static bool Run(lua_State* L, const CString& script)
    {
        int status = Compile(L, script);
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 1, 0);
        return status == LUA_OK;
    }

    // A formula's text as the compiler reads it: a prefix, then the text in chunks.
    struct Source
    {
        const char* prefix;
        size_t prefixLength;
        const char* text;
        size_t length;
    };

    // Compiling counts against the budget: the clock is looked at before every chunk, and a
    // spent budget ends the compilation with the stop.
    static const char* ReadChunk(lua_State* L, void* data, size_t* size)
    {
        formula::LookAtClock(L);
        Source* source = static_cast<Source*>(data);
        if (source->prefixLength > 0)
        {
            *size = source->prefixLength;
            source->prefixLength = 0;
            return source->prefix;
        }
        *size = std::min(source->length, kCompileChunk);
        const char* start = source->text;
        source->text += *size;
        source->length -= *size;
        return *size > 0 ? start : nullptr;
    }

    static int Compile(lua_State* L, const CString& script)
    {
        Impl* self = Of(L);
        const size_t length = size_t(script.GetLength());
        Source expression{"return ", 7, script.GetString(), length};
        int status = lua_load(L, &ReadChunk, &expression, "=formula", "t");
        // Only a text that is no expression is read again as a chunk: one that ran out of memory
        // as an expression would do the same as a chunk.
        if (status == LUA_ERRSYNTAX && !self->stopped)
        {
            lua_pop(L, 1);
            Source chunk{"", 0, script.GetString(), length};
            status = lua_load(L, &ReadChunk, &chunk, "=formula", "t");
        }
        // The clock is looked at between chunks only: the last chunk's work may end past the
        // budget, and then the formula did not compile within it.
        if (status == LUA_OK && std::chrono::steady_clock::now() >= self->deadline)
        {
            formula::StopForGood(L);
            lua_pop(L, 1);
            lua_pushnil(L); // in the place of the message: FailureText tells the stop
            status = LUA_ERRRUN;
        }
        return status;
    }

    // The message of a failed run: the stop's own text when the budget ran out (whatever a
    // handler made of it), else the error's text, cut to a readable length.
    CString FailureText(lua_State* L, const char* fallback) const
    {
        if (stopped)
            return CString(formula::kTooLong);
        size_t length = 0;
        const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
        if (!message)
            return CString(fallback);
        return CString(message, int(std::min(length, kMaxErrorLength)));
    }
};

ReportFormulaCalculator::ReportFormulaCalculator(const CReportFieldScheme* scheme,
                                                 const CReportFieldValueCollection* values)
    : m_impl(new Impl)
{
    m_impl->scheme = const_cast<CReportFieldScheme*>(scheme);
    m_impl->values = const_cast<CReportFieldValueCollection*>(values);
}

ReportFormulaCalculator::~ReportFormulaCalculator() = default;

CString ReportFormulaCalculator::Calculate(const CString& script, int precision, int keepUnit)
{
    m_lastError.Empty();
    // Texts compare byte by byte, in time proportional to their length, whatever the user's
    // language: under a language's collation one comparison of megabytes takes tens of
    // milliseconds, where no hook can stop it. Numbers keep the user's format.
    const CCollationLocaleGuard bytewise("C");
    lua_State* L = m_impl->NewState();
    if (!L)
    {
        m_lastError = "not enough memory";
        return CString(kErrorPrefix) + m_lastError;
    }
    CString result;
    // A formula whose last call caught the stop may still return normally: it failed all the same.
    if (!Impl::Run(L, script) || m_impl->stopped)
    {
        m_lastError = m_impl->FailureText(L, "the formula failed");
        result = CString(kErrorPrefix) + m_lastError;
    }
    else
    {
        switch (lua_type(L, -1))
        {
        case LUA_TNUMBER:
        {
            std::string text = FormatNumber(lua_tonumber(L, -1), precision);
            if (keepUnit && !m_impl->firstUnit.empty())
                text += " " + m_impl->firstUnit;
            result = CString(text.c_str(), int(text.size()));
            break;
        }
        case LUA_TBOOLEAN:
            result = lua_toboolean(L, -1) ? "true" : "false";
            break;
        case LUA_TSTRING:
        {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            if (length > kMaxResultLength)
            {
                m_lastError = "the formula's text is too long for a field";
                result = CString(kErrorPrefix) + m_lastError;
            }
            else
                result = CString(text, int(length));
            break;
        }
        case LUA_TNIL:
        case LUA_TNONE:
            break;
        default:
            m_lastError = "the formula gives no value that can be shown";
            result = CString(kErrorPrefix) + m_lastError;
        }
    }
    m_impl->Close(L);
    return result;
}

bool ReportFormulaCalculator::CalculateCondition(const CString& condition)
{
    m_lastError.Empty();
    const CCollationLocaleGuard bytewise("C"); // as Calculate
    lua_State* L = m_impl->NewState();
    if (!L)
    {
        m_lastError = "not enough memory";
        return false;
    }
    bool holds = false;
    if (Impl::Run(L, condition) && !m_impl->stopped)
        holds = lua_toboolean(L, -1) != 0;
    else
        m_lastError = m_impl->FailureText(L, "the condition failed");
    m_impl->Close(L);
    return holds;
}

void ReportFormulaCalculator::GetFunctionsList(bool conditions, std::vector<ReportFunctionEntry>& list)
{
    list.clear();
    // The caret lands between the parentheses (or quotes) of what was inserted.
    list.push_back({"value(id)", "value(\"\")", -2, "The number of the field with this id (nil when it has none)."});
    list.push_back({"text(id)", "text(\"\")", -2, "The text of the field with this id."});
    if (conditions)
    {
        list.push_back({"and", " and ", 0, "True when both sides are true."});
        list.push_back({"or", " or ", 0, "True when either side is true."});
        list.push_back({"not", "not ", 0, "True when what follows is false."});
        list.push_back({">", " > ", 0, "Greater than."});
        list.push_back({"<", " < ", 0, "Less than."});
        list.push_back({"==", " == ", 0, "Equal to."});
        list.push_back({"~=", " ~= ", 0, "Not equal to."});
        return;
    }
    list.push_back({"math.abs(x)", "math.abs()", -1, "The absolute value of x."});
    list.push_back({"math.max(x, ...)", "math.max()", -1, "The largest of the values."});
    list.push_back({"math.min(x, ...)", "math.min()", -1, "The smallest of the values."});
    list.push_back({"math.floor(x)", "math.floor()", -1, "The largest whole number not above x."});
    list.push_back({"math.sqrt(x)", "math.sqrt()", -1, "The square root of x."});
    list.push_back({"string.format(fmt, ...)", "string.format(\"\")", -2, "The values formatted as fmt says."});
}

bool ReportFormulaCalculator::CheckSyntax(const CString& script, CString& errorText)
{
    errorText.Empty();
    // As Run compiles it, within the same memory and time: an expression first, else a chunk;
    // text only. A formula that cannot compile within its budget could never run.
    const CCollationLocaleGuard bytewise("C"); // as Calculate
    Impl impl;
    lua_State* L = impl.NewBareState();
    if (!L)
    {
        errorText = "not enough memory";
        return false;
    }
    const int status = Impl::Compile(L, script);
    if (status != LUA_OK)
        errorText = impl.FailureText(L, "the formula does not compile");
    impl.Close(L);
    return status == LUA_OK;
}
} // namespace quarnet
