#pragma once
// What an installation leaves in the registry for a program: the marker that its first start
// finished the installation (HKEY_LOCAL_MACHINE\Software\<company>\<product>, value
// "InstallationFinished"), the program's registration (value "Path" = the program's file under
// HKEY_CURRENT_USER\Software\<company>\Applications\<product>) and its firewall entry, which this
// system has no counterpart for and only records (CallTrace.h).

#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
BOOL IsInstallationFinished(const CString& company, const CString& product);
// FALSE when the marker cannot be written or removed (the machine hive needs administrator rights).
BOOL SetInstallationFinished(const CString& company, const CString& product, BOOL finished);

BOOL RegisterApplication(const CString& company, const CString& product);
BOOL UnregisterApplication(const CString& company, const CString& product);
void AddApplicationToFirewall(const CString& programPath);
} // namespace quarnet
