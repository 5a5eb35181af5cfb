/*
 * Keeps an ordered chain of reference-counted filters and runs it over a thermogram's
 * temperatures, for the whole image or for one measurement object. ApplyToImage leaves its result
 * in both the temperature and the final array. ApplyToObject relies on that having happened: it
 * takes those temperatures into a work buffer, combines the image chain with the object's own
 * chain there and brings the object's pixels into the final array. Changes to the chain keep the
 * filter subscriptions in step and end in a list notification. Chains are stored as tagged
 * records, and snapshots and copies go through the same format.
 */
#include "korvalis/filters/AnaFilterList.h"

#include "basalt/Stream.h"
#include "basalt/StreamMemory.h"
#include "kalo/core/Thermo.h"
#include "kalo/core/ThermoConversion.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/filters/FilterOutsideAccess.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/FilterWorkBuffers.h"
#include "korvalis/filters/TempOffsetCalculator.h"
#include "korvalis/probes/ObjectMeasurement.h"
#include "win/Exception.h"

#include <algorithm>
#include <atomic>

namespace quarnet
{
namespace
{
int PriorityOf(const AnaFilter* filter)
{
    // A null filter or one without a class ranks 0, so Insert places it behind every filter of
    // positive priority.
    const AnaFilter::ClassInfo* info = filter ? filter->GetClassInfo() : nullptr;
    return info ? info->GetPriority() : 0;
}

// The type id of the constant temperature offset and of the subtraction filter.
constexpr int kTempOffsetConstType = 4;
constexpr int kSubtractionType = 10;

// Sets the run's record flag for a pass and puts it back however the pass ends.
class RecordMetadataOff
{
public:
    // While the flag is 0, GetMetadataMap returns null, so image chain filters run on an object's
    // behalf find no map of the object's chain to record into.
    explicit RecordMetadataOff(FilterRun& run) : m_run(run) { m_run.SetRecordMetadata(0); }
    // Sets 1, not the value found at the start: these scopes must not be nested, or the inner one
    // would switch recording on again too early.
    ~RecordMetadataOff() { m_run.SetRecordMetadata(1); }
    RecordMetadataOff(const RecordMetadataOff&) = delete;
    RecordMetadataOff& operator=(const RecordMetadataOff&) = delete;

private:
    FilterRun& m_run;
};
} // namespace

AnaFilterMetadataMap* FilterRun::GetMetadataMap() const
{
    // Null is a normal answer here, so a filter has to check it before recording.
    return recordMetadata == 1 && list ? &list->GetMetadataMap() : nullptr;
}

namespace
{
unsigned long long NextChainSerial()
{
    // Relaxed order is enough because only distinct numbers are needed; no other data is published
    // through the counter. Numbering starts at 1.
    static std::atomic<unsigned long long> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

AnaFilterList::AnaFilterList(FilterWorkBuffers* buffers) : m_buffers(buffers), m_serial(NextChainSerial())
{
    // Buffers passed in are only borrowed and must outlive the chain; without them the chain makes
    // and owns its own set.
    if (!m_buffers)
    {
        m_ownBuffers = std::make_shared<FilterWorkBuffers>();
        m_buffers = m_ownBuffers.get();
    }
    RegisterKnownFilters();
}

// Takes over only the work buffers of the other chain, not its filters or settings. A null chain
// gives a new set of buffers.
AnaFilterList::AnaFilterList(const AnaFilterList* other) : AnaFilterList(other ? other->m_buffers : nullptr)
{
    // When the other chain owns its buffers, ownership is shared, so the pointer stays valid if
    // that chain is destroyed first.
    if (other && other->m_ownBuffers)
        m_ownBuffers = other->m_ownBuffers;
}

AnaFilterList::~AnaFilterList()
{
    // Filters are reference counted and may live on elsewhere, so each must forget this sink
    // before the chain is gone.
    for (const auto& filter : m_filters)
        Unsubscribe(filter);
    m_metadata.clear();
    m_filters.clear();
}

void AnaFilterList::OnFilterChanged(AnaFilter* filter)
{
    // Passes a filter's change on to the chain's own observers, which therefore need not subscribe
    // to each filter.
    Fire(&AnaFilterEventSink::OnFilterChanged, filter);
}

void AnaFilterList::Subscribe(AnaFilter* filter)
{
    if (filter)
        filter->AddSink(*this);
}

void AnaFilterList::Unsubscribe(AnaFilter* filter)
{
    if (filter)
        filter->RemoveSink(*this);
}

void AnaFilterList::NotifyListChanged()
{
    Fire(&AnaFilterEventSink::OnFilterListChanged, this);
}

AnaFilter* AnaFilterList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_filters[static_cast<size_t>(index)];
}

int AnaFilterList::IndexOf(const AnaFilter* filter) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_filters[static_cast<size_t>(i)] == filter)
            return i;
    return -1;
}

