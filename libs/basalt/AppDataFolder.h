#pragma once
// The user's own application-data folder of a company and product, where a program keeps what
// belongs to one user (window places, chosen sets).

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
// "<user application data>/<company>/<product>[/<sub>]", created when missing. FALSE (folder
// emptied) when it cannot be made.
BOOL GetAppDataFolder(CString& folder, const CString& company, const CString& product, const CString& sub);
} // namespace quarnet
