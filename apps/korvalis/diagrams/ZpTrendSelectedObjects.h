#pragma once
// The objects and values a mixed or point trend shows: one entry per object id with the ascending
// set of its value indexes (a spot's only value is 0; an area's or line's 0 minimum, 1 maximum,
// 2 average). Saved as "trend_objects" with one "trend_object" child per entry.

#include "basalt/Persistent.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"

#include <map>
#include <set>
#include <vector>

namespace quarnet
{
class AnaObject;
class CDiagramDataSourceList;
class ThermoDoc;
class TrendDataCollectorMultiObject;

class CZpTrendSelectedObjects : public IPersistentStatic
{
public:
    class object_info : public IPersistentStatic
    {
    public:
        CString GetPersistID() const override { return "trend_object"; }
        void SaveImpl(IOStream* stream) const override;
        int LoadImpl(IIStream* stream, const CString& name) override;

        AnaObjectId id;
        std::set<int> values;
    };

    CString GetPersistID() const override { return "trend_objects"; }
    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    const std::vector<object_info>& GetEntries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }
    void Clear() { m_entries.clear(); }

    object_info* Find(const AnaObjectId& id);
    void SetObjectValues(const AnaObjectId& id, const std::set<int>& values);
    void AddObjectValue(const AnaObjectId& id, int valueIndex);
    void AddObjects(const std::vector<AnaObject*>& objects, const std::set<int>& values);
    bool GetObjectValues(const AnaObjectId& id, std::set<int>* values) const;
    // The document's objects of the entries, in entry order; ids that find nothing are left out.
    void ResolveObjects(ThermoDoc* document, std::vector<AnaObject*>& objects) const;
    // For each position of the collector, the value indexes of its object's entry.
    void MapToCollector(const TrendDataCollectorMultiObject& collector, std::map<int, std::vector<int>>& map) const;
    // One value source per selected value of every position, none of them the main source.
    void CreateSources(TrendDataCollectorMultiObject* collector, CDiagramDataSourceList& list) const;
    // The selection the value sources of the list show.
    void ReadFromSources(const TrendDataCollectorMultiObject& collector, const CDiagramDataSourceList& list);

private:
    std::vector<object_info> m_entries;
};

AnaObjectId TrendObjectId(const AnaObject* object);
} // namespace quarnet
