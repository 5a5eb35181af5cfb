#pragma once
// The analysis dialogs whose windows are not in this version. Each shows "... is not available in
// this version." and ends as cancelled, so the caller changes nothing.

#include "win/Types.h"

class CWnd;

namespace quarnet
{
class AnaObject;
class CReferenceTemperature;

// Edits the copy of the reference temperature.
INT_PTR RunReferenceTemperatureDialog(CWnd* parent, CReferenceTemperature& reference);
} // namespace quarnet
