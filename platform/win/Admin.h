#pragma once
// Administrator rights. There is no elevation here: a user counts as an administrator when the
// machine hive (HKEY_LOCAL_MACHINE) can be written, which is what the programs need those rights for.
// Tests take them away with quarnet::win::SetHiveReadOnly(HKEY_LOCAL_MACHINE, true).

#include "win/Types.h"

BOOL IsUserAnAdmin();
