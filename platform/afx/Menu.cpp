/*
 * Supplies the Win32 menu and accelerator calls, and the CMenu class above them, from tables
 * inside the process, with Qt used only to show popups. Handles are keys into those tables,
 * guarded by g_mutex for menus and g_accelMutex for accelerators. Modules register templates, and
 * LoadMenu and LoadAccelerators build a fresh live copy from them on each call. TrackPopupMenu
 * lets the owner update the items, obtains a choice from the modal hook or a QMenu, checks it and
 * reports it as WM_COMMAND. The last part ties menus to windows: the menu bar and the system menu.
 */
#include "afx/Menu.h"

#include "afx/FrameWnd.h"
#include "afx/ModalHook.h"
#include "afx/WinApp.h"
#include "afx/WndCore.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{
// An item is either a submenu, with popup set and id left at 0, or a command or separator with a
// null popup. Code throughout tests popup to tell them apart.
struct MenuItem
{
    UINT flags = 0; // MF_ state and type bits (never MF_BYPOSITION)
    UINT id = 0;
    CString text;
    // The item owns this submenu: DestroyTree follows it, so destroying a menu takes everything
    // below it along.
    HMENU popup = nullptr;
};

struct MenuData
{
    std::vector<MenuItem> items;
    bool popup = false;
    // Position of the default item, or -1 when none was chosen.
    int defaultItem = -1;
};

// Menus live in one table for the process; handles are numbers that are never reused.
std::recursive_mutex g_mutex;
// Pointers from Find stay good while other menus are added, since an unordered_map does not move
// its elements. They die when their own menu is erased. The mutex is recursive because functions
// that hold it call others that lock it again, as Snapshot does for submenus.
std::unordered_map<uintptr_t, MenuData> g_menus;
uintptr_t g_nextMenu = 0x3000;
// Objects that own their menu through Attach. The map merely points at them and does not keep them
// alive.
std::map<HMENU, CMenu*> g_permanent;
// Wrappers made by FromHandle, owned by this map. They stay until the menu is destroyed or
// attached to a permanent object.
std::map<HMENU, std::unique_ptr<CMenu>> g_temporary;

// Call with g_mutex held, and keep it for as long as the returned pointer is in use.
MenuData* Find(HMENU h)
{
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
    return it == g_menus.end() ? nullptr : &it->second;
}

HMENU NewMenu(bool popup)
{
    std::lock_guard lock(g_mutex);
    // The handle is taken and the entry made under one lock, so two threads cannot receive the
    // same number.
    const uintptr_t h = g_nextMenu++;
    g_menus[h].popup = popup;
    return reinterpret_cast<HMENU>(h);
}

// The index of an item by position or by command (searched through popups as Windows does); the menu that holds
// it is answered in *owner.
int Locate(HMENU h, UINT position, UINT flags, HMENU* owner)
{
    MenuData* m = Find(h);
    if (!m)
        return -1;
    // A position counts in this menu alone and is never looked for in submenus. *owner means
    // something only when the result is 0 or more.
    if (flags & MF_BYPOSITION)
    {
        *owner = h;
        return position < m->items.size() ? static_cast<int>(position) : -1;
    }
    // Depth first in item order, so the first item with the command wins, even one inside an
    // earlier submenu. A submenu's own item never matches by command and can be reached only by
    // position.
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        const MenuItem& it = m->items[i];
        if (it.popup)
        {
            if (const int k = Locate(it.popup, position, flags, owner); k >= 0)
                return k;
        }
        else if (!(it.flags & MF_SEPARATOR) && it.id == position)
        {
            *owner = h;
            return static_cast<int>(i);
        }
    }
    return -1;
}

MenuItem MakeItem(UINT flags, UINT_PTR idNew, LPCTSTR text)
{
    MenuItem it;
    // The bits that name an operation or a way of addressing are dropped, so the stored flags
    // describe the item alone.
    it.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_DELETE | MF_REMOVE | MF_CHANGE);
    // With MF_POPUP the value is a menu handle, otherwise it is a command id.
    if (flags & MF_POPUP)
        it.popup = reinterpret_cast<HMENU>(idNew);
    else
        it.id = static_cast<UINT>(idNew);
    // For bitmap and owner-drawn items the pointer does not lead to a string, so it must not be
    // read as one.
    if (!(flags & (MF_BITMAP | MF_OWNERDRAW)) && text)
        it.text = text;
    return it;
}

