#pragma once
// Helpers shared by the file, find and file-system parts of this layer. Not for other code.

#include "win/Types.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quarnet::win::detail
{
// The path with every backslash turned into a slash.
std::string Native(std::string_view path);

// The Win32 code for an errno left by an operation on `nativePath`: a missing file whose folder
// is missing as well is ERROR_PATH_NOT_FOUND, as on Windows.
DWORD PathError(int errnoValue, const std::string& nativePath);

// Seconds and nanoseconds since 1970 as 100-nanosecond ticks since 1601.
FILETIME FileTimeFromTimespec(const timespec& t);

// Win32 attributes of a file: directory, read-only (no write permission for the owner), hidden
// (a name starting with a dot), normal when none of these applies.
DWORD AttributesFromStat(const struct stat& st, std::string_view name);

// Windows wildcard matching without regard to ASCII case: '*' any run, '?' one character;
// a pattern ending in ".*" also matches names without a dot ("*.*" matches everything).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Absolute, with "." and ".." resolved textually and doubled separators removed; relative paths
// start at the current folder. Both separators are accepted; the result uses '/'. A trailing
// separator is kept.
std::string FullPath(std::string_view path);

// The part before the last separator ("" when none; "/" for a file in the root).
std::string ParentOf(const std::string& nativePath);
} // namespace quarnet::win::detail
