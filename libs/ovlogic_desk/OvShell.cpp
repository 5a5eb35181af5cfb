#include "ovlogic_desk/OvShell.h"

#include "ovlogic/LegacyNotations.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet
{
const char* const kNotationsExtension = "ovnotations";

namespace
{
CString BaseName(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

bool IsNotationsName(const CString& name)
{
    const int dot = name.ReverseFind('.');
    return dot > 0 && strcasecmp(static_cast<const char*>(name.Mid(dot + 1)), kNotationsExtension) == 0;
}

CString Join(const CString& folder, const CString& name)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == '/')
        return folder + name;
    return folder + "/" + name;
}
} // namespace

COvShellItem::COvShellItem(COvShell* shell, const CString& path, bool folder)
    : m_shell(shell), m_path(path), m_folder(folder)
{
}

COvShellItem::~COvShellItem()
{
    if (!m_sinks.empty() && m_shell)
        m_shell->Unwatch(this);
}

CString COvShellItem::GetSystemName() const
{
    return BaseName(m_path);
}

std::vector<COvShellItemRef> COvShellItem::EnumAll() const
{
    std::vector<COvShellItemRef> out;
    if (!m_folder)
        return out;
    DIR* dir = opendir(m_path);
    if (!dir)
        return out;
    std::vector<CString> names;
    while (dirent* entry = readdir(dir))
    {
        const CString name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const CString& name : names)
    {
        struct stat st
        {
        };
        const CString path = Join(m_path, name);
        if (stat(path, &st) != 0)
            continue;
        out.push_back(m_shell->MakeItem(path, S_ISDIR(st.st_mode)));
    }
    return out;
}

COvShellItemRef COvShellItem::FindChildBySysName(const CString& name, int flags) const
{
    for (const COvShellItemRef& child : EnumAll())
    {
        const CString own = child->GetSystemName();
        if ((flags & 1) ? own.CompareNoCase(name) == 0 : own == name)
            return child;
    }
    return nullptr;
}

void COvShellItem::AddSink(IEventSink2<CShellItem, CShellItemEvent>* sink)
{
    if (!m_folder || std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
        return;
    if (m_sinks.empty())
        m_shell->Watch(this);
    m_sinks.push_back(sink);
}

void COvShellItem::RemoveSink(IEventSink2<CShellItem, CShellItemEvent>* sink)
{
    const auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (it == m_sinks.end())
        return;
    m_sinks.erase(it);
    if (m_sinks.empty())
        m_shell->Unwatch(this);
}

void COvShellItem::Deliver(CShellItemEvent& event)
{
    // A sink may leave while it hears the event.
    const auto sinks = m_sinks;
    for (auto* sink : sinks)
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end() && !sink->OnEvent(this, &event))
            break;
}

BOOL COvNotationsItem::LoadNotations(CLegacyNotations& notations) const
{
    return notations.LoadFile(GetPath());
}

COvShell::COvShell(const CString& notationsFolder) : m_notationsFolder(notationsFolder) {}

COvShell::~COvShell()
{
    for (auto& [wd, folder] : m_watches)
        folder->m_shell = nullptr;
    if (m_notify >= 0)
        close(m_notify);
}

COvShellItemRef COvShell::MakeItem(const CString& path, bool folder)
{
    if (!folder && IsNotationsName(BaseName(path)))
        return std::make_shared<COvNotationsItem>(this, path, false);
    return std::make_shared<COvShellItem>(this, path, folder);
}

COvShellItemRef COvShell::GetItem(const CString& path)
{
    struct stat st
    {
    };
    if (path.IsEmpty() || stat(path, &st) != 0)
        return nullptr;
    CString clean = path;
    while (clean.GetLength() > 1 && clean[clean.GetLength() - 1] == '/')
        clean = clean.Left(clean.GetLength() - 1);
    return MakeItem(clean, S_ISDIR(st.st_mode));
}

void COvShell::Watch(COvShellItem* folder)
{
    if (m_notify < 0)
        m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notify < 0)
        return;
    const int wd = inotify_add_watch(m_notify, folder->GetPath(),
                                     IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY);
    if (wd >= 0)
        m_watches[wd] = folder;
}

void COvShell::Unwatch(COvShellItem* folder)
{
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it)
        if (it->second == folder)
        {
            if (m_notify >= 0)
                inotify_rm_watch(m_notify, it->first);
            m_watches.erase(it);
            return;
        }
}

int COvShell::Poll()
{
    if (m_notify < 0 || m_watches.empty())
        return 0;
    // Changed names per watched folder, each once, in the order they changed.
    std::map<int, std::vector<CString>> changed;
    alignas(inotify_event) char buffer[8192];
    for (;;)
    {
        const ssize_t got = read(m_notify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
        {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len == 0 || at > got)
                continue;
            const CString name(e->name);
            auto& names = changed[e->wd];
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    int sent = 0;
    for (auto& [wd, names] : changed)
    {
        const auto it = m_watches.find(wd);
        if (it == m_watches.end())
            continue; // the folder stopped listening meanwhile
        COvShellItem* folder = it->second;
        CShellItemEvent event;
        event.kind = names.size() == 1 ? CShellItemEvent::e_ItemChanged : CShellItemEvent::e_ItemList;
        for (const CString& name : names)
        {
            // A deleted file is still named, as a plain item of its kind.
            const CString path = Join(folder->GetPath(), name);
            struct stat st
            {
            };
            event.items.push_back(MakeItem(path, stat(path, &st) == 0 && S_ISDIR(st.st_mode)));
        }
        folder->Deliver(event);
        ++sent;
    }
    return sent;
}
} // namespace quarnet
