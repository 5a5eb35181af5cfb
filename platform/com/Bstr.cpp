/*
 * Allocates, measures, compares and frees counted UTF-16 strings, and converts them to and from
 * UTF-8. New strings come from Allocate, which stores the byte count ahead of the text and zeros
 * behind it; the length functions read that count back, and SysFreeString steps back to the start
 * of the block. A pointer that Allocate did not make must therefore not reach them. Some
 * conversions pass malformed text on with replacements, while TextToBstr and BstrToText check it
 * and return an error.
 */
#include "com/Bstr.h"
#include "com/VarCompare.h"

#include "win/CodePage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// The allocation holds a 4-byte padding word, the 4-byte byte count, the characters and a NUL
// character, so the string itself is 8-byte aligned.
constexpr size_t kHeader = 8;

BSTR Allocate(UINT byteLength)
{
    // The limit is 0x10000000 characters of 2 bytes, 0x20000000 bytes in all, so adding the header
    // and the terminator to an accepted length cannot wrap.
    if (byteLength > quarnet::com::kMaxBstrChars * sizeof(OLECHAR))
        return nullptr;
    // The 3 spare bytes cover both cases: 4 bytes of text get their NUL at offsets 4 and 5, while
    // 5 bytes need zeros at 5, 6 and 7 so that the character at offset 6 is a NUL.
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + byteLength + sizeof(OLECHAR) + 1));
    if (block == nullptr)
        return nullptr;
    const uint32_t length = byteLength;
    std::memcpy(block + 4, &length, 4);
    // Two zero bytes after the text whatever its byte length, so an odd byte count still ends
    // in a NUL character.
    std::memset(block + kHeader + byteLength, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kHeader);
}

unsigned char* BlockOf(BSTR s)
{
    return reinterpret_cast<unsigned char*>(s) - kHeader;
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (psz == nullptr)
        return nullptr;
    const size_t n = quarnet::com::OleStrLen(psz);
    if (n > quarnet::com::kMaxBstrChars)
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    // Checked before the multiplication, because the byte count has to fit a UINT: 0x80000001
    // characters would come out as 2 bytes.
    if (ui > quarnet::com::kMaxBstrChars)
        return nullptr;
    BSTR s = Allocate(ui * sizeof(OLECHAR));
    if (s == nullptr)
        return nullptr;
    if (strIn)
        std::memcpy(s, strIn, ui * sizeof(OLECHAR));
    else
        std::memset(s, 0, ui * sizeof(OLECHAR));
    return s;
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    BSTR s = Allocate(len);
    if (s == nullptr)
        return nullptr;
    if (psz)
        std::memcpy(s, psz, len);
    else
        std::memset(s, 0, len);
    return s;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (pbstr == nullptr)
        return FALSE;
    // A null text counts as length 0 here, so the old string is replaced by an empty one, not by
    // null.
    const size_t n = quarnet::com::OleStrLen(psz);
    if (n > quarnet::com::kMaxBstrChars)
        return FALSE;
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (pbstr == nullptr)
        return FALSE;
    // The new text may lie inside the old string: copy first, free afterwards.
    BSTR s = SysAllocStringLen(psz, len);
    if (s == nullptr)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = s;
    return TRUE;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        std::free(BlockOf(bstrString));
}

UINT SysStringLen(BSTR pbstr)
{
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR bstr)
{
    if (bstr == nullptr)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, BlockOf(bstr) + 4, 4);
    return length;
}

namespace quarnet::com
{
size_t OleStrLen(const OLECHAR* s)
{
    if (s == nullptr)
        return 0;
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

std::u16string Utf8ToUtf16(std::string_view utf8, bool* valid)
{
    if (valid)
        *valid = quarnet::win::IsValidUtf8(utf8);
    if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX))
        return std::u16string();
    // The first call only measures. Since the source length is passed explicitly, the result
    // counts no terminator and sizes the string exactly.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return std::u16string();
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    // A UTF-16 unit yields at most 3 bytes of UTF-8 (a surrogate pair gives 4 for its two units),
    // so this bound keeps the result within an int.
    if (utf16.empty() || utf16.size() > static_cast<size_t>(INT_MAX) / 3)
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

BSTR BstrFromString(std::string_view text)
{
    const std::u16string wide = Utf8ToUtf16(text);
    if (wide.size() > kMaxBstrChars)
        return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT TextToBstr(std::string_view text, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // Utf8ToUtf16 returns an empty string for text this long, which could otherwise pass for a
    // successful conversion.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return E_INVALIDARG;
    bool valid = true;
    const std::u16string wide = Utf8ToUtf16(text, &valid);
    if (!valid)
        return E_INVALIDARG;
    if (wide.size() > kMaxBstrChars)
        return E_OUTOFMEMORY;
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT BstrToText(BSTR bstr, CString* out)
{
    if (out == nullptr)
        return E_POINTER;
    out->Empty();
    const std::u16string_view text(bstr ? bstr : u"", SysStringLen(bstr));
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        // A high surrogate must be followed at once by a low one, and the pair is stepped over
        // together: D83D DE00 passes, D83D 0041 is refused.
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return E_INVALIDARG;
            ++i;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            return E_INVALIDARG;
    }
    *out = CString(Utf16ToUtf8(text));
    return S_OK;
}

CString StringFromBstr(BSTR bstr)
{
    return CString(Utf16ToUtf8(std::u16string_view(bstr ? bstr : u"", SysStringLen(bstr))));
}

bool BstrEqual(BSTR a, BSTR b)
{
    const UINT na = SysStringLen(a);
    return na == SysStringLen(b) && (na == 0 || std::memcmp(a, b, na * sizeof(OLECHAR)) == 0);
}
} // namespace quarnet::com

// Orders by the value of the UTF-16 units without locale rules: the LCID is ignored, and 'Z' (5A)
// sorts before 'a' (61). If one string is a prefix of the other, the shorter is less, so "ab"
// against "abc" gives VARCMP_LT.
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID, ULONG dwFlags)
{
    if (dwFlags != 0)
        return E_INVALIDARG;
    const UINT left = SysStringLen(bstrLeft);
    const UINT right = SysStringLen(bstrRight);
    for (UINT i = 0; i < left && i < right; ++i)
        if (bstrLeft[i] != bstrRight[i])
            return bstrLeft[i] < bstrRight[i] ? VARCMP_LT : VARCMP_GT;
    return left == right ? VARCMP_EQ : (left < right ? VARCMP_LT : VARCMP_GT);
}
