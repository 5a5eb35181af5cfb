/*
 * Checks the conversions between code pages, UTF-8 and UTF-16, through both the Windows functions
 * and the std::string helpers built for this layer. Most tests are tables whose rows give the same
 * text in several encodings, converted in each direction and compared. Two helpers wrap the
 * Windows habit of asking for the size first and converting second, and check that both calls
 * agree. Several tables also save their inputs as seeds for the code-page fuzz target, so the seed
 * layout must stay in step with what that target reads.
 */
#include "win/CodePage.h"

#include "win/Error.h"

#include "testsupport/ByteBuilder.h"
#include "testsupport/Seeds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using quarnet::win::CodePageToUtf8;
using quarnet::win::Utf8ToCodePage;

// The input of the code-page fuzz target: code page, flags, then the text.
void SaveSeed(const std::string& name, UINT codePage, std::string_view bytes, DWORD flags = 0)
{
    quarnet::test::ByteBuilder seed;
    // The fuzz target reads the code page low byte first, so 1252 (0x04E4) is stored as E4 04. The
    // flags byte is 1 only for strict conversion, and everything after these three bytes is text.
    seed.U16LE(static_cast<uint16_t>(codePage)).U8(flags == MB_ERR_INVALID_CHARS ? 1 : 0).Chars(bytes);
    quarnet::test::SaveFuzzSeed("platform/win/fuzz/corpus/codepage", name, seed.Bytes());
}

std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0)
{
    // With no output buffer the call only reports how many UTF-16 units are needed.
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n <= 0)
        return out;
    // The output has exactly the reported size, so a count that was too small would fail here and
    // one that was too large would not match.
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    return out;
}

// Converts back in the same two steps. `usedDefault` goes to both calls, and for text that
// converts it holds the answer of the second.
std::string ToBytes(UINT cp, const std::u16string& wide, BOOL* usedDefault = nullptr)
{
    const int n =
        WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(static_cast<size_t>(n), '\0');
    if (n <= 0)
        return out;
    EXPECT_EQ(
        WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, usedDefault), n);
    return out;
}

TEST(CodePageTest, Utf8Windows1252AndUtf16RoundTrip)
{
    struct Case
    {
        const char* utf8;
        std::string cp1252;
        std::u16string utf16;
    };
    // Some literals are split in two because a hex escape swallows every hex digit after it:
    // "\xB0C" would be read as one escape, not as the degree sign and a C. Keep the split when
    // adding rows whose next letter is a to f or a digit.
    const Case cases[] = {
        {"25 \xC2\xB0"
         "C",
         "25 \xB0"
         "C",
         u"25 \u00B0C"},
        {"\xE2\x82\xAC 12", "\x80 12", u"\u20AC 12"},
        {"Stra\xC3\x9F"
         "e \xC3\x84",
         "Stra\xDF"
         "e \xC4",
         u"Stra\u00DFe \u00C4"},
        {"\xE2\x80\xA6\xC5\x92\xC5\xB8\xC3\xBF", "\x85\x8C\x9F\xFF", u"\u2026\u0152\u0178\u00FF"},
        // The five bytes Windows-1252 leaves undefined stand for the C1 controls of their value.
        {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        {"plain ascii", "plain ascii", u"plain ascii"},
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        SaveSeed("cp1252-" + std::to_string(seed), 1252, c.cp1252);
        // The number goes up only after both names are built, so the two seeds of a row share it.
        // A row inserted in the middle renames the seeds after it.
        SaveSeed("utf8-" + std::to_string(seed++), CP_UTF8, c.utf8);
        // Each row is checked along every path: directly between the code page and UTF-8, and
        // through UTF-16 both ways.
        EXPECT_EQ(Utf8ToCodePage(c.utf8, 1252), c.cp1252);
        EXPECT_EQ(CodePageToUtf8(c.cp1252, 1252), c.utf8);
        EXPECT_EQ(ToWide(CP_UTF8, c.utf8), c.utf16);
        EXPECT_EQ(ToWide(1252, c.cp1252), c.utf16);
        EXPECT_EQ(ToBytes(1252, c.utf16), c.cp1252);
        EXPECT_EQ(ToBytes(CP_UTF8, c.utf16), c.utf8);
        EXPECT_EQ(ToWide(CP_ACP, c.utf8), c.utf16); // the system code page is UTF-8
    }
}

TEST(CodePageTest, EveryWindows1252ByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::u16string wide = ToWide(1252, all);
    // One unit per byte: none is dropped, and none is merged with its neighbour.
    ASSERT_EQ(wide.size(), 256u);
    // Starts as TRUE so that the check below proves the conversion cleared it.
    BOOL usedDefault = TRUE;
    EXPECT_EQ(ToBytes(1252, wide, &usedDefault), all);
    EXPECT_FALSE(usedDefault);
    const auto utf8 = CodePageToUtf8(all, 1252);
    ASSERT_TRUE(utf8);
    EXPECT_TRUE(quarnet::win::IsValidUtf8(*utf8));
    EXPECT_EQ(Utf8ToCodePage(*utf8, 1252), all);
}

TEST(CodePageTest, FollowsTheSizeConventionsOfWindows)
{
    EXPECT_EQ(GetACP(), 65001u);
    EXPECT_STREQ(quarnet::win::DegreeSign(), "\xC2\xB0");

    // -1: up to and including the NUL; 0 for the output: the size needed.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC2\xB0", -1, nullptr, 0), 4);
    WCHAR wide[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC2\xB0", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"ab\u00B0");
    // The degree sign takes two bytes in UTF-8 and one in Windows-1252. With "ab" and the NUL that
    // makes 2 + 2 + 1 = 5 here and 2 + 1 + 1 = 4 in the next conversion.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab\u00B0", -1, nullptr, 0, nullptr, nullptr), 5);
    char narrow[8] = {};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab\u00B0", -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "ab\xB0");

    struct Failure
    {
        const char* what;
        std::function<int()> call;
        DWORD error;
    };
    // Each row breaks one rule. The arrays hold 8 elements, but the "too small" rows announce only
    // 2 for three characters, so the stated size counts and not the real one. Of the negative
    // lengths only -1 has a meaning. The strict rows fail only because of their flag; without it,
    // bad input is replaced.
    const Failure failures[] = {
        {"output too small", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2); },
         static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)},
        {"narrow output too small",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 2, nullptr, nullptr); },
         static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)},
        {"empty input", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"null input", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"negative length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 8); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"unknown code page", [&] { return MultiByteToWideChar(12345, 0, "abc", 3, wide, 8); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"null output with a size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 8); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"default character with UTF-8",
         [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "#", nullptr); },
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"invalid UTF-8, strict",
         [&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8); },
         static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)},
        {"lone surrogate, strict",
         [&] { return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD800", 2, narrow, 8, nullptr, nullptr); },
         static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)},
        {"lone lead byte of code page 932, strict",
         [&] { return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x81", 2, wide, 8); },
         static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)},
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.what);
        // Cleared for each row, so that an error left by the row before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(f.call(), 0);
        EXPECT_EQ(GetLastError(), f.error);
    }
    EXPECT_FALSE(IsValidCodePage(12345));
    // CP_ACP stands for whichever code page the system uses and is not one itself, so it is not
    // valid here although the conversions accept it.
    EXPECT_FALSE(IsValidCodePage(CP_ACP));
    EXPECT_TRUE(IsValidCodePage(1252));
}

