#include "basalt/CoordinateSystem.h"

#include <cmath>

namespace quarnet
{
bool CCoordinateSystem::SetCalibration(double unitsPerPixel, const CString& unit)
{
    if (!std::isfinite(unitsPerPixel) || unitsPerPixel <= 0)
        return false;
    m_calibrated = true;
    m_unitsPerPixel = unitsPerPixel;
    m_unit = unit;
    return true;
}
} // namespace quarnet
