/*
 * Turns item-ID lists, paths and file names into shared items and passes folder changes on to
 * them. Paths and names are first made into lists, and BindToObject then looks the list's bytes up
 * in m_items, whose weak pointers share an item without keeping it alive. Watch files a folder
 * under its watch number; Poll uses that number to find the folder again, drops its children and
 * signals the changed items.
 */
#include "basalt_desk/Shell.h"

#include "afx/DescriptorNotifier.h"
#include "shell/ChangeNotify.h"

#include <sys/stat.h>

#include <algorithm>

namespace quarnet
{
CShell::CShell() : m_watcher(std::make_unique<shell::ChangeWatcher>()) {}

CShell::~CShell()
{
    // Items may outlive the shell: they no longer reach it.
    for (auto& [key, weak] : m_items)
        if (CShellItemPtr item = weak.lock())
        {
            item->m_shell = nullptr;
            item->m_watch = 0;
        }
}

CShellItemPtr CShell::GetDesktop()
{
    // Two zero bytes are a bare terminator, the empty list that BindToObject takes for the
    // desktop.
    const BYTE desktop[] = {0, 0};
    return BindToObject(reinterpret_cast<LPCITEMIDLIST>(desktop), TRUE);
}

CShellItemPtr CShell::CreateItem(LPCITEMIDLIST pidl)
{
    // The item has to be owned by a shared_ptr, because Refresh and Poll call shared_from_this on
    // it.
    return std::make_shared<CShellItem>(this, pidl);
}

CShellItemPtr CShell::BindToObject(LPCITEMIDLIST pidl, BOOL mustExist)
{
    m_lastError.Empty();
    if (!pidl)
    {
        m_lastError = "No item was named.";
        return nullptr;
    }
    CString path;
    const bool desktop = pidl->mkid.cb == 0;
    if (!desktop && !shell::PathFromIdList(pidl, path, &m_lastError))
        return nullptr;
    if (!desktop && mustExist)
    {
        struct stat info
        {
        };
        if (::stat(path.GetString(), &info) != 0)
        {
            m_lastError = "\"" + path + "\" no longer exists or cannot be reached.";
            return nullptr;
        }
        // The list's kind must match what is on disk now.
        if (shell::IsFolder(pidl) != S_ISDIR(info.st_mode))
        {
            // If a folder's list now names a plain file, the path is bound afresh, so the item
            // returned can carry a different list from the one passed in.
            if (CShellItemPtr fresh = BindToSystemPath(path, TRUE))
                return fresh;
            return nullptr;
        }
    }
    // The key is the whole list with its terminator: two lists of different bytes give two items,
    // even for one path.
    const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
    std::vector<BYTE> key(bytes, bytes + ILGetSize(pidl));
    // An entry whose item is gone fails the lock and is overwritten with the new item further
    // down.
    const auto it = m_items.find(key);
    if (it != m_items.end())
        if (CShellItemPtr item = it->second.lock())
            return item;
    CShellItemPtr item = CreateItem(pidl);
    if (item)
        m_items[std::move(key)] = item;
    // Forget the entries of items that are gone now and then.
    if (m_items.size() > 256 && m_items.size() % 256 == 0)
        std::erase_if(m_items, [](const auto& entry) { return entry.second.expired(); });
    return item;
}

CShellItemPtr CShell::BindToSystemPath(const CString& path, BOOL)
{
    m_lastError.Empty();
    CPidl pidl;
    pidl.Attach(ILCreateFromPath(path));
    if (pidl.IsNull())
    {
        m_lastError = "\"" + path + "\" does not exist or is not a full path.";
        return nullptr;
    }
    return BindToObject(pidl, TRUE);
}

CShellItemPtr CShell::BindToFileOfName(const CShellItem& folder, const CString& name)
{
    m_lastError.Empty();
    const std::string raw = name.GetString();
    // The 5 stands for the three bytes put before the name and the two terminator bytes after it.
    if (raw.empty() || raw == "." || raw == ".." || raw.find('/') != std::string::npos ||
        raw.size() + 5 > shell::kMaxIdListBytes)
    {
        m_lastError = "\"" + name + "\" is no name of a file.";
        return nullptr;
    }
    // The length counts its own two bytes, the 0x32 byte and the name, but not the terminator. For
    // "a.txt" it is 8, stored low byte first, so the item starts 08 00 32.
    const size_t count = 3 + raw.size();
    std::vector<BYTE> item = {static_cast<BYTE>(count & 0xFF), static_cast<BYTE>(count >> 8), 0x32};
    item.insert(item.end(), raw.begin(), raw.end());
    item.insert(item.end(), {0, 0});
    CPidl full;
    full.Attach(ILCombine(folder.m_pidl, reinterpret_cast<LPCITEMIDLIST>(item.data())));
    return BindToObject(full, FALSE);
}

std::vector<CShellItemPtr> CShell::GetLiveItems() const
{
    std::vector<CShellItemPtr> live;
    for (const auto& [key, weak] : m_items)
        if (CShellItemPtr item = weak.lock())
            live.push_back(std::move(item));
    return live;
}

void CShell::Refresh(CShellItem* item)
{
    // The folders are collected as strong pointers before any is signalled, since a sink may bind
    // items and so change m_items during the walk.
    std::vector<CShellItemPtr> folders;
    if (item)
        folders.push_back(item->shared_from_this());
    else
        for (auto& [key, weak] : m_items)
            if (CShellItemPtr live = weak.lock(); live && live->m_childrenRead)
                folders.push_back(live);
    for (const CShellItemPtr& folder : folders)
    {
        folder->DropChildren();
        CShellItemEvent event;
        event.kind = CShellItemEvent::e_Refreshed;
        folder->Signal(event);
    }
}

int CShell::Poll()
{
    int sent = 0;
    for (const shell::ChangeWatcher::Change& change : m_watcher->Poll())
    {
        // Looked up anew for each change, because a sink signalled earlier in this loop may have
        // unwatched the folder.
        const auto it = m_watched.find(change.watch);
        if (it == m_watched.end())
            continue;
        // m_watched holds bare pointers; this reference keeps the folder alive even if a sink lets
        // go of it during Signal.
        CShellItemPtr folder = it->second->shared_from_this();
        folder->DropChildren();
        CShellItemEvent event;
        event.kind = change.names.size() == 1 ? CShellItemEvent::e_ItemChanged : CShellItemEvent::e_ItemList;
        const CString base = folder->GetPath();
        for (const CString& name : change.names)
        {
            // The root already ends in a slash: "/" and "etc" give "/etc", while "/home" and "ann"
            // give "/home/ann".
            const CString path = base == "/" ? "/" + name : base + "/" + name;
            CShellItemPtr child = BindToSystemPath(path, TRUE);
            // A deleted or moved-away entry is still named, as a file of that name.
            if (!child)
                child = BindToFileOfName(*folder, name);
            if (child)
                event.items.push_back(child);
        }
        folder->Signal(event);
        ++sent;
    }
    return sent;
}

void CShell::Watch(CShellItem* folder)
{
    const CString path = folder->GetPath();
    if (path.IsEmpty())
        return;
    const int watch = m_watcher->Watch(path);
    if (watch <= 0)
        return;
    // The map does not own the folder, so Unwatch has to run before the folder is destroyed.
    folder->m_watch = watch;
    m_watched[watch] = folder;
    // Changes reach the sinks from the event loop, without a program having to poll.
    if (!m_notifier || !m_notifier->IsActive())
        m_notifier = std::make_unique<afx::CDescriptorNotifier>(m_watcher->Descriptor(), [this] { Poll(); });
}

void CShell::Unwatch(CShellItem* folder)
{
    if (!folder->m_watch)
        return;
    // Another folder given the same watch number replaces the entry, so it is erased only while it
    // still points to this one.
    const auto it = m_watched.find(folder->m_watch);
    if (it != m_watched.end() && it->second == folder)
        m_watched.erase(it);
    m_watcher->Unwatch(folder->m_watch);
    folder->m_watch = 0;
}

std::vector<CShellItemPtr> GetDefaultAutoExpandedItems(CShell& shell)
{
    CShellItemPtr desktop = shell.GetDesktop();
    return desktop ? desktop->GetChildren() : std::vector<CShellItemPtr>();
}
} // namespace quarnet
