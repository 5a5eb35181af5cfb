/*
 * Stores each distinct table once and hands out its position as a lasting index. Tables are only
 * appended and each is held by its own pointer, so an index and a table from Get stay valid while
 * the registry lives, even when the vector grows.
 */
#include "kalo/core/CalibrationTableRegistry.h"

namespace quarnet
{

const CConversionTable* CCalibrationTableRegistry::Get(int64_t index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || static_cast<uint64_t>(index) >= m_tables.size())
        return nullptr;
    return m_tables[static_cast<size_t>(index)].get();
}

size_t CCalibrationTableRegistry::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tables.size();
}

int64_t RegisterCalibrationTable(CCalibrationTableRegistry& registry, CConversionTable* table)
{
    // Ownership is taken before anything else, so a duplicate is destroyed on return.
    std::unique_ptr<CConversionTable> owned(table);
    if (!owned)
        return -1;
    // Search and append share one lock; otherwise two threads could both add the same table.
    std::lock_guard<std::mutex> lock(registry.m_lock);
    for (size_t i = 0; i < registry.m_tables.size(); ++i)
        if (registry.m_tables[i]->SameAs(*owned))
            return static_cast<int64_t>(i);
    registry.m_tables.push_back(std::move(owned));
    return static_cast<int64_t>(registry.m_tables.size() - 1);
}

} // namespace quarnet
