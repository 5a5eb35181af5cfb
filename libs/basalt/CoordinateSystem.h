#pragma once
// The world coordinates of an image: the length unit lengths are given in and how many of those
// units one image pixel spans along x and along y. Until it is calibrated the unit is the pixel
// itself and one pixel is one unit. Calibration comes from one or two segments of known length
// (rulers laid along features), from a known pixel size (optics), or back to pixels
// (automatic). Every change is told to the listeners.

#include "basalt/Geo.h"
#include "win/String.h"

#include <functional>
#include <map>

namespace quarnet
{
// A unit of the coordinate system's unit list. A default unit is the pixel.
class CUnit
{
public:
    CUnit() = default;
    // Form 0: the short text shown beside numbers ("px", "mm"); form 1: the unit's name
    // ("Pixels", "Millimeters").
    CString GetText(int form = 0) const;
    // One unit in metres; 0 for the pixel, which has no length outside the image.
    double GetLengthInMeters() const;
    // A length unit: every unit but the pixel.
    bool IsUsable() const;
    // The unit's identity in the list (CCoordinateSystem's unit ids).
    int GetId() const { return m_id; }
    bool operator==(const CUnit& o) const { return m_id == o.m_id; }
    bool operator!=(const CUnit& o) const { return m_id != o.m_id; }

private:
    friend class CCoordinateSystem;
    explicit CUnit(int id) : m_id(id) {}
    int m_id = 0;
};

class CCoordinateSystem
{
public:
    // The units of the list; a unit's id is also its index in the list.
    enum : int
    {
        unitPixel = 0,
        unitMicrometer,
        unitMillimeter,
        unitCentimeter,
        unitMeter,
        unitKilometer,
        unitInch,
        unitFoot,
        unitYard,
        unitMile,
        unitCount
    };

    CCoordinateSystem() = default;
    // Copies take the calibration only; listeners stay with the system they subscribed to.
    CCoordinateSystem(const CCoordinateSystem& o);
    CCoordinateSystem& operator=(const CCoordinateSystem& o);

    int GetUnitCount() const { return unitCount; }
    // The unit at the index of the list; -1 (or any index outside the list): the current unit.
    CUnit GetUnit(int index = -1) const;
    // The unit's index in the list, -1 when it is not in it.
    int GetUnitIndex(const CUnit& unit) const { return GetUnitIndex(unit.GetId()); }
    int GetUnitIndex(int unitId) const;
    // The unit last chosen for a calibration; the metre until one is made.
    CUnit GetSelectedUnit() const { return CUnit(m_selectedUnit); }

    // One segment (image pixels) stands for the length in the unit: the scale is the same along
    // both axes. Two segments: see the definition. A pixel size: the width and height of one
    // pixel in the unit. A segment of no length, a length or size that is not a positive finite
    // number, or a unit that is no length unit is refused (false, nothing changes).
    bool SetCoordinateSystem(const CGeoSegment& segment, double length, int unitIndex);
    bool SetCoordinateSystem(const CGeoSegment& s1, double l1, const CGeoSegment& s2, double l2, int unitIndex);
    bool SetCoordinateSystem(double pixelWidth, double pixelHeight, int unitIndex);
    // Mode 0 (the only one): back to the pixel as the unit, one unit per pixel.
    void SetAutoCoordinateSystem(int mode);

    // A calibrated system (the current unit is a length unit).
    bool IsCalibrated() const { return m_unit != unitPixel; }
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    // An image point (pixel coordinates) in world units.
    CGeoPoint TPO2World(const CGeoPoint& imagePoint) const
    {
        return CGeoPoint(imagePoint.x * m_scaleX, imagePoint.y * m_scaleY);
    }
    // The area of one pixel in square units of the current unit.
    double OnePixelArea() const { return m_scaleX * m_scaleY; }

    // Listeners are called once after every change; the id returned unsubscribes. A listener may
    // unsubscribe itself while it is called.
    int Subscribe(std::function<void()> listener);
    void Unsubscribe(int id);

private:
    // Takes the new state and tells the listeners when it differs from the old one.
    void Assign(int unit, double scaleX, double scaleY, int selectedUnit);
    bool IsLengthUnit(int unitIndex) const { return unitIndex > unitPixel && unitIndex < unitCount; }

    int m_unit = unitPixel;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    int m_selectedUnit = unitMeter;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};
} // namespace quarnet
