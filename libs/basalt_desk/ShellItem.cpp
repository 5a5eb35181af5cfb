/*
 * Answers for one place in the shell namespace from its full ID list: names, paths and attributes
 * are worked out from that list on each call. The children of a folder are read from disk once,
 * kept with any error text, and served from memory until DropChildren. Parents and children come
 * back as objects from the CShell the item points to, so an item without a shell finds no parent
 * and reads no children. Events go through Signal to raw sink pointers, and a folder with sinks is
 * handed to the shell to be watched.
 */
#include "basalt_desk/ShellItem.h"

#include "basalt_desk/Shell.h"
#include "shell/ShellExecute.h"
#include "shell/ShellVerbs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// One item of a list: count, kind, name.
CPidl ChildList(LPCITEMIDLIST parent, BYTE kind, const std::string& name)
{
    std::vector<BYTE> item;
    // The count covers its own two bytes, the kind byte and the name, low byte first; the two zero
    // bytes at the end close the list and are not counted. Name "ab" with kind 0x32 gives 05 00 32
    // 61 62 00 00.
    const size_t count = 3 + name.size();
    item.push_back(static_cast<BYTE>(count & 0xFF));
    item.push_back(static_cast<BYTE>(count >> 8));
    item.push_back(kind);
    item.insert(item.end(), name.begin(), name.end());
    item.push_back(0);
    item.push_back(0);
    CPidl out;
    // A larger count does not fit the two bytes written above. The result then stays null, and
    // GetChildren leaves the entry out.
    if (count <= 0xFFFF)
        out.Attach(ILCombine(parent, reinterpret_cast<LPCITEMIDLIST>(item.data())));
    return out;
}
} // namespace

BOOL CShiCriterionFolder::Check(const CShellItem& item) const
{
    return item.IsFolder() ? TRUE : FALSE;
}

CShellItem::CShellItem(CShell* shell, LPCITEMIDLIST pidl) : m_shell(shell), m_pidl(pidl) {}

CShellItem::~CShellItem()
{
    if (m_watch && m_shell)
        m_shell->Unwatch(this);
}

CShellItemPtr CShellItem::GetParent() const
{
    if (!m_pidl.Get() || m_pidl.Get()->mkid.cb == 0 || !m_shell)
        return nullptr;
    // ILRemoveLastID shortens a list in place, so it gets a copy; run on m_pidl it would turn this
    // item into its own parent.
    CPidl parent(m_pidl);
    ILRemoveLastID(const_cast<LPITEMIDLIST>(parent.Get()));
    return m_shell->BindToObject(parent, FALSE);
}

CString CShellItem::GetSystemName() const
{
    return shell::GetSystemName(m_pidl);
}

CString CShellItem::GetDisplayName() const
{
    return shell::GetDisplayName(m_pidl);
}

BOOL CShellItem::GetSystemPath(CString& path) const
{
    return shell::PathFromIdList(m_pidl, path) ? TRUE : FALSE;
}

CString CShellItem::GetPath() const
{
    CString path;
    GetSystemPath(path);
    return path;
}

bool CShellItem::IsFolder() const
{
    return shell::IsFolder(m_pidl);
}

BOOL CShellItem::CheckSysAttributes(ULONG mask, ULONG) const
{
    return (shell::GetAttributes(m_pidl) & mask) == mask ? TRUE : FALSE;
}

CPidl CShellItem::CreateFullPidl() const
{
    return m_pidl;
}

CPidl CShellItem::CreateRelativePidl(const CShellItem& ancestor) const
{
    LPITEMIDLIST rest = ILFindChild(ancestor.m_pidl, m_pidl);
    return rest ? CPidl(rest) : CPidl();
}

CShellItemPtr CShellItem::ParseRelativePidl(LPCITEMIDLIST relative) const
{
    if (!relative || !m_shell)
        return nullptr;
    CPidl full;
    full.Attach(ILCombine(m_pidl, relative));
    return m_shell->BindToObject(full, TRUE);
}

BOOL CShellItem::IsDescendant(const CShellItem& ancestor, BOOL orSelf) const
{
    if (ILIsEqual(ancestor.m_pidl, m_pidl))
        return orSelf;
    return ILIsParent(ancestor.m_pidl, m_pidl, FALSE);
}

