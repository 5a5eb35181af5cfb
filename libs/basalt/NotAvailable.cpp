/*
 * Builds the notice's sentence apart from showing it, so the text is available without a box.
 */
#include "basalt/NotAvailable.h"

#include "afx/MessageBox.h"

namespace quarnet
{
CString NotAvailableText(const CString& what)
{
    return what + " is not available in this version.";
}

void ShowNotAvailable(const CString& what)
{
    AfxMessageBox(NotAvailableText(what), MB_OK | MB_ICONINFORMATION);
}
} // namespace quarnet
