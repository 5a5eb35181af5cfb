/*
 * Adds edit commands and change reporting to the shell tree. A table pairs the command ids that
 * run a shell verb with the verb and the attribute a folder needs for it; the command handler and
 * the enabling test both look ids up there, while rename and the step up are handled apart.
 * Selection notifications go on to the sink unless the quiet flag is set, as it is during
 * SelectItemQuietly. Keys reach the commands through the accelerator table.
 */
#include "olvex/FolderTree.h"

#include "afx/Clipboard.h"
#include "afx/Menu.h"
#include "afx/Messages.h"
#include "ovlogic_desk/OvShell.h"
#include "shell/ShellVerbs.h"

namespace quarnet
{
namespace
{
constexpr UINT kDelete = 53355, kRename = 53356, kProperties = 53357, kCopy = 57634, kCut = 57635, kPaste = 57637,
               kUpOneLevel = 53365;
constexpr int kRenameGroup = 4;

// Rename has no row here, since it edits the label in the tree instead of running a shell verb.
struct VerbCommand
{
    UINT id;
    const char* verb;
    ULONG attribute;
};
constexpr VerbCommand kVerbCommands[] = {{kDelete, "delete", SFGAO_CANDELETE},
                                         {kProperties, "properties", SFGAO_HASPROPSHEET},
                                         {kCopy, "copy", SFGAO_CANCOPY},
                                         {kCut, "cut", SFGAO_CANMOVE},
                                         {kPaste, "paste", SFGAO_DROPTARGET}};

// The result points into the constant table, so it stays valid; null means the id runs no verb.
const VerbCommand* FindVerbCommand(UINT id)
{
    for (const VerbCommand& c : kVerbCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

BOOL ClipboardHoldsShellItems()
{
    // Registering a name again gives the same format id, so nothing needs to be kept between
    // calls.
    return IsClipboardFormatAvailable(RegisterClipboardFormat(CFSTR_SHELLIDLIST));
}
} // namespace

// The update range kDelete to kProperties is 53355 to 53357 and so takes in kRename, 53356. Its
// command has a handler of its own, which is why delete and properties are mapped one by one.
BEGIN_MESSAGE_MAP(CFolderTree, CShellTree)
ON_NOTIFY(TVN_SELCHANGING, CShellTree::IDC_SHELL_TREE, OnSelChanging)
ON_NOTIFY(TVN_SELCHANGED, CShellTree::IDC_SHELL_TREE, OnSelChanged)
ON_COMMAND_RANGE(kDelete, kDelete, OnShellVerbCommand)
ON_COMMAND_RANGE(kProperties, kProperties, OnShellVerbCommand)
ON_COMMAND_RANGE(kCopy, kCut, OnShellVerbCommand)
ON_COMMAND_RANGE(kPaste, kPaste, OnShellVerbCommand)
ON_COMMAND(kRename, OnRename)
ON_COMMAND(kUpOneLevel, OnUpOneLevel)
ON_UPDATE_COMMAND_UI_RANGE(kDelete, kProperties, OnUpdateCommand)
ON_UPDATE_COMMAND_UI_RANGE(kCopy, kCut, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kPaste, OnUpdateCommand)
ON_UPDATE_COMMAND_UI(kUpOneLevel, OnUpdateCommand)
END_MESSAGE_MAP()

void CFolderTree::SelectItemQuietly(const CShellItemPtr& item)
{
    // The tree sends its selection notifications while SelectItemPtr runs, so the flag must be set
    // around the call; both handlers then return 0, which lets the change through.
    m_quiet = true;
    SelectItemPtr(item, 0);
    m_quiet = false;
}

void CFolderTree::QueryMenu(IShellMenuHandler& handler, CShellMenu& menu, UINT flags)
{
    CShellTree::QueryMenu(handler, menu, flags);
    const CShellItemPtr item = handler.GetItem();
    if (flags == 0 && item && item->CheckSysAttributes(SFGAO_CANRENAME, 0))
        menu.InsertItem(kRenameGroup, "rename", "D0117_Rename", &handler);
}

BOOL CFolderTree::InvokeVerb(IShellMenuHandler& handler, const CString& verb)
{
    if (verb == "rename")
    {
        if (const CShellItemPtr item = handler.GetItem())
            if (HTREEITEM node = FindNode(*item))
                GetTreeCtrl().SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(node));
        // Handled even when the item has no node in the tree, so the base class is not asked to
        // rename it.
        return TRUE;
    }
    return CShellTree::InvokeVerb(handler, verb);
}

BOOL CFolderTree::PreTranslateMessage(MSG* pMsg)
{
    // Keys typed while a label is edited go to the edit box, which has its own window handle, so
    // they stay text input and do not trigger folder commands.
    if (m_accelerators && pMsg && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->hwnd == GetSafeHwnd() || pMsg->hwnd == GetTreeCtrl().GetSafeHwnd()) &&
        ::TranslateAccelerator(GetSafeHwnd(), m_accelerators, pMsg))
        return TRUE;
    return CShellTree::PreTranslateMessage(pMsg);
}

void CFolderTree::OnSelChanging(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    if (m_quiet || !m_sink)
        return;
    const auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    // A result of 1 makes the tree keep its old selection. A node without a shell item changes
    // without the sink being asked.
    if (const CShellItemPtr item = GetItemPtr(nm->itemNew.hItem))
        *result = m_sink->OnSelChanging(item) ? 1 : 0;
}

void CFolderTree::OnSelChanged(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    if (m_quiet || !m_sink)
        return;
    const auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
    if (const CShellItemPtr item = GetItemPtr(nm->itemNew.hItem))
        m_sink->OnSelChanged(item);
}

BOOL CFolderTree::IsCommandEnabled(UINT id) const
{
    CTreeCtrl& tree = const_cast<CFolderTree*>(this)->GetTreeCtrl();
    const HTREEITEM caret = tree.GetSelectedItem();
    // Tested before the shell item is fetched, because this command needs only a node with a
    // parent.
    if (id == kUpOneLevel)
        return caret && tree.GetParentItem(caret) != nullptr;
    const CShellItemPtr folder = GetSelectedItemPtr();
    if (!folder)
        return FALSE;
    if (id == kRename)
        return folder->CheckSysAttributes(SFGAO_CANRENAME, 0);
    const VerbCommand* command = FindVerbCommand(id);
    if (!command || !folder->CheckSysAttributes(command->attribute, 0))
        return FALSE;
    return id == kPaste ? ClipboardHoldsShellItems() : TRUE;
}

void CFolderTree::OnShellVerbCommand(UINT id)
{
    const VerbCommand* command = FindVerbCommand(id);
    const CShellItemPtr folder = GetSelectedItemPtr();
    if (!command || !folder)
        return;
    folder->InvokeContextMenu(command->verb, GetSafeHwnd());
    // The images of a folder deleted here take their unsaved changes with them, as images deleted
    // in a file list do: the user was asked, and nothing is left to save of them.
    if (id == kDelete)
        if (auto* shell = dynamic_cast<COvShell*>(folder->GetShell()))
            shell->ForgetDeletedItems({folder->GetPath()});
}

void CFolderTree::OnRename()
{
    if (HTREEITEM caret = GetTreeCtrl().GetSelectedItem())
        GetTreeCtrl().EditLabel(caret);
}

void CFolderTree::OnUpOneLevel()
{
    CTreeCtrl& tree = GetTreeCtrl();
    // This selection is not quiet, so the sink hears of it and may refuse it.
    if (HTREEITEM caret = tree.GetSelectedItem())
        if (HTREEITEM parent = tree.GetParentItem(caret))
            tree.SelectItem(parent);
}

void CFolderTree::OnUpdateCommand(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsCommandEnabled(pCmdUI->m_nID));
}
} // namespace quarnet
