#pragma once
// General helpers of the whole system: paths and file names, the program's folder, numbers as
// text independent of the user's locale, and keeping windows on screen.

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{

// Paths and files. Both "\" and "/" separate path components.

// The folder of the running program (not of a library), without a trailing separator; empty when
// the program's file name cannot be read.
CString GetPathToExe();
// Splits a path. name receives file name + extension; folder receives drive + directory, then with
// withSlash a backslash is appended unless it already ends with "\" or "/" (an empty folder becomes
// "\"), without it one trailing "\" or "/" is removed. Either output may be null.
void SplitPath2(CString path, CString* folder, CString* name, int withSlash);
// base receives the path without its extension, ext the extension without its dot.
void SplitName2(const CString& path, CString* base, CString* ext);
// Replaces the extension; an empty one removes it.
void ReplaceExtension(CString& path, const CString& ext);
// Splits "name,index" at the last comma when the tail is wholly a decimal number (an empty tail
// gives 0); otherwise name is the whole text and index 0. Double quotes are trimmed from both ends
// of the name.
void SplitNameAndIndex(const CString& text, CString* name, int* index);
// A name "~flr<hex><suffix>" that does not exist in the folder (the name only). Throws
// CFileException (directoryFull, naming the folder) when no free name is found in a bounded number
// of tries.
CString MakeUniqueFileName(const char* folder, const char* suffix);
// The same with the suffix given as an extension; the prefix is not used.
CString MakeUniqueFileName(const char* folder, const char* prefix, const char* extension);
// How many names MakeUniqueFileName tries before it gives up.
constexpr int kMaxUniqueNameTries = 10001;
// Where the numbers in unique and temporary names come from: values from 0 to 0x7FFFFFFF, well
// spread. Tests install their own source (null restores the default one).
using RandomNameSource = unsigned (*)();
void SetRandomNameSource(RandomNameSource source);
unsigned RandomNameNumber();
// The user's temporary folder without a trailing separator.
CString GetTempDirectory();

// Windows. They need the window layer: a program's start-up call (InstallBasaltIntoWindowLayer,
// basalt/WindowLayer.h) installs their implementations; without it they do nothing and return 0.
// Keeps the window inside the work area of its monitor; non-zero when it was already inside.
int EnsureWindowOnScreen(HWND hwnd);
// Moves (never resizes) the window into the bounds; non-zero when it was already inside.
int EnsureWindowInRect(HWND hwnd, const RECT& bounds);
struct WindowPlacementHooks
{
    int (*ensureWindowOnScreen)(HWND) = nullptr;
    int (*ensureWindowInRect)(HWND, const RECT&) = nullptr;
};
void SetWindowPlacementHooks(const WindowPlacementHooks& hooks);

// Numbers and text.

// Parses a number written with the user's decimal separator or the classic one (leading white
// space and "+" are accepted, as by strtod). 1 when the whole text is the number; 0 otherwise, with
// the value set to the longer numeric prefix (untouched for a null or empty text). end, when
// given, receives where parsing stopped.
int StringToDouble(const char* text, double* value, char** end = nullptr);
// Fixed-point text of at most width characters (buffer of width + 1), up to 10 decimals, cut (not
// rounded) to the width, no exponent. 0 when the sign and integer part do not fit, or the value
// is not finite; nothing is written then.
int DoubleToString(double value, char* buffer, int width);
CString IntToString(int value);
// Each byte as two upper-case hexadecimal digits.
CString BytesToHex(const CString& bytes);
// UTF-8 to the system code page (which is UTF-8 here): invalid sequences become the default
// character.
CString Utf8ToString(const CString& utf8);

} // namespace quarnet
