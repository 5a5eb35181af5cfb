/*
 * Shows the folders below a root item in a tree control and keeps them in step with the disk. A
 * node with something to open first gets one empty child, which FillNode replaces with real nodes
 * when the node is expanded or a selection passes through it. m_nodes maps node handles to items
 * and keeps those items alive. A filled folder is also listened to, so its changes come back
 * through OnEvent to FillNode, which leaves the nodes of surviving folders alone. SetRoot starts
 * this and needs the window to exist.
 */
#include "basalt_desk/ShellTree.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "basalt_desk/Shell.h"
#include "basalt_desk/ShellDropTarget.h"
#include "shell/ShellVerbs.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The children of a node not read yet are stood for by one empty node without an item.
constexpr DWORD_PTR kPlaceholder = 0;
} // namespace

BEGIN_MESSAGE_MAP(CShellTree, CWnd)
ON_WM_SIZE()
ON_NOTIFY(TVN_ITEMEXPANDED, CShellTree::IDC_SHELL_TREE, OnItemExpanded)
ON_NOTIFY(TVN_BEGINLABELEDIT, CShellTree::IDC_SHELL_TREE, OnBeginLabelEdit)
ON_NOTIFY(TVN_ENDLABELEDIT, CShellTree::IDC_SHELL_TREE, OnEndLabelEdit)
ON_NOTIFY(NM_RCLICK, CShellTree::IDC_SHELL_TREE, OnRightClick)
ON_UPDATE_COMMAND_UI_RANGE(kShellMenuFirstId, kShellMenuLastId, OnUpdateShellVerb)
END_MESSAGE_MAP()

CShellTree::CShellTree() = default;

CShellTree::~CShellTree()
{
    // The drop target is registered on m_tree and its callback uses this object, so it goes first,
    // while both are whole. The folders may live on elsewhere and must not keep a pointer to this
    // sink.
    m_dropTarget.reset();
    for (const CShellItemPtr& folder : m_listened)
        folder->RemoveSink(this);
}

BOOL CShellTree::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    // The tree is placed in this window's client coordinates, so the rectangle moves to the
    // origin: 10, 20, 210, 320 becomes 0, 0, 200, 300.
    const RECT inside{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
                           TVS_SHOWSELALWAYS,
                       inside, this, IDC_SHELL_TREE))
        return FALSE;
    // Drops go into the folder of the node under the point.
    m_dropTarget = std::make_unique<CShellDropTarget>([this](POINT at) { return GetItemPtr(m_tree.HitTest(at)); });
    m_dropTarget->Register(&m_tree);
    return TRUE;
}

void CShellTree::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A size message can arrive while this window is being created, before the tree control
    // exists.
    if (m_tree.GetSafeHwnd())
        m_tree.MoveWindow(0, 0, cx, cy);
}

void CShellTree::Listen(const CShellItemPtr& folder)
{
    if (std::find(m_listened.begin(), m_listened.end(), folder) != m_listened.end())
        return;
    folder->AddSink(this);
    // Holding the folder here keeps it alive until SetRoot or the destructor has taken this sink
    // off it, even when its node is long gone.
    m_listened.push_back(folder);
}

void CShellTree::SetRoot(CShellItemPtr root)
{
    for (const CShellItemPtr& folder : m_listened)
        folder->RemoveSink(this);
    m_listened.clear();
    m_nodes.clear();
    if (m_tree.GetSafeHwnd())
        m_tree.DeleteAllItems();
    m_root = std::move(root);
    // A root given before the window exists is only stored. Create does not fill the tree, so
    // SetRoot has to be called after it.
    if (!m_root || !m_tree.GetSafeHwnd())
        return;
    HTREEITEM top = InsertNode(m_root, TVI_ROOT);
    FillNode(top);
    m_tree.Expand(top, TVE_EXPAND);
}

