#pragma once
// A chain of filters: the filters of a whole image or of one analysis object, in the order they
// run (descending class priority unless placed at an index, so the emissivity correction comes
// first). The chain shares its filters (reference counted), passes their change events on, and
// stores them as one composite record: per filter a record named by the filter's tag holding the
// filter's own keys, then "use_parent".

#include "korvalis/filters/AnaFilter.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterMetadata.h"
#include "korvalis/filters/FilterOutsideAccess.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CStreamMemory;
class FilterRun;
struct AnaObjectId;
struct FilterWorkBuffers;

class AnaFilterList : public EventSourceT<AnaFilterEventSink>, public AnaFilterEventSink
{
public:
    // An empty chain with use_parent 1 over the owner's work buffers (null: the chain keeps
    // private ones).
    explicit AnaFilterList(FilterWorkBuffers* buffers = nullptr);
    // An empty chain over the other chain's work buffers; no filters are copied.
    explicit AnaFilterList(const AnaFilterList* other);
    AnaFilterList(const AnaFilterList&) = delete;
    AnaFilterList& operator=(const AnaFilterList&) = delete;
    ~AnaFilterList() override;

    // Passes a filter's change on to the chain's sinks.
    void OnFilterChanged(AnaFilter* filter) override;
    void OnFilterListChanged(AnaFilterList* /*list*/) override {}

    // Fills the list of known filter classes once (the first chain does it).
    static void RegisterKnownFilters();

    // --- content; every change ends with OnFilterListChanged ---
    // At index when it is below the count, else before the first filter of lower class priority;
    // the index where it went, -1 for no filter.
    int Insert(AnaFilter* filter, int index = -1);
    // At the index of before; with null or a filter not in the chain at the priority position.
    int InsertBefore(AnaFilter* filter, AnaFilter* before);
    int Add(AnaFilter* filter) { return Insert(filter, -1); }
    template <class F> int Add(std::unique_ptr<F> filter) { return Insert(filter.release(), -1); }
    template <class F> int Add(const CRefcountPtr<F>& filter) { return Insert(static_cast<F*>(filter), -1); }
    // False for an index out of range.
    bool RemoveAt(int index);
    // The filter's former index, -1 (nothing sent) when the chain does not hold it.
    int Remove(AnaFilter* filter);
    void RemoveAll();
    // Replaces the filters by the given ones (shared, not copied) and sets use_parent.
    void Assign(const std::vector<CRefcountPtr<AnaFilter>>& filters, int useParent);
    void Assign(const AnaFilterList& other) { Assign(other.m_filters, other.m_useParent); }
    int GetUseParent() const { return m_useParent; }
    // A number no other chain of the process has had, so state kept per chain (a memory filter's
    // images) is never inherited by a later chain that reuses a freed chain's address.
    unsigned long long GetSerial() const { return m_serial; }
    void SetUseParent(int useParent);
    // Adds a subtraction filter with its class's defaults when the chain has none.
    void EnsureSubtractionFilter();

    // --- queries ---
    int GetCount() const { return static_cast<int>(m_filters.size()); }
    bool IsEmpty() const { return m_filters.empty(); }
    const std::vector<CRefcountPtr<AnaFilter>>& GetFilters() const { return m_filters; }
    AnaFilter* GetAt(int index) const;
    int IndexOf(const AnaFilter* filter) const;
    // The first filter of the type id, or null; the correction (emissivity) filter is type 0.
    AnaFilter* FindByType(int typeId) const;
    AnaFilter* GetEmissivityFilter() const { return FindByType(AnaFilterEmissivity::kTypeId); }
    AnaFilterEmissivity* GetEmissivityFilterEx() const
    {
        return dynamic_cast<AnaFilterEmissivity*>(GetEmissivityFilter());
    }
    // The sum of the filters' margins.
    int GetMargin() const;
    bool ChangesTemperatureScale() const;
    // True when any filter refers to the object (mode 0) or to any measurement (mode 1).
    bool RefersToObject(int mode, const ObjectMeasurementKey* id) const;
    // The key {0, 0} asks whether any measurement is used; any other key whether the object's own.
    bool RefersToObjectKey(const AnaObjectId& key) const;
    // True when a constant temperature offset takes its offset from a reference measurement.
    bool HasReferenceOffset() const;
    // The measured and reference values of the last run's intensity-offset record; answers its
    // valid flag, false without a record.
    bool GetIntensityOffset(double& measured, double& reference) const;
    // The measurement of the main offset's reference script, its current value through the access
    // and its reference value; false when any of them is missing.
    bool GetReferencePair(FilterOutsideAccess& access, ObjectMeasurementKey& id, double& measured,
                          double& reference) const;
    FilterWorkBuffers* GetWorkBuffers() const { return m_buffers; }

