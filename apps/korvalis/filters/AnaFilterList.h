#pragma once
// A chain of filters: the filters of a whole image or of one analysis object, in the order they
// run. The chain shares its filters (reference counted) and stores them as one composite record:
// per filter a record named by the filter's tag holding the filter's own keys, then "use_parent".

#include "korvalis/filters/AnaFilter.h"

#include <vector>

namespace quarnet
{
class AnaFilterList
{
public:
    AnaFilterList() = default;
    AnaFilterList(const AnaFilterList&) = delete;
    AnaFilterList& operator=(const AnaFilterList&) = delete;

    int GetCount() const { return static_cast<int>(m_filters.size()); }
    bool IsEmpty() const { return m_filters.empty(); }
    AnaFilter* GetAt(int index) const;
    int IndexOf(const AnaFilter* filter) const;
    // Inserts at the index, or (index -1 or past the end) before the first filter of lower class
    // priority; the index where it went, -1 for no filter.
    int Insert(AnaFilter* filter, int index = -1);
    int Add(AnaFilter* filter) { return Insert(filter, -1); }
    // The filter's former index, -1 when the chain does not hold it.
    int Remove(AnaFilter* filter);
    void RemoveAll();
    // Replaces the filters by the given ones (shared, not copied).
    void Assign(const std::vector<CRefcountPtr<AnaFilter>>& filters, int useParent);
    void Assign(const AnaFilterList& other) { Assign(other.m_filters, other.m_useParent); }
    int GetUseParent() const { return m_useParent; }
    void SetUseParent(int useParent) { m_useParent = useParent; }

    // The first filter of the type id, or null; the correction (emissivity) filter is type 0.
    AnaFilter* FindByType(int typeId) const;
    AnaFilter* GetEmissivityFilter() const { return FindByType(0); }

    // The chain's composite record (its name written by the caller).
    void Save(IOStream* stream) const;
    // Reads that composite (its name already read): filters of registered tags in the stored
    // order, "use_parent", other records skipped. Stream errors pass to the caller, the chain then
    // unchanged.
    void Load(IIStream* stream, const CThermo* thermo);

private:
    std::vector<CRefcountPtr<AnaFilter>> m_filters;
    int m_useParent = 1;
};
} // namespace quarnet