// The control gets only a raw item pointer; the entry in m_nodes is what keeps the item alive.
// IsChildrenExist has to be asked before GetChildrenError, because it is the call that reads the
// children and so sets the error. Each new node therefore costs one reading of its folder.
HTREEITEM CShellTree::InsertNode(const CShellItemPtr& item, HTREEITEM parent, HTREEITEM after)
{
    HTREEITEM node = m_tree.InsertItem(item->GetDisplayName(), parent, after);
    m_tree.SetItemData(node, reinterpret_cast<DWORD_PTR>(item.get()));
    m_nodes[node] = item;
    // A button only for folders that hold folders; their children are read on expansion.
    static const CShiCriterionFolder folders;
    // A folder that cannot be read gets a button too: expanding it tells the user why it is empty.
    if (item->IsChildrenExist(folders) || !item->GetChildrenError().IsEmpty())
        m_tree.SetItemData(m_tree.InsertItem("", node), kPlaceholder);
    return node;
}

void CShellTree::ForgetNode(HTREEITEM node)
{
    // Walks the nodes through the control, so it has to run before DeleteItem takes them away. The
    // empty child has no entry in m_nodes, and erasing it does nothing.
    for (HTREEITEM child = m_tree.GetChildItem(node); child; child = m_tree.GetNextSiblingItem(child))
        ForgetNode(child);
    m_nodes.erase(node);
}

void CShellTree::FillNode(HTREEITEM node)
{
    const CShellItemPtr item = GetItemPtr(node);
    if (!item)
        return;
    // Keep the selection's item, to select its node again.
    const CShellItemPtr selected = GetSelectedItemPtr();
    // Files get no node, so a folder that holds only files ends up without children in the tree.
    std::vector<CShellItemPtr> folders;
    for (const CShellItemPtr& child : item->GetChildren())
        if (child->IsFolder())
            folders.push_back(child);
    // Nodes of folders that are still there stay as they are (expanded, with their handles), so a
    // change in the folder does not fold the tree up; the others go and new folders come in order.
    const auto same = [](const CShellItemPtr& a, const CShellItemPtr& b)
    { return a == b || CPidl::BinaryEqual(a->CreateFullPidl(), b->CreateFullPidl()); };
    std::vector<std::pair<HTREEITEM, CShellItemPtr>> kept;
    for (HTREEITEM child = m_tree.GetChildItem(node); child;)
    {
        // Taken before the node may be deleted, since a deleted handle cannot be asked for its
        // sibling. The empty child has no item, so it fails the test below and is removed here.
        HTREEITEM next = m_tree.GetNextSiblingItem(child);
        const CShellItemPtr own = GetItemPtr(child);
        if (own && std::any_of(folders.begin(), folders.end(), [&](const CShellItemPtr& f) { return same(f, own); }))
            kept.emplace_back(child, own);
        else
        {
            ForgetNode(child);
            m_tree.DeleteItem(child);
        }
        child = next;
    }
    HTREEITEM after = TVI_FIRST;
    for (const CShellItemPtr& child : folders)
    {
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return same(k.second, child); });
        // Kept nodes are not moved; they only serve as the place to insert after. With A and C
        // kept and folders A, B, C, the new B goes in behind A and C already follows it.
        after = it != kept.end() ? it->first : InsertNode(child, node, after);
    }
    // Only folders that have been filled are listened to; the others are read when they are
    // opened.
    Listen(item);
    // Deleting the selected node makes the control choose another, so the old selection is looked
    // up again. If it has no node any more, SelectItemPtr tries to reach it from the root, opening
    // folders on the way.
    if (selected && selected != item)
    {
        if (HTREEITEM again = FindNode(*selected))
            m_tree.SelectItem(again);
        else
            SelectItemPtr(selected);
    }
}

CShellItemPtr CShellTree::GetItemPtr(HTREEITEM node) const
{
    const auto it = node ? m_nodes.find(node) : m_nodes.end();
    return it == m_nodes.end() ? nullptr : it->second;
}

