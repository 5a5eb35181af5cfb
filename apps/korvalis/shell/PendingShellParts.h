#pragma once
// The main window's part that is not in this version: the 3D window. It shows "... is not
// available in this version." and does nothing.

namespace quarnet
{
class ThermoDoc;

// The 3D window of the document's image: whether it can be shown, and showing it.
bool CanShowImage3D(ThermoDoc* document);
void ShowImage3DWindow(ThermoDoc* document);
} // namespace quarnet