int AnaFilterList::Insert(AnaFilter* filter, int index)
{
    if (!filter)
        return -1;
    // Held from here on: a filter handed over with no reference yet must survive the notification.
    CRefcountPtr<AnaFilter> held(filter);
    // An index inside the chain is used as it is, without regard to priority. Any other, including
    // one equal to the count, asks for the place by priority.
    if (index < 0 || index >= GetCount())
    {
        const int priority = PriorityOf(filter);
        index = 0;
        // Passing equal priorities keeps filters of the same rank in the order they were added:
        // with 1000, 50, 50, 10 in the chain, a new 50 goes to index 3.
        while (index < GetCount() && PriorityOf(m_filters[static_cast<size_t>(index)]) >= priority)
            ++index;
    }
    m_filters.insert(m_filters.begin() + index, held);
    Subscribe(filter);
    NotifyListChanged();
    return index;
}

int AnaFilterList::InsertBefore(AnaFilter* filter, AnaFilter* before)
{
    // A null or unknown neighbour yields -1, which makes Insert choose the place by priority.
    const int index = before ? IndexOf(before) : -1;
    return Insert(filter, index);
}

bool AnaFilterList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    // Kept alive until the observers have heard of the change.
    CRefcountPtr<AnaFilter> removed = m_filters[static_cast<size_t>(index)];
    Unsubscribe(removed);
    m_filters.erase(m_filters.begin() + index);
    NotifyListChanged();
    return true;
}

int AnaFilterList::Remove(AnaFilter* filter)
{
    const int index = IndexOf(filter);
    if (index >= 0)
        RemoveAt(index);
    return index;
}

void AnaFilterList::RemoveAll()
{
    std::vector<CRefcountPtr<AnaFilter>> dropped;
    // The chain is emptied before anyone is told, while the local vector keeps the old filters
    // alive until the notification is over.
    dropped.swap(m_filters);
    for (const auto& filter : dropped)
        Unsubscribe(filter);
    NotifyListChanged();
}

void AnaFilterList::Assign(const std::vector<CRefcountPtr<AnaFilter>>& filters, int useParent)
{
    // A copy first: the given filters may be this chain's own.
    std::vector<CRefcountPtr<AnaFilter>> incoming = filters;
    // Null entries are dropped here and refused by Insert; the loops over the chain rely on this
    // and use each filter unchecked.
    std::erase(incoming, nullptr);
    // Unsubscribing all the old filters before subscribing the new ones leaves a filter present in
    // both lists subscribed once. The given order is kept; nothing is sorted by priority.
    for (const auto& filter : m_filters)
        Unsubscribe(filter);
    // After the swap the local vector holds the previous filters, so they outlive the notification
    // below.
    m_filters.swap(incoming);
    for (const auto& filter : m_filters)
        Subscribe(filter);
    m_useParent = useParent ? 1 : 0;
    NotifyListChanged();
}

void AnaFilterList::SetUseParent(int useParent)
{
    m_useParent = useParent ? 1 : 0;
    NotifyListChanged();
}

void AnaFilterList::EnsureSubtractionFilter()
{
    if (FindByType(kSubtractionType))
        return;
    for (const AnaFilter::ClassInfo* info : AnaFilter::ClassInfo::GetKnownClasses())
        if (info && info->GetTypeId() == kSubtractionType)
        {
            // Create may return null; the chain then stays without the filter.
            if (CRefcountPtr<AnaFilter> filter = info->Create(nullptr, nullptr, nullptr))
                Add(filter);
            return;
        }
}

AnaFilter* AnaFilterList::FindByType(int typeId) const
{
    for (const auto& filter : m_filters)
        if (filter->GetTypeId() == typeId)
            return filter;
    return nullptr;
}

int AnaFilterList::GetMargin() const
{
    int margin = 0;
    // Margins add up because each filter reads the output of the one before it: margins of 2 and 3
    // need 5 pixels around the object. A negative margin counts as 0.
    for (const auto& filter : m_filters)
        margin += std::max(0, filter->GetMargin());
    return margin;
}

bool AnaFilterList::ChangesTemperatureScale() const
{
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [](const auto& filter) { return filter->ChangesTemperatureScale(); });
}

bool AnaFilterList::RefersToObject(int mode, const ObjectMeasurementKey* id) const
{
    return std::any_of(m_filters.begin(), m_filters.end(),
                       [&](const auto& filter) { return filter->RefersToObject(mode, id); });
}

