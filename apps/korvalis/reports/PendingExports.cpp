#include "korvalis/reports/PendingExports.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
bool ExportDrawing(CWnd*)
{
    ShowNotAvailable("Exporting the picture");
    return false;
}

bool ExportSequenceAvi(ThermoDoc*)
{
    ShowNotAvailable("AVI video export");
    return false;
}
} // namespace quarnet
