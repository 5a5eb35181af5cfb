#pragma once
// A message box with a caller-chosen list of buttons (standard ids and the caller's own), one of
// them the default. Returns the id of the button pressed, IDCANCEL when the box was dismissed.

#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CWnd;

namespace quarnet
{
struct ExtendedButton
{
    UINT id;
    CString caption; // empty: the standard caption of a standard id
};

int ExtendedMessageBox(CWnd* parent, const CString& text, UINT iconFlags, const std::vector<ExtendedButton>& buttons,
                       UINT defaultId);
} // namespace quarnet
