/*
 * Meets the request for the statistics window with a not-available notice.
 */
#include "korvalis/diagrams/PendingDiagrams.h"

#include "basalt/NotAvailable.h"

namespace quarnet
{
void ShowEnhancedStatistics(ThermoDoc*, CWnd*)
{
    ShowNotAvailable("Sequence statistics");
}
} // namespace quarnet
