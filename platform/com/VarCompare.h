#pragma once
// VarBstrCmp: the order of two BSTRs as automation compares them. This layer collates by UTF-16
// code unit in every locale, so the order is case-sensitive and the same on every machine.

#include "com/Bstr.h"

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

// Compares the whole counted lengths (a null BSTR is the empty string); flags other than 0 are
// refused with E_INVALIDARG.
HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
