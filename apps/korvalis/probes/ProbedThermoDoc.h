#pragma once
// A probed image: one thermogram of a probed copy of a document's data, asked for the values of
// its analysis objects by object kind and index.
//
// For now a probe answers the values its object last computed (a spot's temperature, a line's or
// an area's minimum, maximum and average) on the value scale of the thermogram: temperatures when
// it shows temperatures, else raw values. Probes that evaluate the objects over their own copy of
// the temperatures, with the filters of the probed data, replace this when the probe layer comes.

#include "basalt/RefCount.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "korvalis/probes/ThermoDocProbeTempBuffer.h"

#include <map>
#include <memory>
#include <utility>

namespace quarnet
{
class AnaObject;
class CThermo;
class ThermoDocProbedData;

// Whether the thermogram's values are temperatures (not emissivities or plain values); true
// without a thermogram.
bool IsTemperatureSelected(const CThermo* thermo);

// The measurement source of one analysis object.
class ThermoProbeObjectBase
{
public:
    ThermoProbeObjectBase(AnaObject* object, bool temperatures) : m_object(object), m_temperatures(temperatures) {}
    virtual ~ThermoProbeObjectBase() = default;
    // The value of the measurement number; false, the value untouched, when the source has none
    // (a number of the other value scale, or a spot that has no temperature yet).
    virtual bool GetValue(int measurement, double& value) const;

private:
    AnaObject* m_object;
    bool m_temperatures;
};

class ProbedThermoDoc : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // A probed image over the data and the thermogram (the data's own when null), reusing the
    // buffer; false, out untouched, without data or thermogram.
    static bool Create(CRefcountPtr<ProbedThermoDoc>& out, ThermoDocProbedData* data, CThermo* thermo,
                       ThermoDocProbeTempBuffer* buffer, int options);

    // The source of the object of that kind and index among the data's objects, made on first
    // request and kept with the image; null when there is none.
    ThermoProbeObjectBase* GetObjectProbe(BYTE kind, int index);

    CThermo* GetThermo() const { return m_thermo; }
    ThermoDocProbedData* GetData() const { return m_data; }
    int GetOptions() const { return m_options; }

private:
    ProbedThermoDoc(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbeTempBuffer* buffer, int options);

    CRefcountPtr<ThermoDocProbedData> m_data;
    CRefcountPtr<CThermo> m_thermo;
    CRefcountPtr<ThermoDocProbeTempBuffer> m_buffer;
    int m_options;
    std::map<std::pair<int, int>, std::unique_ptr<ThermoProbeObjectBase>> m_probes;
};
} // namespace quarnet
