#pragma once
// Reading a temperature typed into a dialog's edit field.

#include "win/Types.h"

class CWnd;

namespace quarnet
{
// The number typed in the dialog's field id; when the text is no number, the field takes the focus
// with its text selected, the user is told, and false is returned.
bool ReadTemperatureField(CWnd& dialog, UINT id, double& value);
} // namespace quarnet
