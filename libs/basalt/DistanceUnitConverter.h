#pragma once
// The user's distance unit, shared by every program of the suite: 0 metric (metres, kilometres),
// 1 imperial (feet, miles). Kept under HKCU\SOFTWARE\Vantrel\Common\Units, "Distance".

#include "win/String.h"

namespace quarnet
{
class DistanceUnitConverter
{
public:
    enum : int
    {
        kMetric = 0,
        kImperial = 1,
    };
    // The stored unit; metric when none or an unknown one is stored.
    static int GetDistanceUnit();
    // Stores the unit; an unknown unit is refused (false).
    static bool SetDistanceUnit(int unit);
    // A distance in metres in the user's unit: "850 m", "12.35 km", "2789 ft", "7.67 mi".
    static CString FormatDistanceWithUnit(double metres);
};

// The text a unit is offered with in settings ("Metric (m, km)", "Imperial (ft, mi)"); empty for
// an unknown unit.
CString GetDistanceUnitSelectionDisplayString(int unit);
} // namespace quarnet
