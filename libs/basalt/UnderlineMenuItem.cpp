/*
 * Gives a menu caption an access key that none of its siblings uses. MenuAccessKey reads the key a
 * caption already has, in lower case, and UnderlineMenuItem collects the siblings' keys with it
 * before it chooses. A caption without ASCII letters or digits gets a key appended in parentheses.
 */
#include "basalt/UnderlineMenuItem.h"

#include <set>

namespace quarnet
{
namespace
{
bool IsKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

char MenuAccessKey(const CString& caption)
{
    const int n = caption.GetLength();
    for (int i = 0; i < n; ++i)
    {
        if (caption[i] != '&')
            continue;
        if (i + 1 < n && caption[i + 1] == '&')
        {
            ++i; // a literal ampersand
            continue;
        }
        return i + 1 < n ? Lower(caption[i + 1]) : 0;
    }
    return 0;
}

CString UnderlineMenuItem(const CString& caption, const std::vector<CString>& siblingCaptions)
{
    if (caption.IsEmpty() || MenuAccessKey(caption) != 0)
        return caption;
    std::set<char> used;
    for (const CString& s : siblingCaptions)
        if (char k = MenuAccessKey(s))
            used.insert(k);

    const int n = caption.GetLength();
    auto wordStart = [&](int i) { return i == 0 || caption[i - 1] == ' ' || caption[i - 1] == '-'; };
    bool anyLatin = false;
    // Literal "&&" pairs are skipped so that a key never lands inside one.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The first pass takes only word starts, the second any letter or digit: with "s" and "a"
        // in use, "Save as" becomes "Sa&ve as".
        for (int i = 0; i < n; ++i)
        {
            const char c = caption[i];
            if (c == '&')
            {
                ++i;
                continue;
            }
            if (!IsKeyChar(c))
                continue;
            anyLatin = true;
            if ((pass == 0 && !wordStart(i)) || used.count(Lower(c)))
                continue;
            return caption.Left(i) + "&" + caption.Mid(i);
        }
    }
    // Every letter and digit of the caption is taken, so it stays without a key.
    if (anyLatin)
        return caption;
    // With "a" in use the caption gets " (&B)".
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!used.count(Lower(c)))
            return caption + " (&" + CString(c) + ")";
    return caption;
}
} // namespace quarnet
