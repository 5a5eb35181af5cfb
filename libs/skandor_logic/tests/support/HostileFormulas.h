#pragma once
// Formula texts that make the interpreter's collector or compiler work hard, shared by the
// formula tests and the formula budget bench.

#include <string>

namespace quarnet::test
{

// A chain of weak keys, each key's value the next key, the keys in an order that their places in
// the table do not follow; only the first is held. The collector converges such a chain in one
// pass over the table per link. With modeAfter, the mode is set on the metatable once it is given.
inline std::string WeakKeyChain(int links, bool modeAfter)
{
    const std::string made =
        modeAfter ? "local m = {} local e = setmetatable({}, m) " : "local e = setmetatable({}, {__mode = 'k'}) ";
    return "local n, ks, x = " + std::to_string(links) +
           ", {}, 1 for i = 1, n do ks[i] = {} end "
           "for i = n, 2, -1 do x = (x * 1103515245 + 12345) % 2147483648 local j = x % i + 1 "
           "ks[i], ks[j] = ks[j], ks[i] end " +
           made + "local root = ks[1] for i = 1, n - 1 do e[ks[i]] = ks[i + 1] end ks = nil " +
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

} // namespace quarnet::test
