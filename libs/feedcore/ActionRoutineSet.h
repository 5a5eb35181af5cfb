#pragma once
// The routines of an automation session, in execution order: routines of one trigger condition run
// in set order. Started (Activate) with the session's devices and stopped (Deactivate) as one.

#include "basalt/RefCount.h"
#include "feedcore/ActionRoutine.h"

#include <vector>

namespace quarnet
{
class ActionRoutineSet : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Appends the routine; false (nothing added) for null.
    bool Add(ActionRoutine* routine);
    // Index outside the set: nothing happens.
    void Remove(size_t index);
    // Puts the routine at the index; nothing for an index outside the set or null.
    void Replace(size_t index, ActionRoutine* routine);
    // Exchanges the routines at two indexes; nothing when either is outside the set.
    void Swap(size_t first, size_t second);
    // Exchanges the routines of two sets.
    void Swap(ActionRoutineSet& other);
    void Clear();
    bool IsEmpty() const { return m_routines.empty(); }
    size_t GetCount() const { return m_routines.size(); }
    // Null for an index outside the set.
    ActionRoutine* GetAt(size_t index) const;
    // Some routine reports one of the bits of e_ActionRoutineTrait.
    bool CheckTraitPresent(int traits) const;
    // Every routine's Activate in set order. When one throws, those already activated are
    // deactivated again and the exception passes on; the set is then not active.
    void Activate(const ActionIO& io);
    // Every routine's Deactivate, when active.
    void Deactivate();
    bool IsActive() const { return m_active; }
    const std::vector<CRefcountPtr<ActionRoutine>>& GetRoutines() const { return m_routines; }

private:
    std::vector<CRefcountPtr<ActionRoutine>> m_routines;
    bool m_active = false;
};
} // namespace quarnet
