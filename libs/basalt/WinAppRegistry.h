#pragma once
// Values of the program instance's own registry profile (the application's key, a file store on
// this platform): the root of the profile with an empty section name, else a section under it.
// Without an application object nothing is read (defaults) and nothing is written (false).

#include "win/String.h"

namespace quarnet
{
class WinAppRegistry
{
public:
    explicit WinAppRegistry(const CString& section = CString()) : m_section(section) {}
    CString GetString(const CString& name, const CString& defaultValue) const;
    bool WriteString(const CString& name, const CString& value);
    // A number (REG_DWORD); a value of another type reads as the default.
    int GetInt(const CString& name, int defaultValue) const;
    bool WriteInt(const CString& name, int value);

private:
    CString m_section;
};
} // namespace quarnet
