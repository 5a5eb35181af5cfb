/*
 * Turns text into names a file system will take. Both functions edit a std::string copy byte by
 * byte; the first treats separators as refused characters, the second keeps them and trims only
 * the end. In the first the steps build on each other: characters, ends, inner dot pairs, the
 * empty case, then the extension.
 */
#include "basalt/CorrectFileName.h"

#include <cctype>
#include <cstring>
#include <string>

namespace quarnet
{
CString MakeCorrectFileName(const CString& name, const CString& ext)
{
    std::string out;
    for (const char* p = name.GetString(); *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool refused = c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr;
        out.push_back(refused ? '_' : static_cast<char>(c));
    }
    // Blanks and dots at the ends are dropped by some file systems; a name of dots alone would
    // name the folder or its parent.
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    size_t start = 0;
    while (start < out.size() && (out[start] == ' ' || out[start] == '.'))
        ++start;
    out.erase(0, start);
    // Only the second dot of a pair changes: "a...b" becomes "a._.b", which holds no further pair.
    for (size_t at = out.find(".."); at != std::string::npos; at = out.find("..", at))
        out[at + 1] = '_';
    // Comes after the trimming, so "..." also ends as "_", and as "_.dat" with the extension
    // "dat".
    if (out.empty())
        out = "_";
    if (!ext.IsEmpty())
    {
        const std::string suffix = std::string(".") + ext.GetString();
        bool has = out.size() > suffix.size();
        for (size_t i = 0; has && i < suffix.size(); ++i)
            has = std::tolower(static_cast<unsigned char>(out[out.size() - suffix.size() + i])) ==
                  std::tolower(static_cast<unsigned char>(suffix[i]));
        if (!has)
            out += suffix;
    }
    return CString(out.c_str());
}

CString MakeCorrectPathName(const CString& path)
{
    std::string out = path.str();
    for (size_t i = 0; i < out.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // A letter at index 0 passes the loop unchanged, so "C:" keeps its colon while "1:"
        // becomes "1_".
        const bool driveColon = c == ':' && i == 1 && std::isalpha(static_cast<unsigned char>(out[0]));
        if (c < 0x20 || c == 0x7F || (std::strchr(":*?\"<>|", c) != nullptr && !driveColon))
            out[i] = '_';
    }
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // "C:\" and "/" are roots and keep their separator.
    const size_t root = out.size() >= 2 && out[1] == ':' ? 3 : 1;
    while (out.size() > root && isSeparator(out.back()))
        out.pop_back();
    return CString(out);
}
} // namespace quarnet
