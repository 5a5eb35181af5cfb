#include "korvalis/reports/AviExportSource.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
bool AviExportSource(ThermoDoc*, IAviExporterDrawer*)
{
    ShowNotAvailable("AVI video export");
    return false;
}
} // namespace quarnet
