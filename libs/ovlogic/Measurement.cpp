#include "ovlogic/Measurement.h"

#include <algorithm>
#include <cstddef>

namespace quarnet
{
void MeasurementList::Reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(m_items[i]->GetPath().str(), i);
}

void MeasurementList::Clear()
{
    m_items.clear();
    m_index.clear();
}

void MeasurementList::Assign(std::vector<CMeasurementPtr> items)
{
    m_items = std::move(items);
    Reindex();
}

CMeasurementPtr MeasurementList::Add(const CString& path)
{
    if (CMeasurementPtr found = Find(path))
        return found;
    m_items.push_back(std::make_shared<CMeasurement>(path));
    m_index.emplace(path.str(), m_items.size() - 1);
    return m_items.back();
}

CMeasurementPtr MeasurementList::Find(const CString& path) const
{
    const auto it = m_index.find(path.str());
    return it == m_index.end() ? nullptr : m_items[it->second];
}

BOOL MeasurementList::Remove(const CString& path)
{
    const auto it = m_index.find(path.str());
    if (it == m_index.end())
        return FALSE;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
    return TRUE;
}

std::vector<CMeasurementPtr> MeasurementList::GetSortedList() const
{
    std::vector<CMeasurementPtr> sorted = m_items;
    if (m_sorter)
        m_sorter->Sort(sorted);
    return sorted;
}

BOOL MeasurementList::IsModified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const CMeasurementPtr& m) { return m->IsModified(); });
}
} // namespace quarnet
