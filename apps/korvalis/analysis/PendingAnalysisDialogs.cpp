/*
 * Stands in for the reference temperature dialog by telling the user it is not available.
 */
#include "korvalis/analysis/PendingAnalysisDialogs.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
INT_PTR RunReferenceTemperatureDialog(CWnd*, CReferenceTemperature&)
{
    ShowNotAvailable("The reference temperature dialog");
    return IDCANCEL;
}
} // namespace quarnet
