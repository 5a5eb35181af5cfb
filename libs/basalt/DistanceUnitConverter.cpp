/*
 * Keeps the distance unit in the user's registry and formats distances by it. Nothing is cached:
 * each formatted distance reads the registry again, so a unit stored by another program counts
 * from the next call on.
 */
#include "basalt/DistanceUnitConverter.h"

#include "basalt/TranslatorCSV.h"
#include "win/Error.h"
#include "win/Registry.h"

#include <cmath>

namespace quarnet
{
namespace
{
constexpr const char* kKey = "SOFTWARE\\Vantrel\\Common\\Units";
constexpr const char* kValue = "Distance";
} // namespace

int DistanceUnitConverter::GetDistanceUnit()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return kMetric;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG read = RegQueryValueEx(key, kValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A value of another type or size, a string for instance, is treated as if nothing were
    // stored.
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return kMetric;
    // An unknown number such as 7 reads as metric, so callers only ever see the two known units.
    return value == kImperial ? kImperial : kMetric;
}

CString DistanceUnitConverter::FormatDistanceWithUnit(double metres)
{
    CString text;
    // NaN, infinities and negative distances are answered before the registry is read.
    if (!std::isfinite(metres) || metres < 0)
        return "--";
    if (GetDistanceUnit() == kImperial)
    {
        // 850 m is 2788.7 feet and shows as "2789 ft"; 12350 m is 40518 feet, beyond one mile of
        // 5280, and shows as "7.67 mi".
        const double feet = metres / 0.3048;
        if (feet < 5280)
            text.Format("%.0f ft", feet);
        else
            text.Format("%.2f mi", feet / 5280);
        return text;
    }
    if (metres < 1000)
        text.Format("%.0f m", metres);
    else
        text.Format("%.2f km", metres / 1000);
    return text;
}

bool DistanceUnitConverter::SetDistanceUnit(int unit)
{
    if (unit != kMetric && unit != kImperial)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD value = static_cast<DWORD>(unit);
    const LONG written = RegSetValueEx(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    // Closed before the result is looked at, so a failed write does not leak the key.
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

CString GetDistanceUnitSelectionDisplayString(int unit)
{
    switch (unit)
    {
    case DistanceUnitConverter::kMetric:
        return TranslateText("Metric (m, km)");
    case DistanceUnitConverter::kImperial:
        return TranslateText("Imperial (ft, mi)");
    default:
        return CString();
    }
}
} // namespace quarnet
