#pragma once
// BSTR: the counted UTF-16 string of automation. The byte length sits in the four bytes before
// the first character and the text is followed by a NUL, so a BSTR can be read as a plain
// NUL-terminated string too. A null BSTR is the empty string.

#include "com/Unknown.h"
#include "win/String.h"

#include <string>
#include <string_view>

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

// NULL when the length cannot be had. Lengths count characters, except in the "ByteLen" forms.
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// FALSE (the old string kept) when the new one cannot be had.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

namespace quarnet::com
{
// The longest BSTR this layer makes, in characters: far beyond any text of the system, and
// small enough that a length read from a file or a socket cannot drive a huge allocation.
constexpr UINT kMaxBstrChars = 0x10000000u;

// UTF-16 of UTF-8 text; bytes that are not UTF-8 become U+FFFD. `valid`, when given, tells
// whether the text was well-formed UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8, bool* valid = nullptr);
// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// Length of a NUL-terminated wide text (0 for null).
size_t OleStrLen(const OLECHAR* s);

// A new BSTR holding the text (system code page, which is UTF-8); NULL when out of memory.
BSTR BstrFromString(std::string_view text);
// The text of a BSTR in the system code page (a null BSTR gives the empty text). The whole
// counted length is taken, embedded NULs included.
CString StringFromBstr(BSTR bstr);
// A new BSTR of text of the system code page, refusing what cannot be converted faithfully:
// E_INVALIDARG for text that is not valid UTF-8 or longer than INT_MAX bytes, E_OUTOFMEMORY.
HRESULT TextToBstr(std::string_view text, BSTR* out);
// The text of a BSTR in the system code page, refusing what cannot be converted faithfully:
// E_INVALIDARG for an unpaired surrogate (the text is left empty).
HRESULT BstrToText(BSTR bstr, CString* out);
// Whole-length comparison of two BSTRs (null equals empty).
bool BstrEqual(BSTR a, BSTR b);
} // namespace quarnet::com
