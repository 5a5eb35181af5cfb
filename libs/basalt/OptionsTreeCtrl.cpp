/*
 * Keeps each item's group, check state and expansion in m_items, keyed by tree handle, and passes
 * checks and expansion on to the control when a window exists. Queries read the map, so they work
 * without a window. Changes by the program go straight in through SetCheck and SetItemCheckable,
 * while changes by the user pass through ApplyUserState, which consults the sink.
 */
#include "basalt/OptionsTreeCtrl.h"

#include <vector>

namespace quarnet
{
const COptionsTreeCtrl::ItemInfo* COptionsTreeCtrl::Find(HTREEITEM item) const
{
    // Looks up without adding, unlike Info, so asking about an unknown item leaves the map as it
    // was.
    auto found = m_items.find(item);
    return found == m_items.end() ? nullptr : &found->second;
}

void COptionsTreeCtrl::SetItemGroup(HTREEITEM item, int group)
{
    if (item)
        Info(item).group = group;
}

int COptionsTreeCtrl::GetItemGroup(HTREEITEM item) const
{
    const ItemInfo* info = Find(item);
    return info ? info->group : 0;
}

void COptionsTreeCtrl::SetItemCheckable(HTREEITEM item, int checkable, int state)
{
    if (!item)
        return;
    ItemInfo& info = Info(item);
    info.checkable = checkable;
    info.state = checkable ? (state == StateChecked ? StateChecked : StateUnchecked) : StateNone;
    // The base class is named because this class's own SetCheck, which takes a state of 1 or 2,
    // hides the control's.
    if (m_hWnd)
        CTreeCtrl::SetCheck(item, info.state == StateChecked);
}

bool COptionsTreeCtrl::IsItemCheckable(HTREEITEM item) const
{
    const ItemInfo* info = Find(item);
    return info && info->checkable;
}

int COptionsTreeCtrl::GetCheck(HTREEITEM item) const
{
    const ItemInfo* info = Find(item);
    return info && info->checkable ? info->state : StateNone;
}

bool COptionsTreeCtrl::SetCheck(HTREEITEM item, int state)
{
    if (!IsItemCheckable(item) || (state != StateChecked && state != StateUnchecked))
        return false;
    Info(item).state = state;
    if (m_hWnd)
        CTreeCtrl::SetCheck(item, state == StateChecked);
    return true;
}

bool COptionsTreeCtrl::IsExpanded(HTREEITEM item) const
{
    const ItemInfo* info = Find(item);
    return info && info->expanded;
}

BOOL COptionsTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    if (!item)
        return FALSE;
    ItemInfo& info = Info(item);
    // Other codes, such as TVE_EXPAND combined with TVE_EXPANDPARTIAL, reach the control but leave
    // the flag alone.
    if (code == TVE_EXPAND)
        info.expanded = true;
    else if (code == TVE_COLLAPSE)
        info.expanded = false;
    else if (code == TVE_TOGGLE)
        info.expanded = !info.expanded;
    return m_hWnd ? CTreeCtrl::Expand(item, code) : TRUE;
}

bool COptionsTreeCtrl::ApplyUserState(HTREEITEM item, int state)
{
    if (m_sink && !m_sink->OnItemChecking(this, item, state))
        return false;
    // Stored before the sink is told, so GetCheck inside OnItemChanged gives the new state.
    Info(item).state = state;
    if (m_sink)
        m_sink->OnItemChanged(this, item);
    return true;
}

bool COptionsTreeCtrl::ToggleCheck(HTREEITEM item)
{
    if (!IsItemCheckable(item))
        return false;
    const int state = GetCheck(item) == StateChecked ? StateUnchecked : StateChecked;
    const bool changed = ApplyUserState(item, state);
    // The state is read again because the sink may have refused it or set another.
    if (m_hWnd)
        CTreeCtrl::SetCheck(item, GetCheck(item) == StateChecked);
    return changed;
}

void COptionsTreeCtrl::SyncChecksFromControl()
{
    if (!m_hWnd)
        return;
    // The handles are copied first because the sink may change m_items while the loop below runs.
    std::vector<HTREEITEM> items;
    for (const auto& [item, info] : m_items)
        if (info.checkable)
            items.push_back(item);
    for (HTREEITEM item : items)
    {
        const int shown = CTreeCtrl::GetCheck(item) ? StateChecked : StateUnchecked;
        if (shown != GetCheck(item) && !ApplyUserState(item, shown))
            CTreeCtrl::SetCheck(item, GetCheck(item) == StateChecked);
    }
}
} // namespace quarnet
