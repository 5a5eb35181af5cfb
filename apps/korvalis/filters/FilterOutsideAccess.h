#pragma once
// What filters may reach outside the array they filter: the current value of a measurement of
// another analysis object (a reference spot, an area's mean) and the conversion of temperatures
// back into raw values with the correction of an object. A run always has one: the null access
// where nothing is available (a chain run without a document).

#include "win/String.h"

namespace quarnet
{
class CThermo;
class ProbedThermoDoc;
struct ObjectMeasurementKey;

class FilterOutsideAccess
{
public:
    virtual ~FilterOutsideAccess() = default;
    // The thermogram being filtered.
    virtual CThermo* GetThermo() = 0;
    // The current value of the measurement the id names (kind, object index, object kind); false,
    // the value untouched, when it is not available. value may be null.
    virtual bool GetMeasurement(const ObjectMeasurementKey& id, double* value) = 0;
    // intensities[i] = the raw value of temperatures[i] under the correction that applies to the
    // object the id names; false when the object is not found.
    virtual bool TemperaturesToIntensities(const ObjectMeasurementKey& id, const double* temperatures, int count,
                                           double* intensities) = 0;
};

// Nothing outside the array is available.
class FilterOutsideAccessNull : public FilterOutsideAccess
{
public:
    // One shared instance for runs that were given no access.
    static FilterOutsideAccessNull& Instance();

    CThermo* GetThermo() override { return nullptr; }
    bool GetMeasurement(const ObjectMeasurementKey&, double*) override { return false; }
    bool TemperaturesToIntensities(const ObjectMeasurementKey&, const double*, int, double*) override { return false; }
};

// The options of the probed images the accesses make.
constexpr int kProbedImageOptions = 7;

// The shared step of the accesses over probed data: the value of the measurement from the probed
// image's source of the object, on the thermogram's value scale (a temperature measurement is
// read as its raw counterpart while the thermogram does not show temperatures). False without
// thermogram, probed image, source or value.
bool ReadProbedMeasurement(const CThermo* thermo, ProbedThermoDoc* probed, const ObjectMeasurementKey& id,
                           double* value);

// "<object kind> <index + 1> <measurement>" in the internal names ("area 1 max").
CString FormatMeasurementId(const ObjectMeasurementKey& id);
} // namespace quarnet
