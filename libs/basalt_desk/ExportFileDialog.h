#pragma once
// The save dialog of exports: the filter of the export kinds on offer, a suggested file name, and
// the chosen path with the chosen filter's extension added when the user typed none.

#include "win/String.h"

class CWnd;

namespace quarnet
{
// filterIndex is 1-based, in and out. True with the path after OK; false when the user cancelled.
bool ExportFileDialog(CWnd* parent, const CString& filter, int& filterIndex, const CString& suggestedName,
                      CString& path);
} // namespace quarnet
