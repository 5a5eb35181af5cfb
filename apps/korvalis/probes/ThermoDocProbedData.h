#pragma once
// A probed copy of a document's data: the thermogram, the image part chosen, the range of interest,
// the reference temperature, the filter work memory, the image's chain and the analysis objects.
// Measurement probes and trends evaluate objects over it without touching the document.

#include "basalt/RefCount.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterWorkBuffers.h"

#include <vector>

namespace quarnet
{
class ThermoDocProbedData : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ThermoDocProbedData() = default;
    explicit ThermoDocProbedData(CThermo* thermo) : m_thermo(thermo) {}

    CThermo* GetThermo() const { return m_thermo; }
    void SetThermo(CThermo* thermo) { m_thermo = thermo; }
    int GetSelectedImageIndex() const { return m_selectedImage; }
    void SetSelectedImageIndex(int index) { m_selectedImage = index; }
    ImageRangeOI* GetRangeOfInterest() { return m_rangeOI; }
    const CReferenceTemperature* GetReferenceTemperature() const { return &m_reference; }
    void SetReferenceTemperature(const CReferenceTemperature& reference)
    {
        m_reference.SetEnabled(reference.GetEnabled());
        m_reference.SetTemperature(reference.GetTemperature());
    }
    FilterWorkBuffers* GetFilterContext() { return &m_filterContext; }
    AnaFilterList* GetImageChain() { return &m_imageChain; }
    // The objects evaluated over the data (not owned).
    const std::vector<AnaObject*>& GetObjects() const { return m_objects; }
    void SetObjects(std::vector<AnaObject*> objects) { m_objects = std::move(objects); }

private:
    CRefcountPtr<CThermo> m_thermo;
    int m_selectedImage = -1;
    CRefcountPtr<ImageRangeOI> m_rangeOI{new ImageRangeOI()};
    CReferenceTemperature m_reference;
    FilterWorkBuffers m_filterContext;
    AnaFilterList m_imageChain;
    std::vector<AnaObject*> m_objects;
};
} // namespace quarnet
