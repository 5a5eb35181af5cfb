#pragma once
// The document's temperature-offset command: the main offset of the active spot, line or area, or
// of the image.

class CWnd;

namespace quarnet
{
class AnaObject;
class ThermoDoc;

// Edits the constant temperature offset of the active object's chain when it is a spot, line or
// area, else of the image chain; makes one through its dialog when the chain has none. A
// confirmed change is one undo step, filters the area again, tells the views (message 27) and
// marks the document modified.
void EditTemperatureOffsetFilter(ThermoDoc* document, CWnd* view, AnaObject* object);
} // namespace quarnet
