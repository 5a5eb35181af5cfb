#pragma once
// A two-way piecewise-linear table of points with which vendor formats turn raw camera values
// into temperatures and back, and which they keep inside their files. The table is monotone:
// a point that would break its direction is dropped. Lookups interpolate inside the table and
// extrapolate linearly outside it.

#include "basalt/Stream.h"

#include <map>
#include <utility>

namespace quarnet
{

class CConversionTable
{
public:
    // Which map a call works on.
    enum
    {
        e_Forward = 0, // x to y
        e_Reverse = 1  // y to x
    };

    CConversionTable() = default;
    // Copies the points; the copy's listing cursor starts over.
    CConversionTable(const CConversionTable& other)
        : m_direction(other.m_direction), m_forward(other.m_forward), m_reverse(other.m_reverse)
    {
    }
    CConversionTable& operator=(const CConversionTable& other)
    {
        if (this != &other)
        {
            m_direction = other.m_direction;
            m_forward = other.m_forward;
            m_reverse = other.m_reverse;
            m_cursorMap = 0;
            m_cursor = m_forward.end();
        }
        return *this;
    }

    // 1: y grows with x (the default); 0: y falls as x grows.
    int GetDirection() const { return m_direction; }
    void SetDirection(int direction) { m_direction = direction ? 1 : 0; }

    // Adds one point to one map (callers add (x, y) forward and (y, x) reverse). A point at an
    // x already present widens the y range kept there; a point breaking the direction is
    // dropped.
    void AddPoint(int map, double x, double y);
    // The forward map turns x into y, the reverse map y into x; 0 without points.
    double Convert(int map, double value) const;
    // Same forward points: count, x, minimum and maximum.
    bool SameAs(const CConversionTable& other) const;

    // Listing the points of one map: Begin, then GetPoint and Next until AtEnd.
    void Begin(int map);
    bool AtEnd() const;
    void Next();
    // The current point: its key and the middle of its range.
    void GetPoint(double* key, double* value) const;

    // A composite of "size" (the number of forward points) and "data" (x and the middle of its
    // y range per point, as doubles in ascending x). The caller writes the record name.
    void Save(IOStream* stream) const;
    // Throws CArchiveException(badIndex) when "size" is not an int or "data" is not binary of
    // 16 bytes per point; "size" must come first.
    void Load(IIStream* stream);

    size_t GetPointCount(int map) const { return Map(map).size(); }

private:
    typedef std::map<double, std::pair<double, double>> PointMap; // key to (minimum, maximum)

    const PointMap& Map(int map) const { return map == e_Reverse ? m_reverse : m_forward; }
    PointMap& Map(int map) { return map == e_Reverse ? m_reverse : m_forward; }

    int m_direction = 1;
    PointMap m_forward;
    PointMap m_reverse;
    unsigned char m_cursorMap = 0;
    PointMap::const_iterator m_cursor = m_forward.end();
};

} // namespace quarnet
