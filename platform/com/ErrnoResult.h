#pragma once
// A failure of the system (an errno value) as a result code, so that the message of the code is the
// system's own reason ("No space left on device"), as the platform's message text of a code is.

#include "win/Types.h"

namespace quarnet::com
{
// A failure code with the customer bit set, which no code of the platform's own carries, and the
// error number; E_FAIL for 0 or a value that does not fit.
HRESULT HResultFromErrno(int errnoValue);
// The error number that a code of HResultFromErrno carries; 0 for any other code.
int ErrnoFromHResult(HRESULT hr);
} // namespace quarnet::com
