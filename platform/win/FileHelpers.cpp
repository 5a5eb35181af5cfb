/*
 * Shared helpers that turn paths, errno values and stat results into their Win32 counterparts.
 * Paths are brought to '/' separators first, and the functions that take a native path expect that
 * form. WildcardMatch compares bare names, not paths, while FullPath works on the text of a path
 * and asks the system only for the current folder.
 */
#include "win/detail/FileHelpers.h"

#include "win/Error.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace quarnet::win::detail
{
std::string Native(std::string_view path)
{
    std::string s(path);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// "a/b/" gives "a", "/x" and "/" give "/", and a bare "x" gives an empty string, meaning the
// current folder.
std::string ParentOf(const std::string& nativePath)
{
    std::string p = nativePath;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

DWORD PathError(int errnoValue, const std::string& nativePath)
{
    if (errnoValue == ENOENT)
    {
        // ENOENT does not say which part is missing, so the parent is checked: if it is no folder,
        // the path is at fault, otherwise the file. The stat call can overwrite errno, so callers
        // needing it later must save it.
        const std::string parent = ParentOf(nativePath);
        struct stat st;
        if (!parent.empty() && (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return Win32ErrorFromErrno(errnoValue);
}

FILETIME FileTimeFromTimespec(const timespec& t)
{
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    // Half a second past 1970 gives 116444736005000000 ticks. Moments before 1601 would be
    // negative and become 0 below.
    int64_t ticks = (static_cast<int64_t>(t.tv_sec) + kSecondsFrom1601To1970) * 10000000LL + t.tv_nsec / 100;
    if (ticks < 0)
        ticks = 0;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

DWORD AttributesFromStat(const struct stat& st, std::string_view name)
{
    DWORD a = 0;
    if (S_ISDIR(st.st_mode))
        a |= 0x10; // FILE_ATTRIBUTE_DIRECTORY
    // Only the owner's write bit counts, not whether this process could write the file.
    if (!(st.st_mode & S_IWUSR))
        a |= 0x1; // FILE_ATTRIBUTE_READONLY
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        a |= 0x2;        // FILE_ATTRIBUTE_HIDDEN
    return a ? a : 0x80; // FILE_ATTRIBUTE_NORMAL
}

namespace
{
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Length of the UTF-8 sequence that starts with byte c (1 for stray bytes).
size_t Utf8Length(unsigned char c)
{
    // Bytes from 0xF8 up fail this test, reach the next one and count as single bytes there.
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

bool Match(std::string_view p, std::string_view n)
{
    // Iterative glob with one backtracking point for the last '*'.
    size_t pi = 0, ni = 0;
    // When a later byte fails, the last '*' takes one more byte and matching resumes after it. For
    // "a*c" and "abcbc" the '*' first takes "b", then "bc", and finally "bcb", which lets the last
    // "c" match.
    size_t starP = std::string_view::npos, starN = 0;
    while (ni < n.size())
    {
        if (pi < p.size() && p[pi] == '*')
        {
            starP = pi++;
            starN = ni;
        }
        else if (pi < p.size() && p[pi] == '?')
        {
            ++pi;
            // '?' stands for a whole UTF-8 character, so it passes both bytes of "é"; the minimum
            // keeps a sequence cut off at the end of the name in bounds.
            ni += std::min(Utf8Length(static_cast<unsigned char>(n[ni])), n.size() - ni);
        }
        else if (pi < p.size() && Upper(p[pi]) == Upper(n[ni]))
        {
            ++pi;
            ++ni;
        }
        else if (starP != std::string_view::npos)
        {
            pi = starP + 1;
            ni = ++starN;
        }
        else
            return false;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}
} // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    if (Match(pattern, name))
        return true;
    // "name.*" also finds "name", and "*.*" everything, as Windows does.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// Resolves "." and ".." by text alone, without following links: "/a/./b/../c/" gives "/a/c/". The
// result is empty when the current folder cannot be read.
std::string FullPath(std::string_view path)
{
    std::string p = Native(path);
    const bool trailing = !p.empty() && p.back() == '/';
    if (p.empty() || p[0] != '/')
    {
        std::vector<char> cwd(4096);
        while (!getcwd(cwd.data(), cwd.size()))
        {
            if (errno != ERANGE || cwd.size() > (1u << 20))
                return std::string();
            cwd.resize(cwd.size() * 2);
        }
        p = std::string(cwd.data()) + "/" + p;
    }
    // The parts are views into p, so p must not change until the result is put together.
    std::vector<std::string_view> parts;
    std::string_view rest(p);
    while (!rest.empty())
    {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // ".." at the root stays at the root, so "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto& part : parts)
    {
        out += '/';
        out += part;
    }
    if (out.empty())
        return "/";
    if (trailing)
        out += '/';
    return out;
}
} // namespace quarnet::win::detail
