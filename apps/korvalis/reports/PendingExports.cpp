/*
 * Answers an AVI export request with a notice and returns false.
 */
#include "korvalis/reports/PendingExports.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
bool ExportSequenceAvi(ThermoDoc*)
{
    ShowNotAvailable("AVI video export");
    return false;
}
} // namespace quarnet
