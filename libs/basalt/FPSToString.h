#pragma once
// The text of a frame rate as the program shows it: at most two decimals, trailing zeros dropped,
// in the user's decimal notation, followed by " fps" ("25 fps", "0.1 fps", "29.97 fps").

#include "win/String.h"

namespace quarnet
{
CString FPSToString(double fps);
} // namespace quarnet
