/*
 * Does the searching, cutting, trimming, replacing and formatting behind CString, along with the C
 * runtime's two case-insensitive comparisons. The methods work directly on the one std::string
 * member: extraction returns new strings, while the Make, Trim and Replace groups change the text
 * in place. Positions arrive as int and are checked or clamped before they become size_t, since a
 * negative int would turn into a huge offset. In comparisons and character sets a null pointer
 * counts as empty. The four formatting entry points all end in AppendFormatV.
 */
#include "win/String.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Bytes of 0x80 and above pass through unchanged, so the multi-byte sequences of UTF-8 survive
// case mapping.
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The C runtime's white space: space, \t, \n, \v, \f, \r.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// strchr also finds the NUL that ends the set, so a NUL byte in the text is ruled out first;
// otherwise it would belong to every set.
bool InSet(char c, const char* set) { return set && c != '\0' && std::strchr(set, c) != nullptr; }
} // namespace

// Folds both bytes to lower case and returns the difference of the first pair that differs, taken
// as unsigned so that bytes above 0x7F sort after ASCII. "ABC" against "abd" stops at the third
// pair with 99 - 100 = -1.
int _stricmp(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b)
    {
        const int ca = static_cast<unsigned char>(ToLowerAscii(*a));
        const int cb = static_cast<unsigned char>(ToLowerAscii(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// Looks at no more than count pairs, so a count of 0 makes any two texts equal.
int _strnicmp(const char* a, const char* b, size_t count)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (size_t i = 0; i < count; ++i, ++a, ++b)
    {
        const int ca = static_cast<unsigned char>(ToLowerAscii(*a));
        const int cb = static_cast<unsigned char>(ToLowerAscii(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

// An index outside the text, the one just past the end included, reads as NUL.
char CString::GetAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_s.size())
        return '\0';
    return m_s[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch)
{
    if (index >= 0 && static_cast<size_t>(index) < m_s.size())
        m_s[static_cast<size_t>(index)] = ch;
}

// Reduces strcmp's result to -1, 0 or 1. The comparison ends at the first NUL, so bytes behind an
// embedded NUL do not count.
int CString::Compare(const char* s) const
{
    const int r = std::strcmp(m_s.c_str(), s ? s : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const
{
    const int r = _stricmp(m_s.c_str(), s);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    // The old text is gone before the arguments are read, so no argument may point into this
    // string.
    m_s.clear();
    AppendFormatV(format, args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// Formats into a stack buffer first and goes to the heap only for longer results. The string is
// touched only after the text is complete, so a formatting error leaves it as it was.
void CString::AppendFormatV(const char* format, va_list args)
{
    if (!format)
        return;
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, and a long result needs a second pass, so the first
    // pass works on a copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return;
    // n leaves out the closing NUL: 255 characters still fit in the 256 bytes, while 256 take the
    // second pass with a buffer of 257.
    if (static_cast<size_t>(n) < sizeof small)
    {
        m_s.append(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    m_s.append(big.data(), static_cast<size_t>(n));
}

CString CString::Left(int count) const
{
    // Clamping makes a negative count give an empty string and a large one the whole text. The cut
    // counts bytes, so it can fall inside a UTF-8 character.
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first >= GetLength())
        return CString();
    // Subtracting from the length, rather than adding first and count, cannot overflow for a huge
    // count. On "abcdef", Mid(4, 10) gets min(10, 2) = 2 and returns "ef".
    count = std::min(count, GetLength() - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* charSet) const
{
    size_t n = 0;
    while (n < m_s.size() && InSet(m_s[n], charSet))
        ++n;
    return CString(m_s.substr(0, n));
}

// With a null or empty set nothing stops the scan and the whole text comes back, where
// SpanIncluding would return an empty string.
CString CString::SpanExcluding(const char* charSet) const
{
    size_t n = 0;
    while (n < m_s.size() && !InSet(m_s[n], charSet))
        ++n;
    return CString(m_s.substr(0, n));
}

// Returns the next non-empty token and moves start behind it; start becomes -1 when none is left.
// On "a,,b" with "," the first call returns "a" and sets start to 2, the second skips the comma
// there, returns "b" and sets 4, and the third sets -1.
CString CString::Tokenize(const char* delimiters, int& start) const
{
    if (start < 0)
        return CString();
    size_t i = static_cast<size_t>(start);
    // Without delimiters the whole rest is one token; start then stands at the end, so the
    // following call reports -1.
    if (!delimiters || !*delimiters)
    {
        if (i < m_s.size())
        {
            start = GetLength();
            return CString(m_s.substr(i));
        }
        start = -1;
        return CString();
    }
    while (i < m_s.size() && InSet(m_s[i], delimiters))
        ++i;
    if (i >= m_s.size())
    {
        start = -1;
        return CString();
    }
    size_t e = i;
    while (e < m_s.size() && !InSet(m_s[e], delimiters))
        ++e;
    start = static_cast<int>(e < m_s.size() ? e + 1 : e);
    return CString(m_s.substr(i, e - i));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || static_cast<size_t>(start) >= m_s.size())
        return -1;
    const size_t p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the search for a char, start may equal the length here: an empty sub is found at that
    // place.
    if (!sub || start < 0 || static_cast<size_t>(start) > m_s.size())
        return -1;
    const size_t p = m_s.find(sub, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const
{
    const size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* charSet) const
{
    for (size_t i = 0; i < m_s.size(); ++i)
        if (InSet(m_s[i], charSet))
            return static_cast<int>(i);
    return -1;
}

CString& CString::MakeUpper()
{
    std::transform(m_s.begin(), m_s.end(), m_s.begin(), ToUpperAscii);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_s.begin(), m_s.end(), m_s.begin(), ToLowerAscii);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

// Trimming the right end first leaves fewer bytes for the erase at the front to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char target) { return TrimRight(target).TrimLeft(target); }
CString& CString::Trim(const char* targets) { return TrimRight(targets).TrimLeft(targets); }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char target)
{
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == target)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char* targets)
{
    size_t i = 0;
    while (i < m_s.size() && InSet(m_s[i], targets))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsSpace(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(char target)
{
    while (!m_s.empty() && m_s.back() == target)
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* targets)
{
    while (!m_s.empty() && InSet(m_s.back(), targets))
        m_s.pop_back();
    return *this;
}

int CString::Replace(char oldCh, char newCh)
{
    int n = 0;
    for (char& c : m_s)
        if (c == oldCh)
        {
            c = newCh;
            ++n;
        }
    return n;
}

int CString::Replace(const char* oldText, const char* newText)
{
    // An empty search text would be found at the same place again and again without moving pos, so
    // it is turned away.
    if (!oldText || !*oldText)
        return 0;
    const std::string from(oldText);
    const std::string to(newText ? newText : "");
    std::string out;
    int n = 0;
    size_t pos = 0;
    for (;;)
    {
        // The search runs over the old text only, so inserted text is never searched again.
        // Replacing "aa" by "b" in "aaa" hits at 0, goes on at 2 and ends with "ba" and a count of
        // 1.
        const size_t hit = m_s.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(m_s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++n;
    }
    if (n)
    {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    const size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    index = std::clamp(index, 0, GetLength());
    m_s.insert(m_s.begin() + index, ch);
    return GetLength();
}

int CString::Insert(int index, const char* s)
{
    index = std::clamp(index, 0, GetLength());
    if (s)
        m_s.insert(static_cast<size_t>(index), s);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    // A negative index has become 0 without shortening count: Delete(-2, 3) on "abcdef" leaves
    // "def".
    if (count > 0 && index < GetLength())
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

void CString::Truncate(int length)
{
    if (length >= 0 && length < GetLength())
        m_s.resize(static_cast<size_t>(length));
}

char* CString::GetBuffer(int minLength)
{
    // The growth counts as text at once: after GetBuffer(260) on "abc" the length is 260 until
    // ReleaseBuffer cuts it back.
    if (minLength > GetLength())
        m_s.resize(static_cast<size_t>(minLength), '\0');
    return m_s.data();
}

char* CString::GetBufferSetLength(int length)
{
    m_s.resize(static_cast<size_t>(std::max(length, 0)), '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(m_s.c_str()));
    // The length can only shrink here, so a caller cannot lay claim to bytes that GetBuffer did
    // not provide.
    m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}
