/*
 * Holds a selection of object ids with their value indexes and moves it between three forms: saved
 * records, collector positions and diagram sources. CreateSources goes through MapToCollector to
 * turn ids into positions and then adds the sources; ReadFromSources takes the way back. An entry
 * refers to its object by id alone, so ResolveObjects needs the document to find the object
 * itself.
 */
#include "korvalis/diagrams/ZpTrendSelectedObjects.h"

#include "basalt/Diagram.h"
#include "basalt/Stream.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/diagrams/TrendDataCollectorMultiObject.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
AnaObjectId TrendObjectId(const AnaObject* object)
{
    return object ? AnaObjectId{object->GetType(), object->GetIndex()} : AnaObjectId{};
}

void CZpTrendSelectedObjects::object_info::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("id");
    stream->WriteStr(AnaObjectIdToString(id));
    for (int value : values)
    {
        stream->BeginRecordOut("selected_value");
        stream->WriteInt(value);
    }
}

int CZpTrendSelectedObjects::object_info::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "id")
        id = AnaObjectIdFromString(stream->ReadStr());
    else if (name == "selected_value")
        values.insert(stream->ReadInt());
    else
        return 0;
    // 1 tells the caller that the record was consumed, 0 that its name is not known here.
    return 1;
}

void CZpTrendSelectedObjects::SaveImpl(IOStream* stream) const
{
    for (const object_info& entry : m_entries)
        entry.Save(stream);
}

int CZpTrendSelectedObjects::LoadImpl(IIStream* stream, const CString& name)
{
    if (name != "trend_object")
        return 0;
    object_info entry;
    entry.Load(stream);
    m_entries.push_back(entry);
    return 1;
}

CZpTrendSelectedObjects::object_info* CZpTrendSelectedObjects::Find(const AnaObjectId& id)
{
    // The returned pointer leads into m_entries, so adding an entry or clearing the list can
    // invalidate it.
    for (object_info& entry : m_entries)
        if (entry.id.type == id.type && entry.id.index == id.index)
            return &entry;
    return nullptr;
}

void CZpTrendSelectedObjects::SetObjectValues(const AnaObjectId& id, const std::set<int>& values)
{
    // An empty set leaves an entry that already exists as it was; it does not remove or clear it.
    if (values.empty() || id.type == 0)
        return;
    if (object_info* entry = Find(id))
    {
        // Replaces the whole set, where AddObjectValue extends it: with {0, 1} stored, setting {2}
        // leaves {2}, while adding 2 gives {0, 1, 2}.
        entry->values = values;
        return;
    }
    object_info entry;
    entry.id = id;
    entry.values = values;
    m_entries.push_back(entry);
}

void CZpTrendSelectedObjects::AddObjectValue(const AnaObjectId& id, int valueIndex)
{
    if (id.type == 0)
        return;
    if (object_info* entry = Find(id))
    {
        entry->values.insert(valueIndex);
        return;
    }
    object_info entry;
    entry.id = id;
    entry.values.insert(valueIndex);
    m_entries.push_back(entry);
}

void CZpTrendSelectedObjects::AddObjects(const std::vector<AnaObject*>& objects, const std::set<int>& values)
{
    for (AnaObject* object : objects)
        SetObjectValues(TrendObjectId(object), values);
}

bool CZpTrendSelectedObjects::GetObjectValues(const AnaObjectId& id, std::set<int>* values) const
{
    for (const object_info& entry : m_entries)
        if (entry.id.type == id.type && entry.id.index == id.index)
        {
            // With a null pointer the call only tests whether the id has an entry.
            if (values)
                *values = entry.values;
            return true;
        }
    return false;
}

void CZpTrendSelectedObjects::ResolveObjects(ThermoDoc* document, std::vector<AnaObject*>& objects) const
{
    if (!document)
        return;
    // Found objects are appended; what the vector held before stays.
    for (const object_info& entry : m_entries)
        if (AnaObject* object = FindObjectById(*document->GetAnalysisObjects(), entry.id.type, entry.id.index))
            objects.push_back(object);
}

void CZpTrendSelectedObjects::MapToCollector(const TrendDataCollectorMultiObject& collector,
                                             std::map<int, std::vector<int>>& map) const
{
    map.clear();
    for (int position = 0; position < collector.GetList().GetCount(); ++position)
    {
        AnaObject* object = collector.GetObject(position);
        std::set<int> values;
        // A position whose object is null or not selected gets no key at all, so the map can have
        // gaps.
        if (object && GetObjectValues(TrendObjectId(object), &values))
            map[position] = std::vector<int>(values.begin(), values.end());
    }
}

void CZpTrendSelectedObjects::CreateSources(TrendDataCollectorMultiObject* collector,
                                            CDiagramDataSourceList& list) const
{
    std::map<int, std::vector<int>> map;
    MapToCollector(*collector, map);
    // With {0, 2} selected at position 0 and {1} at position 2, this adds the sources (0, 0), (0,
    // 2) and (2, 1), in that order.
    for (const auto& [position, indexes] : map)
        for (int valueIndex : indexes)
            list.AddDataSource(new CZpTrendSourceObjectValue(collector, position, valueIndex, map), false);
}

void CZpTrendSelectedObjects::ReadFromSources(const TrendDataCollectorMultiObject& collector,
                                              const CDiagramDataSourceList& list)
{
    // Merges into the entries already held, so call Clear first to get the list's selection alone.
    // Sources of other kinds are passed over.
    for (IDiagramDataSource* s : list.GetSourcesList())
        if (auto* source = dynamic_cast<CZpTrendSourceObjectValue*>(s))
            AddObjectValue(TrendObjectId(collector.GetObject(source->GetPosition())), source->GetValueIndex());
}
} // namespace quarnet
