#pragma once
// The resources of the analysis program: the main menu and accelerator table (101) and the texts
// of the main window's status indicators. Registered once, before the main window is made.

namespace quarnet
{
// Safe to call more than once.
void RegisterKorvalisResources();

// Resource ids of the main window.
constexpr unsigned kMainMenuId = 101;
constexpr unsigned kMainAcceleratorsId = 101;
} // namespace quarnet
