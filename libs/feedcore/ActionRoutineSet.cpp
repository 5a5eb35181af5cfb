/*
 * Keeps an ordered list of reference-counted routines and starts or stops them together. The
 * methods that take an index or a routine check it and leave the list alone when it does not fit,
 * so callers need no range checks. Activate and Deactivate share m_active, which is set only once
 * a whole start has gone through.
 */
#include "feedcore/ActionRoutineSet.h"

#include <algorithm>
#include <utility>

namespace quarnet
{
bool ActionRoutineSet::Add(ActionRoutine* routine)
{
    if (!routine)
        return false;
    m_routines.push_back(CRefcountPtr<ActionRoutine>(routine));
    return true;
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

void ActionRoutineSet::Swap(size_t first, size_t second)
{
    if (first < m_routines.size() && second < m_routines.size())
        std::swap(m_routines[first], m_routines[second]);
}

void ActionRoutineSet::Swap(ActionRoutineSet& other)
{
    // Only the lists change places; each set keeps its own m_active.
    m_routines.swap(other.m_routines);
}

void ActionRoutineSet::Clear()
{
    m_routines.clear();
}

ActionRoutine* ActionRoutineSet::GetAt(size_t index) const
{
    return index < m_routines.size() ? static_cast<ActionRoutine*>(m_routines[index]) : nullptr;
}

bool ActionRoutineSet::CheckTraitPresent(int traits) const
{
    // traits is a mask: with 6, a routine that reports 2 or 4 matches; with 0, none does.
    return std::any_of(m_routines.begin(), m_routines.end(),
                       [traits](const CRefcountPtr<ActionRoutine>& r) { return (r->GetTraits() & traits) != 0; });
}

void ActionRoutineSet::Activate(const ActionIO& io)
{
    // The routines are kept for the rollback, so that the set may change while they run.
    const std::vector<CRefcountPtr<ActionRoutine>> routines = m_routines;
    size_t activated = 0;
    try
    {
        // activated counts the routines whose Activate returned. If the third of three throws, it
        // is 2, and the rollback stops routine 1, then routine 0, but not the one that threw.
        for (; activated < routines.size(); ++activated)
            routines[activated]->Activate(io);
    }
    catch (...)
    {
        while (activated > 0)
            routines[--activated]->Deactivate();
        m_active = false;
        throw;
    }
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