CShellItemPtr CShellTree::GetSelectedItemPtr() const
{
    return GetItemPtr(m_tree.GetSelectedItem());
}

HTREEITEM CShellTree::FindNode(const CShellItem& item) const
{
    // The same folder can be met as two objects, so equal lists count as a match too. Only nodes
    // inserted so far are found; a folder below an unopened node gives null.
    for (const auto& [node, own] : m_nodes)
        if (own.get() == &item || CPidl::BinaryEqual(own->CreateFullPidl(), item.CreateFullPidl()))
            return node;
    return nullptr;
}

BOOL CShellTree::SelectItemPtr(const CShellItemPtr& item, int)
{
    if (!item || !m_root || !item->IsDescendant(*m_root))
        return FALSE;
    // The chain of folders from the root down to the item.
    std::vector<CShellItemPtr> chain;
    for (CShellItemPtr at = item; at && !CPidl::BinaryEqual(at->CreateFullPidl(), m_root->CreateFullPidl());
         at = at->GetParent())
        chain.push_back(at);
    // The chain was gathered from the item upwards, so it is walked backwards: for root /a and
    // item /a/b/c it holds c, b and is visited as b, c. For the root itself it is empty and the
    // root node is selected.
    HTREEITEM node = FindNode(*m_root);
    for (auto it = chain.rbegin(); it != chain.rend() && node; ++it)
    {
        HTREEITEM first = m_tree.GetChildItem(node);
        if (first && m_tree.GetItemData(first) == kPlaceholder)
            FillNode(node);
        // Filling comes before expanding so that OnItemExpanded finds no empty child left: it then
        // neither fills the node again nor shows an error box during a selection made by the
        // program.
        m_tree.Expand(node, TVE_EXPAND);
        HTREEITEM found = nullptr;
        for (HTREEITEM child = m_tree.GetChildItem(node); child && !found; child = m_tree.GetNextSiblingItem(child))
            if (const CShellItemPtr own = GetItemPtr(child);
                own && CPidl::BinaryEqual(own->CreateFullPidl(), (*it)->CreateFullPidl()))
                found = child;
        node = found;
    }
    // A step without a node ends the walk, as happens for a file. Folders expanded up to there
    // stay expanded.
    if (!node)
        return FALSE;
    m_tree.SelectItem(node);
    return TRUE;
}

void CShellTree::OnItemExpanded(NMHDR* hdr, LRESULT* result)
{
    auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    *result = 0;
    if (nm->action != TVE_EXPAND)
        return;
    HTREEITEM first = m_tree.GetChildItem(nm->itemNew.hItem);
    if (!first || m_tree.GetItemData(first) != kPlaceholder)
        return;
    // This replaces the empty child, so the handler gets past the check above only once per node,
    // and an unreadable folder shows its message once.
    FillNode(nm->itemNew.hItem);
    if (const CShellItemPtr item = GetItemPtr(nm->itemNew.hItem); item && !item->GetChildrenError().IsEmpty())
        ::MessageBox(GetSafeHwnd(), item->GetChildrenError(), nullptr, MB_OK | MB_ICONERROR);
}

BOOL CShellTree::EditItemLabel(const CShellItemPtr& item)
{
    HTREEITEM node = item ? FindNode(*item) : nullptr;
    return node ? m_tree.EditLabel(node) : FALSE;
}

void CShellTree::OnBeginLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTVDISPINFO*>(hdr);
    const CShellItemPtr item = GetItemPtr(info->item.hItem);
    // Only items the disk lets rename; the edit starts from the name on disk.
    *result = !item || !item->CheckSysAttributes(SFGAO_CANRENAME);
}

