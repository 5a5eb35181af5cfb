#pragma once
// The idle update of command states for the program's other top-level windows: the framework
// updates only the main window's bars, so the main window's idle handler hands the update on to the
// program's other visible top-level windows (floating tool windows, modeless dialogs) and their
// children.

class CWnd;

namespace quarnet
{
// Sends WM_IDLEUPDATECMDUI to every visible top-level window of this process except `except`
// (usually the main window), and to their children; the number of windows reached.
int SendIdleUpdateUIToTopWindows(CWnd* except = nullptr);
} // namespace quarnet
