#pragma once
// The order in which a view shows and steps through the measurements of one or more lists: the
// lists' sorted measurements one after the other. The order keeps the measurements it was built
// with until Refresh, so a list that changes under it does not pull entries away mid-paint.

#include "ovlogic/Measurement.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnet
{
class MeasurementOrder
{
public:
    MeasurementOrder() = default;
    // flags 1: the list's sorted order (else the order they were added in).
    MeasurementOrder(MeasurementList* list, int flags);

    void AddList(MeasurementList* list);
    // Reads the lists again.
    void Refresh();
    // Reads the lists again; an entry that left them stays where it stood (after the entry it
    // followed) when keep answers true for it.
    void Refresh(const std::function<bool(const CMeasurementPtr&)>& keep);
    void Clear();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    PersistMeasurement* GetAt(int index) const;
    CMeasurementPtr GetPtrAt(int index) const;
    // -1 when the measurement is not in the order.
    int IndexOf(const PersistMeasurement* measurement) const;
    // The list the measurement comes from, null when none.
    MeasurementList* GetParent(const PersistMeasurement* measurement) const;
    // The measurement to preview for an index: the nearest one in range, null when empty.
    PersistMeasurement* GetPreviewMeasurement(int index) const;
    const std::vector<MeasurementList*>& GetLists() const { return m_lists; }
    // Puts the measurements in the comparison's order (stable) until the next Refresh.
    void Sort(const std::function<bool(const CMeasurement&, const CMeasurement&)>& less);

private:
    std::vector<MeasurementList*> m_lists;
    int m_flags = 1;
    std::vector<CMeasurementPtr> m_items;
    std::vector<MeasurementList*> m_parents;
};
using MeasurementOrderPtr = std::shared_ptr<MeasurementOrder>;
} // namespace quarnet
