#pragma once
// File names made from names the user types (a kernel's, a set's): one file name inside a folder.

#include "win/String.h"

namespace quarnet
{
// The name as one valid file name with the extension ext (without its dot; none when empty):
// separators, control characters and the characters file systems refuse become "_", runs of dots
// cannot climb out of the folder, and an empty name becomes "_". The extension is appended unless
// the name already ends with it (in any letter case).
CString MakeCorrectFileName(const CString& name, const CString& ext);
} // namespace quarnet
