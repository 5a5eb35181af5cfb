#pragma once
// The size a resizable dialog of the add-in had when it was last closed: "Width" and "Height" in
// the dialog's own section of the application's settings.

#include "win/String.h"

class CWnd;

namespace quarnet
{
// Gives the dialog its remembered size (its current size when there is none) and centres it.
void RestoreDialogSize(CWnd& dialog, const CString& section);
// Remembers the dialog's current size.
void StoreDialogSize(CWnd& dialog, const CString& section);
} // namespace quarnet
