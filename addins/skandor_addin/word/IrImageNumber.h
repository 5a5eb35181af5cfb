#pragma once
// The "Source IR image" number the report dialogs share: an edit in the large interface font with
// its spin button as buddy.

#include "win/Types.h"

class CWnd;
class CSpinButtonCtrl;

namespace quarnet
{
// Once the dialog's controls exist: the edit's font, and the spin made the edit's buddy.
void SetUpIrImageNumber(CWnd& dialog, CSpinButtonCtrl& spin, UINT editId, UINT spinId);
} // namespace quarnet
