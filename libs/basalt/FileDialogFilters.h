#pragma once
// Filter strings of file dialogs in their classic form: entry text and pattern list alternate,
// each followed by "|", and a second "|" ends the string ("Images|*.png;*.jpg|All files|*.*||").

#include "win/String.h"

namespace quarnet
{
// The number of entries (text and pattern pairs) of a filter string; a text without its closing
// pattern list does not count.
int CountFileDialogFilters(const CString& filter);

// Export formats by file extension (with or without the dot, any case): 1 PNG ("png"), 2 JPEG
// ("jpg", "jpeg"), 32 AVI video ("avi"); 0 for any other extension.
int FormatByExt(const CString& extension);
} // namespace quarnet
