#pragma once
// CShellTree: a tree of shell folders under a root item. Nodes are read when they are first
// expanded; a folder's node follows the changes of the folder (it listens to the folder item's
// events while the node's children are shown). Each node's context menu is the shell's menu of
// its item, passed through the tree's menu filter (a derived tree adds or takes verbs). Labels
// edit into renames of the folders. Items dropped on a node are copied (or moved) into its folder.

#include "afx/CommonControls.h"
#include "afx/Wnd.h"
#include "basalt_desk/ShellItem.h"
#include "basalt_desk/ShellMenu.h"

#include <map>
#include <memory>
#include <vector>

namespace quarnet
{
class CShellDropTarget;

class CShellTree : public CWnd, public IEventSink2<CShellItem, CShellItemEvent>, public IShellMenuFilter
{
public:
    enum
    {
        IDC_SHELL_TREE = 1
    };

    CShellTree();
    ~CShellTree() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CTreeCtrl& GetTreeCtrl() { return m_tree; }

    // The root node's item (shown as the one top node, expanded); null clears the tree.
    void SetRoot(CShellItemPtr root);
    CShellItemPtr GetRoot() const { return m_root; }

    // Selects the node of an item below the root, expanding the nodes above it; FALSE when the
    // item is not below the root (flags: not used).
    BOOL SelectItemPtr(const CShellItemPtr& item, int flags = 0);
    // The item of the selected node, of the caret node and of any node (null for none).
    CShellItemPtr GetSelectedItemPtr() const;
    CShellItemPtr GetItemPtr(HTREEITEM node) const;
    // The node of an item whose node exists, or null.
    HTREEITEM FindNode(const CShellItem& item) const;
    // Reads a node's children (again).
    void FillNode(HTREEITEM node);

    // Starts label editing on an item's node.
    BOOL EditItemLabel(const CShellItemPtr& item);

    // Shows the context menu of a node's item at a screen point; the verb chosen.
    CString ShowContextMenu(HTREEITEM node, int x, int y);

    // Drop target: copies (move: moves) the items into the folder of a node's item, without the
    // clipboard. Items dragged from the desktop onto a node come here as well.
    HRESULT DropItems(HTREEITEM node, const std::vector<CShellItemPtr>& items, BOOL move);

    // The menu filter (a derived tree adds its entries after the base's).
    void QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags) override;
    BOOL InvokeVerb(IShellMenuHandler& handler, const CString& verb) override;

    // Events of the folders whose children are shown.
    int OnEvent(const CShellItem* source, CShellItemEvent* event) override;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnItemExpanded(NMHDR* hdr, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
    afx_msg void OnBeginLabelEdit(NMHDR* hdr, LRESULT* result);
    afx_msg void OnRightClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnUpdateShellVerb(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM InsertNode(const CShellItemPtr& item, HTREEITEM parent, HTREEITEM after = TVI_LAST);
    void ForgetNode(HTREEITEM node);
    void Listen(const CShellItemPtr& folder);

    CTreeCtrl m_tree;
    std::unique_ptr<CShellDropTarget> m_dropTarget; // goes before the tree it is registered on
    CShellItemPtr m_root;
    std::map<HTREEITEM, CShellItemPtr> m_nodes;
    std::vector<CShellItemPtr> m_listened;
};
} // namespace quarnet
