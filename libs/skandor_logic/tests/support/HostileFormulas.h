#pragma once
// Formula texts that make the interpreter's collector or compiler work hard, shared by the
// formula tests and the formula budget bench.

#include <string>

namespace quarnet::test
{

// A chain of weak keys, each key's value the next key, the keys in an order that their places in
// the tables do not follow; only the first is held. The collector converges such a chain in one
// pass over the tables per link. The links are spread over tables of 2,000 keys at most (a table
// holds no more than 2,048). With modeAfter, the mode is set on the metatable once it is given.
inline std::string WeakKeyChain(int links, bool modeAfter)
{
    const std::string made = modeAfter ? "local m = {} for j = 1, n // 2000 + 1 do es[j] = setmetatable({}, m) end "
                                       : "for j = 1, n // 2000 + 1 do es[j] = setmetatable({}, {__mode = 'k'}) end ";
    return "local n, ks, es, x = " + std::to_string(links) +
           ", {}, {}, 1 for i = 1, n do ks[i] = {} end "
           "for i = n, 2, -1 do x = (x * 1103515245 + 12345) % 2147483648 local j = x % i + 1 "
           "ks[i], ks[j] = ks[j], ks[i] end " +
           made + "local root = ks[1] for i = 1, n - 1 do es[i % #es + 1][ks[i]] = ks[i + 1] end ks = nil " +
           (modeAfter ? "m.__mode = 'k' " : "");
}

// An if statement of many elseif branches: long to compile, nothing to run.
inline std::string ElseifChain(int links)
{
    std::string chain = "local x if x then ";
    for (int i = 0; i < links; ++i)
        chain += "elseif x then ";
    return chain + "end";
}

// Integer keys that all hash to one chain once the table has 2 * 65,536 nodes: the insertion that
// makes that array moves 65,536 keys along the one chain inside a single instruction.
inline const char* const kCollidingKeys = "local t, M = {}, 131071 for i = 1, 65537 do t[i * M] = true end return 1";

// A table of 2,048 nodes (too small a block to make the hook look after every instruction by its
// size alone), its keys on one chain, that loses a key and gains another at every turn: each
// insertion finds no free node and moves every key again, a few instructions apart.
inline const char* const kCollidingKeysChurn =
    "local t, M = {}, 2047 for i = 1, 2048 do t[i * M] = true end "
    "local k = 2049 while true do t[(k - 2048) * M] = nil t[k * M] = true k = k + 1 end";

// A table constructor of integer literals that the compiler keeps as constants in one table, where
// they all hash to one chain once it has 65,536 nodes (literals * 65535).
inline std::string CollidingConstants(int literals)
{
    std::string text = "{";
    for (long long i = 1; i <= literals; ++i)
        text += std::to_string(i * 65535) + (i < literals ? "," : "}");
    return text;
}

} // namespace quarnet::test
