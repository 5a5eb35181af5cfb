#pragma once
// Remembering where a top-level window was: its placement (normal rectangle and show state) is
// kept in the program's profile under a section and entry, and put back at the next start.

#include "win/String.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
// Stores the window's placement as "<show command>,<left>,<top>,<right>,<bottom>" under the entry.
void RememberWindowPlacement(CWnd* wnd, const CString& entry, const CString& section);
// Puts a stored placement back (the window stays hidden), its rectangle fitted into the work area of
// the screen it lies on (shrunk to it when larger, moved into it when partly outside); showCmd receives the show
// command to use (SW_SHOWMAXIMIZED or SW_SHOWNORMAL, a minimised window comes back normal). FALSE, the window
// untouched, when nothing usable is stored.
BOOL RestoreWindowPlacement(CWnd* wnd, const CString& entry, const CString& section, int& showCmd);
} // namespace quarnet
