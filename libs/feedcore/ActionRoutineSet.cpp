#include "feedcore/ActionRoutineSet.h"

#include <algorithm>

namespace quarnet
{
void ActionRoutineSet::Add(ActionRoutine* routine)
{
    if (!routine)
        return;
    m_routines.push_back(CRefcountPtr<ActionRoutine>(routine));
}

void ActionRoutineSet::Remove(size_t index)
{
    if (index < m_routines.size())
        m_routines.erase(m_routines.begin() + static_cast<std::ptrdiff_t>(index));
}

void ActionRoutineSet::Replace(size_t index, ActionRoutine* routine)
{
    if (index < m_routines.size() && routine)
        m_routines[index] = routine;
}

void ActionRoutineSet::Swap(ActionRoutineSet& other)
{
    m_routines.swap(other.m_routines);
}

void ActionRoutineSet::Clear()
{
    m_routines.clear();
}

bool ActionRoutineSet::CheckTraitPresent(int traits) const
{
    return std::any_of(m_routines.begin(), m_routines.end(),
                       [traits](const CRefcountPtr<ActionRoutine>& r) { return (r->GetTraits() & traits) != 0; });
}

void ActionRoutineSet::Activate(const ActionIO& io)
{
    for (auto& routine : m_routines)
        routine->Activate(io);
    m_active = true;
}

void ActionRoutineSet::Deactivate()
{
    if (m_active)
        for (auto& routine : m_routines)
            routine->Deactivate();
    m_active = false;
}
} // namespace quarnet
