#pragma once
// Code pages. The system code page is UTF-8 (GetACP answers 65001), so CString text needs no
// conversion; text fields of vendor and legacy files stored in a single-byte or double-byte
// code page are converted when read and written, through the helpers below.
//
// Windows-1252 is converted by a table of our own, exactly as Windows does (0x80 is "€", the
// five undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D become U+0081 ... U+009D); the other
// code pages go through iconv. Characters a code page cannot hold become the default
// character ("?"); no best-fit substitution is made.

#include "win/String.h"
#include "win/Types.h"

#include <optional>
#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

UINT GetACP();   // 65001
UINT GetOEMCP(); // 65001
BOOL IsValidCodePage(UINT codePage);

// As on Windows: cbMultiByte -1 converts up to and including the NUL; cchWideChar 0 returns
// the size needed; 0 on failure with GetLastError ERROR_INVALID_PARAMETER (unknown code page,
// bad lengths or pointers), ERROR_INSUFFICIENT_BUFFER, or ERROR_NO_UNICODE_TRANSLATION for
// bytes that are not valid in the code page when MB_ERR_INVALID_CHARS is given (without it
// they become U+FFFD).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wide, int cchWideChar);
// As on Windows: unpaired surrogates become U+FFFD, or fail with ERROR_NO_UNICODE_TRANSLATION
// under WC_ERR_INVALID_CHARS; characters the code page lacks become defaultChar (or "?") and
// set *usedDefaultChar. For UTF-8 both of those must be null.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWideChar, LPSTR multiByte, int cbMultiByte,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

namespace quarnet::win
{
// Bytes in a code page to UTF-8 (invalid bytes become U+FFFD); none for an unknown code page.
std::optional<std::string> CodePageToUtf8(std::string_view bytes, UINT codePage);
// UTF-8 to bytes of a code page (what it cannot hold becomes "?"); none for an unknown code
// page.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, UINT codePage);

// A text field of a file: the bytes up to the first NUL, in the given code page (an unknown
// one is taken as Windows-1252), as system text.
CString FileTextToString(std::string_view bytes, UINT codePage = 1252);
// System text as the bytes of a file's text field in the given code page (no NUL added).
std::string StringToFileText(const CString& text, UINT codePage = 1252);

// The content of one of the system's own text files: UTF-8 when it is valid UTF-8 (a leading
// byte-order mark is dropped), else Windows-1252.
CString TextFileToString(std::string_view bytes);

// The degree sign in the system code page, for texts compared byte by byte.
const char* DegreeSign();

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
} // namespace quarnet::win
