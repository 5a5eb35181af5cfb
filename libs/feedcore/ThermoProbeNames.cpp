#include "feedcore/ThermoProbeNames.h"

#include <array>
#include <strings.h>

namespace quarnet
{
namespace
{
constexpr std::array<const char*, e_ThermoProbeTypeCount> kTypeNames = {"point",    "area",     "line",     "delta",
                                                                         "all",      "metadata", "condition"};

constexpr std::array<const char*, e_ThermoProbeMeasurementCount> kMeasurementNames = {
    "val",     "min",     "max",    "avr",      "dev",       "std",       "count",  "percent",
    "meta1",   "meta2",   "rawval", "rawmin",   "rawmax",    "rawavr",    "rawdev", "rawstd",
    "meta3",   "minmax",  "maxmin", "rawminmax", "rawmaxmin", "timespan", "number", "state",
    "value1",  "value2",  "flag",   "peaks",    "valleys",   "",          ""};

bool SameWord(const CString& word, const char* name)
{
    return *name != '\0' && strcasecmp(word.GetString(), name) == 0;
}
} // namespace

CString InternalName(e_ThermoProbeType type)
{
    if (type < 0 || type >= e_ThermoProbeTypeCount)
        return CString();
    return kTypeNames[type];
}

CString InternalName(e_ThermoProbeMeasurement measurement)
{
    if (measurement < 0 || measurement >= e_ThermoProbeMeasurementCount)
        return CString();
    return kMeasurementNames[measurement];
}

bool FromInternalName(const CString& word, e_ThermoProbeType& type)
{
    for (int i = 0; i < e_ThermoProbeTypeCount; ++i)
        if (SameWord(word, kTypeNames[i]))
        {
            type = static_cast<e_ThermoProbeType>(i);
            return true;
        }
    return false;
}

bool FromInternalName(const CString& word, e_ThermoProbeMeasurement& measurement)
{
    if (SameWord(word, "avg"))
    {
        measurement = e_ThermoProbeAverage;
        return true;
    }
    for (int i = 0; i < e_ThermoProbeMeasurementCount; ++i)
        if (SameWord(word, kMeasurementNames[i]))
        {
            measurement = static_cast<e_ThermoProbeMeasurement>(i);
            return true;
        }
    return false;
}

e_ThermoProbeMeasurement ScalarCouterpart(e_ThermoProbeMeasurement measurement)
{
    const int m = measurement;
    if (m >= 0 && m <= 5)
        return static_cast<e_ThermoProbeMeasurement>(m + 10);
    if (m >= 10 && m <= 15)
        return static_cast<e_ThermoProbeMeasurement>(m - 10);
    if (m == 17 || m == 18)
        return static_cast<e_ThermoProbeMeasurement>(m + 2);
    if (m == 19 || m == 20)
        return static_cast<e_ThermoProbeMeasurement>(m - 2);
    return measurement;
}
} // namespace quarnet
