#pragma once
// A probed copy of a document's data: the thermogram, the image part chosen, the range of interest,
// the reference temperature, the filter work memory, the image's chain and the analysis objects.
// Measurement probes and trends evaluate objects over it without touching the document. A live
// form over a document (ThermoDocProbedDataRef) answers the document's own parts instead.

#include "basalt/RefCount.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "korvalis/probes/ObjectMeasurement.h"

#include <vector>

namespace quarnet
{
class ThermoDocProbedData : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ThermoDocProbedData() = default;
    explicit ThermoDocProbedData(CThermo* thermo) : m_thermo(thermo) {}

    virtual CThermo* GetThermo() const { return m_thermo; }
    void SetThermo(CThermo* thermo) { m_thermo = thermo; }
    int GetSelectedImageIndex() const { return m_selectedImage; }
    void SetSelectedImageIndex(int index) { m_selectedImage = index; }
    ImageRangeOI* GetRangeOfInterest() { return &m_rangeOI; }
    const CReferenceTemperature* GetReferenceTemperature() const { return &m_reference; }
    void SetReferenceTemperature(const CReferenceTemperature& reference)
    {
        m_reference.SetEnabled(reference.GetEnabled());
        m_reference.SetTemperature(reference.GetTemperature());
    }
    virtual FilterWorkBuffers* GetFilterContext() { return &m_filterContext; }
    virtual AnaFilterList* GetImageChain() { return &m_imageChain; }
    // The objects evaluated over the data (not owned).
    virtual std::vector<AnaObject*> GetObjects() const { return m_objects; }

    // Converts temperatures into raw values with the correction that applies to the object the id
    // names (its own emissivity filter, else the image chain's, else the thermogram's own
    // parameters), put into the thermogram (the data's own when null) only for the conversion.
    // False when no such object is found or there is no thermogram; true also when an array is
    // missing (nothing is converted then).
    bool TemperaturesToIntensities(const ThermoProbeMeasurementId& id, CThermo* thermo, const double* temperatures,
                                   int count, double* intensities);
    void SetObjects(std::vector<AnaObject*> objects) { m_objects = std::move(objects); }

private:
    CRefcountPtr<CThermo> m_thermo;
    int m_selectedImage = -1;
    ImageRangeOI m_rangeOI;
    CReferenceTemperature m_reference;
    FilterWorkBuffers m_filterContext;
    AnaFilterList m_imageChain;
    std::vector<AnaObject*> m_objects;
};
} // namespace quarnet
