#pragma once
// The document windows and the imaging library's desktop dialogs that are not in this version.
// Each shows "... is not available in this version." and ends as cancelled, so nothing changes.

#include "win/String.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class AnaObject;
class CThermo;
class ThermoDoc;

// The imaging library's desktop dialogs.
// The alarm range of the object; on IDOK the object has taken the edited range.
INT_PTR RunAlarmRangeDialog(CWnd* parent, CThermo* thermo, AnaObject* object, const CString& caption);
} // namespace quarnet