bool AnaFilterList::RefersToObjectKey(const AnaObjectId& key) const
{
    if (key.type == 0 && key.index == 0)
        return RefersToObject(1, nullptr);
    const ObjectMeasurementKey id = MakeObjectMeasurementId(key);
    return RefersToObject(0, &id);
}

bool AnaFilterList::HasReferenceOffset() const
{
    return HasReferenceCalculator(FindByType(kTempOffsetConstType));
}

AnaFilterMetadata* AnaFilterList::GetMetadata(int typeId) const
{
    // Looks up without operator[], so that asking for a missing type adds no entry. A stored
    // record may itself be null.
    const auto it = m_metadata.find(typeId);
    return it == m_metadata.end() ? nullptr : static_cast<AnaFilterMetadata*>(it->second);
}

void AnaFilterList::SetMetadata(int typeId, AnaFilterMetadata* record)
{
    m_metadata[typeId] = record;
}

void AnaFilterList::ResetMetadata()
{
    // The records stay in the map and only their contents are reset, so pointers obtained from
    // GetMetadata are not invalidated by a new run.
    for (auto& entry : m_metadata)
        if (entry.second)
            entry.second->Reset();
}

void AnaFilterList::Save(IOStream* stream) const
{
    stream->BeginCompositeOut();
    for (const auto& filter : m_filters)
    {
        const AnaFilter::ClassInfo* info = filter->GetClassInfo();
        // A filter of no class could not be read back: it is not written.
        if (!info)
            continue;
        stream->BeginRecordOut(info->GetTag());
        filter->Save(stream);
    }
    stream->BeginRecordOut("use_parent");
    stream->WriteBool(m_useParent);
    stream->EndCompositeOut();
}

void AnaFilterList::Load(IIStream* stream, const CThermo* thermo)
{
    stream->BeginCompositeIn();
    std::vector<CRefcountPtr<AnaFilter>> loaded;
    // Used when the stream has no use_parent record: the chain then builds on the image chain.
    int useParent = 1;
    CString name;
    while (stream->BeginRecordIn(name))
    {
        if (name == "use_parent")
        {
            useParent = stream->ReadBool();
            continue;
        }
        const AnaFilter::ClassInfo* info = AnaFilter::ClassInfo::FindByTag(name);
        // Earlier versions wrote the correction under its old tag.
        if (!info && name == AnaFilterEmissivity::kOldTag)
            info = &AnaFilterEmissivity::ClassInfo::Instance();
        CRefcountPtr<AnaFilter> filter = info ? info->CreateForLoad(nullptr, nullptr, thermo, nullptr) : nullptr;
        if (!filter)
        {
            // An unknown tag or a filter that could not be made costs only its own record; reading
            // goes on with the next one.
            stream->SkipRecord();
            continue;
        }
        filter->Load(stream);
        loaded.push_back(filter);
    }
    // The chain is replaced only after all records are read. An exception while reading leaves the
    // old filters in place, and observers hear of a single change.
    Assign(loaded, useParent);
}

// Defined here, where the memory stream's full type is known, as deleting the held stream
// requires.
FilterListSnapshot::FilterListSnapshot() = default;
FilterListSnapshot::~FilterListSnapshot() = default;

void SaveFilterListSnapshot(FilterListSnapshot& holder, const AnaFilterList& list)
{
    // Dropped first, so that a failed save cannot leave an older snapshot to be restored by
    // mistake.
    holder.stream.reset();
    try
    {
        holder.stream = std::make_unique<CStreamMemory>();
        list.Save(holder.stream.get());
    }
    catch (CException* e)
    {
        // A snapshot that could not be written restores nothing later.
        e->Delete();
        holder.stream.reset();
    }
    catch (...)
    {
        holder.stream.reset();
    }
}

bool RestoreFilterListSnapshot(FilterListSnapshot& holder, AnaFilterList& list, const CThermo* thermo)
{
    // No snapshot counts as success and leaves the list untouched; false is returned only when
    // loading threw.
    if (!holder.stream)
        return true;
    try
    {
        // Saving leaves the position at the end of the data. Rewinding also lets the same snapshot
        // be restored more than once.
        holder.stream->SeekBegin();
        list.Load(holder.stream.get(), thermo);
        return true;
    }
    catch (CException* e)
    {
        e->Delete();
        return false;
    }
    catch (...)
    {
        return false;
    }
}

