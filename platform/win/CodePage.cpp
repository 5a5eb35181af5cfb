/*
 * Converts text between code pages, UTF-8 and UTF-16, with UTF-32 characters as the meeting point.
 * A conversion looks up its code page, decodes the input into a char32_t string, then encodes that
 * string into the target form, so no pair of code pages needs code of its own. UTF-8 and
 * Windows-1252 are handled by hand, the others by iconv descriptors cached per thread. The helpers
 * append to their output and may leave part of a result behind on failure, so callers drop or
 * clear it before falling back.
 */
#include "win/CodePage.h"

#include "win/Error.h"

#include <cerrno>
#include <cstring>
#include <map>

#include <iconv.h>

namespace quarnet::win
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

enum class Kind
{
    Utf8,
    Windows1252,
    Iconv
};

// How to convert one code page. iconvName is null except for Kind::Iconv, where it points at a
// literal in the table below and so stays valid for the whole run.
struct CodePageInfo
{
    Kind kind;
    const char* iconvName;
};

// The code pages we know besides UTF-8 and Windows-1252, with their names in iconv.
struct IconvRow
{
    UINT codePage;
    const char* name;
};
// UTF-8 and 1252 are missing because Lookup settles them before it scans this table. A code page
// added here is at once accepted by Lookup and IsValidCodePage, whether or not iconv can open its
// name; that shows only at the first conversion.
const IconvRow kIconvCodePages[] = {
    {437, "CP437"},         {850, "CP850"},         {852, "CP852"},        {866, "CP866"},        {874, "CP874"},
    {932, "CP932"},         {936, "CP936"},         {949, "CP949"},        {950, "CP950"},        {1250, "CP1250"},
    {1251, "CP1251"},       {1253, "CP1253"},       {1254, "CP1254"},      {1255, "CP1255"},      {1256, "CP1256"},
    {1257, "CP1257"},       {1258, "CP1258"},       {1361, "CP1361"},      {20127, "ASCII"},      {20866, "KOI8-R"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {54936, "GB18030"},
};

// Finds the way to convert a code page, or nothing when it is unknown. The four pseudo code pages
// resolve to UTF-8, in step with GetACP and GetOEMCP.
std::optional<CodePageInfo> Lookup(UINT codePage)
{
    switch (codePage)
    {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
    case CP_UTF8:
        return CodePageInfo{Kind::Utf8, nullptr};
    case 1252:
        return CodePageInfo{Kind::Windows1252, nullptr};
    default:
        for (const auto& r : kIconvCodePages)
            if (r.codePage == codePage)
                return CodePageInfo{Kind::Iconv, r.name};
        return std::nullopt;
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the undefined ones map to the C1 control of that value.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80 to 0x9F a byte is its own character number, as in Latin-1. Byte 0x80 takes entry 0
// of the table and gives U+20AC; 0xE9 stays U+00E9.
char32_t Decode1252Byte(unsigned char b)
{
    return b >= 0x80 && b <= 0x9F ? k1252High[b - 0x80] : b;
}

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int Encode1252Char(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // The range 0x80 to 0x9F has to be searched, since most of its characters lie elsewhere.
    // U+0081 is found at index 1 and gives byte 0x81, but U+0080 is not in the table and ends as
    // -1.
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Decodes UTF-8; ill-formed sequences are replaced by one U+FFFD per maximal subpart (as
// Unicode recommends), or end the decoding with false when strict.
template <class Sink> bool DecodeUtf8(std::string_view in, bool strict, Sink&& sink)
{
    const size_t n = in.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80)
        {
            sink(static_cast<char32_t>(b));
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        // lo and hi bound the first continuation byte only. The lead bytes that narrow them shut
        // out overlong forms (E0 below A0, F0 below 90), surrogates (ED above 9F) and values above
        // U+10FFFF (F4 above 8F), so no check of cp is needed afterwards.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1, cp = b & 0x1F;
        else if (b == 0xE0)
            need = 2, cp = b & 0x0F, lo = 0xA0;
        else if (b == 0xED)
            need = 2, cp = b & 0x0F, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF)
            need = 2, cp = b & 0x0F;
        else if (b == 0xF0)
            need = 3, cp = b & 0x07, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            need = 3, cp = b & 0x07;
        else if (b == 0xF4)
            need = 3, cp = b & 0x07, hi = 0x8F;
        else
        {
            // Bytes that can start nothing: stray continuation bytes 80 to BF, C0 and C1, and F5
            // to FF.
            if (strict)
                return false;
            sink(kReplacement);
            ++i;
            continue;
        }
        // j runs ahead while i stays on the lead byte. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC and
        // j ends three past i. A sequence cut short by the end of the text, such as E2 82, gives
        // one U+FFFD for both bytes.
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j)
        {
            if (j >= n)
            {
                ok = false;
                break;
            }
            const unsigned char c = static_cast<unsigned char>(in[j]);
            if (c < lo || c > hi)
            {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
            // Later continuation bytes may take the full range again; keeping the narrowed one
            // would refuse valid text.
            lo = 0x80, hi = 0xBF;
        }
        if (!ok)
        {
            if (strict)
                return false;
            sink(kReplacement);
            i = j; // the byte that broke the sequence starts the next one
            continue;
        }
        sink(cp);
        i = j;
    }
    return true;
}

// Writes one to four bytes by the size of the character. Nothing is checked here: callers must
// pass no surrogates and nothing above U+10FFFF, or the output is not valid UTF-8.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000)
        out += static_cast<char16_t>(c);
    else
    {
        // Above U+FFFF a character takes two units. U+1F600 leaves 0xF600; its upper bits 0x3D
        // give D83D and its low ten bits 0x200 give DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// iconv descriptors are not shared between threads: each thread keeps its own, per code page
// and direction, closed when the thread ends.
struct IconvCache
{
    // Keyed by code page and direction, true meaning towards Unicode. Only descriptors that opened
    // are stored, so the destructor can close each entry without a test.
    std::map<std::pair<UINT, bool>, iconv_t> open;
    ~IconvCache()
    {
        for (auto& [key, cd] : open)
            iconv_close(cd);
    }
    iconv_t Get(UINT codePage, const char* name, bool toUnicode)
    {
        const auto key = std::make_pair(codePage, toUnicode);
        auto it = open.find(key);
        if (it != open.end())
        {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr); // back to the initial state
            return it->second;
        }
        // The byte order is named so that iconv neither writes nor expects a byte-order mark, and
        // so that the bytes match ReadUtf32Le and the units built in EncodeIconv on a machine of
        // either order.
        iconv_t cd = toUnicode ? iconv_open("UTF-32LE", name) : iconv_open(name, "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return cd;
        // Reached only on success; a failed open is not remembered, and the next call tries again.
        open.emplace(key, cd);
        return cd;
    }
};
thread_local IconvCache t_iconv;

char32_t ReadUtf32Le(const unsigned char* p)
{
    return static_cast<char32_t>(p[0]) | (static_cast<char32_t>(p[1]) << 8) | (static_cast<char32_t>(p[2]) << 16) |
           (static_cast<char32_t>(p[3]) << 24);
}

// Appends the decoded characters to out. False means the converter could not be opened, iconv
// failed in an unexpected way, or the input was invalid under strict; out may then hold the
// characters decoded so far.
bool DecodeIconv(UINT codePage, const char* name, std::string_view in, bool strict, std::u32string& out)
{
    iconv_t cd = t_iconv.Get(codePage, name, true);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    unsigned char buf[1024];
    while (inLeft > 0)
    {
        char* outp = reinterpret_cast<char*>(buf);
        size_t outLeft = sizeof buf;
        // iconv moves inp and outp even when it fails, so what it converted before the trouble is
        // in buf and must be taken out before the error is looked at.
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Saved at once, because appending to out may allocate and change errno.
        const int error = errno;
        for (unsigned char* p = buf; p + 4 <= reinterpret_cast<unsigned char*>(outp); p += 4)
            out += ReadUtf32Le(p);
        // E2BIG only means that buf is full, after at most 256 characters; the next round goes on
        // from where inp stands.
        if (r != static_cast<size_t>(-1) || error == E2BIG)
            continue;
        // A byte sequence the code page does not define, or one cut off at the end.
        if (strict || (error != EILSEQ && error != EINVAL))
            return false;
        // One U+FFFD for each byte skipped, then a new try at the next byte. A lone lead byte at
        // the end of the input is consumed this way too, which lets the loop finish.
        out += kReplacement;
        ++inp;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Encodes characters; what the code page lacks becomes `fallback`. Returns false only when
// the converter cannot be had.
bool EncodeIconv(UINT codePage, const char* name, const std::u32string& in, char fallback, std::string& out,
                 bool& usedDefault)
{
    iconv_t cd = t_iconv.Get(codePage, name, false);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The characters are laid out byte by byte in little-endian order, as the descriptor expects:
    // U+20AC becomes AC 20 00 00.
    std::string units;
    units.reserve(in.size() * 4);
    for (char32_t c : in)
        for (int k = 0; k < 4; ++k)
            units += static_cast<char>((c >> (8 * k)) & 0xFF);
    char* inp = units.data();
    size_t inLeft = units.size();
    char buf[1024];
    while (inLeft > 0)
    {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        const int error = errno;
        out.append(buf, static_cast<size_t>(outp - buf));
        if (r != static_cast<size_t>(-1) || error == E2BIG)
            continue;
        // Less than one whole unit cannot be skipped, and subtracting 4 from inLeft would wrap
        // around.
        if (inLeft < 4)
            break;
        // The fallback byte goes straight to the output without passing through the converter.
        // Skipping exactly four bytes keeps inp on a character boundary.
        out += fallback;
        usedDefault = true;
        inp += 4;
        inLeft -= 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Stateful encodings end in their initial state.
    char* outp = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    return true;
}

// Bytes of a code page to characters. False on invalid input when strict, and when the code
// page's converter cannot be had.
bool Decode(UINT codePage, const CodePageInfo& info, std::string_view in, bool strict, std::u32string& out)
{
    switch (info.kind)
    {
    case Kind::Utf8:
        return DecodeUtf8(in, strict, [&](char32_t c) { out += c; });
    case Kind::Windows1252:
        // strict plays no part here, as each of the 256 bytes has a character.
        for (char ch : in)
            out += Decode1252Byte(static_cast<unsigned char>(ch));
        return true;
    case Kind::Iconv:
        return DecodeIconv(codePage, info.iconvName, in, strict, out);
    }
    return false;
}

// Appends to out. usedDefault is only ever set to true, so the caller must start it at false;
// UTF-8 can hold every character and leaves both it and fallback alone.
bool Encode(UINT codePage, const CodePageInfo& info, const std::u32string& in, char fallback, std::string& out,
            bool& usedDefault)
{
    switch (info.kind)
    {
    case Kind::Utf8:
        for (char32_t c : in)
            AppendUtf8(out, c);
        return true;
    case Kind::Windows1252:
        for (char32_t c : in)
        {
            const int b = Encode1252Char(c);
            if (b < 0)
                usedDefault = true;
            out += b < 0 ? fallback : static_cast<char>(b);
        }
        return true;
    case Kind::Iconv:
        return EncodeIconv(codePage, info.iconvName, in, fallback, out, usedDefault);
    }
    return false;
}

// Also rewrites the caller's codePage to 1252 when it is unknown, so that the number and the
// returned info still belong together when both are passed on.
CodePageInfo LookupOr1252(UINT& codePage)
{
    if (auto info = Lookup(codePage))
        return *info;
    codePage = 1252;
    return CodePageInfo{Kind::Windows1252, nullptr};
}

std::string ToUtf8(const std::u32string& chars)
{
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        AppendUtf8(out, c);
    return out;
}

std::u32string FromUtf8(std::string_view text)
{
    std::u32string chars;
    chars.reserve(text.size());
    DecodeUtf8(text, false, [&](char32_t c) { chars += c; });
    return chars;
}
} // namespace

// Invalid bytes alone do not make this fail, since decoding is not strict; an iconv code page
// whose converter cannot be opened does give none.
std::optional<std::string> CodePageToUtf8(std::string_view bytes, UINT codePage)
{
    const auto info = Lookup(codePage);
    std::u32string chars;
    if (!info || !Decode(codePage, *info, bytes, false, chars))
        return std::nullopt;
    return ToUtf8(chars);
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, UINT codePage)
{
    const auto info = Lookup(codePage);
    if (!info)
        return std::nullopt;
    std::string out;
    bool usedDefault = false;
    if (!Encode(codePage, *info, FromUtf8(utf8), '?', out, usedDefault))
        return std::nullopt;
    return out;
}

CString FileTextToString(std::string_view bytes, UINT codePage)
{
    // Cut before decoding, so whatever follows the terminator in a fixed-size field is not
    // converted: "abc", NUL, "xyz" gives "abc".
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    const CodePageInfo info = LookupOr1252(codePage);
    std::u32string chars;
    if (!Decode(codePage, info, bytes, false, chars))
    {
        // The failed attempt may have left characters behind. The second one goes through the
        // built-in table and cannot fail, so the caller always gets a text.
        chars.clear();
        Decode(1252, CodePageInfo{Kind::Windows1252, nullptr}, bytes, false, chars);
    }
    return CString(ToUtf8(chars));
}

std::string StringToFileText(const CString& text, UINT codePage)
{
    const CodePageInfo info = LookupOr1252(codePage);
    const std::u32string chars = FromUtf8(text.str());
    std::string out;
    bool usedDefault = false;
    if (!Encode(codePage, info, chars, '?', out, usedDefault))
    {
        out.clear();
        Encode(1252, CodePageInfo{Kind::Windows1252, nullptr}, chars, '?', out, usedDefault);
    }
    return out;
}

CString TextFileToString(std::string_view bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom)
        return CString(ToUtf8(FromUtf8(bytes.substr(bom.size())))); // declared UTF-8: repaired, not reinterpreted
    // The order matters: Windows-1252 accepts any bytes, so UTF-8 has to be tried first. Plain
    // ASCII passes here unchanged, while a lone E9 before a space is not valid UTF-8 and is read
    // below as "é".
    if (IsValidUtf8(bytes))
        return CString(std::string(bytes));
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes)
        AppendUtf8(out, Decode1252Byte(static_cast<unsigned char>(ch)));
    return CString(std::move(out));
}

const char* DegreeSign()
{
    return "\xC2\xB0";
}

// Runs the strict decoder and throws the characters away. Empty text counts as valid.
bool IsValidUtf8(std::string_view text)
{
    return DecodeUtf8(text, true, [](char32_t) {});
}
} // namespace quarnet::win

using namespace quarnet::win;

UINT GetACP()
{
    return CP_UTF8;
}

UINT GetOEMCP()
{
    return CP_UTF8;
}

BOOL IsValidCodePage(UINT codePage)
{
    // The pseudo code pages (CP_ACP ...) are not code pages of their own.
    return codePage > CP_THREAD_ACP && Lookup(codePage) ? TRUE : FALSE;
}

// Converts everything into a buffer of its own first and copies only a result that fits, so wide
// is untouched on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wide, int cchWideChar)
{
    const auto info = Lookup(codePage);
    if (!info || !multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !wide) ||
        (wide && static_cast<const void*>(wide) == static_cast<const void*>(multiByte)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is part of the input, so it is converted and counted in the result as well.
    const size_t length = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    std::u32string chars;
    // A converter that cannot be opened ends here too, with or without MB_ERR_INVALID_CHARS.
    if (!Decode(codePage, *info, std::string_view(multiByte, length), (flags & MB_ERR_INVALID_CHARS) != 0, chars))
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::u16string units;
    units.reserve(chars.size());
    for (char32_t c : chars)
        AppendUtf16(units, c);
    if (units.size() > static_cast<size_t>(INT32_MAX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Counted in UTF-16 units, not characters: U+1F600 counts as two. A size query comes this far
    // too, so it reports invalid bytes just as the real conversion would.
    const int needed = static_cast<int>(units.size());
    if (cchWideChar == 0)
        return needed;
    if (cchWideChar < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, units.data(), units.size() * sizeof(char16_t));
    return needed;
}

// Joins surrogate pairs into characters, encodes them, and copies the bytes only when all of them
// fit.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multiByte, int cbMultiByte,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    const auto info = Lookup(codePage);
    if (!info || !wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte) ||
        (multiByte && static_cast<const void*>(wide) == static_cast<const void*>(multiByte)) ||
        (info->kind == Kind::Utf8 && (defaultChar || usedDefaultChar)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length =
        cchWideChar == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(cchWideChar);
    std::u32string chars;
    chars.reserve(length);
    const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char32_t u = wide[i];
        // The bound on i + 1 keeps a high surrogate in last place from reading past the input.
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and the extra step of i passes over
        // the second half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
        {
            chars += 0x10000 + ((u - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
        {
            if (strict)
            {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            // For Windows-1252 the replacement is itself a character the code page lacks, so it
            // comes out as the default character and sets usedDefault.
            chars += kReplacement;
        }
        else
            chars += u;
    }
    std::string out;
    bool usedDefault = false;
    // Only the first byte of defaultChar is used.
    if (!Encode(codePage, *info, chars, defaultChar ? defaultChar[0] : '?', out, usedDefault))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Written before the size checks, so the caller gets the answer on a size query or with a
    // buffer that is too small as well.
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (out.size() > static_cast<size_t>(INT32_MAX))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(out.size());
    if (cbMultiByte == 0)
        return needed;
    if (cbMultiByte < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, out.data(), out.size());
    return needed;
}
