/*
 * Joins several lists into one sequence held in two parallel vectors: the same index in m_items
 * and m_parents gives a measurement and the list it came from. Refresh rebuilds both from m_lists,
 * and its overload with keep then weaves departed entries back in. Sort reorders both vectors
 * together, so every change to one must be made to the other.
 */
#include "ovlogic/MeasurementOrder.h"

#include <algorithm>
#include <unordered_map>

namespace quarnet
{
MeasurementOrder::MeasurementOrder(MeasurementList* list, int flags) : m_flags(flags)
{
    AddList(list);
}

void MeasurementOrder::AddList(MeasurementList* list)
{
    if (!list || std::find(m_lists.begin(), m_lists.end(), list) != m_lists.end())
        return;
    // Rebuilding here also drops departed entries kept earlier and any order set by Sort.
    m_lists.push_back(list);
    Refresh();
}

void MeasurementOrder::Refresh()
{
    m_items.clear();
    m_parents.clear();
    for (MeasurementList* list : m_lists)
    {
        const std::vector<CMeasurementPtr> items = (m_flags & 1) ? list->GetSortedList() : list->GetItems();
        for (const CMeasurementPtr& item : items)
        {
            m_items.push_back(item);
            m_parents.push_back(list);
        }
    }
}

void MeasurementOrder::Refresh(const std::function<bool(const CMeasurementPtr&)>& keep)
{
    // Copied before the plain Refresh clears both vectors; the copied pointers also hold departed
    // measurements while keep is asked about them.
    const std::vector<CMeasurementPtr> before = m_items;
    const std::vector<MeasurementList*> parents = m_parents;
    Refresh();
    if (!keep)
        return;
    std::unordered_map<const CMeasurement*, int> now;
    for (size_t i = 0; i < m_items.size(); ++i)
        now.emplace(m_items[i].get(), static_cast<int>(i));
    // Each kept entry goes after the entry of the old order before it that is still here (-1: at
    // the front).
    std::vector<std::vector<size_t>> kept(m_items.size() + 1);
    // Slot 0 is the front and slot n follows new item n - 1. With old order A, X, B, Y and new
    // order B, A, X goes to slot 2 and Y to slot 1, giving B, Y, A, X.
    int anchor = -1;
    bool any = false;
    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto found = now.find(before[i].get());
        if (found != now.end())
            anchor = found->second;
        else if (keep(before[i]))
        {
            kept[static_cast<size_t>(anchor + 1)].push_back(i);
            any = true;
        }
    }
    if (!any)
        return;
    std::vector<CMeasurementPtr> items;
    std::vector<MeasurementList*> lists;
    for (size_t slot = 0; slot < kept.size(); ++slot)
    {
        if (slot > 0)
        {
            items.push_back(m_items[slot - 1]);
            lists.push_back(m_parents[slot - 1]);
        }
        for (size_t i : kept[slot])
        {
            items.push_back(before[i]);
            lists.push_back(parents[i]);
        }
    }
    m_items.swap(items);
    m_parents.swap(lists);
}

void MeasurementOrder::Clear()
{
    m_lists.clear();
    m_items.clear();
    m_parents.clear();
}

PersistMeasurement* MeasurementOrder::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

CMeasurementPtr MeasurementOrder::GetPtrAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int MeasurementOrder::IndexOf(const PersistMeasurement* measurement) const
{
    if (!measurement)
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == measurement)
            return static_cast<int>(i);
    return -1;
}

MeasurementList* MeasurementOrder::GetParent(const PersistMeasurement* measurement) const
{
    // A kept entry still answers with its former list; a measurement present in two lists answers
    // with the first.
    const int index = IndexOf(measurement);
    return index < 0 ? nullptr : m_parents[static_cast<size_t>(index)];
}

void MeasurementOrder::Sort(const std::function<bool(const CMeasurement&, const CMeasurement&)>& less)
{
    // Sorting indexes lets one permutation serve both vectors: C, A, B by name gives 1, 2, 0.
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(*m_items[a], *m_items[b]); });
    std::vector<CMeasurementPtr> items;
    std::vector<MeasurementList*> parents;
    for (size_t i : order)
    {
        items.push_back(m_items[i]);
        parents.push_back(m_parents[i]);
    }
    m_items.swap(items);
    m_parents.swap(parents);
}

PersistMeasurement* MeasurementOrder::GetPreviewMeasurement(int index) const
{
    // Needed before the clamp, whose upper bound would be -1 when empty; with three items, index 7
    // gives 2 and -1 gives 0.
    if (m_items.empty())
        return nullptr;
    return GetAt(std::clamp(index, 0, GetCount() - 1));
}
} // namespace quarnet