void CopyFilterList(AnaFilterList& destination, const AnaFilterList& source, const CThermo* thermo)
{
    // Going through the stream gives the destination filter objects of its own, created for the
    // given thermogram, instead of sharing the source's. Filters without a class are lost on the
    // way, and if the save fails the destination keeps its present content.
    FilterListSnapshot snapshot;
    SaveFilterListSnapshot(snapshot, source);
    RestoreFilterListSnapshot(snapshot, destination, thermo);
}

bool AnaFilterList::ApplyOne(AnaFilter* filter, double* values, AnaObject* object, FilterRun& run)
{
    // A null filter is accepted, so callers can pass the result of GetEmissivityFilter directly.
    // True means that the filter was run, not that it changed a value.
    if (!filter || !run.thermo)
        return false;
    filter->Apply(object, values, run.thermo->m_imageFiltered, run.thermo->m_width, run.thermo->m_height, run);
    return true;
}

bool AnaFilterList::ApplyFilters(bool skipEmissivity, double* values, AnaObject* object, FilterRun& run)
{
    bool applied = false;
    // A copy: a filter may change the chain's content while it runs (it must not, but it is kept safe).
    const std::vector<CRefcountPtr<AnaFilter>> filters = m_filters;
    for (const auto& filter : filters)
    {
        // The correction computes temperatures from the raw values, so running it after other
        // filters would discard their results. Callers skip it when it has already had its turn.
        if (skipEmissivity && filter->GetTypeId() == AnaFilterEmissivity::kTypeId)
            continue;
        applied |= ApplyOne(filter, values, object, run);
    }
    return applied;
}

namespace
{
bool HasArrays(const CThermo& thermo)
{
    return thermo.m_width > 0 && thermo.m_height > 0 && thermo.m_temperatures && thermo.m_imageFiltered;
}
} // namespace

bool AnaFilterList::ApplyToImage(CThermo& thermo, FilterOutsideAccess* access)
{
    // Comes before the array check, so records of an earlier run do not survive when nothing can
    // be computed.
    ResetMetadata();
    if (!HasArrays(thermo))
        return false;
    FilterRun run(this, nullptr, &thermo, 0, m_buffers, access);
    // Tells the filters that the final array is overwritten by the copy below, whatever they leave
    // in it.
    run.finalCopiedAfter = true;
    const bool applied = ApplyFilters(false, thermo.m_temperatures, nullptr, run);
    // The filters may have used the final array as work area; display and measurement read the
    // result there, and the object chains write their pixels over it.
    const size_t n = size_t(thermo.m_width) * size_t(thermo.m_height);
    CopyValuePlane(thermo.m_temperatures, thermo.m_imageFiltered, n);
    return applied;
}

namespace
{
// The object's rectangle grown by the margin and bounded to the image.
CRect NeighbourhoodRect(const AnaObject& object, int margin, int width, int height)
{
    CRect rect = object.GetRect();
    // Must come before the inflating, which would shrink a rectangle with swapped edges. For
    // example (8,8)-(2,2) becomes (2,2)-(8,8), a margin of 3 makes it (-1,-1)-(11,11), and a 10 x
    // 10 image bounds it to (0,0)-(10,10).
    rect.NormalizeRect();
    rect.InflateRect(margin, margin);
    rect.IntersectRect(rect, CRect(0, 0, width, height));
    return rect;
}

void CopyRect(double* target, const double* source, int width, const CRect& rect)
{
    if (rect.IsRectEmpty())
        return;
    for (int y = rect.top; y < rect.bottom; ++y)
    {
        // Both arrays have the full image layout, so one offset serves both: with width 640, row 2
        // and left 5 it is 1285. Right and bottom are exclusive.
        const size_t offset = size_t(y) * size_t(width) + size_t(rect.left);
        std::copy(source + offset, source + offset + size_t(rect.Width()), target + offset);
    }
}
} // namespace