void DestroyTree(HMENU h)
{
    auto node = g_menus.find(reinterpret_cast<uintptr_t>(h));
    if (node == g_menus.end())
        return;
    // The submenu handles are copied out because erasing the node frees the item list. The node
    // goes before the descent, so a handle met a second time is no longer found and the recursion
    // ends there.
    std::vector<HMENU> popups;
    for (const MenuItem& it : node->second.items)
        if (it.popup)
            popups.push_back(it.popup);
    g_menus.erase(node);
    if (auto t = g_temporary.find(h); t != g_temporary.end())
    {
        // The handle is cleared before the wrapper is deleted, so its destructor finds nothing to
        // look up or destroy.
        t->second->m_hMenu = nullptr; // a temporary never owns its menu
        g_temporary.erase(t);
    }
    if (auto p = g_permanent.find(h); p != g_permanent.end())
    {
        // A permanent object lives on without a menu. Its destructor then has nothing to destroy,
        // and it can attach or create another menu.
        p->second->m_hMenu = nullptr;
        g_permanent.erase(p);
    }
    for (HMENU p : popups)
        DestroyTree(p);
}

// ---- resources
struct ResourceModule
{
    // Templates by resource number. They are copied when loaded, so live menus and tables never
    // point in here.
    std::map<UINT, std::vector<quarnet::afx::MenuItemTemplate>> menus;
    std::map<UINT, std::vector<ACCEL>> accelerators;
};
std::mutex g_resourceMutex;
// Kept in order of registration, which decides the last round of FindResource.
std::vector<std::pair<HINSTANCE, ResourceModule>> g_resources;

ResourceModule& ResourcesOf(HINSTANCE h)
{
    // Call with g_resourceMutex held. The returned reference lasts only until another module is
    // added, because the vector may then move its elements.
    for (auto& [k, m] : g_resources)
        if (k == h)
            return m;
    g_resources.emplace_back(h, ResourceModule{});
    return g_resources.back().second;
}

// The resource of a module: the given one first, then the current resource module, then every registered one.
template <class T> const T* FindResource(HINSTANCE preferred, UINT id, std::map<UINT, T> ResourceModule::*table)
{
    // The pointer leads into the registry, so the caller holds g_resourceMutex and copies the
    // entry before letting go. If preferred and current are the same module it is merely searched
    // twice.
    const HINSTANCE current = AfxGetResourceHandle();
    for (HINSTANCE first : {preferred, current})
        for (auto& [k, m] : g_resources)
            if (k == first)
                if (auto it = (m.*table).find(id); it != (m.*table).end())
                    return &it->second;
    // With a number used by several modules, the one registered first wins here.
    for (auto& [k, m] : g_resources)
        if (auto it = (m.*table).find(id); it != (m.*table).end())
            return &it->second;
    return nullptr;
}

void BuildMenu(HMENU h, const std::vector<quarnet::afx::MenuItemTemplate>& items, int depth)
{
    for (const auto& t : items)
    {
        // The root is depth 0, so sixteen levels of submenus are built below it. A submenu
        // template deeper than that is left out along with its contents.
        if ((t.flags & MF_POPUP) && depth < 16)
        {
            HMENU sub = CreatePopupMenu();
            // The submenu is filled first and then appended, which hands it over to the parent
            // menu.
            BuildMenu(sub, t.items, depth + 1);
            AppendMenu(h, t.flags, reinterpret_cast<UINT_PTR>(sub), t.text);
        }
        else if (!(t.flags & MF_POPUP))
            AppendMenu(h, t.flags, t.id, t.text);
    }
}

// ---- popups
// What a person sees: the menu's items after the owner's command UI, for the hook and the Qt menu.
std::vector<quarnet::afx::ModalMenuItem> Snapshot(HMENU h)
{
    std::vector<quarnet::afx::ModalMenuItem> out;
    std::lock_guard lock(g_mutex);
    const MenuData* m = Find(h);
    if (!m)
        return out;
    for (const MenuItem& it : m->items)
    {
        // Submenus are flattened into one list, because TrackPopupMenu uses it to check that a
        // chosen command exists. The submenu's own item is left out, as it is no command.
        if (it.popup)
        {
            for (auto& sub : Snapshot(it.popup))
                out.push_back(sub); // commands of submenus can be chosen as well
            continue;
        }
        if (it.flags & MF_SEPARATOR)
        {
            // A group's title is seen; a plain line is not.
            if (!it.text.IsEmpty())
                out.push_back({0, it.text, false, false});
            continue;
        }
        out.push_back({it.id, it.text, !(it.flags & (MF_GRAYED | MF_DISABLED)), (it.flags & MF_CHECKED) != 0});
    }
    return out;
}

