#pragma once
// The world coordinates of an image: how many length units one pixel spans and the unit's name.
// The default state is uncalibrated: one pixel per unit, the unit being the pixel itself.

#include "basalt/Geo.h"
#include "win/String.h"

namespace quarnet
{
// The length unit world coordinates are given in.
class CUnit
{
public:
    CUnit() = default;
    explicit CUnit(const CString& name) : m_name(name) {}
    // Form 0: the short text shown beside numbers ("px" for pixels); form 1: the long name.
    CString GetText(int form = 0) const;
    // A unit other than the pixel: world lengths mean something outside the image.
    bool IsUsable() const { return !m_name.IsEmpty(); }

private:
    CString m_name;
};

class CCoordinateSystem
{
public:
    bool IsCalibrated() const { return m_calibrated; }
    double GetUnitsPerPixel() const { return m_unitsPerPixel; }
    const CString& GetUnitName() const { return m_unit; }
    // A scale that is no positive finite number is refused (false, nothing changes).
    bool SetCalibration(double unitsPerPixel, const CString& unit);
    void Reset() { *this = CCoordinateSystem(); }

    // An image point (pixel coordinates) in world units.
    CGeoPoint TPO2World(const CGeoPoint& imagePoint) const
    {
        return CGeoPoint(imagePoint.x * m_unitsPerPixel, imagePoint.y * m_unitsPerPixel);
    }
    // The current unit: the pixel until a calibration names another.
    CUnit GetUnit() const { return m_calibrated ? CUnit(m_unit) : CUnit(); }

private:
    bool m_calibrated = false;
    double m_unitsPerPixel = 1.0;
    CString m_unit;
};
} // namespace quarnet
