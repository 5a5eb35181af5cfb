#include "korvalis/shell/PendingShellParts.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
bool CanShowImage3D(ThermoDoc*)
{
    return false;
}

void ShowImage3DWindow(ThermoDoc*)
{
    ShowNotAvailable("The 3D view");
}
} // namespace quarnet
