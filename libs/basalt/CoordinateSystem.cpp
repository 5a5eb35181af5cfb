#include "basalt/CoordinateSystem.h"

#include <cmath>
#include <vector>

namespace quarnet
{
namespace
{
struct UnitEntry
{
    const char* shortText;
    const char* name;
    double metres;
};

// In the order of the unit ids.
const UnitEntry kUnits[CCoordinateSystem::unitCount] = {
    {"px", "Pixels", 0.0},
    {"\xC2\xB5m", "Micrometers", 1e-6},
    {"mm", "Millimeters", 1e-3},
    {"cm", "Centimeters", 1e-2},
    {"m", "Meters", 1.0},
    {"km", "Kilometers", 1e3},
    {"in", "Inches", 0.0254},
    {"ft", "Feet", 0.3048},
    {"yd", "Yards", 0.9144},
    {"mi", "Miles", 1609.344},
};

const UnitEntry& Entry(int id)
{
    return kUnits[id >= 0 && id < CCoordinateSystem::unitCount ? id : 0];
}

bool IsPositive(double v)
{
    return std::isfinite(v) && v > 0;
}

bool IsUsableSegment(const CGeoSegment& s)
{
    return std::isfinite(s.a.x) && std::isfinite(s.a.y) && std::isfinite(s.b.x) && std::isfinite(s.b.y) &&
           IsPositive(s.Length());
}
} // namespace

CString CUnit::GetText(int form) const
{
    const UnitEntry& e = Entry(m_id);
    return CString(form == 1 ? e.name : e.shortText);
}

double CUnit::GetLengthInMeters() const
{
    return Entry(m_id).metres;
}

bool CUnit::IsUsable() const
{
    return m_id > CCoordinateSystem::unitPixel && m_id < CCoordinateSystem::unitCount;
}

CCoordinateSystem::CCoordinateSystem(const CCoordinateSystem& o)
    : m_unit(o.m_unit), m_scaleX(o.m_scaleX), m_scaleY(o.m_scaleY), m_selectedUnit(o.m_selectedUnit)
{
}

CCoordinateSystem& CCoordinateSystem::operator=(const CCoordinateSystem& o)
{
    if (this != &o)
        Assign(o.m_unit, o.m_scaleX, o.m_scaleY, o.m_selectedUnit);
    return *this;
}

CUnit CCoordinateSystem::GetUnit(int index) const
{
    if (index < 0 || index >= unitCount)
        return CUnit(m_unit);
    return CUnit(index);
}

int CCoordinateSystem::GetUnitIndex(int unitId) const
{
    return unitId >= 0 && unitId < unitCount ? unitId : -1;
}

bool CCoordinateSystem::SetCoordinateSystem(const CGeoSegment& segment, double length, int unitIndex)
{
    if (!IsUsableSegment(segment) || !IsPositive(length) || !IsLengthUnit(unitIndex))
        return false;
    const double scale = length / segment.Length();
    if (!IsPositive(scale))
        return false;
    Assign(unitIndex, scale, scale, unitIndex);
    return true;
}

// Two segments, as the ruler tool lays them: the x axis ruler and the y axis ruler. When pixels
// may be taller than wide, a segment's true length L satisfies L^2 = (sx dx)^2 + (sy dy)^2 with
// its extents dx, dy in pixels and the scales sx, sy per axis; two segments give two such
// equations, solved for sx^2 and sy^2. When they have no positive solution (the segments are
// (nearly) parallel or their lengths contradict each other), the segment with the smaller angle
// to the x axis gives the x scale from its x extent and the other the y scale from its y extent.
bool CCoordinateSystem::SetCoordinateSystem(const CGeoSegment& s1, double l1, const CGeoSegment& s2, double l2,
                                            int unitIndex)
{
    if (!IsUsableSegment(s1) || !IsUsableSegment(s2) || !IsPositive(l1) || !IsPositive(l2) ||
        !IsLengthUnit(unitIndex))
        return false;
    const CGeoPoint d1 = s1.b - s1.a;
    const CGeoPoint d2 = s2.b - s2.a;
    const double a1 = d1.x * d1.x, b1 = d1.y * d1.y, a2 = d2.x * d2.x, b2 = d2.y * d2.y;
    const double det = a1 * b2 - a2 * b1;
    // The determinant against the size of its terms: below this the solution is noise.
    if (std::fabs(det) > 1e-9 * (a1 * b2 + a2 * b1))
    {
        const double sx2 = (l1 * l1 * b2 - l2 * l2 * b1) / det;
        const double sy2 = (a1 * l2 * l2 - a2 * l1 * l1) / det;
        if (IsPositive(sx2) && IsPositive(sy2))
        {
            const double sx = std::sqrt(sx2), sy = std::sqrt(sy2);
            if (IsPositive(sx) && IsPositive(sy))
            {
                Assign(unitIndex, sx, sy, unitIndex);
                return true;
            }
        }
    }
    const bool firstIsX = std::fabs(d1.y) * std::fabs(d2.x) <= std::fabs(d2.y) * std::fabs(d1.x);
    const CGeoPoint& dx = firstIsX ? d1 : d2;
    const CGeoPoint& dy = firstIsX ? d2 : d1;
    const double sx = (firstIsX ? l1 : l2) / std::fabs(dx.x);
    const double sy = (firstIsX ? l2 : l1) / std::fabs(dy.y);
    if (!IsPositive(sx) || !IsPositive(sy))
        return false;
    Assign(unitIndex, sx, sy, unitIndex);
    return true;
}

bool CCoordinateSystem::SetCoordinateSystem(double pixelWidth, double pixelHeight, int unitIndex)
{
    if (!IsPositive(pixelWidth) || !IsPositive(pixelHeight) || !IsLengthUnit(unitIndex))
        return false;
    Assign(unitIndex, pixelWidth, pixelHeight, unitIndex);
    return true;
}

void CCoordinateSystem::SetAutoCoordinateSystem(int mode)
{
    // Only the pixel system is automatic; an unknown mode is taken as mode 0.
    (void)mode;
    Assign(unitPixel, 1.0, 1.0, m_selectedUnit);
}

int CCoordinateSystem::Subscribe(std::function<void()> listener)
{
    if (!listener)
        return 0;
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CCoordinateSystem::Unsubscribe(int id)
{
    m_listeners.erase(id);
}

void CCoordinateSystem::Assign(int unit, double scaleX, double scaleY, int selectedUnit)
{
    if (unit == m_unit && scaleX == m_scaleX && scaleY == m_scaleY && selectedUnit == m_selectedUnit)
        return;
    m_unit = unit;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_selectedUnit = selectedUnit;
    // A listener may unsubscribe (itself or another) while it runs: call from a copy of the ids,
    // skipping those gone meanwhile.
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        ids.push_back(entry.first);
    for (int id : ids)
    {
        auto it = m_listeners.find(id);
        if (it != m_listeners.end())
        {
            std::function<void()> call = it->second;
            call();
        }
    }
}
} // namespace quarnet
