#include "korvalis/probes/ProbedThermoDoc.h"

#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <algorithm>

namespace quarnet
{
bool IsTemperatureSelected(const CThermo* thermo)
{
    return thermo == nullptr || (thermo->m_presence & CThermo::pfValueKind) == 0 ||
           thermo->m_valueKind == CThermo::vkTemperature;
}

bool ThermoProbeObjectBase::GetValue(int measurement, double& value) const
{
    if (!m_object)
        return false;
    // The numbers of the thermogram's own value scale only: 0-5 with temperatures, 10-15 without.
    const int base = m_temperatures ? 0 : 10;
    const int m = measurement - base;
    if (m < 0 || m > 5)
        return false;
    if (GetAnaObjectBaseType(m_object->GetType()) == e_Point)
    {
        const auto* spot = dynamic_cast<const AnaPointObj*>(m_object);
        // A spot outside the image, or not computed yet, has no temperature to give.
        if (!spot || m > 3 || AnaPointObj::IsUnset(spot->GetValue()))
            return false;
        value = spot->GetValue();
        return true;
    }
    double minimum = 0, maximum = 0, average = 0;
    m_object->GetMinMaxAvg(minimum, maximum, average);
    switch (m)
    {
    case 1:
        value = minimum;
        return true;
    case 2:
        value = maximum;
        return true;
    case 3:
        value = average;
        return true;
    case 4:
        value = std::max(average - minimum, maximum - average);
        return true;
    default:
        return false;
    }
}

ProbedThermoDoc::ProbedThermoDoc(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbeTempBuffer* buffer,
                                 int options)
    : m_data(data), m_thermo(thermo), m_buffer(buffer), m_options(options)
{
}

bool ProbedThermoDoc::Create(CRefcountPtr<ProbedThermoDoc>& out, ThermoDocProbedData* data, CThermo* thermo,
                             ThermoDocProbeTempBuffer* buffer, int options)
{
    if (!data)
        return false;
    if (!thermo)
        thermo = data->GetThermo();
    if (!thermo)
        return false;
    out = new ProbedThermoDoc(data, thermo, buffer, options);
    return true;
}

ThermoProbeObjectBase* ProbedThermoDoc::GetObjectProbe(BYTE kind, int index)
{
    const auto key = std::make_pair(static_cast<int>(kind), index);
    auto it = m_probes.find(key);
    if (it != m_probes.end())
        return it->second.get();
    ThermoProbeMeasurementId id;
    id.kind = kind;
    id.index = index;
    AnaObject* object = FindObjectByMeasurementId(id, m_data->GetObjects());
    if (!object)
        return nullptr;
    auto probe = std::make_unique<ThermoProbeObjectBase>(object, IsTemperatureSelected(m_thermo));
    return m_probes.emplace(key, std::move(probe)).first->second.get();
}
} // namespace quarnet
