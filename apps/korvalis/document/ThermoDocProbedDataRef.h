#pragma once
// The live reference form of probed document data: it reads the document's thermogram, image
// choice, correction, range of interest, reference temperature, filters and hot/cold settings at
// every request, and keeps only its own clones of the document's measuring objects, rebuilt on the
// next request after a message that may have changed them. Main thread only (messages arrive
// there).

#include "korvalis/probes/ThermoDocProbedData.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <functional>
#include <memory>

namespace quarnet
{
class AnaObjectOwnerProbedThermoDoc;
class ThermoDoc;

class ThermoDocProbedDataRef : public ThermoDocProbedData, public AppMessageSubscriber
{
public:
    // Fills a new automation state with the condition states of the automation being set up (or,
    // with none open, of the current project). The automation installs it; until then a reference
    // made with an automation state lists no conditions.
    using ConditionStatesFiller = std::function<void(KaloAutomationState& state)>;
    static void SetConditionStatesFiller(ConditionStatesFiller filler);

    // A reference on the document (which outlives it); with withAutomationState set it carries an
    // automation state filled with the current condition states.
    static CRefcountPtr<ThermoDocProbedData> Create(ThermoDoc* document, bool withAutomationState);
    ~ThermoDocProbedDataRef() override;

    // A new reference on the same document sharing the automation state, without clones yet.
    CRefcountPtr<ThermoDocProbedData> Clone() override;
    void GetThermo(CRefcountPtr<CThermo>& thermo) override;
    int GetImageIndex() override;
    int GetImageMask() override;
    CCorrectParameterSet* GetCorrectParameterSet() override;
    ImageRangeOI* GetRangeOI() override;
    const CReferenceTemperature* GetReferenceTemperature() override;
    AnaFilterList* GetFilterList() override;
    FilterWorkBuffers* GetFilterContext() override;
    // The clones, made anew from the document's objects when a message made them stale.
    const std::vector<AnaObject*>& GetObjects() override;
    const ExtremaParameters* GetExtremaParameters() override;
    KaloAutomationState* GetAutomationState() override;

    ThermoDoc* GetDocument() const { return m_document; }
    void OnAppMessage(const AppMessage& message) override;

private:
    explicit ThermoDocProbedDataRef(ThermoDoc* document);

    ThermoDoc* m_document;
    std::unique_ptr<AnaObjectOwnerProbedThermoDoc> m_owner;
    int m_objectsValid = 0;
    std::vector<AnaObject*> m_objects;
    CRefcountPtr<KaloAutomationState> m_automationState;
};
} // namespace quarnet
