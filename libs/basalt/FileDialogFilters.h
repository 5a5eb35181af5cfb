#pragma once
// Filter strings of file dialogs in their classic form: entry text and pattern list alternate,
// each followed by "|", and a second "|" ends the string ("Images|*.png;*.jpg|All files|*.*||").

#include "win/String.h"

namespace quarnet
{
// The number of entries (text and pattern pairs) of a filter string; a text without its closing
// pattern list does not count.
int CountFileDialogFilters(const CString& filter);
} // namespace quarnet
