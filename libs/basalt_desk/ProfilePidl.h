#pragma once
// Item-ID lists kept in the program's profile (a binary entry). A list read back is checked before
// use: damaged bytes read as no list.

#include "basalt_desk/Pidl.h"
#include "win/String.h"

namespace quarnet
{
// FALSE (pidl emptied) when the entry is missing or does not hold a well-formed list.
BOOL GetProfilePidl(const CString& section, const CString& entry, CPidl& pidl);
BOOL WriteProfilePidl(const CString& section, const CString& entry, LPCITEMIDLIST pidl);
} // namespace quarnet
