#pragma once
// The export command of a window: a thermogram frame exports its picture or data, a drawing window
// (one that is an IDrawing, such as a preview picture) its drawing, through the export file
// dialog, which remembers the last filter chosen.

#include "win/String.h"

class CWnd;

namespace quarnet
{
// What a window offers for export: a suggested file name, the export formats (a mask of
// e_ExportFormat) and the file dialog's flag.
struct ExportInfo
{
    CString defaultName;
    int formats = 0;
    int flag = 0;
};

// False for a window that exports nothing.
bool GetExportInfo(CWnd* window, ExportInfo& info);
// Asks for the file and exports; false without export information, on cancel or on failure.
bool ExportDrawing(CWnd* window);
} // namespace quarnet
