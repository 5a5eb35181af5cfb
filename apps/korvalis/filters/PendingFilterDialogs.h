#pragma once
// The filter dialogs whose windows are not in this version. Each shows "... is not available in
// this version." and changes nothing.

#include "win/Types.h"

class CWnd;

namespace quarnet
{
class AnaObject;
class ThermoDoc;

// The emissivity dialog of the image or of a spot, line or area.
void ShowEmissivityDialog(ThermoDoc* document, CWnd* view, AnaObject* object, int flag);
// The image's subtraction filter.
void EditSubtractionFilter(ThermoDoc* document, CWnd* view);
// The filter list of the image or of an object; IDOK when confirmed.
INT_PTR RunFilterListDialog(ThermoDoc* document, AnaObject* object, CWnd* view);
} // namespace quarnet
