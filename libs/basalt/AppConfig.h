#pragma once
// Program settings by section and key that the program reads at run time (update rates and the
// like). Values not set keep the caller's default.

#include "win/String.h"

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
};
} // namespace quarnet