void AnaFilterList::ApplyToObject(AnaObject& object, AnaFilterList* imageList, CThermo& thermo,
                                  FilterOutsideAccess* access, bool calculate)
{
    const CRect image(0, 0, std::max(0, thermo.m_width), std::max(0, thermo.m_height));
    object.UpdateGeometry(image);
    if (object.TestState(12))
        object.PrepareCalculation(&thermo);
    if (!HasArrays(thermo))
        return;
    const int width = thermo.m_width;
    const int height = thermo.m_height;
    std::vector<double>& workBuffer = m_buffers->work;
    // The buffer keeps old pixels from earlier objects when its size does not change, so only the
    // neighbourhood copied below holds valid values. The data pointer is taken after the resize,
    // which may move the memory.
    workBuffer.resize(size_t(width) * size_t(height), 0.0);
    double* work = workBuffer.data();
    ResetMetadata();
    // Both chains may run one after the other on the same pixels, hence the sum of their margins.
    const int margin = (imageList ? imageList->GetMargin() : 0) + GetMargin();
    FilterRun run(this, imageList, &thermo, margin, m_buffers, access);
    const CRect neighbourhood = NeighbourhoodRect(object, margin, width, height);

    AnaFilter* ownEmissivity = GetEmissivityFilter();
    AnaFilter* imageEmissivity = imageList ? imageList->GetEmissivityFilter() : nullptr;
    if (ownEmissivity)
    {
        // Where the filter cannot convert (no raw values) the image's values stand.
        CopyRect(work, thermo.m_temperatures, width, neighbourhood);
        ApplyOne(ownEmissivity, work, &object, run);
        // The object's own correction has replaced the image chain's, so only the remaining image
        // filters are applied on top of it.
        if (m_useParent && imageList)
        {
            RecordMetadataOff off(run);
            imageList->ApplyFilters(true, work, &object, run);
        }
    }
    else if (m_useParent && !HasReferenceOffset())
    {
        // The temperature array already holds the image chain's result.
        CopyRect(work, thermo.m_temperatures, width, neighbourhood);
    }
    else
    {
        // Reached when the object does not build on the image chain, or when its chain has a
        // reference offset. The first case uses the image correction alone, which takes the other
        // image filters' effect out again; the second runs the whole image chain anew for this
        // object.
        CopyRect(work, thermo.m_temperatures, width, neighbourhood);
        RecordMetadataOff off(run);
        if (m_useParent && imageList)
            imageList->ApplyFilters(false, work, &object, run);
        else if (imageEmissivity)
            imageList->ApplyOne(imageEmissivity, work, &object, run);
        else
        {
            // No correction in the image chain: the values converted under the thermogram's own
            // parameters, not the image chain's other results.
            CRefcountPtr<AnaFilter> plain(new AnaFilterEmissivity(&thermo));
            plain->Apply(&object, work, thermo.m_imageFiltered, width, height, run);
        }
    }

    // The object's own correction, if there is one, has already run above. When no other filter of
    // the chain runs, the object's pixels still have to be brought from the work buffer into the
    // final array. Recording is on again here, so these filters can leave their records.
    if (!ApplyFilters(true, work, &object, run))
        object.CopyPixels(thermo.m_imageFiltered, work, width, width, image);
    if (calculate)
        object.Calculate(&thermo);
}

void AnaFilterList::ApplyToObjectValues(AnaObject& object, AnaFilterList* imageList, bool withoutImageChain,
                                        CThermo& thermo, FilterOutsideAccess* access)
{
    const CRect image(0, 0, std::max(0, thermo.m_width), std::max(0, thermo.m_height));
    object.UpdateGeometry(image);
    ResetMetadata();
    if (!HasArrays(thermo))
        return;
    const int margin = (imageList ? imageList->GetMargin() : 0) + GetMargin();
    FilterRun run(this, imageList, &thermo, margin, m_buffers, access);
    // Unlike ApplyToObject, this works directly in the temperature array, so the thermogram's
    // values are changed afterwards.
    double* values = thermo.m_temperatures;
    const bool withImage = m_useParent && !withoutImageChain && imageList;
    AnaFilter* ownEmissivity = GetEmissivityFilter();
    const bool masked = object.TestState(12);

    // A null object means the whole image. The pass is left out when the object's own correction
    // will compute its values anew and no preparation needs the image result.
    if (imageList && (masked || !ownEmissivity))
    {
        RecordMetadataOff off(run);
        imageList->ApplyFilters(false, values, nullptr, run);
    }
    // Has to follow the image pass, so that the preparation finds the filtered values in the
    // temperature array.
    if (masked)
        object.PrepareCalculation(&thermo);

    // Same order as for ApplyToObject: own correction, the image chain without its correction,
    // then the object's other filters.
    if (ownEmissivity && withImage)
    {
        ApplyOne(ownEmissivity, values, &object, run);
        {
            RecordMetadataOff off(run);
            imageList->ApplyFilters(true, values, &object, run);
        }
        ApplyFilters(true, values, &object, run);
    }
    else if (ownEmissivity)
        ApplyFilters(false, values, &object, run);
    else if (withImage)
        ApplyFilters(false, values, &object, run);
    else
    {
        if (imageList)
        {
            RecordMetadataOff off(run);
            // Running the image correction again for the object replaces the results of the other
            // image filters with plainly corrected values. Without such a filter ApplyOne does
            // nothing.
            imageList->ApplyOne(imageList->GetEmissivityFilter(), values, &object, run);
        }
        ApplyFilters(false, values, &object, run);
    }
    object.Calculate(&thermo);
}
} // namespace quarnet
