/*
 * Answers requests for three filter dialogs with a notice and leaves the document and object
 * untouched.
 */
#include "korvalis/filters/PendingFilterDialogs.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
void ShowEmissivityDialog(ThermoDoc*, CWnd*, AnaObject*, int)
{
    ShowNotAvailable("The temperature compensation dialog");
}

void EditSubtractionFilter(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("Image subtraction");
}

INT_PTR RunFilterListDialog(ThermoDoc*, AnaObject*, CWnd*)
{
    ShowNotAvailable("The filter list");
    // Reports the list as not confirmed, since IDOK would signal accepted changes.
    return IDCANCEL;
}
} // namespace quarnet
