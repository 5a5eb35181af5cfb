#pragma once
// The library's services that need windows, fonts or the message loop are reached through hooks,
// so that the library itself runs without a window layer (in the thumbnailer's worker, in tools).
// A program that has windows installs them once at start, before it shows anything, through the
// start-up call of the highest library it links (each library's call installs the libraries it
// builds on first).

namespace quarnet
{
// Installs this library's window placement (EnsureWindowOnScreen, EnsureWindowInRect), window
// translation (CTranslatorCSV::TranslateWindow) and the system font backend of
// CSystemFontManager. Idempotent; call it on the user-interface thread at program start.
void InstallBasaltIntoWindowLayer();
} // namespace quarnet