TEST(CodePageTest, IllFormedUtf8BecomesOneReplacementPerBrokenSequence)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u16string wide;
    };
    // A sequence that starts correctly and breaks off counts once: E2 82 lacks only its third byte
    // and gives one U+FFFD. Bytes that cannot belong together count one by one. C0 never starts a
    // character, so C0 AF gives two; after ED only 80 to 9F may follow, so ED A0 80 gives three;
    // after F4 only 80 to 8F may follow, so F4 90 80 80 gives four.
    const Case cases[] = {
        {"stray byte",
         "a\xFF"
         "b",
         u"a\uFFFDb"},
        {"sequence cut at the end", "a\xE2\x82", u"a\uFFFD"},
        {"sequence cut by ASCII",
         "\xE2\x82"
         "c",
         u"\uFFFDc"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"four-byte character", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every second row is saved with the strict flag, so the seeds reach both the replacing
        // and the refusing path.
        SaveSeed("utf8-illformed-" + std::to_string(seed), CP_UTF8, c.bytes, seed % 2 ? MB_ERR_INVALID_CHARS : 0);
        ++seed;
        EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.wide);
        // Validity is derived from the expected text, which works as long as no row holds a
        // genuine U+FFFD. Only the four-byte character counts as valid here.
        const bool valid = c.wide.find(u'\uFFFD') == std::u16string::npos;
        EXPECT_EQ(quarnet::win::IsValidUtf8(c.bytes), valid);
        // What CodePageToUtf8 gives back is always valid UTF-8.
        const auto repaired = CodePageToUtf8(c.bytes, CP_UTF8);
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(quarnet::win::IsValidUtf8(*repaired));
    }
    // Unpaired surrogates on the wide side become U+FFFD; a pair becomes one character.
    EXPECT_EQ(ToBytes(CP_UTF8, u"a\xDC00"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
    // The surrogate pair is two units of input but one character, four bytes in UTF-8.
    EXPECT_EQ(ToBytes(CP_UTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(CodePageTest, CharactersACodePageLacksBecomeTheDefaultCharacter)
{
    BOOL usedDefault = FALSE;
    // Windows-1252 has no Greek capital omega; without a default character from the caller, a
    // question mark takes its place.
    EXPECT_EQ(ToBytes(1252, u"\u03A9 = 1", &usedDefault), "? = 1");
    EXPECT_TRUE(usedDefault);
    char out[8] = {};
    // Code page 1251 lacks the e with acute but has the Cyrillic letter, at C6, so only the first
    // becomes the caller's "#". The length is 2, without the NUL, and so is the result.
    EXPECT_EQ(WideCharToMultiByte(1251, 0, u"\u00E9\u0416", 2, out, 8, "#", &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "#\xC6");
    // Three UTF-8 bytes give one question mark: replacement goes by character, not by byte.
    EXPECT_EQ(Utf8ToCodePage("\xE6\xB8\xA9", 1252), "?");
}

TEST(CodePageTest, ConvertsTheLanguageCodePages)
{
    struct Case
    {
        UINT codePage;
        std::string bytes;
        const char* utf8;
    };
    // The first five rows use one byte per character, the last four two bytes for each. A second
    // byte may look like ASCII, as 78 in the 932 row and 58 in the 950 row do, so a converter that
    // treated bytes below 80 as characters of their own would fail here.
    const Case cases[] = {
        {1250, "\x8A\xB0", "\xC5\xA0\xC2\xB0"},                                // Š°
        {1251, "\xC0\xE1", "\xD0\x90\xD0\xB1"},                                // Аб
        {1253, "\xD9\xEB", "\xCE\xA9\xCE\xBB"},                                // Ωλ
        {1254, "\xD0\xFE", "\xC4\x9E\xC5\x9F"},                                // Ğş
        {1257, "\xC0\xFE", "\xC4\x84\xC5\xBE"},                                // Ąž
        {932, "\x89\xB7\x93\x78\x81\x8B", "\xE6\xB8\xA9\xE5\xBA\xA6\xC2\xB0"}, // 温度°
        {936, "\xCE\xC2\xB6\xC8\xA1\xE3", "\xE6\xB8\xA9\xE5\xBA\xA6\xC2\xB0"}, // 温度°
        {949, "\xBF\xC2\xB5\xB5\xA1\xC6", "\xEC\x98\xA8\xEB\x8F\x84\xC2\xB0"}, // 온도°
        {950, "\xB7\xC5\xAB\xD7\xA2\x58", "\xE6\xBA\xAB\xE5\xBA\xA6\xC2\xB0"}, // 溫度°
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        SaveSeed("cp" + std::to_string(c.codePage), c.codePage, c.bytes);
        EXPECT_TRUE(IsValidCodePage(c.codePage));
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8);
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes);
        // The same bytes once more by way of UTF-16, which the two helpers above do not show.
        EXPECT_EQ(ToBytes(c.codePage, ToWide(c.codePage, c.bytes)), c.bytes);
    }
    // A lead byte without its trail byte, and an unknown code page.
    EXPECT_EQ(ToWide(932, "a\x81"), u"a\uFFFD");
    // These helpers return no value for an unknown code page, whereas reading a file's text field
    // falls back to Windows-1252.
    EXPECT_FALSE(CodePageToUtf8("abc", 12345));
    EXPECT_FALSE(Utf8ToCodePage("abc", 12345));
}

TEST(CodePageTest, FileTextFieldsAndTextFiles)
{
    using quarnet::win::FileTextToString;
    using quarnet::win::StringToFileText;
    using quarnet::win::TextFileToString;
    struct Field
    {
        std::string bytes;
        UINT codePage;
        const char* text;
    };
    // The first row passes its length, 8, because a string built from the literal alone would stop
    // at the NUL and never contain the junk.
    const Field fields[] = {
        {std::string("ABC\0junk", 8), 1252, "ABC"}, // a fixed-length field ends at its first NUL
        {"\xB0"
         "C",
         1252,
         "\xC2\xB0"
         "C"},
        {"\xC0\xE1", 1251, "\xD0\x90\xD0\xB1"},
        {"\xB0"
         "F",
         12345,
         "\xC2\xB0"
         "F"}, // an unknown code page reads as Windows-1252
    };
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(FileTextToString(f.bytes, f.codePage), f.text);
    }
    // Without a code page argument the text is written as Windows-1252, one byte for the degree
    // sign.
    EXPECT_EQ(StringToFileText("25 \xC2\xB0"
                               "C"),
              "25 \xB0"
              "C");
    // The Cyrillic letter is C0 in code page 1251; the Greek one does not exist there and becomes
    // a question mark.
    EXPECT_EQ(StringToFileText("\xD0\x90\xCE\xA9", 1251), "\xC0?");

    struct TextFile
    {
        std::string bytes;
        const char* text;
    };
    // Text files name no code page, so the bytes decide. Valid UTF-8 is kept. FC DF is not valid
    // UTF-8, so that row is read as Windows-1252, where 80 is the euro sign. A leading EF BB BF is
    // removed and settles the matter: a later FF then becomes U+FFFD and not the Windows-1252
    // letter.
    const TextFile files[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"Gr\xFC\xDF"
         "e \x80",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {"\xEF\xBB\xBFkey=1", "key=1"},
        {"\xEF\xBB\xBFkey=\xFF", "key=\xEF\xBF\xBD"}, // declared UTF-8 stays UTF-8
        {"", ""},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(TextFileToString(f.bytes), f.text);
    }
}
} // namespace
