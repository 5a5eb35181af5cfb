/*
 * Answers the alarm range request with a notice and IDCANCEL, leaving the object untouched.
 */
#include "korvalis/document/PendingDocumentParts.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
INT_PTR RunAlarmRangeDialog(CWnd*, CThermo*, AnaObject*, const CString&)
{
    ShowNotAvailable("The alarm range dialog");
    return IDCANCEL;
}
} // namespace quarnet
