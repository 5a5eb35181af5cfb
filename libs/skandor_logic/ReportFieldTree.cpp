/*
 * Fills a tree control from a field scheme and maps tree items back to the groups and fields
 * behind them. Loading walks the groups depth first, and each item stores the index of its entry
 * in m_nodes. NodeOf turns a selected item back into that entry, which feeds the selection getters
 * and, through them, the sink calls made in OnChildNotify.
 */
#include "skandor_logic/ReportFieldTree.h"

#include "afx/Messages.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
void CReportFieldTree::LoadReportFieldScheme(const CReportFieldScheme* scheme)
{
    // Items go first: deleting them may report a selection change that must not see stale nodes.
    DeleteAllItems();
    m_nodes.clear();
    if (!scheme)
        return;
    for (const auto& group : scheme->GetGroups())
        InsertGroup(group, TVI_ROOT);
}

void CReportFieldTree::InsertGroup(CReportFieldGroup* group, HTREEITEM parent)
{
    const HTREEITEM item = InsertItem(group->GetCaption(), parent);
    m_nodes.push_back(Node{group, nullptr, item});
    // The item keeps an index, not a Node address, because later push_back calls can reallocate
    // m_nodes. A first group with two fields takes 0, 1 and 2, and its first subgroup takes 3.
    SetItemData(item, m_nodes.size() - 1);
    for (const auto& field : group->GetFields())
    {
        const HTREEITEM leaf = InsertItem(field->GetLongCaption(), item);
        m_nodes.push_back(Node{nullptr, field, leaf});
        SetItemData(leaf, m_nodes.size() - 1);
    }
    for (const auto& sub : group->GetSubgroups())
        InsertGroup(sub, item);
}

const CReportFieldTree::Node* CReportFieldTree::NodeOf(HTREEITEM item) const
{
    if (!item)
        return nullptr;
    const DWORD_PTR index = GetItemData(item);
    // The handle comparison rejects an item whose data does not point at its own entry, such as
    // one just inserted whose index is not yet set.
    if (index >= m_nodes.size() || m_nodes[index].item != item)
        return nullptr;
    return &m_nodes[index];
}

HTREEITEM CReportFieldTree::FindFieldItem(const CString& fieldId) const
{
    for (const Node& node : m_nodes)
        if (node.field && node.field->GetId() == fieldId)
            return node.item;
    return nullptr;
}

bool CReportFieldTree::SelectFieldTraits(const CReportFieldTraits* field)
{
    // The match is by id, not by pointer, so a traits object from another scheme instance also
    // finds its leaf.
    const HTREEITEM item = field ? FindFieldItem(field->GetId()) : nullptr;
    if (!item)
        return false;
    // Climbs from the leaf until there is no parent, so groups nested at any depth are opened.
    for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent))
        Expand(parent, TVE_EXPAND);
    SelectItem(item);
    return true;
}

CReportFieldGroup* CReportFieldTree::GetSelectedGroup() const
{
    // A field leaf has a null group in its node, so this returns null for it. The pointer is not
    // counted for the caller; the node's own reference lasts until the next load.
    const Node* node = NodeOf(GetSelectedItem());
    return node ? static_cast<CReportFieldGroup*>(node->group) : nullptr;
}

CReportFieldTraits* CReportFieldTree::GetSelectedField() const
{
    const Node* node = NodeOf(GetSelectedItem());
    return node ? static_cast<CReportFieldTraits*>(node->field) : nullptr;
}

BOOL CReportFieldTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && m_sink)
    {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The new selection is read back from the control through the getters, not from the
        // notification's data.
        if (hdr && hdr->code == TVN_SELCHANGED)
            m_sink->OnFieldTreeSelectionChanged(GetSelectedGroup(), GetSelectedField());
        else if (hdr && hdr->code == NM_DBLCLK)
            m_sink->OnFieldTreeActivated();
    }
    // The dialog may answer the notifications as well.
    return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}
} // namespace quarnet
