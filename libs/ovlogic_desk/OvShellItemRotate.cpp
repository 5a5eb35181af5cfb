/*
 * Hands the turn to the measurement of each item that carries one. Empty references and items
 * without a measurement are skipped, so a mixed selection can be passed whole and gives 0 at
 * worst.
 */
#include "ovlogic_desk/OvShellItemRotate.h"

namespace quarnet
{
BOOL OvShellItemRotate::CanRotate(const std::vector<COvShellItemRef>& items)
{
    for (const COvShellItemRef& item : items)
        if (item && item->GetMeasurement())
            return TRUE;
    return FALSE;
}

int OvShellItemRotate::Rotate(const std::vector<COvShellItemRef>& items, BOOL counterClockwise)
{
    int turned = 0;
    for (const COvShellItemRef& item : items)
        if (CMeasurementPtr measurement = item ? item->GetMeasurement() : nullptr)
        {
            measurement->Rotate(counterClockwise);
            ++turned;
        }
    return turned;
}
} // namespace quarnet
