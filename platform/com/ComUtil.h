#pragma once
// The COM support classes: _com_error, _bstr_t and _variant_t.

#include "com/BstrT.h"
#include "com/ComError.h"
#include "com/VariantT.h"