QString Q(const CString& s)
{
    // The text can go over unchanged, since Qt also marks mnemonics with & and splits off the
    // shortcut text at a tab.
    return QString::fromUtf8(s.GetString());
}

// A frame that owns the menu shows the prompt of the command the pointer rests on (0: none, a
// submenu's own item) in its status bar, and its idle text once the menu closed.
void ShowMenuPrompt(HWND owner, UINT id)
{
    // Only CFrameWnd objects get the message, so a popup owned by a dialog or control shows no
    // prompt.
    if (!owner || !IsWindow(owner) || !dynamic_cast<CFrameWnd*>(CWnd::FromHandle(owner)))
        return;
    // For 0 the message carries a text in lParam. For other ids wParam names the string to load.
    if (id == 0)
        SendMessage(owner, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(""));
    else
        SendMessage(owner, WM_SETMESSAGESTRING, id, 0);
}

void FillQMenu(QMenu& qm, HMENU h, UINT* chosen, int depth, HWND owner)
{
    // The items are copied under the lock and the Qt menu is built without it, so the mutex is not
    // held during calls into Qt.
    std::vector<MenuItem> items;
    {
        std::lock_guard lock(g_mutex);
        if (const MenuData* m = Find(h))
            items = m->items;
    }
    for (const MenuItem& it : items)
    {
        const bool enabled = !(it.flags & (MF_GRAYED | MF_DISABLED));
        if (it.flags & MF_SEPARATOR)
        {
            if (it.text.IsEmpty())
                qm.addSeparator();
            else
                qm.addSection(Q(it.text));
        }
        else if (it.popup && depth < 16)
        {
            QMenu* sub = qm.addMenu(Q(it.text));
            sub->setEnabled(enabled);
            // Hovering a submenu's own item clears the prompt left by the command before it.
            QObject::connect(sub->menuAction(), &QAction::hovered, &qm, [owner] { ShowMenuPrompt(owner, 0); });
            FillQMenu(*sub, it.popup, chosen, depth + 1, owner);
        }
        else if (!it.popup)
        {
            QAction* a = qm.addAction(Q(it.text));
            a->setEnabled(enabled);
            if (it.flags & MF_CHECKED)
            {
                a->setCheckable(true);
                a->setChecked(true);
            }
            // Copied into a local so that the lambdas hold the number itself: the item list is
            // gone by the time the menu is shown. chosen is a pointer, so the caller's variable
            // has to outlive the menu.
            const UINT id = it.id;
            QObject::connect(a, &QAction::triggered, &qm, [chosen, id] { *chosen = id; });
            QObject::connect(a, &QAction::hovered, &qm, [owner, id] { ShowMenuPrompt(owner, id); });
        }
    }
}

