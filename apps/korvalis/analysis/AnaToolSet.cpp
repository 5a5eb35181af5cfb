/*
 * Keeps one active tool and, per group, the tool last chosen. SelectTool alone changes either, and
 * both group clicks and the profile toggle go through it. The active group is not stored but
 * looked up from the active tool.
 */
#include "korvalis/analysis/AnaToolSet.h"

#include <algorithm>

namespace quarnet
{
AnaToolSet::AnaToolSet()
{
    m_groups = {
        {GroupSelect, {42, 33515, 33516, 33517}, 42},
        {GroupSpots, {33518}, 33518},
        {GroupLines, {30, 31, 32, 33, 34}, 30},
        {GroupAreas, {38, 39, 40, 41}, 38},
        {GroupRulers, {43, 44, 45, 46, 47}, 43},
        {GroupDrawings, {228, 222, 225, 226}, 228},
    };
}

const AnaToolSet::Group* AnaToolSet::FindGroup(UINT id) const
{
    for (const Group& g : m_groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

const AnaToolSet::Group* AnaToolSet::FindGroupOfTool(UINT toolId) const
{
    for (const Group& g : m_groups)
        if (std::find(g.tools.begin(), g.tools.end(), toolId) != g.tools.end())
            return &g;
    return nullptr;
}

bool AnaToolSet::FindTool(UINT id) const
{
    return FindGroupOfTool(id) != nullptr;
}

bool AnaToolSet::SelectTool(UINT id)
{
    const Group* group = FindGroupOfTool(id);
    if (!group)
        return false;
    m_active = id;
    const_cast<Group*>(group)->chosen = id;
    // The callback comes after both updates, so it can query the new state. It also fires when the
    // active tool is selected again.
    if (m_onChanged)
        m_onChanged(m_active, group->id);
    return true;
}

UINT AnaToolSet::GetActiveGroup() const
{
    const Group* group = FindGroupOfTool(m_active);
    return group ? group->id : 0;
}

UINT AnaToolSet::GetChosenTool(UINT groupId) const
{
    const Group* group = FindGroup(groupId);
    return group ? group->chosen : 0;
}

// With tool 31 active, a click on GroupLines selects 42; the next click brings 31 back, because
// the group still remembers it.
bool AnaToolSet::OnGroupCommand(UINT groupId)
{
    const Group* group = FindGroup(groupId);
    if (!group)
        return false;
    if (GetActiveGroup() == groupId)
        return SelectTool(kSelectionTool);
    return SelectTool(group->chosen);
}

AnaToolSet::CommandState AnaToolSet::GetCommandState(UINT id) const
{
    if (id == m_active)
        return {true, true};
    if (FindTool(id))
        return {true, false};
    if (id == GetActiveGroup())
        return {true, GetChosenTool(id) == m_active};
    return {true, false};
}

bool AnaToolSet::ToggleProfileState()
{
    // The flag flips before any tool change, so the callback already sees the new profile state.
    m_profiles = !m_profiles;
    if (m_profiles && GetActiveGroup() != GroupLines)
        SelectTool(GetChosenTool(GroupLines));
    return m_profiles;
}
} // namespace quarnet
