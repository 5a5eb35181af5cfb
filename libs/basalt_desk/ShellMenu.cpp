/*
 * Collects verbs for a set of shell items, shows them as a popup menu and runs the one chosen. A
 * handler fills the menu according to the attributes its items share; Track then builds the popup,
 * turns the returned command id back into a verb and offers it to the filter before the handler.
 * Entries hold a raw pointer to their handler, so the handler must outlive the call to Track. Ids
 * exist only once Build has run.
 */
#include "basalt_desk/ShellMenu.h"

#include "afx/Menu.h"
#include "afx/Wnd.h"
#include "shell/ShellVerbs.h"

#include <algorithm>

namespace quarnet
{
namespace
{
IShellMenuIdMapper* g_mapper = nullptr;

ULONG CommonAttributes(const std::vector<CShellItemPtr>& items)
{
    // Starts with all bits set so that each item can only take bits away: one item with copy and
    // move and another with copy alone leave copy. No items give 0, not all bits.
    ULONG common = items.empty() ? 0 : ~0u;
    for (const CShellItemPtr& item : items)
    {
        ULONG own = 0;
        for (ULONG bit : {SFGAO_CANCOPY, SFGAO_CANMOVE, SFGAO_CANRENAME, SFGAO_CANDELETE, SFGAO_HASPROPSHEET,
                          SFGAO_DROPTARGET, SFGAO_FOLDER})
            if (item->CheckSysAttributes(bit))
                own |= bit;
        common &= own;
    }
    return common;
}
} // namespace

IShellMenuIdMapper* SetShellMenuIdMapper(IShellMenuIdMapper* mapper)
{
    IShellMenuIdMapper* previous = g_mapper;
    g_mapper = mapper;
    return previous;
}

void CShellItemMenuHandler::QueryMenu(CShellMenu& menu, UINT)
{
    const std::vector<CShellItemPtr>& items = GetItems();
    if (items.empty())
        return;
    const ULONG attributes = CommonAttributes(items);
    menu.InsertItem(0, "open", "&Open", this);
    // Has to follow the insertion, because SetDefaultItem refuses a verb that has no entry yet.
    menu.SetDefaultItem("open");
    if (attributes & SFGAO_CANMOVE)
        menu.InsertItem(2, "cut", "Cu&t", this);
    if (attributes & SFGAO_CANCOPY)
        menu.InsertItem(2, "copy", "&Copy", this);
    if (items.size() == 1 && (attributes & SFGAO_DROPTARGET) && shell::ClipboardHasItems())
        menu.InsertItem(2, "paste", "&Paste", this);
    if (attributes & SFGAO_CANDELETE)
        menu.InsertItem(3, "delete", "&Delete", this);
    if (items.size() == 1 && (attributes & SFGAO_HASPROPSHEET))
        menu.InsertItem(5, "properties", "P&roperties", this);
}

BOOL CShellItemMenuHandler::InvokeVerb(const CString& verb, CWnd* owner)
{
    const std::vector<CShellItemPtr>& items = GetItems();
    if (items.empty())
        return FALSE;
    std::vector<CPidl> lists;
    std::vector<LPCITEMIDLIST> pointers;
    for (const CShellItemPtr& item : items)
        lists.push_back(item->CreateFullPidl());
    // The pointers are taken in a second loop, once lists has its final size, so that no later
    // growth of the vector can invalidate them.
    for (const CPidl& list : lists)
        pointers.push_back(list);
    const HRESULT hr = shell::InvokeVerb(owner ? owner->GetSafeHwnd() : nullptr, pointers, verb);
    // Only E_INVALIDARG is read as a verb that is not ours; any other failure still counts as
    // handled.
    return hr == E_INVALIDARG ? FALSE : TRUE;
}

void CShellMenu::InsertItem(int group, const CString& verb, const CString& text, IShellMenuHandler* handler)
{
    // After the last entry of the group, before the first of a later group.
    const auto at =
        std::find_if(m_entries.begin(), m_entries.end(), [group](const Entry& e) { return e.group > group; });
    Entry entry;
    entry.group = group;
    entry.verb = verb;
    entry.text = text;
    entry.handler = handler;
    // With entries of groups 0, 2, 2, 3 a new one of group 2 goes in at index 3, just before group
    // 3.
    m_entries.insert(at, entry);
}

BOOL CShellMenu::SetDefaultItem(const CString& verb)
{
    if (!HasVerb(verb))
        return FALSE;
    m_default = verb;
    return TRUE;
}

int CShellMenu::DeleteItems(int group)
{
    const auto end =
        std::remove_if(m_entries.begin(), m_entries.end(), [group](const Entry& e) { return e.group == group; });
    const int removed = static_cast<int>(m_entries.end() - end);
    m_entries.erase(end, m_entries.end());
    // The default must name an existing entry. It survives if an entry of another group has the
    // same verb.
    if (!HasVerb(m_default))
        m_default.Empty();
    return removed;
}

std::vector<CShellMenu::Entry> CShellMenu::GetEntries() const
{
    return m_entries;
}

bool CShellMenu::HasVerb(const CString& verb) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&verb](const Entry& e) { return e.verb == verb; });
}

void CShellMenu::Build(CMenu& menu)
{
    UINT next = kShellMenuFirstId;
    int lastGroup = m_entries.empty() ? 0 : m_entries.front().group;
    for (Entry& entry : m_entries)
    {
        if (entry.group != lastGroup)
            menu.AppendMenu(MF_SEPARATOR);
        lastGroup = entry.group;
        // The program's id wins; otherwise the entry takes the next number from 0x7100 to 0x71FF,
        // which is room for 256. Mapped entries use up no number. An entry left with id 0 is not
        // shown.
        entry.id = g_mapper ? g_mapper->GetCommandId(entry.verb) : 0;
        if (!entry.id && next <= kShellMenuLastId)
            entry.id = next++;
        if (!entry.id)
            continue;
        menu.AppendMenu(MF_STRING, entry.id, entry.text);
        if (entry.verb == m_default)
            menu.SetDefaultItem(entry.id);
    }
}

CString CShellMenu::VerbOfId(UINT id) const
{
    // Id 0 means that nothing was chosen, and it is also the id of entries not shown, so it must
    // not match.
    for (const Entry& entry : m_entries)
        if (id && entry.id == id)
            return entry.verb;
    return CString();
}

CString CShellMenu::Track(CWnd* owner, int x, int y, IShellMenuFilter* filter)
{
    if (m_entries.empty())
        return CString();
    CMenu menu;
    menu.CreatePopupMenu();
    Build(menu);
    const UINT id = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD, x, y, owner));
    const CString verb = VerbOfId(id);
    if (verb.IsEmpty())
        return verb;
    for (const Entry& entry : m_entries)
        if (entry.id == id && entry.handler)
        {
            // The filter's TRUE keeps the verb from the handler. The verb is returned to the
            // caller whatever the handler answers.
            if (!filter || !filter->InvokeVerb(*entry.handler, verb))
                entry.handler->InvokeVerb(verb, owner);
            break;
        }
    return verb;
}

void RemoveMenuItemUnderline(CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        if (text[i] == '&')
        {
            // "Save && E&xit" becomes "Save & Exit"; a single mark at the very end is dropped.
            if (i + 1 < text.GetLength() && text[i + 1] == '&')
            {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    text = out;
}
} // namespace quarnet
