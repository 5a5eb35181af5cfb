#pragma once
// Program settings by section and key that the program reads at run time (update rates, servers
// and the like). Values not set keep the caller's default. The program loads them at its start from
// an INI file ("[section]" lines, then "key = value" lines; ";" and "#" start comments); sections and
// keys are found without regard to letter case. A value that a caller reads as a number but that
// is no number reads as the caller's default.

#include "win/String.h"

#include <string>
#include <vector>

namespace quarnet
{
class AppConfig
{
public:
    static int GetInt(const CString& section, const CString& key, int defaultValue);
    static void SetInt(const CString& section, const CString& key, int value);
    // A value set as an int reads as that number.
    static double GetDouble(const CString& section, const CString& key, double defaultValue);
    static void SetDouble(const CString& section, const CString& key, double value);
    // Texts (server names, rules) are kept apart from the numbers.
    static CString GetString(const CString& section, const CString& key, const CString& defaultValue);
    static void SetString(const CString& section, const CString& key, const CString& value);
    // Forgets every value.
    static void Clear();

    // The largest settings file read (bytes); a larger one is refused whole.
    static constexpr long long kMaxFileSize = 1 << 20;
    // Sets the values of the regular file open at fd (win/RegularFile.h), which path names in the
    // problems; the others stay as they are. The file is read up to kMaxFileSize whatever its size
    // said at the open. Lines that are neither a section, a setting, a comment nor empty are
    // skipped; each fault (a file that cannot be read or is too large, lines not understood, at most
    // a few of them named) adds one text to problems. False when the file could not be read; no
    // value changes then.
    static bool Load(int fd, const CString& path, std::vector<CString>& problems);
    // Load of a file's text; source names it in the problems.
    static void LoadText(const std::string& text, const CString& source, std::vector<CString>& problems);
    // Whether the value is there, and its text as the file or a setter gave it.
    static bool GetText(const CString& section, const CString& key, CString& text);
};
} // namespace quarnet