void CShellTree::OnEndLabelEdit(NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTVDISPINFO*>(hdr);
    *result = FALSE;
    const CShellItemPtr item = GetItemPtr(info->item.hItem);
    // The text is null when the user cancels the edit. The result is already FALSE, so each early
    // return leaves the old label in place.
    if (!item || !info->item.pszText)
        return;
    const CString name = info->item.pszText;
    if (name == item->GetSystemName())
        return;
    LPITEMIDLIST renamed = nullptr;
    if (FAILED(shell::RenameItem(GetSafeHwnd(), item->CreateFullPidl(), name, &renamed)))
        return;
    CPidl list;
    list.Attach(renamed);
    CShellItemPtr fresh = item->GetShell() ? item->GetShell()->BindToObject(list, TRUE) : nullptr;
    if (fresh)
    {
        // Map entry and item data have to change together, or the control would keep a pointer to
        // the old item, which may be freed once the map lets go of it.
        m_nodes[info->item.hItem] = fresh;
        m_tree.SetItemData(info->item.hItem, reinterpret_cast<DWORD_PTR>(fresh.get()));
        // The node keeps its children; they are read anew under the new name when shown.
        if (m_tree.GetChildItem(info->item.hItem))
            FillNode(info->item.hItem);
    }
    *result = TRUE;
}

void CShellTree::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    handler.QueryMenu(menu, flags);
}

BOOL CShellTree::InvokeVerb(IShellMenuHandler&, const CString&)
{
    return FALSE;
}

CString CShellTree::ShowContextMenu(HTREEITEM node, int x, int y)
{
    const CShellItemPtr item = GetItemPtr(node);
    if (!item)
        return CString();
    // The menu's entries point to this local handler; that holds because Track runs the chosen
    // verb before it returns.
    CShellItemMenuHandler handler;
    handler.SetItems({item});
    CShellMenu menu;
    QueryMenu(handler, menu, 0);
    return menu.Track(this, x, y, this);
}

void CShellTree::OnUpdateShellVerb(CCmdUI* pCmdUI)
{
    // Every entry of a shell menu was offered because its items allow it.
    pCmdUI->Enable(TRUE);
}

void CShellTree::OnRightClick(NMHDR*, LRESULT* result)
{
    POINT at{};
    // Gives screen coordinates, which is what Track expects.
    GetCursorPos(&at);
    ShowContextMenu(m_tree.GetSelectedItem(), at.x, at.y);
    *result = 1;
}

HRESULT CShellTree::DropItems(HTREEITEM node, const std::vector<CShellItemPtr>& items, BOOL move)
{
    const CShellItemPtr target = GetItemPtr(node);
    if (!target || items.empty() || !target->CheckSysAttributes(SFGAO_DROPTARGET))
        return E_INVALIDARG;
    std::vector<CPidl> held;
    held.reserve(items.size()); // the lists point into these: no reallocation
    std::vector<LPCITEMIDLIST> lists;
    // Null items are skipped, so lists can be shorter than items; the reserved size is still
    // enough.
    for (const CShellItemPtr& item : items)
        if (item)
            lists.push_back(held.emplace_back(item->CreateFullPidl()));
    return shell::DropItems(GetSafeHwnd(), lists, target->CreateFullPidl(), move != FALSE);
}

int CShellTree::OnEvent(const CShellItem* source, CShellItemEvent* event)
{
    if (event->kind == CShellItemEvent::e_SelectRequest)
    {
        // A request that names this tree as requester is ignored, as are requests to deselect.
        if (event->select && !event->items.empty() && event->requester != this)
            SelectItemPtr(event->items.front());
        return 1;
    }
    if (!source)
        return 1;
    // A folder whose children changed: its node is read anew when its children are shown.
    if (HTREEITEM node = FindNode(*source))
    {
        // A node that still has its empty child is left for OnItemExpanded. A node without
        // children is filled now, since the folder may have gained its first subfolder.
        HTREEITEM first = m_tree.GetChildItem(node);
        if (!first || m_tree.GetItemData(first) != kPlaceholder)
            FillNode(node);
    }
    // A nonzero answer lets CShellItem::Signal go on to the remaining sinks.
    return 1;
}
} // namespace quarnet
