#include "skandor_logic/ReportFormulaLibrary.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quarnet::formula
{
namespace
{
// Units of work between two looks at the clock.
constexpr long long kLookEvery = 4096;
// Instructions between two calls of the count hook, each of which looks at the clock, while the
// formula holds no large value; with one, a single instruction can cost milliseconds (joining or
// comparing strings of megabytes), and the hook comes after every instruction.
constexpr int kHookEvery = 64;
// The most a format item other than a string can write (a float in %99.99f).
constexpr long long kFormatItemMost = 430;

void Look(lua_State* L, Budget& budget)
{
    budget.work = 0;
    if (std::chrono::steady_clock::now() >= budget.deadline)
        RaiseStop(L);
}

// The sum of the numbers written in a pack format: the most its fixed-size items can write.
long long PackFormatMost(const char* format, size_t length)
{
    long long total = 0, number = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (format[i] >= '0' && format[i] <= '9')
            number = std::min<long long>(number * 10 + (format[i] - '0'), 1LL << 40);
        else
        {
            total += number + 16;
            number = 0;
        }
    }
    return total + number;
}

// A library function is about to run: charges what it reads (its text arguments) and the most it
// can write, before it works.
void ChargeCall(lua_State* L, lua_Debug* ar, Budget& budget)
{
    if (!lua_getinfo(L, "fr", ar))
        return;
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!function)
        return; // a Lua function: its instructions are counted
    const int arguments = ar->ntransfer;
    long long text = 0;
    const char* first = nullptr;
    size_t firstLength = 0;
    for (int i = 1; i <= arguments; ++i)
    {
        if (!lua_getlocal(L, ar, i))
            break;
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            size_t length = 0;
            const char* value = lua_tolstring(L, -1, &length);
            if (i == 1)
            {
                first = value;
                firstLength = length;
            }
            text += static_cast<long long>(length);
        }
        lua_pop(L, 1);
    }
    // read once, written at most once more
    long long units = 1 + arguments + 2 * text;
    if (function == budget.format)
        units += 3 * text + kFormatItemMost * arguments; // %q writes a byte as up to four
    else if (function == budget.pack && first)
        units += PackFormatMost(first, firstLength);
    budget.work += units;
    if (budget.work >= kLookEvery)
        Look(L, budget);
}

void CountHook(lua_State* L, lua_Debug* ar)
{
    Budget& budget = BudgetOf(L);
    if (budget.stopped)
        RaiseStop(L);
    if (ar->event != LUA_HOOKCOUNT)
    {
        if (ar->event == LUA_HOOKCALL)
            ChargeCall(L, ar, budget);
        return;
    }
    budget.steps += lua_gethookcount(L);
    if (budget.maxSteps > 0 && budget.steps > budget.maxSteps)
        RaiseStop(L);
    Look(L, budget);
}

// ---------------------------------------------------------------------------------------------
// Patterns: the pattern language of Lua 5.4's string library, matched by backtracking as Lua
// does, with every step charged to the budget. A match that runs out of budget, or meets a
// malformed pattern, unwinds by returning null with the reason set; the Lua function raises only
// once the matcher is left.

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
constexpr int kMaxMatchDepth = 200;
constexpr char kEsc = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

