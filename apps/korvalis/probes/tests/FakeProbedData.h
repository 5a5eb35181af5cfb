#pragma once
// Probed data over a thermogram and a list of objects, with an empty correction, filter list and
// range of interest, and optionally an automation state: what a probed image needs of a document,
// for tests and benchmarks that build one without a document.

#include "kalo/core/AutomationState.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <utility>
#include <vector>

namespace quarnet::test
{
class FakeProbedData : public ThermoDocProbedData
{
public:
    explicit FakeProbedData(CThermo* thermo, std::vector<AnaObject*> objects = {},
                            KaloAutomationState* state = nullptr)
        : m_thermo(thermo), m_objects(std::move(objects)), m_state(state)
    {
    }
    void SetObjects(std::vector<AnaObject*> objects) { m_objects = std::move(objects); }

    CRefcountPtr<ThermoDocProbedData> Clone() override { return nullptr; }
    void GetThermo(CRefcountPtr<CThermo>& thermo) override { thermo = m_thermo; }
    int GetImageIndex() override { return 0; }
    int GetImageMask() override { return 1; }
    CCorrectParameterSet* GetCorrectParameterSet() override { return &m_correction; }
    ImageRangeOI* GetRangeOI() override { return &m_range; }
    const CReferenceTemperature* GetReferenceTemperature() override { return &m_reference; }
    AnaFilterList* GetFilterList() override { return &m_filters; }
    FilterWorkBuffers* GetFilterContext() override { return &m_context; }
    const std::vector<AnaObject*>& GetObjects() override { return m_objects; }
    const ExtremaParameters* GetExtremaParameters() override { return &m_extrema; }
    KaloAutomationState* GetAutomationState() override { return m_state; }

private:
    CRefcountPtr<CThermo> m_thermo;
    std::vector<AnaObject*> m_objects;
    CRefcountPtr<KaloAutomationState> m_state;
    CCorrectParameterSet m_correction{nullptr, CString()};
    ImageRangeOI m_range;
    CReferenceTemperature m_reference;
    FilterWorkBuffers m_context;
    AnaFilterList m_filters{&m_context};
    ExtremaParameters m_extrema;
};
} // namespace quarnet::test
