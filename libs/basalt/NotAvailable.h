#pragma once
// The message of a feature whose part of the program is not in this version: "<what> is not
// available in this version." shown in an information box.

#include "win/String.h"

namespace quarnet
{
CString NotAvailableText(const CString& what);
void ShowNotAvailable(const CString& what);
} // namespace quarnet