    // --- run records ---
    AnaFilterMetadata* GetMetadata(int typeId) const;
    void SetMetadata(int typeId, AnaFilterMetadata* record);
    // Tells every record to reset itself; the entries stay.
    void ResetMetadata();
    AnaFilterMetadataMap& GetMetadataMap() { return m_metadata; }

    // --- persistence ---
    // The chain's composite record (its name written by the caller).
    void Save(IOStream* stream) const;
    // Reads that composite (its name already read): filters of registered tags in the stored
    // order, "use_parent" (1 when missing), other records skipped. Stream errors pass to the
    // caller, the chain then unchanged.
    void Load(IIStream* stream, const CThermo* thermo);

    // --- application ---
    // AnaFilter::Apply for each filter in chain order with the run thermogram's final array;
    // with skipEmissivity the emissivity filter is left out. True when a filter was applied.
    bool ApplyFilters(bool skipEmissivity, double* values, AnaObject* object, FilterRun& run);
    // The one filter; false for none.
    bool ApplyOne(AnaFilter* filter, double* values, AnaObject* object, FilterRun& run);
    // The image chain over the thermogram's temperature array; afterwards the final array holds
    // the result too. True when a filter was applied.
    bool ApplyToImage(CThermo& thermo, FilterOutsideAccess* access);
    // The object's chain (this) after the image chain (imageList, may be null): the object's
    // pixels of the final array get the result; with calculate the object computes its values.
    void ApplyToObject(AnaObject& object, AnaFilterList* imageList, CThermo& thermo, FilterOutsideAccess* access,
                       bool calculate);
    // The object's chain directly on the temperature array of a probed or temporary thermogram;
    // withoutImageChain leaves the image chain out.
    void ApplyToObjectValues(AnaObject& object, AnaFilterList* imageList, bool withoutImageChain, CThermo& thermo,
                             FilterOutsideAccess* access);

private:
    void Subscribe(AnaFilter* filter);
    void Unsubscribe(AnaFilter* filter);
    void NotifyListChanged();

    FilterWorkBuffers* m_buffers;
    std::shared_ptr<FilterWorkBuffers> m_ownBuffers;
    std::vector<CRefcountPtr<AnaFilter>> m_filters;
    int m_useParent = 1;
    AnaFilterMetadataMap m_metadata;
    const unsigned long long m_serial;
};

// Holds the snapshot of a chain (undo of filter changes).
struct FilterListSnapshot
{
    FilterListSnapshot();
    ~FilterListSnapshot();
    std::unique_ptr<CStreamMemory> stream;
};
// Writes the chain into a new snapshot of the holder; a failure while writing is dropped.
void SaveFilterListSnapshot(FilterListSnapshot& holder, const AnaFilterList& list);
// Loads the chain from the holder's snapshot: true without a snapshot or when it loaded, false
// when loading failed (the chain then as far as loading got).
bool RestoreFilterListSnapshot(FilterListSnapshot& holder, AnaFilterList& list, const CThermo* thermo);
// The destination gets new, independent filters with the source's parameters and use_parent.
void CopyFilterList(AnaFilterList& destination, const AnaFilterList& source, const CThermo* thermo);
} // namespace quarnet
