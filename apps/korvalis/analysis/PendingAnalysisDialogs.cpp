#include "korvalis/analysis/PendingAnalysisDialogs.h"

#include "afx/Messages.h"
#include "basalt/NotAvailable.h"

namespace quarnet
{
INT_PTR RunExtremaDialog(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("The hot and cold spots dialog");
    return IDCANCEL;
}

INT_PTR RunReferenceTemperatureDialog(CWnd*, CReferenceTemperature&)
{
    ShowNotAvailable("The reference temperature dialog");
    return IDCANCEL;
}
} // namespace quarnet
