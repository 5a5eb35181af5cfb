#include "basalt/CoordinateSystem.h"

#include <cmath>

namespace quarnet
{
CString CUnit::GetText(int form) const
{
    if (m_name.IsEmpty())
        return form == 1 ? CString("Pixels") : CString("px");
    return m_name;
}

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
