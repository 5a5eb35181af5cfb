#pragma once
// The exports and picture copies whose parts are not in this version. Each shows "... is not
// available in this version." and reports that nothing was done.

#include "win/Types.h"

#include <vector>

class CWnd;

namespace quarnet
{
class ThermoDoc;

// The frames of the image set as an AVI video.
bool ExportSequenceAvi(ThermoDoc* document);
} // namespace quarnet
