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
// The path with every character that no folder or file name can hold replaced by "_" ("\" and
// "/" stay separators, a drive's colon stays); trailing separators are dropped unless the path is
// a root. An empty path stays empty.
CString MakeCorrectPathName(const CString& path);
} // namespace quarnet
