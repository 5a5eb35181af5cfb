/*
 * Wraps a std::string in the interface of the Windows framework's string class, so that code
 * written for it can pass text to C functions and to the standard library alike. Constructors and
 * the LPCTSTR conversion are implicit, which lets literals, characters, std::string and CString
 * mix in expressions. Short members are defined inline, and the free operators build on += and
 * Compare. The hash specialization lets the type serve as a key in unordered containers.
 */
#pragma once
// CString: 8-bit text in the system code page, which is UTF-8 here (GetACP answers 65001).
// The members are the ones the system's code uses; indexes and lengths count bytes, as with
// the 8-bit string of the Windows framework. Case mapping and case-insensitive comparison
// act on ASCII letters only.

#include "win/Types.h"

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

class CString
{
public:
    CString() = default;
    // Null becomes the empty string, so a pointer that may be null can be passed on without a
    // check.
    CString(const char* s) : m_s(s ? s : "") {}
    // Takes exactly length bytes and does not stop at a NUL, so s must have that many to read. A
    // length of 0 or less gives an empty string.
    CString(const char* s, int length) : m_s(s ? std::string(s, length > 0 ? static_cast<size_t>(length) : 0) : "") {}
    // Repeats ch, so CString('-', 3) is "---"; a repeat of 0 or less gives an empty string.
    CString(char ch, int repeat = 1) : m_s(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
    CString(std::string s) : m_s(std::move(s)) {}
    // The view needs no closing NUL, since its own length decides how much is copied.
    CString(std::string_view s) : m_s(s) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* s)
    {
        m_s = s ? s : "";
        return *this;
    }
    // The result has length 1 for every ch, NUL included.
    CString& operator=(char ch)
    {
        m_s.assign(1, ch);
        return *this;
    }
    CString& operator=(const std::string& s)
    {
        m_s = s;
        return *this;
    }

    // Access
    operator LPCTSTR() const { return m_s.c_str(); }
    // The pointer stays valid only until the string is changed or destroyed.
    LPCTSTR GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    // Counts embedded NULs too, and a character beyond ASCII as its two to four UTF-8 bytes.
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    // Returns a copy of the byte, so writing has to go through SetAt.
    char operator[](int index) const { return GetAt(index); }

    // Concatenation
    CString& operator+=(const CString& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CString& operator+=(const char* s)
    {
        // A null pointer adds nothing.
        if (s)
            m_s += s;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_s += ch;
        return *this;
    }
    // Copies length bytes without looking for a NUL, so s must hold at least that many; a negative
    // length adds nothing.
    void Append(const char* s, int length) { m_s.append(s, length > 0 ? static_cast<size_t>(length) : 0); }
    void AppendChar(char ch) { m_s += ch; }

    // Comparison: <0, 0, >0 as strcmp and _stricmp.
    int Compare(const char* s) const;
    int CompareNoCase(const char* s) const;
    // Collation is plain byte order here and knows no locale, so "Z" sorts before "a".
    int Collate(const char* s) const { return Compare(s); }
    int CollateNoCase(const char* s) const { return CompareNoCase(s); }

    // Formatting (printf syntax, classic "C" number notation)
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // The attribute counts the hidden this as argument 1, hence 2 for the format and 3 for the
    // first value; with it the compiler checks the arguments against the format.
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* format, va_list args);

    // Extraction
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* charSet) const;
    CString SpanExcluding(const char* charSet) const;
    // Begin with start at 0 and pass the same variable to each call; the tokens are used up when
    // it comes back as -1.
    CString Tokenize(const char* delimiters, int& start) const;

    // Searching: -1 when not found.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;

    // Changing
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(char target);
    CString& Trim(const char* targets);
    CString& TrimLeft();
    CString& TrimLeft(char target);
    CString& TrimLeft(const char* targets);
    CString& TrimRight();
    CString& TrimRight(char target);
    CString& TrimRight(const char* targets);
    int Replace(char oldCh, char newCh);
    // The two Replace overloads and Remove return how many places changed, while Insert and Delete
    // return the new length.
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Insert(int index, const char* s);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    // Buffer access: GetBuffer gives at least minLength writable bytes (plus a NUL);
    // ReleaseBuffer(-1) takes the length up to the first NUL.
    char* GetBuffer(int minLength = 0);
    // Sets the length to exactly this many bytes, cutting the text or filling it up with NULs.
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    // Reserves capacity only; the text and its length stay as they are.
    void Preallocate(int length) { m_s.reserve(length > 0 ? static_cast<size_t>(length) : 0); }

private:
    // May hold NUL bytes. str() and GetLength see all of it, whereas functions that take the C
    // string stop at the first NUL.
    std::string m_s;
};

inline CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, const char* b)
{
    CString r(a);
    r += b;
    return r;
}
// A null a becomes an empty string in the constructor, so the result is then just b.
inline CString operator+(const char* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, char b)
{
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(char a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

// Compares the length and every byte, so text behind an embedded NUL counts here, unlike in the
// overloads that go through Compare.
inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
// Compare needs a CString on its left, so the operands swap and the sign turns round: a < b is
// asked as b > a.
inline bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
inline bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

// Hashes the whole content, the same bytes that == between two CStrings compares, so equal keys
// get equal hashes.
template <> struct std::hash<CString>
{
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};

// The C runtime's case-insensitive comparisons of 8-bit text (ASCII letters).
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
