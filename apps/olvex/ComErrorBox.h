#pragma once
// The message box that tells the user of a failed call to another program: the error's standard
// message, then, after an empty line, the error's own description when it has one.

#include "win/String.h"
#include "win/Types.h"

class _com_error;

namespace quarnet
{
CString FormatComErrorText(const _com_error& error);
// Shown with the caller's button and icon flags; the button chosen.
int ShowComErrorBox(const _com_error& error, UINT type);
} // namespace quarnet