const std::vector<CShellItemPtr>& CShellItem::GetChildren() const
{
    if (m_childrenRead || !m_shell)
        return m_children;
    // Set before the reading, so a failure is kept like a success: later calls return the empty
    // list and the same error without trying the disk again, until DropChildren clears the flag.
    m_childrenRead = true;
    m_children.clear();
    m_childrenError.Empty();
    if (!IsFolder())
        return m_children;
    if (m_pidl.Get()->mkid.cb == 0)
    {
        // The desktop's own folders.
        for (const char which : {'H', 'D', 'R'})
        {
            const BYTE item[] = {4, 0, 0x1F, static_cast<BYTE>(which), 0, 0};
            if (CShellItemPtr child = m_shell->BindToObject(reinterpret_cast<LPCITEMIDLIST>(item), TRUE))
                m_children.push_back(child);
        }
        return m_children;
    }
    const CString path = GetPath();
    DIR* dir = path.IsEmpty() ? nullptr : opendir(path.GetString());
    if (!dir)
    {
        // Saved at once, since the calls that build the message may change errno. With an empty
        // path opendir was not called and the value is not used.
        const int why = errno;
        m_childrenError = "The folder \"" + GetDisplayName() + "\" cannot be read: " +
                          (path.IsEmpty() ? "it is not a file-system folder" : std::strerror(why)) + ".";
        return m_children;
    }
    std::vector<std::pair<bool, std::string>> entries;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info
        {
        };
        // The root path is itself a slash: "/" and "etc" must give "/etc", not "//etc".
        const std::string full = (path == "/" ? std::string() : std::string(path.GetString())) + "/" + name;
        // Broken links and link loops cannot be reached: they are left out.
        if (::stat(full.c_str(), &info) != 0)
            continue;
        entries.emplace_back(S_ISDIR(info.st_mode), name);
    }
    closedir(dir);
    // Folders come first, then names by byte value, so "B" sorts before "a". CShellTree::FillNode
    // needs this order to be the same at each reading to place new nodes among the kept ones.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first : a.second < b.second; });
    for (const auto& [folder, name] : entries)
    {
        const CPidl child = ChildList(m_pidl, folder ? 0x31 : 0x32, name);
        if (CShellItemPtr item = child.IsNull() ? nullptr : m_shell->BindToObject(child, FALSE))
            m_children.push_back(item);
    }
    return m_children;
}

int CShellItem::RemoveChildren(const IShiCriterion* criterion, BOOL recursive)
{
    // Only lists already read are searched; none is read for this. A child's own list is handled
    // before the child is dropped, so a folder and one entry in it that both pass count as 2.
    // m_childrenRead stays set, so dropped items stay away until DropChildren.
    int removed = 0;
    if (recursive)
        for (const CShellItemPtr& child : m_children)
            if (child->m_childrenRead)
                removed += child->RemoveChildren(criterion, TRUE);
    const auto end =
        std::remove_if(m_children.begin(), m_children.end(),
                       [criterion](const CShellItemPtr& child) { return !criterion || criterion->Check(*child); });
    removed += static_cast<int>(m_children.end() - end);
    m_children.erase(end, m_children.end());
    return removed;
}

BOOL CShellItem::IsChildrenExist(const IShiCriterion& criterion, int flags) const
{
    for (const CShellItemPtr& child : GetChildren())
    {
        if (criterion.Check(*child))
            return TRUE;
        if ((flags & 1) && child->IsFolder() && child->IsChildrenExist(criterion, flags))
            return TRUE;
    }
    return FALSE;
}

CShellItemPtr CShellItem::FindChildBySysName(const CString& name, int flags) const
{
    for (const CShellItemPtr& child : GetChildren())
    {
        const CString own = child->GetSystemName();
        if ((flags & 1) ? own.CompareNoCase(name) == 0 : own == name)
            return child;
    }
    return nullptr;
}

// Empties the very vector that GetChildren hands out by reference, so no caller may be looping
// over that reference when this runs.
void CShellItem::DropChildren()
{
    m_childrenRead = false;
    m_children.clear();
    m_childrenError.Empty();
}

BOOL CShellItem::Open(int) const
{
    CString path;
    if (!GetSystemPath(path))
        return FALSE;
    return reinterpret_cast<intptr_t>(ShellExecute(nullptr, "open", path, nullptr, nullptr, 1)) > 32 ? TRUE : FALSE;
}

HRESULT CShellItem::InvokeContextMenu(const CString& verb, HWND owner, UINT flags) const
{
    return shell::InvokeVerb(owner, {m_pidl.Get()}, verb, flags);
}

void CShellItem::RequestSelection(BOOL select, void* requester)
{
    CShellItemEvent event;
    event.kind = CShellItemEvent::e_SelectRequest;
    event.items.push_back(shared_from_this());
    event.select = select;
    event.requester = requester;
    // The item's own sinks and its folder's hear it.
    Signal(event);
    if (CShellItemPtr parent = GetParent())
        parent->Signal(event);
}

void CShellItem::AddSink(IEventSink2<CShellItem, CShellItemEvent>* sink)
{
    // A sink is stored once and is not owned: it has to call RemoveSink before it is destroyed, as
    // CShellTree does.
    if (!sink || std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
        return;
    m_sinks.push_back(sink);
    if (m_shell && !m_watch && IsFolder())
        m_shell->Watch(this);
}

void CShellItem::RemoveSink(IEventSink2<CShellItem, CShellItemEvent>* sink)
{
    const auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (it == m_sinks.end())
        return;
    m_sinks.erase(it);
    if (m_sinks.empty() && m_watch && m_shell)
        m_shell->Unwatch(this);
}

void CShellItem::Signal(CShellItemEvent& event) const
{
    // A sink may leave while it hears the event.
    const auto sinks = m_sinks;
    // The loop runs over the copy but asks the live list each time, so a sink removed by an
    // earlier one is not called, and one added meanwhile misses this event. A sink that returns 0
    // keeps the event from those after it.
    for (auto* sink : sinks)
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end() && !sink->OnEvent(this, &event))
            break;
}
} // namespace quarnet