struct Matcher
{
    const char* srcInit = nullptr;
    const char* srcEnd = nullptr;
    const char* patEnd = nullptr;
    lua_State* L = nullptr;
    int depth = kMaxMatchDepth;  // recursion left
    int level = 0;               // captures open or closed
    bool aborted = false;        // out of budget or a malformed pattern: unwind
    const char* error = nullptr; // the pattern's fault; null when the budget ran out
    struct
    {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

const char* Abort(Matcher& m, const char* error)
{
    m.aborted = true;
    if (!m.error)
        m.error = error;
    return nullptr;
}

// Charges one step; false (and the matcher aborted) when the budget is spent.
bool Step(Matcher& m, long long units = 1)
{
    Budget& budget = BudgetOf(m.L);
    if (budget.stopped)
    {
        m.aborted = true;
        return false;
    }
    budget.work += units;
    if (budget.work >= kLookEvery)
    {
        budget.work = 0;
        if (std::chrono::steady_clock::now() >= budget.deadline)
        {
            budget.stopped = true;
            m.aborted = true;
            return false;
        }
    }
    return true;
}

// Leaves the Lua function that ran the matcher: the pattern's error, or the stop.
[[noreturn]] void RaiseAborted(Matcher& m)
{
    if (m.error)
    {
        luaL_error(m.L, "%s", m.error);
        std::abort(); // not reached: a Lua error leaves by a long jump
    }
    RaiseStop(m.L);
}

// The end of the single-character class at p; null (aborted) for a malformed one. Walking a set
// is charged by its length.
const char* ClassEnd(Matcher& m, const char* p)
{
    const char* const start = p;
    switch (*p++)
    {
    case kEsc:
        if (p == m.patEnd)
            return Abort(m, "malformed pattern (ends with '%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do
        {
            // look for a ']'
            if (p == m.patEnd)
                return Abort(m, "malformed pattern (missing ']')");
            if (*(p++) == kEsc && p < m.patEnd)
                p++; // skip escapes (e.g. '%]')
        } while (*p != ']');
        if (!Step(m, p - start))
            return nullptr;
        return p + 1;
    default:
        return p;
    }
}

bool MatchClass(int c, int cl)
{
    bool result;
    switch (std::tolower(cl))
    {
    case 'a':
        result = std::isalpha(c);
        break;
    case 'c':
        result = std::iscntrl(c);
        break;
    case 'd':
        result = std::isdigit(c);
        break;
    case 'g':
        result = std::isgraph(c);
        break;
    case 'l':
        result = std::islower(c);
        break;
    case 'p':
        result = std::ispunct(c);
        break;
    case 's':
        result = std::isspace(c);
        break;
    case 'u':
        result = std::isupper(c);
        break;
    case 'w':
        result = std::isalnum(c);
        break;
    case 'x':
        result = std::isxdigit(c);
        break;
    default:
        return cl == c;
    }
    return std::isupper(cl) ? !result : result;
}

// p at the '[' of a set, ec at its ']'. Every use is charged by the set's length; false with the
// matcher aborted when the budget is spent.
bool MatchBracketClass(Matcher& m, int c, const char* p, const char* ec)
{
    if (!Step(m, ec - p))
        return false;
    bool sig = true;
    if (*(p + 1) == '^')
    {
        sig = false;
        p++; // skip the '^'
    }
    while (++p < ec)
    {
        if (*p == kEsc)
        {
            p++;
            if (MatchClass(c, Byte(*p)))
                return sig;
        }
        else if (*(p + 1) == '-' && p + 2 < ec)
        {
            p += 2;
            if (Byte(*(p - 2)) <= c && c <= Byte(*p))
                return sig;
        }
        else if (Byte(*p) == c)
            return sig;
    }
    return !sig;
}

// Whether the class at p matches the character at s; false also when the matcher aborted.
bool SingleMatch(Matcher& m, const char* s, const char* p, const char* ep)
{
    if (s >= m.srcEnd)
        return false;
    const int c = Byte(*s);
    switch (*p)
    {
    case '.':
        return true;
    case kEsc:
        return MatchClass(c, Byte(*(p + 1)));
    case '[':
        return MatchBracketClass(m, c, p, ep - 1);
    default:
        return Byte(*p) == c;
    }
}

const char* DoMatch(Matcher& m, const char* s, const char* p);

const char* MatchBalance(Matcher& m, const char* s, const char* p)
{
    if (p >= m.patEnd - 1)
        return Abort(m, "malformed pattern (missing arguments to '%b')");
    if (s >= m.srcEnd || *s != *p)
        return nullptr;
    const char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < m.srcEnd)
    {
        if (!Step(m))
            return nullptr;
        if (*s == close)
        {
            if (--depth == 0)
                return s + 1;
        }
        else if (*s == open)
            depth++;
    }
    return nullptr;
}

const char* MaxExpand(Matcher& m, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0; // counts the longest run of matching items
    while (SingleMatch(m, s + i, p, ep))
    {
        if (!Step(m))
            return nullptr;
        i++;
    }
    if (m.aborted)
        return nullptr;
    // try with the longest run, then one less each time
    while (i >= 0)
    {
        const char* result = DoMatch(m, s + i, ep + 1);
        if (result || m.aborted)
            return result;
        i--;
    }
    return nullptr;
}

const char* MinExpand(Matcher& m, const char* s, const char* p, const char* ep)
{
    for (;;)
    {
        const char* result = DoMatch(m, s, ep + 1);
        if (result || m.aborted)
            return result;
        if (!SingleMatch(m, s, p, ep))
            return nullptr; // no further match, or aborted
        s++;
    }
}

const char* StartCapture(Matcher& m, const char* s, const char* p, ptrdiff_t what)
{
    if (m.level >= kMaxCaptures)
        return Abort(m, "too many captures");
    m.capture[m.level].init = s;
    m.capture[m.level].len = what;
    m.level++;
    const char* result = DoMatch(m, s, p);
    if (!result)
        m.level--; // undo the capture
    return result;
}

const char* EndCapture(Matcher& m, const char* s, const char* p)
{
    int open = m.level - 1;
    while (open >= 0 && m.capture[open].len != kCapUnfinished)
        open--;
    if (open < 0)
        return Abort(m, "invalid pattern capture");
    m.capture[open].len = s - m.capture[open].init;
    const char* result = DoMatch(m, s, p);
    if (!result)
        m.capture[open].len = kCapUnfinished; // undo the closing
    return result;
}

const char* MatchCapture(Matcher& m, const char* s, int digit)
{
    const int l = digit - '1';
    if (l < 0 || l >= m.level || m.capture[l].len == kCapUnfinished)
        return Abort(m, "invalid capture index in pattern");
    if (m.capture[l].len < 0)
        return nullptr; // a position capture stands for no text
    const size_t length = static_cast<size_t>(m.capture[l].len);
    if (!Step(m, static_cast<long long>(length) + 1))
        return nullptr;
    if (static_cast<size_t>(m.srcEnd - s) >= length && std::memcmp(m.capture[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

const char* DoMatch(Matcher& m, const char* s, const char* p)
{
    if (m.depth-- == 0)
    {
        m.depth++;
        return Abort(m, "pattern too complex");
    }
    for (;;)
    {
        if (!Step(m))
        {
            s = nullptr;
            break;
        }
        if (p == m.patEnd)
            break; // the end of the pattern: s is where the match ends
        bool plain = false;
        switch (*p)
        {
        case '(':
            s = *(p + 1) == ')' ? StartCapture(m, s, p + 2, kCapPosition) : StartCapture(m, s, p + 1, kCapUnfinished);
            break;
        case ')':
            s = EndCapture(m, s, p + 1);
            break;
        case '$':
            if (p + 1 != m.patEnd)
            {
                plain = true; // a '$' inside the pattern is an ordinary character
                break;
            }
            s = s == m.srcEnd ? s : nullptr;
            break;
        case kEsc:
            switch (*(p + 1))
            {
            case 'b':
                s = MatchBalance(m, s, p + 2);
                if (s)
                {
                    p += 4;
                    continue;
                }
                break;
            case 'f':
            {
                p += 2;
                if (*p != '[')
                {
                    s = Abort(m, "missing '[' after '%f' in pattern");
                    break;
                }
                const char* ep = ClassEnd(m, p);
                if (!ep)
                {
                    s = nullptr;
                    break;
                }
                const int previous = s == m.srcInit ? '\0' : Byte(*(s - 1));
                const int current = s < m.srcEnd ? Byte(*s) : '\0';
                if (!MatchBracketClass(m, previous, p, ep - 1) && !m.aborted &&
                    MatchBracketClass(m, current, p, ep - 1))
                {
                    p = ep;
                    continue;
                }
                s = nullptr;
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                s = MatchCapture(m, s, Byte(*(p + 1)));
                if (s)
                {
                    p += 2;
                    continue;
                }
                break;
            default:
                plain = true;
                break;
            }
            break;
        default:
            plain = true;
            break;
        }
        if (!plain)
            break;

        // A single-character class, maybe followed by a repetition.
        const char* ep = ClassEnd(m, p);
        if (!ep)
        {
            s = nullptr;
            break;
        }
        if (!SingleMatch(m, s, p, ep))
        {
            if (m.aborted)
            {
                s = nullptr;
                break;
            }
            if (*ep == '*' || *ep == '?' || *ep == '-')
            {
                // accept an empty match
                p = ep + 1;
                continue;
            }
            s = nullptr;
            break;
        }
        switch (*ep)
        {
        case '?':
        {
            const char* result = DoMatch(m, s + 1, ep + 1);
            if (result || m.aborted)
            {
                s = result;
                break;
            }
            p = ep + 1;
            continue;
        }
        case '+':
            s = MaxExpand(m, s + 1, p, ep); // one match already
            break;
        case '*':
            s = MaxExpand(m, s, p, ep);
            break;
        case '-':
            s = MinExpand(m, s, p, ep);
            break;
        default:
            s++;
            p = ep;
            continue;
        }
        break;
    }
    m.depth++;
    return m.aborted ? nullptr : s;
}

void Prepare(Matcher& m, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    m.L = L;
    m.srcInit = s;
    m.srcEnd = s + ls;
    m.patEnd = p + lp;
    m.depth = kMaxMatchDepth;
    m.level = 0;
    m.aborted = false;
    m.error = nullptr;
}

void Restart(Matcher& m)
{
    m.level = 0;
    m.depth = kMaxMatchDepth;
}

// Capture i of a match from s to e: its text (pointer and length), or a position capture
// pushed onto the stack (answer kCapPosition).
ptrdiff_t GetOneCapture(Matcher& m, int i, const char* s, const char* e, const char** capture)
{
    if (i >= m.level)
    {
        if (i != 0)
            luaL_error(m.L, "invalid capture index %%%d", i + 1);
        *capture = s; // the whole match
        return e - s;
    }
    const ptrdiff_t length = m.capture[i].len;
    *capture = m.capture[i].init;
    if (length == kCapUnfinished)
        luaL_error(m.L, "unfinished capture");
    else if (length == kCapPosition)
        lua_pushinteger(m.L, (m.capture[i].init - m.srcInit) + 1);
    return length;
}

void PushOneCapture(Matcher& m, int i, const char* s, const char* e)
{
    const char* capture = nullptr;
    const ptrdiff_t length = GetOneCapture(m, i, s, e, &capture);
    if (length != kCapPosition)
        lua_pushlstring(m.L, capture, static_cast<size_t>(length));
}

int PushCaptures(Matcher& m, const char* s, const char* e)
{
    const int count = (m.level == 0 && s) ? 1 : m.level;
    luaL_checkstack(m.L, count, "too many captures");
    for (int i = 0; i < count; i++)
        PushOneCapture(m, i, s, e);
    return count;
}

bool NoSpecials(const char* p, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (p[i] != '\0' && std::strchr(kSpecials, p[i]))
            return false;
    return true;
}

// A relative start position (negative counts from the end) as a position from 1.
size_t StartPosition(lua_Integer position, size_t length)
{
    if (position > 0)
        return static_cast<size_t>(position);
    if (position == 0)
        return 1;
    if (position < -static_cast<lua_Integer>(length))
        return 1;
    return length + static_cast<size_t>(position) + 1;
}

// The first place of needle in haystack; every byte compared is charged.
const char* PlainFind(lua_State* L, const char* haystack, size_t length, const char* needle, size_t needleLength)
{
    if (needleLength == 0)
        return haystack;
    if (needleLength > length)
        return nullptr;
    const char* const last = haystack + (length - needleLength);
    const char first = needle[0];
    const char* at = haystack;
    while (at <= last)
    {
        const void* hit = std::memchr(at, first, static_cast<size_t>(last - at) + 1);
        if (!hit)
            return nullptr;
        const char* candidate = static_cast<const char*>(hit);
        Charge(L, static_cast<long long>(needleLength) + (candidate - at) / 64);
        if (std::memcmp(candidate + 1, needle + 1, needleLength - 1) == 0)
            return candidate;
        at = candidate + 1;
    }
    return nullptr;
}

int FindAux(lua_State* L, bool find)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = StartPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls)
    {
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp)))
    {
        const char* found = PlainFind(L, s + init, ls - init, p, lp);
        if (found)
        {
            lua_pushinteger(L, (found - s) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>((found - s) + lp));
            return 2;
        }
    }
    else
    {
        const bool anchor = *p == '^';
        if (anchor)
        {
            p++;
            lp--;
        }
        Matcher m;
        Prepare(m, L, s, ls, p, lp);
        const char* start = s + init;
        do
        {
            Restart(m);
            const char* end = DoMatch(m, start, p);
            if (m.aborted)
                RaiseAborted(m);
            if (end)
            {
                if (find)
                {
                    lua_pushinteger(L, (start - s) + 1);
                    lua_pushinteger(L, end - s);
                    return PushCaptures(m, nullptr, nullptr) + 2;
                }
                return PushCaptures(m, start, end);
            }
        } while (start++ < m.srcEnd && !anchor);
    }
    luaL_pushfail(L);
    return 1;
}

int StrFind(lua_State* L)
{
    return FindAux(L, true);
}

int StrMatch(lua_State* L)
{
    return FindAux(L, false);
}

// The iteration of gmatch: where the next search starts and where the last match ended (-1 for
// none), as offsets into the subject.
struct GmatchState
{
    size_t next;
    ptrdiff_t lastMatch;
};

int GmatchNext(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    auto* state = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    Matcher m;
    Prepare(m, L, s, ls, p, lp);
    for (const char* start = s + state->next; start <= m.srcEnd; start++)
    {
        Restart(m);
        const char* end = DoMatch(m, start, p);
        if (m.aborted)
            RaiseAborted(m);
        if (end && end - s != state->lastMatch)
        {
            state->next = static_cast<size_t>(end - s);
            state->lastMatch = end - s;
            return PushCaptures(m, start, end);
        }
    }
    state->next = ls + 1;
    return 0;
}

int StrGmatch(lua_State* L)
{
    size_t ls = 0;
    luaL_checklstring(L, 1, &ls);
    luaL_checkstring(L, 2);
    size_t init = StartPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls)
        init = ls + 1; // no match
    lua_settop(L, 2);
    auto* state = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
    state->next = init;
    state->lastMatch = -1;
    lua_pushcclosure(L, &GmatchNext, 3);
    return 1;
}

// The replacement text of a string replacement, with its %0 to %9 and %%.
void AddString(Matcher& m, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = m.L;
    size_t length = 0;
    const char* news = lua_tolstring(L, 3, &length);
    Charge(L, static_cast<long long>(length) + 1);
    const char* p;
    while ((p = static_cast<const char*>(std::memchr(news, kEsc, length))) != nullptr)
    {
        luaL_addlstring(b, news, static_cast<size_t>(p - news));
        p++; // skip the escape
        if (*p == kEsc)
            luaL_addchar(b, *p);
        else if (*p == '0')
        {
            Charge(L, e - s);
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        }
        else if (std::isdigit(Byte(*p)))
        {
            const char* capture = nullptr;
            const ptrdiff_t captured = GetOneCapture(m, *p - '1', s, e, &capture);
            if (captured == kCapPosition)
                luaL_addvalue(b);
            else
            {
                Charge(L, captured);
                luaL_addlstring(b, capture, static_cast<size_t>(captured));
            }
        }
        else
            luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
        length -= static_cast<size_t>(p + 1 - news);
        news = p + 1;
    }
    luaL_addlstring(b, news, length);
}

// Adds the replacement of the match from s to e; false when the match stays as it was.
bool AddValue(Matcher& m, luaL_Buffer* b, const char* s, const char* e, int kind)
{
    lua_State* L = m.L;
    switch (kind)
    {
    case LUA_TFUNCTION:
    {
        lua_pushvalue(L, 3);
        const int count = PushCaptures(m, s, e);
        lua_call(L, count, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(m, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        AddString(m, b, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1))
    {
        lua_pop(L, 1);
        luaL_addlstring(b, s, static_cast<size_t>(e - s)); // keep the original text
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
    return true;
}

int StrGsub(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int kind = lua_type(L, 3);
    const lua_Integer maxCount = luaL_optinteger(L, 4, static_cast<lua_Integer>(ls) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                     "string/function/table");
    const bool anchor = *p == '^';
    if (anchor)
    {
        p++;
        lp--;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    Matcher m;
    Prepare(m, L, src, ls, p, lp);
    lua_Integer count = 0;
    bool changed = false;
    while (count < maxCount)
    {
        Restart(m);
        const char* end = DoMatch(m, src, p);
        if (m.aborted)
            RaiseAborted(m);
        if (end && end != lastMatch)
        {
            count++;
            changed = AddValue(m, &b, src, end, kind) || changed;
            src = lastMatch = end;
        }
        else if (src < m.srcEnd)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    if (!changed)
        lua_pushvalue(L, 1); // the subject unchanged
    else
    {
        luaL_addlstring(&b, src, static_cast<size_t>(m.srcEnd - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, count);
    return 2;
}

// string.rep with its result, and its count, limited to what a formula may hold: more
// repetitions than the longest string has characters are refused, also of the empty string.
int StrRep(lua_State* L)
{
    size_t l = 0, lsep = 0;
    const char* s = luaL_checklstring(L, 1, &l);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &lsep);
    const size_t limit = static_cast<size_t>(lua_tointeger(L, lua_upvalueindex(1)));
    if (n <= 0)
    {
        lua_pushliteral(L, "");
        return 1;
    }
    const unsigned long long count = static_cast<unsigned long long>(n);
    if (count > limit)
        return luaL_error(L, "too many repetitions");
    if (l > limit || lsep > limit)
        return luaL_error(L, "resulting string too large");
    const unsigned long long total = count * l + (count - 1) * lsep;
    if (total > limit)
        return luaL_error(L, "resulting string too large");
    Charge(L, static_cast<long long>(count + total / 64));
    luaL_Buffer b;
    char* out = luaL_buffinitsize(L, &b, static_cast<size_t>(total));
    // One repetition with its separator, then what is filled copied behind itself: a few large
    // copies however many repetitions (a copy per repetition costs a million calls for a
    // megabyte of one character).
    size_t filled = 0;
    if (total > 0)
    {
        std::memcpy(out, s, l);
        filled = l;
        if (count > 1 && lsep > 0)
        {
            std::memcpy(out + filled, sep, lsep);
            filled += lsep;
        }
    }
    while (filled < total)
    {
        const size_t n = std::min(filled, static_cast<size_t>(total) - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
    luaL_pushresultsize(&b, static_cast<size_t>(total));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Table functions over a range, one charge per element.

enum TableAccess
{
    kRead = 1,
    kWrite = 2,
    kLength = 4
};

// A table, or an object whose metatable offers what the function needs.
void CheckTable(lua_State* L, int arg, int access)
{
    if (lua_type(L, arg) == LUA_TTABLE)
        return;
    int n = 1;
    bool fits = lua_getmetatable(L, arg) != 0;
    if (fits)
    {
        const auto has = [&](const char* key)
        {
            lua_pushstring(L, key);
            ++n;
            return lua_rawget(L, -n) != LUA_TNIL;
        };
        fits = (!(access & kRead) || has("__index")) && (!(access & kWrite) || has("__newindex")) &&
               (!(access & kLength) || has("__len"));
        lua_pop(L, n);
    }
    if (!fits)
        luaL_checktype(L, arg, LUA_TTABLE); // raises the usual error
}

lua_Integer LengthOf(lua_State* L, int arg, int access)
{
    CheckTable(L, arg, access | kLength);
    return luaL_len(L, arg);
}

void AddField(lua_State* L, luaL_Buffer* b, lua_Integer i)
{
    lua_geti(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
                   static_cast<LUAI_UACINT>(i));
    luaL_addvalue(b);
}

int TabConcat(lua_State* L)
{
    lua_Integer last = LengthOf(L, 1, kRead);
    size_t lsep = 0;
    const char* sep = luaL_optlstring(L, 2, "", &lsep);
    lua_Integer i = luaL_optinteger(L, 3, 1);
    last = luaL_optinteger(L, 4, last);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i < last; i++)
    {
        Charge(L, 1 + static_cast<long long>(lsep) / 64);
        AddField(L, &b, i);
        luaL_addlstring(&b, sep, lsep);
    }
    if (i == last)
        AddField(L, &b, i);
    luaL_pushresult(&b);
    return 1;
}

int TabInsert(lua_State* L)
{
    const lua_Integer e = luaL_intop(+, LengthOf(L, 1, kRead | kWrite), 1); // the first empty place
    lua_Integer pos = e;
    switch (lua_gettop(L))
    {
    case 2:
        break;
    case 3:
        pos = luaL_checkinteger(L, 2);
        // the position must lie in [1, e]
        luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(e), 2,
                      "position out of bounds");
        for (lua_Integer i = e; i > pos; i--)
        {
            Charge(L, 1);
            lua_geti(L, 1, i - 1);
            lua_seti(L, 1, i); // t[i] = t[i - 1]
        }
        break;
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_seti(L, 1, pos);
    return 0;
}

int TabRemove(lua_State* L)
{
    const lua_Integer size = LengthOf(L, 1, kRead | kWrite);
    lua_Integer pos = luaL_optinteger(L, 2, size);
    if (pos != size)
        // the position must lie in [1, size + 1]
        luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 2,
                      "position out of bounds");
    lua_geti(L, 1, pos); // the result
    for (; pos < size; pos++)
    {
        Charge(L, 1);
        lua_geti(L, 1, pos + 1);
        lua_seti(L, 1, pos); // t[pos] = t[pos + 1]
    }
    lua_pushnil(L);
    lua_seti(L, 1, pos); // remove the last element
    return 1;
}

int TabMove(lua_State* L)
{
    const lua_Integer f = luaL_checkinteger(L, 2);
    const lua_Integer e = luaL_checkinteger(L, 3);
    const lua_Integer t = luaL_checkinteger(L, 4);
    const int target = !lua_isnoneornil(L, 5) ? 5 : 1;
    CheckTable(L, 1, kRead);
    CheckTable(L, target, kWrite);
    if (e >= f)
    {
        luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
        const lua_Integer n = e - f + 1; // number of elements
        luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
        if (t > e || t <= f || (target != 1 && !lua_compare(L, 1, target, LUA_OPEQ)))
        {
            for (lua_Integer i = 0; i < n; i++)
            {
                Charge(L, 1);
                lua_geti(L, 1, f + i);
                lua_seti(L, target, t + i);
            }
        }
        else
        {
            for (lua_Integer i = n - 1; i >= 0; i--)
            {
                Charge(L, 1);
                lua_geti(L, 1, f + i);
                lua_seti(L, target, t + i);
            }
        }
    }
    lua_pushvalue(L, target);
    return 1;
}

int TabUnpack(lua_State* L)
{
    lua_Integer i = luaL_optinteger(L, 2, 1);
    const lua_Integer e = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
    if (i > e)
        return 0; // an empty range
    lua_Unsigned n = static_cast<lua_Unsigned>(e) - static_cast<lua_Unsigned>(i);
    if (n >= static_cast<unsigned int>(INT_MAX) || !lua_checkstack(L, static_cast<int>(++n)))
        return luaL_error(L, "too many results to unpack");
    for (; i < e; i++)
    {
        Charge(L, 1);
        lua_geti(L, 1, i);
    }
    lua_geti(L, 1, e);
    return static_cast<int>(n);
}

// Charges the comparison of the values at a and b before it runs: a comparison of two texts
// reads both up to where they differ, so one of two texts of megabytes costs what reading them
// does (and the clock is looked at before it).
void ChargeComparison(lua_State* L, int a, int b)
{
    long long units = 1;
    if (lua_type(L, a) == LUA_TSTRING && lua_type(L, b) == LUA_TSTRING)
        units += 2 * static_cast<long long>(std::min(lua_rawlen(L, a), lua_rawlen(L, b)));
    Charge(L, units);
}

// Sorting by heap sort: no recursion, and at most 2 n log n comparisons whatever the order
// function answers.
bool SortLess(lua_State* L, lua_Integer a, lua_Integer b)
{
    bool less;
    if (lua_isnil(L, 2))
    {
        lua_geti(L, 1, a);
        lua_geti(L, 1, b);
        ChargeComparison(L, -2, -1);
        less = lua_compare(L, -2, -1, LUA_OPLT) != 0;
        lua_pop(L, 2);
    }
    else
    {
        // the order function's own comparisons are instructions the hook sees
        Charge(L, 1);
        lua_pushvalue(L, 2);
        lua_geti(L, 1, a);
        lua_geti(L, 1, b);
        lua_call(L, 2, 1);
        less = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    return less;
}

void SortSwap(lua_State* L, lua_Integer a, lua_Integer b)
{
    lua_geti(L, 1, a);
    lua_geti(L, 1, b);
    lua_seti(L, 1, a);
    lua_seti(L, 1, b);
}

void SiftDown(lua_State* L, lua_Integer root, lua_Integer end)
{
    while (root * 2 <= end)
    {
        lua_Integer child = root * 2;
        if (child + 1 <= end && SortLess(L, child, child + 1))
            child++;
        if (!SortLess(L, root, child))
            return;
        SortSwap(L, root, child);
        root = child;
    }
}

int TabSort(lua_State* L)
{
    const lua_Integer n = LengthOf(L, 1, kRead | kWrite);
    if (n > 1)
    {
        luaL_argcheck(L, n < INT_MAX, 1, "array too big");
        if (!lua_isnoneornil(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        for (lua_Integer start = n / 2; start >= 1; --start)
            SiftDown(L, start, n);
        for (lua_Integer end = n; end > 1; --end)
        {
            SortSwap(L, 1, end);
            SiftDown(L, 1, end - 1);
        }
    }
    return 0;
}

// xpcall whose message handler runs once the failed call is left: the interpreter runs a handler
// where the error was raised, and an error raised by the budget's hook would run it with the
// hooks switched off. Without the debug library a handler cannot look at the failed call's stack,
// so it sees no difference.
int XPcall(lua_State* L)
{
    // f, handler, arguments...
    const int arguments = lua_gettop(L) - 2;
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 1); // f, handler, f, arguments...
    if (lua_pcall(L, arguments, LUA_MULTRET, 0) == LUA_OK)
    {
        lua_pushboolean(L, 1);
        lua_replace(L, 2); // f, true, results...
        return lua_gettop(L) - 1;
    }
    // f, handler, error: the handler's answer, or its own error, is the second result
    lua_pushvalue(L, 2);
    lua_insert(L, -2);
    lua_pcall(L, 1, 1, 0);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// Where the metatable a table was given with setmetatable keeps the table the formula gave: a
// light userdata key, which no formula can make.
char kGivenMetatable;

// setmetatable without finalizers or weak tables. The interpreter runs __gc with its hooks off,
// where no budget could stop it; and it converges weak keys (ephemerons) in its atomic phase, in
// time quadratic in a chain of them, again where no hook runs. The table gets a copy of the
// metatable, which no formula can reach: __mode or __gc added to the given table afterwards
// changes nothing, as would any other key (the interpreter looks __mode up at every collection).
int SetMetatable(lua_State* L)
{
    const int kind = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, kind == LUA_TNIL || kind == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL)
        return luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    if (kind == LUA_TNIL)
    {
        lua_setmetatable(L, 1);
        return 1;
    }
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL)
        return luaL_error(L, "a formula cannot give a table a finalizer (__gc)");
    lua_pushliteral(L, "__mode");
    if (lua_rawget(L, 2) != LUA_TNIL)
        return luaL_error(L, "a formula cannot make a weak table (__mode)");
    lua_settop(L, 2);
    lua_newtable(L); // the copy, at 3
    lua_pushnil(L);
    while (lua_next(L, 2))
    {
        Charge(L, 1);
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, 3);
    }
    lua_pushlightuserdata(L, &kGivenMetatable);
    lua_pushvalue(L, 2);
    lua_rawset(L, 3);
    lua_setmetatable(L, 1);
    lua_settop(L, 1);
    return 1;
}

// getmetatable answering the table the formula gave setmetatable, never the copy installed; as
// Lua's, a __metatable field answers in its place.
int GetMetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1))
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushliteral(L, "__metatable");
    if (lua_rawget(L, -2) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &kGivenMetatable);
    if (lua_rawget(L, -2) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);
    return 1; // a metatable the interpreter gave (the strings'): the formula may see it
}
} // namespace

Budget& BudgetOf(lua_State* L)
{
    return **static_cast<Budget**>(lua_getextraspace(L));
}

void StartBudget(Budget& budget, std::chrono::milliseconds length, long long maxSteps)
{
    budget.deadline = std::chrono::steady_clock::now() + length;
    budget.work = 0;
    budget.stopped = false;
    budget.steps = 0;
    budget.maxSteps = maxSteps;
    budget.everyInstruction = false;
}

void Charge(lua_State* L, long long units)
{
    Budget& budget = BudgetOf(L);
    if (budget.stopped)
        RaiseStop(L);
    budget.work += units;
    if (budget.work >= kLookEvery)
        Look(L, budget);
}

void LookAtClock(lua_State* L)
{
    Budget& budget = BudgetOf(L);
    if (budget.stopped)
        RaiseStop(L);
    Look(L, budget);
}

void WatchEveryInstruction(lua_State* L)
{
    Budget& budget = BudgetOf(L);
    if (budget.everyInstruction)
        return;
    budget.everyInstruction = true;
    // A hook already installed takes the new count at once; a stopped run keeps its own.
    if (lua_gethook(L) == &CountHook && !budget.stopped)
        lua_sethook(L, &CountHook, LUA_MASKCOUNT | LUA_MASKCALL, 1);
}

void RaiseStop(lua_State* L)
{
    // From now on every instruction raises again: a pcall that catches the stop gets no further
    // than its next instruction.
    StopForGood(L);
    luaL_error(L, "%s", kTooLong);
    std::abort(); // not reached: a Lua error leaves by a long jump
}

void StopForGood(lua_State* L)
{
    BudgetOf(L).stopped = true;
    lua_sethook(L, &CountHook, LUA_MASKCOUNT, 1);
}

void InstallHook(lua_State* L)
{
    lua_sethook(L, &CountHook, LUA_MASKCOUNT | LUA_MASKCALL, BudgetOf(L).everyInstruction ? 1 : kHookEvery);
}

void InstallBoundedLibrary(lua_State* L, size_t maxString)
{
    lua_getglobal(L, LUA_STRLIBNAME);
    // the functions whose output can be longer than what they read
    Budget& budget = BudgetOf(L);
    lua_getfield(L, -1, "format");
    budget.format = lua_tocfunction(L, -1);
    lua_getfield(L, -2, "pack");
    budget.pack = lua_tocfunction(L, -1);
    lua_pop(L, 2);
    const luaL_Reg strings[] = {
        {"find", &StrFind}, {"match", &StrMatch}, {"gmatch", &StrGmatch}, {"gsub", &StrGsub}, {nullptr, nullptr}};
    luaL_setfuncs(L, strings, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(maxString));
    lua_pushcclosure(L, &StrRep, 1);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_TABLIBNAME);
    const luaL_Reg tables[] = {{"concat", &TabConcat}, {"insert", &TabInsert}, {"remove", &TabRemove},
                               {"move", &TabMove},     {"sort", &TabSort},     {"unpack", &TabUnpack},
                               {nullptr, nullptr}};
    luaL_setfuncs(L, tables, 0);
    lua_pop(L, 1);

    lua_register(L, "setmetatable", &SetMetatable);
    lua_register(L, "getmetatable", &GetMetatable);
    lua_register(L, "xpcall", &XPcall);
}
} // namespace quarnet::formula
