#pragma once
// The world coordinates of an image: how many length units one pixel spans and the unit's name.
// The default state is uncalibrated: one pixel per unit, no unit name.

#include "win/String.h"

namespace quarnet
{
class CCoordinateSystem
{
public:
    bool IsCalibrated() const { return m_calibrated; }
    double GetUnitsPerPixel() const { return m_unitsPerPixel; }
    const CString& GetUnitName() const { return m_unit; }
    // A scale that is no positive finite number is refused (false, nothing changes).
    bool SetCalibration(double unitsPerPixel, const CString& unit);
    void Reset() { *this = CCoordinateSystem(); }

private:
    bool m_calibrated = false;
    double m_unitsPerPixel = 1.0;
    CString m_unit;
};
} // namespace quarnet
