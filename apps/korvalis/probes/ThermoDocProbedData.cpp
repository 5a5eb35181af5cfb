#include "korvalis/probes/ThermoDocProbedData.h"

#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

namespace quarnet
{
bool ThermoDocProbedData::TemperaturesToIntensities(const ThermoProbeMeasurementId& id, CThermo* thermo,
                                                    const double* temperatures, int count, double* intensities)
{
    if (!thermo)
        thermo = GetThermo();
    AnaObject* object = FindObjectByMeasurementId(id, GetObjects());
    if (!object || !thermo)
        return false;
    // Without an emissivity filter anywhere the thermogram's own parameters convert.
    ThermoCorrectionScope scope(thermo, FindEmissivityFilterInList(object, GetImageChain()));
    if (temperatures && intensities)
        for (int i = 0; i < count; ++i)
            intensities[i] = thermo->T2I(temperatures[i]);
    return true;
}
} // namespace quarnet
