/*
 * Turns kinds, names and positions into measurement sources for one frame. Lookups of spots, lines
 * and areas end in GetObjectProbe, which swaps scratch arrays into the thermogram, fills the
 * pixels around the object, binds the source of its kind and normally keeps a copy in m_cache.
 * Deltas and groups are bound with the object list and this image itself. Questions about
 * measurements go through ResolveForMeasurements, which evaluates no object. GetProbeCount and
 * GetProbeAt have to walk the objects in the same order with the same tests, or positions would no
 * longer match the counts.
 */
#include "korvalis/probes/ProbedThermoDoc.h"

#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaHistObj.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/AnaProfObj.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterOutsideAccessProbedData.h"
#include "korvalis/probes/ProbedByThermoDocNameConverter.h"
#include "korvalis/probes/ThermoDocProbedData.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
namespace
{
// Automatic spots of the first series (hot) run up to this index; the cold series follows.
constexpr int kLastFirstSeriesIndex = 0x5FFFFFFD;
} // namespace

bool IsTemperatureSelected(const CThermo* thermo)
{
    return thermo == nullptr || thermo->IsTemperatureSelected();
}

// ---- temperature scope ----

ThermoProbeTempScope::ThermoProbeTempScope(CThermo* thermo, ThermoDocProbedData* data, ThermoDocProbeTempBuffer* buffer)
{
    if (!thermo || !buffer || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    m_correction.emplace(thermo, data ? data->GetCorrectParameterSet() : nullptr);
    // Widening to size_t before multiplying avoids int overflow; a 640 x 480 image needs 307200
    // elements per array. The resizes come before the pointer swap: if one throws, the destructor
    // body does not run, so the thermogram must still have its own arrays. Elements that already
    // existed keep their old values, so only pixels covered by Fill belong to this frame.
    const size_t size = static_cast<size_t>(thermo->m_width) * static_cast<size_t>(thermo->m_height);
    buffer->temperatures.resize(size);
    buffer->filtered.resize(size);
    // A set m_thermo marks the scope as active; Fill and the destructor do nothing without it. The
    // thermogram now gets plain pointers into the vectors, so the buffer must outlive the scope
    // and must not reallocate meanwhile.
    m_thermo = thermo;
    m_savedTemperatures = thermo->m_temperatures;
    m_savedFiltered = thermo->m_imageFiltered;
    thermo->m_temperatures = buffer->temperatures.data();
    thermo->m_imageFiltered = buffer->filtered.data();
}

ThermoProbeTempScope::~ThermoProbeTempScope()
{
    // The arrays go back first; the correction follows when m_correction ends.
    if (m_thermo)
    {
        m_thermo->m_temperatures = m_savedTemperatures;
        m_thermo->m_imageFiltered = m_savedFiltered;
    }
}

// An active scope gives true even when the rectangle lies wholly outside the image, so the result
// does not tell whether a pixel was written.
bool ThermoProbeTempScope::Fill(const CRect& rect)
{
    if (!m_thermo)
        return false;
    CRect area(rect);
    // A rectangle with swapped edges would count as empty in the intersection, so its edges are
    // put in order first.
    area.NormalizeRect();
    if (!area.IntersectRect(area, CRect(0, 0, m_thermo->m_width, m_thermo->m_height)))
        return true;
    const size_t width = static_cast<size_t>(m_thermo->m_width);
    const size_t run = static_cast<size_t>(area.Width());
    // The target is already the scratch array, because the constructor put it in place of
    // m_temperatures.
    if (!m_thermo->Calculate(m_thermo->m_temperatures, area))
    {
        // No raw values (or no type): the frame's own temperatures are all there is.
        for (int y = area.top; y < area.bottom; ++y)
        {
            // The arrays cover the whole image, so a row of the area starts at y * width + left:
            // with width 320, y 2 and left 5 that is element 645.
            double* row = m_thermo->m_temperatures + static_cast<size_t>(y) * width + area.left;
            if (m_savedTemperatures)
                std::memcpy(row, m_savedTemperatures + static_cast<size_t>(y) * width + area.left,
                            sizeof(double) * run);
            else
                std::fill(row, row + run, InvalidTemperature());
        }
    }
    for (int y = area.top; y < area.bottom; ++y)
    {
        const size_t at = static_cast<size_t>(y) * width + area.left;
        // The filtered array starts out with the unfiltered values, and only within the area; the
        // rest of it is left alone.
        std::memcpy(m_thermo->m_imageFiltered + at, m_thermo->m_temperatures + at, sizeof(double) * run);
    }
    return true;
}

// ---- seek area ----

HRGN ProbedExtremaSeekArea::GetSeekRegion(int seekArea)
{
    // A negative number names no area and gives null, as does an index that no e_HistRect object
    // has.
    if (seekArea < 0 || !m_data)
        return nullptr;
    for (AnaObject* object : m_data->GetObjects())
        if (object && GetAnaObjectBaseType(object->GetType()) == e_HistRect && object->GetIndex() == seekArea)
            if (auto* area = dynamic_cast<AnaHistObj*>(object))
            {
                // The geometry is brought in line with this frame's image rectangle before the
                // region is taken from the object.
                if (m_thermo)
                    area->UpdateGeometry(m_thermo->GetImageRect());
                return area->GetRegion(true);
            }
    return nullptr;
}

// ---- probed image ----

ProbedThermoDoc::ProbedThermoDoc(ThermoDocProbedData* data, CThermo* thermo, ThermoDocProbeTempBuffer* buffer,
                                 int flags)
    : m_data(data), m_buffer(buffer), m_thermo(thermo), m_flags(flags), m_spot(thermo), m_line(thermo), m_area(thermo),
      m_delta(thermo), m_group(thermo), m_metadata(thermo),
      m_condition(thermo, data ? data->GetAutomationState() : nullptr)
{
    if (thermo && !m_buffer)
        m_buffer = new ThermoDocProbeTempBuffer;
    // Built in the body and not in the initializer list, because m_buffer may have been made only
    // just above.
    m_access = std::make_unique<FilterOutsideAccessProbedData>(data, thermo, m_buffer, flags & kNoFilterMeasurements);
}

// Defaulted here because the header only declares FilterOutsideAccessProbedData, and unique_ptr
// needs the complete type to delete it.
ProbedThermoDoc::~ProbedThermoDoc() = default;

CRefcountPtr<ProbedThermoDoc> ProbedThermoDoc::Create(ThermoDocProbedData* data, CThermo* thermo,
                                                      ThermoDocProbeTempBuffer* buffer, int flags)
{
    if (!data)
        return nullptr;
    return new ProbedThermoDoc(data, thermo, buffer, flags);
}

const ThermoProbeNameConverter& ProbedThermoDoc::GetNameConverter()
{
    return ProbedByThermoDocNameConverter::Shared();
}

// Spots below the automatic index range are left where they are. The first automatic spot triggers
// one search that fills both m_hot and m_cold; later spots only pick their point from these lists.
void ProbedThermoDoc::PlaceExtremaSpot(AnaObject* spot)
{
    if (!spot || spot->GetIndex() < kFirstAutomaticSpotIndex || !m_thermo)
        return;
    if (!m_seekDone)
    {
        // Set before the work, so that data without extrema parameters is not asked again for each
        // further spot.
        m_seekDone = 1;
        double low = 0, high = 0;
        // Both limits are 0 when there is no range or it has no limits for this thermogram; the
        // reset also covers a failed call that has already written to one of them.
        if (ImageRangeOI* range = m_data->GetRangeOI(); !range || !range->GetLimitRange(m_thermo, low, high))
            low = high = 0;
        CompositeCorrectionScope correction(m_thermo, *m_data->GetCorrectParameterSet());
        ProbedExtremaSeekArea area(m_data, m_thermo);
        if (const ExtremaParameters* parameters = m_data->GetExtremaParameters())
            SeekExtrema(*parameters, low, high, &area, CompositeThermo(m_thermo), m_hot, m_cold);
    }
    const std::vector<CPoint>& found = spot->GetIndex() <= kLastFirstSeriesIndex ? m_hot : m_cold;
    // The category's second value serves as the start of the series: an index 3 above it gives
    // position 3, the fourth point found.
    const long long position = static_cast<long long>(spot->GetIndex()) - spot->GetCategory().second;
    // The search may find fewer points than there are spots; a spot without a point keeps its
    // position.
    if (position < 0 || position >= static_cast<long long>(found.size()))
        return;
    if (auto* point = dynamic_cast<AnaPointObj*>(spot))
        point->SetPosition(found[static_cast<size_t>(position)]);
}

// Results are cached by object pointer, so a change to an object after its first request does not
// show in this image. The order of the steps matters: swap the arrays, place the spot, update the
// geometry, fill, then bind.
ThermoProbe* ProbedThermoDoc::GetObjectProbe(AnaObject* object)
{
    if (!object || !m_thermo)
        return nullptr;
    for (const CacheEntry& entry : m_cache)
        if (entry.object == object)
            return entry.probe.get();
    ThermoProbeObjectSource* source = nullptr;
    {
        // The inner block ends the scope, which gives the thermogram its own arrays back. Whatever
        // reads the scratch temperatures has to happen inside it; the copy made afterwards can
        // only draw on what Bind left in the source.
        ThermoProbeTempScope scope(m_thermo, m_data, m_buffer);
        if (dynamic_cast<AnaPointObj*>(object))
        {
            // Placing comes first because the rectangle to fill is taken from the object further
            // down.
            PlaceExtremaSpot(object);
            source = &m_spot;
        }
        else if (dynamic_cast<AnaProfObj*>(object))
            source = &m_line;
        else if (dynamic_cast<AnaHistObj*>(object))
            source = &m_area;
        if (!source)
            return nullptr;
        AnaFilterList* imageFilters = m_data->GetFilterList();
        object->UpdateGeometry(m_thermo->GetImageRect());
        // The filters reach pixels around the object up to their margins.
        CRect area = object->GetRect();
        area.NormalizeRect();
        const AnaFilterList* own = object->GetFilterList();
        // The margins add up, with one more pixel: an image margin of 2 and an own margin of 1
        // give 4, so a 10 x 10 rectangle grows to 18 x 18. Fill clips what sticks out of the
        // image.
        const int margin = (imageFilters ? imageFilters->GetMargin() : 0) + (own ? own->GetMargin() : 0) + 1;
        area.InflateRect(margin, margin);
        scope.Fill(area);
        source->Bind(object, imageFilters, (m_flags & kWithoutImageChain) != 0, m_access.get());
    }
    // Nothing enters m_cache in this mode, so each request evaluates the object anew.
    if (m_flags & kSharedSources)
        return source;
    auto copy = std::make_shared<CachedThermoProbe>(*source);
    // The entry holds the copy through a shared_ptr, so growth of the vector does not move it and
    // pointers handed out earlier stay valid.
    m_cache.push_back(CacheEntry{object, copy});
    return copy.get();
}

bool ProbedThermoDoc::PassesKind(int kind, const AnaObject* object) const
{
    // Lookup by name, lookup by position and the count share this test, so a spot left out under
    // kSharedSources is missing from all three.
    switch (kind)
    {
    case e_ThermoProbeTypeSpot:
        return (m_flags & kSharedSources) ? IsManualSpot(object) : IsPointObject(object);
    case e_ThermoProbeTypeArea:
        return IsAreaObject(object);
    case e_ThermoProbeTypeLine:
        return IsLineObject(object);
    default:
        return false;
    }
}

// The converter decides the kind, then the split name supplies what is bound. Delta, group,
// metadata and condition sources are single members that are bound again on each call, so a
// pointer from an earlier call shows the latest binding.
ThermoProbe* ProbedThermoDoc::FindProbe(const CString& name)
{
    e_ThermoProbeType kind = e_ThermoProbeTypeCount;
    if (!GetNameConverter().GetKind(name, kind))
        return nullptr;
    CString whole, first, rest;
    SplitSourceName(name, whole, first, rest);
    switch (kind)
    {
    case e_ThermoProbeTypeDelta:
        m_delta.Bind(rest, m_data->GetObjects(), this);
        return &m_delta;
    case e_ThermoProbeTypeGroup:
        m_group.Bind(whole, m_data->GetObjects(), this);
        return &m_group;
    case e_ThermoProbeTypeMetadata:
        m_metadata.Bind(rest);
        return &m_metadata;
    case e_ThermoProbeTypeCondition:
        m_condition.Bind(rest);
        return &m_condition;
    default:
        break;
    }
    if (rest.IsEmpty())
        return nullptr;
    // The first object that passes all three tests wins if a name occurs twice within a kind.
    for (AnaObject* object : m_data->GetObjects())
        if (PassesKind(kind, object) && object->TestState(6) && GetObjectName(object) == rest)
            return GetObjectProbe(object);
    return nullptr;
}

ThermoProbe* ProbedThermoDoc::GetProbe(int kind, const CString& objectName)
{
    if (!m_thermo)
        return nullptr;
    // A group's name goes straight to Bind; the other kinds are joined into a full internal name
    // and take the route through FindProbe.
    if (kind == e_ThermoProbeTypeGroup)
        return m_group.Bind(objectName, m_data->GetObjects(), this) ? &m_group : nullptr;
    if (kind < 0 || kind >= e_ThermoProbeTypeCount)
        return nullptr;
    return FindProbe(JoinSourceName(InternalName(static_cast<e_ThermoProbeType>(kind)), objectName));
}

ThermoProbe* ProbedThermoDoc::GetProbeAt(int kind, int position)
{
    if (!m_thermo)
        return nullptr;
    const std::vector<AnaObject*>& objects = m_data->GetObjects();
    switch (kind)
    {
    case e_ThermoProbeTypeDelta:
    {
        // Positions run over the links of all objects in turn: if the first object has two links
        // and the second has one, position 2 is the second object's link.
        int n = 0;
        for (AnaObject* object : objects)
            for (AnaObject* linked : object->GetLinkedObjects())
                if (n++ == position)
                {
                    m_delta.BindPair(object, linked, this);
                    return &m_delta;
                }
        return &m_delta;
    }
    case e_ThermoProbeTypeGroup:
    {
        // Only kinds that occur take up a position. With spots and areas but no lines, position 1
        // is groupKind 2, because the absent lines do not advance n.
        int n = 0;
        for (int groupKind = 0; groupKind < 3; ++groupKind)
        {
            const bool present = std::any_of(
                objects.begin(), objects.end(),
                [groupKind](const AnaObject* o) {
                    return groupKind == 0 ? IsPointObject(o) : groupKind == 1 ? IsLineObject(o) : IsAreaObject(o);
                });
            if (present && n++ == position)
            {
                m_group.BindKind(groupKind, objects, this);
                return &m_group;
            }
        }
        return &m_group;
    }
    case e_ThermoProbeTypeMetadata:
        m_metadata.BindAt(position);
        return &m_metadata;
    case e_ThermoProbeTypeCondition:
        m_condition.BindAt(position);
        return &m_condition;
    default:
        break;
    }
    // The counter advances only for objects of the kind, so position 1 is the second match and not
    // the second object.
    int n = 0;
    for (AnaObject* object : objects)
        if (PassesKind(kind, object) && n++ == position)
            return GetObjectProbe(object);
    return nullptr;
}

// Objects are counted without a thermogram too, although GetProbeAt then returns null for every
// position; only the metadata count depends on the frame.
int ProbedThermoDoc::GetProbeCount(int kind)
{
    switch (kind)
    {
    case e_ThermoProbeTypeDelta:
    {
        int count = 0;
        for (AnaObject* object : m_data->GetObjects())
            count += static_cast<int>(object->GetLinkedObjects().size());
        return count;
    }
    case e_ThermoProbeTypeGroup:
    {
        int count = 0;
        const std::vector<AnaObject*>& objects = m_data->GetObjects();
        for (auto test : {&IsPointObject, &IsLineObject, &IsAreaObject})
            if (std::any_of(objects.begin(), objects.end(), test))
                ++count;
        return count;
    }
    case e_ThermoProbeTypeMetadata:
        return m_thermo ? CompositeThermo::Of(m_thermo).GetImageCount() : 0;
    case e_ThermoProbeTypeCondition:
        return m_condition.GetEntryCount();
    case e_ThermoProbeTypeSpot:
    case e_ThermoProbeTypeArea:
    case e_ThermoProbeTypeLine:
    {
        const std::vector<AnaObject*>& objects = m_data->GetObjects();
        return static_cast<int>(
            std::count_if(objects.begin(), objects.end(), [&](const AnaObject* o) { return PassesKind(kind, o); }));
    }
    default:
        return 0;
    }
}

// Only the kind matters for spots, lines and areas, so a name whose object does not exist still
// resolves. No thermogram is needed either.
ThermoProbe* ProbedThermoDoc::ResolveForMeasurements(const CString& name)
{
    e_ThermoProbeType kind = e_ThermoProbeTypeCount;
    if (!GetNameConverter().GetKind(name, kind))
        return nullptr;
    CString whole, first, rest;
    SplitSourceName(name, whole, first, rest);
    switch (kind)
    {
    case e_ThermoProbeTypeSpot:
        return &m_spot;
    case e_ThermoProbeTypeArea:
        return &m_area;
    case e_ThermoProbeTypeLine:
        return &m_line;
    case e_ThermoProbeTypeMetadata:
        return &m_metadata;
    case e_ThermoProbeTypeCondition:
        return &m_condition;
    case e_ThermoProbeTypeDelta:
        return m_delta.ResolveKinds(rest) ? &m_delta : nullptr;
    case e_ThermoProbeTypeGroup:
        return m_group.Parse(whole) ? &m_group : nullptr;
    default:
        return nullptr;
    }
}

bool ProbedThermoDoc::GetMeasurements(const CString& name, std::vector<int>& measurements)
{
    ThermoProbe* source = ResolveForMeasurements(name);
    if (!source)
        return false;
    // Values already in the vector stay, and a source without a valid measurement still gives
    // true.
    for (int m = 0; m < e_ThermoProbeMeasurementCount; ++m)
        if (source->IsMeasurementValid(m))
            measurements.push_back(m);
    return true;
}

bool ProbedThermoDoc::GetDefaultMeasurement(const CString& name, int& measurement)
{
    ThermoProbe* source = ResolveForMeasurements(name);
    if (!source)
        return false;
    measurement = source->GetDefaultMeasurement();
    return true;
}
} // namespace quarnet
