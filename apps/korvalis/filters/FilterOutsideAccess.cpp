#include "korvalis/filters/FilterOutsideAccess.h"

#include "feedcore/ThermoProbeNames.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "korvalis/probes/ProbedThermoDoc.h"
#include "korvalis/probes/ThermoDocProbedData.h"

namespace quarnet
{
bool ReadProbedMeasurement(const CThermo* thermo, ProbedThermoDoc* probed, const ObjectMeasurementKey& id,
                           double* value)
{
    if (!thermo || !probed)
        return false;
    int measurement = id.measurement;
    if (!IsTemperatureSelected(thermo))
        measurement = ScalarCouterpart(static_cast<e_ThermoProbeMeasurement>(measurement));
    // The object by its key among the probed data's own objects, then its evaluated source.
    AnaObject* object = probed->GetData() ? FindObjectByMeasurementId(id, probed->GetData()->GetObjects()) : nullptr;
    ThermoProbe* source = probed->GetObjectProbe(object);
    if (!source)
        return false;
    double result = 0;
    if (!source->GetValue(measurement, result))
        return false;
    if (value)
        *value = result;
    return true;
}

CString FormatMeasurementId(const ObjectMeasurementKey& id)
{
    CString text;
    // Counted from 1 in the text; wide, so that the largest index cannot overflow.
    text.Format("%s %lld %s", InternalName(static_cast<e_ThermoProbeType>(id.kind)).GetString(),
                static_cast<long long>(id.index) + 1,
                InternalName(static_cast<e_ThermoProbeMeasurement>(id.measurement)).GetString());
    return text;
}
} // namespace quarnet