// The owner's command UI for the items of a popup (and its submenus), as a frame does before showing it.
void UpdateCommandUI(HMENU h, CWnd* owner, int depth)
{
    if (!owner || depth > 16)
        return;
    CMenu* menu = CMenu::FromHandle(h);
    UINT count = menu->GetMenuItemCount();
    // The live count is read again in each round because a handler may take items out, which would
    // leave count too high.
    for (UINT i = 0; i < count && i < menu->GetMenuItemCount(); ++i)
    {
        const UINT id = menu->GetMenuItemID(static_cast<int>(i));
        // GetMenuItemID answers -1 for a submenu and 0 for a separator. The first is walked in
        // turn, the second is passed over.
        if (id == static_cast<UINT>(-1))
        {
            if (HMENU sub = ::GetSubMenu(h, static_cast<int>(i)))
                UpdateCommandUI(sub, owner, depth + 1);
            continue;
        }
        if (id == 0)
            continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_nIndex = i;
        ui.m_nIndexMax = count;
        ui.m_pMenu = menu;
        // The TRUE asks for commands that have no handler to be greyed.
        ui.DoUpdate(owner, TRUE);
        // A handler that put items in (the recent files) says where the walk goes on.
        i = ui.m_nIndex;
        count = ui.m_nIndexMax;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

HMENU CreateMenu()
{
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU hMenu)
{
    std::lock_guard lock(g_mutex);
    if (!Find(hMenu))
        return FALSE;
    // Submenus go as well, and CMenu objects that hold one of these menus lose their handle.
    DestroyTree(hMenu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu)
{
    std::lock_guard lock(g_mutex);
    return Find(hMenu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem)
{
    std::lock_guard lock(g_mutex);
    MenuData* m = Find(hMenu);
    // A popup must be a live menu, and it may not be the menu itself, or Locate and Snapshot would
    // descend into it without end.
    if (!m || ((uFlags & MF_POPUP) &&
               (!Find(reinterpret_cast<HMENU>(uIDNewItem)) || reinterpret_cast<HMENU>(uIDNewItem) == hMenu)))
        return FALSE;
    m->items.push_back(MakeItem(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem)
{
    std::lock_guard lock(g_mutex);
    MenuData* m = Find(hMenu);
    if (!m || ((uFlags & MF_POPUP) &&
               (!Find(reinterpret_cast<HMENU>(uIDNewItem)) || reinterpret_cast<HMENU>(uIDNewItem) == hMenu)))
        return FALSE;
    HMENU owner = hMenu;
    // By position, -1 or anything past the end appends: position 7 in a menu of three items
    // inserts at 3.
    int at = static_cast<int>(m->items.size());
    if (uFlags & MF_BYPOSITION)
    {
        if (uPosition != static_cast<UINT>(-1) && uPosition < m->items.size())
            at = static_cast<int>(uPosition);
    }
    else
    {
        // Before the item with that command, in whichever popup holds it.
        at = Locate(hMenu, uPosition, MF_BYCOMMAND, &owner);
        // Unlike a position past the end, an unknown command does not append. Nothing is inserted
        // and the call fails.
        if (at < 0)
            return FALSE;
        // The command may sit in a submenu, and the new item then goes into that one, so the menu
        // is looked up again.
        m = Find(owner);
    }
    m->items.insert(m->items.begin() + at, MakeItem(uFlags, uIDNewItem, lpNewItem));
    return TRUE;
}

BOOL ModifyMenu(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hMnu, uPosition, uFlags, &owner);
    if (at < 0)
        return FALSE;
    // Checked before anything is destroyed, so a call that fails leaves the old item whole.
    if ((uFlags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(uIDNewItem)))
        return FALSE;
    // The reference survives the DestroyTree call, because erasing one menu from the table does
    // not move the others.
    MenuItem& it = Find(owner)->items[static_cast<size_t>(at)];
    if (it.popup && it.popup != reinterpret_cast<HMENU>(uIDNewItem))
        DestroyTree(it.popup); // the replaced popup goes, as Windows does
    // The whole item is replaced, so a check mark or grey state is lost unless uFlags states it
    // again.
    it = MakeItem(uFlags, uIDNewItem, lpNewItem);
    return TRUE;
}

namespace
{
// Shared by RemoveMenu and DeleteMenu, which differ just in what becomes of a submenu: the first
// leaves it alive for the caller, the second destroys it.
BOOL Remove(HMENU hMenu, UINT uPosition, UINT uFlags, bool destroy)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hMenu, uPosition, uFlags, &owner);
    if (at < 0)
        return FALSE;
    auto& items = Find(owner)->items;
    // Copied out, since the item is gone after the erase.
    const HMENU popup = items[static_cast<size_t>(at)].popup;
    items.erase(items.begin() + at);
    if (destroy && popup)
        DestroyTree(popup);
    return TRUE;
}
} // namespace

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    return Remove(hMenu, uPosition, uFlags, false);
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    return Remove(hMenu, uPosition, uFlags, true);
}

UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    // uEnable does double duty: its MF_BYPOSITION bit says how to find the item, and its state
    // bits say what to set.
    const int at = Locate(hMenu, uIDEnableItem, uEnable, &owner);
    if (at < 0)
        return static_cast<UINT>(-1);
    MenuItem& it = Find(owner)->items[static_cast<size_t>(at)];
    const UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so passing it clears both bits. The earlier state is returned, or -1 for an
    // unknown item.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hmenu, uIDCheckItem, uCheck, &owner);
    if (at < 0)
        return static_cast<DWORD>(-1);
    MenuItem& it = Find(owner)->items[static_cast<size_t>(at)];
    const DWORD old = it.flags & MF_CHECKED;
    // Both bits of meaning come from uCheck as well, and MF_UNCHECKED being 0 simply clears the
    // mark.
    it.flags = (it.flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hmenu, check, flags, &owner);
    if (at < 0)
        return FALSE;
    // The group is confined to the menu that holds the checked item, even when that is a submenu
    // of hmenu.
    MenuData* m = Find(owner);
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        MenuItem& it = m->items[i];
        // first and last are positions or command ids, in line with flags. For ids 10 to 12 with
        // 11 chosen, 10 and 12 lose their mark and other items stay as they are.
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
        if (it.popup || (it.flags & MF_SEPARATOR) || key < first || key > last)
            continue;
        if (static_cast<int>(i) == at)
            it.flags |= MF_CHECKED | MFT_RADIOCHECK;
        else
            it.flags &= ~MF_CHECKED;
    }
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard lock(g_mutex);
    const MenuData* m = Find(hMenu);
    // An unknown handle gives -1, which differs from the 0 of an empty menu.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    std::lock_guard lock(g_mutex);
    const MenuData* m = Find(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(nPos)];
    // The answers -1 for a submenu and 0 for a separator are relied on by UpdateCommandUI.
    if (it.popup)
        return static_cast<UINT>(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    std::lock_guard lock(g_mutex);
    const MenuData* m = Find(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size())
        return nullptr;
    // Null for a plain command or a separator, so the result also tells whether the item opens a
    // submenu.
    return m->items[static_cast<size_t>(nPos)].popup;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hMenu, uId, uFlags, &owner);
    if (at < 0)
        return static_cast<UINT>(-1);
    const MenuItem& it = Find(owner)->items[static_cast<size_t>(at)];
    if (it.popup)
    {
        // A popup answers its item count in the high byte, as Windows does.
        const MenuData* sub = Find(it.popup);
        // The count is capped at 255 to fit its byte. A greyed submenu with five items answers
        // 0x0511: 5 in the high byte, MF_POPUP (0x10) and MF_GRAYED (0x01) in the low one.
        const UINT n = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
        return (n << 8) | (it.flags & 0xFF) | MF_POPUP;
    }
    return it.flags & 0xFFFF;
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPTSTR lpString, int cchMax, UINT flags)
{
    std::lock_guard lock(g_mutex);
    HMENU owner = nullptr;
    const int at = Locate(hMenu, uIDItem, flags, &owner);
    if (at < 0)
    {
        // The buffer is ended even on failure, so the caller never reads old contents.
        if (lpString && cchMax > 0)
            lpString[0] = 0;
        return 0;
    }
    const CString& text = Find(owner)->items[static_cast<size_t>(at)].text;
    // Without a buffer the call measures: it returns the length without the terminator.
    // CMenu::GetMenuString uses this to size its string.
    if (!lpString || cchMax <= 0)
        return text.GetLength();
    // One place is kept for the terminator. "&File" with cchMax 4 gives "&Fi" and returns 3.
    const int n = std::min(text.GetLength(), cchMax - 1);
    std::memcpy(lpString, text.GetString(), static_cast<size_t>(n));
    lpString[n] = 0;
    return n;
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
    std::lock_guard lock(g_mutex);
    MenuData* m = Find(hMenu);
    if (!m)
        return FALSE;
    if (uItem == static_cast<UINT>(-1))
    {
        m->defaultItem = -1;
        return TRUE;
    }
    HMENU owner = nullptr;
    const int at = Locate(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    // A default item must lie in this very menu. A command found in a submenu is refused.
    if (at < 0 || owner != hMenu)
        return FALSE;
    // A menu has at most one default item, so the flag is taken from all items before it is set on
    // one.
    for (MenuItem& it : m->items)
        it.flags &= ~MF_DEFAULT;
    m->items[static_cast<size_t>(at)].flags |= MF_DEFAULT;
    m->defaultItem = at;
    return TRUE;
}

HMENU LoadMenu(HINSTANCE hInstance, LPCTSTR lpMenuName)
{
    if (!IS_INTRESOURCE(lpMenuName))
        return nullptr; // resources are numbered
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName));
    // The template is copied under the resource lock and the menu is built after its release, so
    // g_resourceMutex is not held while BuildMenu takes g_mutex.
    std::vector<quarnet::afx::MenuItemTemplate> items;
    {
        std::lock_guard lock(g_resourceMutex);
        const auto* found = FindResource(hInstance, id, &ResourceModule::menus);
        if (!found)
            return nullptr;
        items = *found;
    }
    // Each load makes a new menu that the caller must destroy or attach.
    HMENU h = CreateMenu();
    BuildMenu(h, items, 0);
    return h;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    if (!IsMenu(hMenu) || !IsWindow(hWnd))
        return FALSE;
    CWnd* owner = CWnd::FromHandle(hWnd);
    // The owner may change the menu in reply, so this comes first. The command update follows, and
    // the snapshot is taken last so that it shows the final items and states.
    owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
    UpdateCommandUI(hMenu, owner, 0);

    quarnet::afx::ModalRequest req;
    req.kind = quarnet::afx::ModalKind::PopupMenu;
    req.type = uFlags;
    req.window = owner;
    req.menuItems = Snapshot(hMenu);
    quarnet::afx::ModalAnswer ans;
    ans.result = 0;
    UINT chosen = 0;
    // The hook is asked first. Qt shows a menu only when the hook declines, the program is not
    // headless and this is the GUI thread. Otherwise nothing is chosen.
    if (quarnet::afx::AskModalHook(req, ans))
        chosen = static_cast<UINT>(ans.result);
    else if (!quarnet::afx::IsHeadless() && quarnet::afx::detail::IsGuiThread())
    {
        QMenu qm(quarnet::afx::detail::WidgetOf(hWnd));
        FillQMenu(qm, hMenu, &chosen, 0, hWnd);
        quarnet::afx::detail::HoldInputMadeDuringWait();
        qm.exec(QPoint(x, y));
        ShowMenuPrompt(hWnd, AFX_IDS_IDLEMESSAGE);
    }
    // Only an enabled command of this menu can be chosen: anything else is no choice.
    if (chosen != 0)
    {
        const auto it = std::find_if(req.menuItems.begin(), req.menuItems.end(),
                                     [&](const quarnet::afx::ModalMenuItem& m) { return m.id == chosen; });
        if (it == req.menuItems.end() || !it->enabled)
            chosen = 0;
    }
    // The caller wants the command id itself as the result, and no WM_COMMAND is posted.
    if (uFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // The command is posted, so it runs after this call has returned. The window is tested again
    // because it may have been destroyed while the popup was open.
    if (chosen != 0 && !(uFlags & TPM_NONOTIFY) && IsWindow(hWnd))
        PostMessage(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------------------------
// Accelerator tables

namespace
{
std::mutex g_accelMutex;
// Accelerator tables have their own lock and numbering, apart from the menus.
std::unordered_map<uintptr_t, std::vector<ACCEL>> g_accels;
uintptr_t g_nextAccel = 0x5000;

HACCEL NewAccel(std::vector<ACCEL> entries)
{
    std::lock_guard lock(g_accelMutex);
    const uintptr_t h = g_nextAccel++;
    g_accels[h] = std::move(entries);
    return reinterpret_cast<HACCEL>(h);
}
} // namespace

HACCEL CreateAcceleratorTable(LPACCEL paccel, int cAccel)
{
    if (!paccel || cAccel <= 0)
        return nullptr;
    // The entries are copied, so the caller's array may go afterwards.
    return NewAccel(std::vector<ACCEL>(paccel, paccel + cAccel));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    std::lock_guard lock(g_accelMutex);
    return g_accels.erase(reinterpret_cast<uintptr_t>(hAccel)) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
    std::lock_guard lock(g_accelMutex);
    auto it = g_accels.find(reinterpret_cast<uintptr_t>(hAccelSrc));
    if (it == g_accels.end())
        return 0;
    const int n = static_cast<int>(it->second.size());
    // Without a destination the call answers how many entries there are, so that the caller can
    // size an array.
    if (!lpAccelDst)
        return n;
    // A negative count becomes 0 and one that is too large stops at the table's end: asking for 8
    // out of 5 copies 5.
    const int copied = std::clamp(cAccelEntries, 0, n);
    std::copy_n(it->second.begin(), copied, lpAccelDst);
    return copied;
}

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCTSTR lpTableName)
{
    if (!IS_INTRESOURCE(lpTableName))
        return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpTableName));
    std::vector<ACCEL> entries;
    {
        std::lock_guard lock(g_resourceMutex);
        const auto* found = FindResource(hInstance, id, &ResourceModule::accelerators);
        if (!found)
            return nullptr;
        entries = *found;
    }
    // Each load gives a new table of its own, which lasts until DestroyAcceleratorTable.
    return NewAccel(std::move(entries));
}

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, MSG* lpMsg)
{
    if (!lpMsg || !IsWindow(hWnd))
        return 0;
    const UINT m = lpMsg->message;
    const bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool character = m == WM_CHAR || m == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    // The entries are copied so that the lock is released before WM_COMMAND goes out. The handler
    // may load or destroy tables, and this mutex is not recursive.
    std::vector<ACCEL> entries;
    {
        std::lock_guard lock(g_accelMutex);
        auto it = g_accels.find(reinterpret_cast<uintptr_t>(hAccTable));
        if (it == g_accels.end())
            return 0;
        entries = it->second;
    }
    // A negative value means the high bit is set, that is, the key is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : entries)
    {
        if (a.fVirt & FVIRTKEY)
        {
            // A virtual key matches on key-down with exactly the modifiers the entry names.
            if (!keyDown || a.key != static_cast<WORD>(lpMsg->wParam))
                continue;
            // The match has to be exact in both directions: an entry for Ctrl+S does not fire on
            // Ctrl+Shift+S.
            if (shift != ((a.fVirt & FSHIFT) != 0) || control != ((a.fVirt & FCONTROL) != 0) ||
                alt != ((a.fVirt & FALT) != 0))
                continue;
        }
        else
        {
            // A character entry matches the typed character; FALT asks for a system character.
            if (!character || a.key != static_cast<WORD>(lpMsg->wParam) || ((a.fVirt & FALT) != 0) != (m == WM_SYSCHAR))
                continue;
        }
        // The 1 in the high word marks the command as coming from an accelerator. The first
        // matching entry ends the search, and the message counts as used whatever the handler does
        // with the command.
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// CMenu

CMenu::~CMenu()
{
    // Only a permanent object owns its menu; a temporary one (FromHandle) never does, also when the
    // table of temporaries goes at process exit.
    bool owns = false;
    {
        std::lock_guard lock(g_mutex);
        // The table is asked because m_hMenu alone does not show ownership: a temporary wrapper
        // holds a handle too.
        const auto p = m_hMenu ? g_permanent.find(m_hMenu) : g_permanent.end();
        owns = p != g_permanent.end() && p->second == this;
    }
    if (owns)
        DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    std::lock_guard lock(g_mutex);
    // A handle that is unknown or already destroyed gives null instead of an empty wrapper.
    if (!Find(hMenu))
        return nullptr;
    // The owning object is preferred, so each menu is represented by a single CMenu.
    if (auto p = g_permanent.find(hMenu); p != g_permanent.end())
        return p->second;
    // The same wrapper is returned on later calls. It is deleted when the menu is destroyed or
    // attached, so the pointer should not be kept beyond that.
    auto& slot = g_temporary[hMenu];
    if (!slot)
    {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = hMenu;
    }
    return slot.get();
}

BOOL CMenu::Attach(HMENU hMenu)
{
    std::lock_guard lock(g_mutex);
    // An object that already holds a menu refuses another, as it would lose track of the first.
    if (m_hMenu || !Find(hMenu))
        return FALSE;
    // The temporary wrapper makes way for the new owner, and pointers to it that came from
    // FromHandle end here.
    if (auto t = g_temporary.find(hMenu); t != g_temporary.end())
    {
        t->second->m_hMenu = nullptr;
        g_temporary.erase(t);
    }
    g_permanent[hMenu] = this;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    std::lock_guard lock(g_mutex);
    HMENU h = m_hMenu;
    // With the entry gone the destructor no longer destroys the menu. It lives on, and whoever
    // takes the handle is responsible for it.
    if (h)
        g_permanent.erase(h);
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu()
{
    // The test comes first so that no menu is created that Attach would then refuse and nobody
    // would own.
    return !m_hMenu && Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return !m_hMenu && Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCE(nIDResource));
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName)
{
    // Tested before loading for the same reason as in CreateMenu: a menu that cannot be attached
    // would be left without an owner.
    if (m_hMenu)
        return FALSE;
    HMENU h = ::LoadMenu(AfxGetResourceHandle(), lpszResourceName);
    return h && Attach(h);
}

BOOL CMenu::DestroyMenu()
{
    // Detached first, so this object already holds no handle when the menu is destroyed.
    HMENU h = Detach();
    return h ? ::DestroyMenu(h) : FALSE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    // A popup given here belongs to this menu from then on. A CMenu that owns the popup should
    // Detach it before going out of scope, or its destructor destroys the submenu this item refers
    // to.
    return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    return ::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}

UINT CMenu::GetMenuItemCount() const
{
    // For an object without a menu the -1 turns into the largest UINT, so check the handle before
    // using the result as a loop limit.
    return static_cast<UINT>(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // The first call measures and the second copies, with one extra place for the terminator,
    // which the resize then cuts off. An unknown item measures 0 and gives an empty string.
    const int n = ::GetMenuString(m_hMenu, nIDItem, nullptr, 0, nFlags);
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    const int got = ::GetMenuString(m_hMenu, nIDItem, buf.data(), n + 1, nFlags);
    buf.resize(static_cast<size_t>(got));
    rString = buf;
    return got;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    HMENU h = ::GetSubMenu(m_hMenu, nPos);
    // A submenu usually gets a temporary wrapper, which does not destroy it.
    return h ? FromHandle(h) : nullptr;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd->GetSafeHwnd(), lpRect);
}

namespace quarnet::afx
{
void RegisterMenu(HINSTANCE module, UINT id, std::vector<MenuItemTemplate> items)
{
    std::lock_guard lock(g_resourceMutex);
    // A second registration under the same number replaces the first. Menus already loaded keep
    // their items, as they are copies.
    ResourcesOf(module).menus[id] = std::move(items);
}

void RegisterAccelerators(HINSTANCE module, UINT id, std::initializer_list<ACCEL> entries)
{
    std::lock_guard lock(g_resourceMutex);
    ResourcesOf(module).accelerators[id] = std::vector<ACCEL>(entries);
}

size_t LiveMenuCount()
{
    std::lock_guard lock(g_mutex);
    // Submenus and system menus are counted too, as each is an entry of its own.
    return g_menus.size();
}
} // namespace quarnet::afx

// ---------------------------------------------------------------------------------------------------------------
// A window's menu

CMenu* CWnd::GetMenu() const
{
    const auto* rec = quarnet::afx::detail::Lookup(m_hWnd);
    // A menu that was destroyed while still set on the window also gives null, through FromHandle.
    return rec && rec->menu ? CMenu::FromHandle(rec->menu) : nullptr;
}

BOOL CWnd::SetMenu(CMenu* pMenu)
{
    auto* rec = quarnet::afx::detail::Lookup(m_hWnd);
    if (!rec)
        return FALSE;
    HMENU h = pMenu ? pMenu->GetSafeHmenu() : nullptr; // no menu: the window drops its own
    if (h && !IsMenu(h))
        return FALSE;
    // Stored before WantsMenuBar is asked, since that call is given nothing but the window handle.
    // The earlier menu is not destroyed and stays with its owner.
    rec->menu = h;
    const bool hadBar = rec->menuBar;
    if (quarnet::afx::detail::WantsMenuBar(m_hWnd) == hadBar)
    {
        DrawMenuBar();
        return TRUE;
    }
    // The frame changes with the menu bar: the client area shrinks or grows, and the window hears of it.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Looked up again because SetWindowPos can run handlers, and one of them may have destroyed
    // the window.
    rec = quarnet::afx::detail::Lookup(m_hWnd);
    if (rec && rec->menuBar != hadBar)
    {
        if (rec->widget)
            rec->widget->update();
        RECT c;
        ::GetClientRect(m_hWnd, &c);
        // Sent by hand because the outer size did not change, although the client area did. Client
        // coordinates start at 0,0, so right and bottom are the width and height.
        SendMessage(WM_SIZE, (rec->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(c.right, c.bottom));
    }
    return TRUE;
}

void CWnd::DrawMenuBar()
{
    // The menu bar drawn by the window layer is painted again (frames with command bars draw their own).
    auto* rec = quarnet::afx::detail::Lookup(m_hWnd);
    if (!rec || !rec->menuBar)
        return;
    rec->ncDirty = true;
    if (rec->widget)
    {
        // The strip is given by its edges, while Qt's update takes a width and a height.
        const RECT strip = quarnet::afx::detail::MenuBarStrip(*rec);
        rec->widget->update(strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top);
    }
}

namespace
{
// System menus per window, made on first request. A window's entry goes when the window does
// (checked on each request, so no hook into window destruction is needed).
std::mutex g_systemMenuMutex;
// Holds the one reference to each system menu. This lock is taken before g_mutex, and that order
// has to stay the same everywhere.
std::map<HWND, HMENU> g_systemMenus;

HMENU MakeSystemMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    // The tab parts the caption from the shortcut text shown at the right.
    AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return menu;
}
} // namespace

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    if (!::IsWindow(m_hWnd))
        return nullptr;
    std::lock_guard lock(g_systemMenuMutex);
    for (auto it = g_systemMenus.begin(); it != g_systemMenus.end();)
    {
        // erase returns the next entry, so the walk goes on correctly after a removal.
        if (!::IsWindow(it->first))
        {
            DestroyMenu(it->second);
            it = g_systemMenus.erase(it);
        }
        else
            ++it;
    }
    // The lookup makes a null entry for a window seen for the first time, which the code below
    // fills in.
    HMENU& menu = g_systemMenus[m_hWnd];
    if (bRevert)
    {
        // Back to the standard menu; as the framework does, a revert answers no menu.
        if (menu)
            DestroyMenu(menu);
        menu = nullptr;
        return nullptr;
    }
    // A menu the program has changed is kept from call to call. One that was destroyed from
    // outside is replaced by a fresh standard menu.
    if (!menu || !IsMenu(menu))
        menu = MakeSystemMenu();
    return CMenu::FromHandle(menu);
}
