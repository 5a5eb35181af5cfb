#pragma once
// A tree of options: items may be checkable (state 1 unchecked, 2 checked; 0 for items without a
// check box) and may belong to an item group (group 1: an item that gathers options under it).
// A change sink hears a user's check before it takes effect (and may refuse it) and after.

#include "afx/CommonControls.h"

#include <map>

namespace quarnet
{
class COptionsTreeCtrl;

class IOptionsTreeChangeSink
{
public:
    virtual ~IOptionsTreeChangeSink() = default;
    // The user is about to give the item the state; false keeps the old one.
    virtual bool OnItemChecking(COptionsTreeCtrl* /*tree*/, HTREEITEM /*item*/, int /*state*/) { return true; }
    // The item's state changed by the user.
    virtual void OnItemChanged(COptionsTreeCtrl* /*tree*/, HTREEITEM /*item*/) {}
};

class COptionsTreeCtrl : public CTreeCtrl
{
public:
    enum : int
    {
        StateNone = 0,
        StateUnchecked = 1,
        StateChecked = 2,
    };

    void SetChangeSink(IOptionsTreeChangeSink* sink) { m_sink = sink; }
    IOptionsTreeChangeSink* GetChangeSink() const { return m_sink; }

    void SetItemGroup(HTREEITEM item, int group);
    int GetItemGroup(HTREEITEM item) const;
    // Gives the item a check box (checkable non-zero) with the state, or takes it away.
    void SetItemCheckable(HTREEITEM item, int checkable, int state);
    bool IsItemCheckable(HTREEITEM item) const;
    // The state of a checkable item (1 or 2); 0 for others.
    int GetCheck(HTREEITEM item) const;
    // Sets the state of a checkable item (1 or 2); false for others or another state.
    bool SetCheck(HTREEITEM item, int state);
    // Whether the item was expanded by Expand (or by the user, as the control told).
    bool IsExpanded(HTREEITEM item) const;
    BOOL Expand(HTREEITEM item, UINT code);

    // A user's toggle of an item's check box: the sink is asked, then the state changes and the
    // sink is told. False when the item is not checkable or the sink refused.
    bool ToggleCheck(HTREEITEM item);
    // Takes over the states of the check boxes as the user left them in the control, asking and
    // telling the sink for each change (a refused change is put back).
    void SyncChecksFromControl();

private:
    struct ItemInfo
    {
        int group = 0;
        int checkable = 0;
        int state = StateNone;
        bool expanded = false;
    };
    ItemInfo& Info(HTREEITEM item) { return m_items[item]; }
    const ItemInfo* Find(HTREEITEM item) const;
    bool ApplyUserState(HTREEITEM item, int state);

    std::map<HTREEITEM, ItemInfo> m_items;
    IOptionsTreeChangeSink* m_sink = nullptr;
};
} // namespace quarnet
