#pragma once
// Probed document data: the measurement context of the thermogram document (its thermogram,
// composite-image choice, correction, range of interest, reference temperature, image filters,
// analysis objects and hot/cold seeking settings) apart from the document's own picture, so that
// live frames and frames of setup dialogs can be measured without touching what the document shows.
//
// Two forms: a snapshot (ThermoDocProbedDataCopy) that never changes once built and may be read
// from other threads, and a live reference (ThermoDocProbedDataRef, document folder) that reads the
// document at every request. Both own clones of the document's measuring objects, which compute
// through an AnaObjectOwnerProbedThermoDoc over the data.

#include "basalt/RefCount.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/ReferenceTemperature.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/ExtremaParameters.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "korvalis/probes/ObjectMeasurement.h"

#include <memory>
#include <vector>

namespace quarnet
{
class AnaObject;
class AnaObjectOwner;
class AnaObjectOwnerProbedThermoDoc;
class KaloAutomationState;
class ThermoDoc;

class ThermoDocProbedData : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // New probed data of the same form (see the two forms).
    virtual CRefcountPtr<ThermoDocProbedData> Clone() = 0;
    virtual void GetThermo(CRefcountPtr<CThermo>& thermo) = 0;
    // The selected image of a composite thermogram and the mask of the images in use.
    virtual int GetImageIndex() = 0;
    virtual int GetImageMask() = 0;
    virtual CCorrectParameterSet* GetCorrectParameterSet() = 0;
    virtual ImageRangeOI* GetRangeOI() = 0;
    virtual const CReferenceTemperature* GetReferenceTemperature() = 0;
    // The image's filter list, and the context that parents per-object filter lists.
    virtual AnaFilterList* GetFilterList() = 0;
    virtual FilterWorkBuffers* GetFilterContext() = 0;
    // The data's own clones of the measuring objects (never the document's objects).
    virtual const std::vector<AnaObject*>& GetObjects() = 0;
    virtual const ExtremaParameters* GetExtremaParameters() = 0;
    // The automation state attached to the data, or null.
    virtual KaloAutomationState* GetAutomationState() = 0;

    // The thermogram as a plain pointer (the data keeps it).
    CThermo* GetThermoPtr();
    // Converts temperatures into raw values with the correction that applies to the object the key
    // names (its own emissivity filter, else the image chain's, else the thermogram's own
    // parameters), put into the thermogram (the data's own when null) only for the conversion.
    // False when no such object is found or there is no thermogram; true also when an array is
    // missing (nothing is converted then).
    bool TemperaturesToIntensities(const ObjectMeasurementKey& key, CThermo* thermo, const double* temperatures,
                                   int count, double* intensities);
};

// Fills the target with clones (for the owner) of the measuring objects of the source list, in
// list order, then links each clone to the clones of the objects its source links; links to
// objects without a clone are dropped. Clones the object refuses are skipped. The target is
// emptied first (its objects are not deleted: the caller owns them).
void CloneMeasuringObjects(const std::vector<AnaObject*>& source, AnaObjectOwner* owner,
                           std::vector<AnaObject*>& target);
// Deletes every object of the list and empties it.
void DeleteProbedObjects(std::vector<AnaObject*>& objects);

// The snapshot: built from the document (or empty without one) and never changed afterwards.
class ThermoDocProbedDataCopy : public ThermoDocProbedData
{
public:
    // A snapshot of the document; without a document an empty snapshot (image index 1, mask 0, no
    // thermogram, no objects, a range of interest without limits).
    explicit ThermoDocProbedDataCopy(ThermoDoc* document);
    ~ThermoDocProbedDataCopy() override;

    CRefcountPtr<ThermoDocProbedData> Clone() override;
    void GetThermo(CRefcountPtr<CThermo>& thermo) override { thermo = m_thermo; }
    int GetImageIndex() override { return m_imageIndex; }
    int GetImageMask() override { return m_imageMask; }
    CCorrectParameterSet* GetCorrectParameterSet() override { return &m_correction; }
    ImageRangeOI* GetRangeOI() override { return m_rangeOI; }
    const CReferenceTemperature* GetReferenceTemperature() override { return &m_reference; }
    AnaFilterList* GetFilterList() override { return &m_filters; }
    FilterWorkBuffers* GetFilterContext() override { return &m_filterContext; }
    const std::vector<AnaObject*>& GetObjects() override { return m_objects; }
    const ExtremaParameters* GetExtremaParameters() override { return &m_extrema; }
    KaloAutomationState* GetAutomationState() override { return nullptr; }

private:
    ThermoDocProbedDataCopy();
    // Copies everything of the source but the thermogram, which the caller set.
    void CopyFrom(ThermoDocProbedDataCopy& source);

    CRefcountPtr<CThermo> m_thermo;
    int m_imageIndex = 1;
    int m_imageMask = 0;
    CCorrectParameterSet m_correction{nullptr, CString()};
    CRefcountPtr<ImageRangeOI> m_rangeOI;
    CReferenceTemperature m_reference;
    FilterWorkBuffers m_filterContext;
    AnaFilterList m_filters{&m_filterContext};
    std::vector<AnaObject*> m_objects;
    ExtremaParameters m_extrema;
    std::unique_ptr<AnaObjectOwnerProbedThermoDoc> m_owner;
};
} // namespace quarnet
