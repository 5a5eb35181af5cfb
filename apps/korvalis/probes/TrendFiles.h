#pragma once
// Names of the trend files: their extension and format name by file format (0 binary, 1 Excel CSV),
// and the patterns and file-dialog entry that open dialogs list for them.

#include "win/String.h"

namespace quarnet
{
// Format 1 gives "irtrend.csv", every other value "irtrend".
CString GetTrendFileExtension(int format);
// Format 1 gives "Excel Files", every other value "Binary Files" (translated).
CString GetTrendFormatName(int format);
// "*.irtrend;*.irtrend.csv": the patterns of format 0, then format 1.
CString BuildTrendFileFilter();
// "Trends (<patterns>)|<patterns>": the entry of the open filter, without its closing bar.
CString BuildTrendOpenFilter();
} // namespace quarnet
