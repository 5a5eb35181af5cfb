#include "shell/ChangeNotify.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace quarnet::shell
{
ChangeWatcher::ChangeWatcher() = default;

ChangeWatcher::~ChangeWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ChangeWatcher::Watch(const CString& folder)
{
    if (m_fd < 0)
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return 0;
    // The same folder answers the same descriptor; it is kept until its last holder leaves.
    const int wd = ::inotify_add_watch(m_fd, folder.GetString(),
                                       IN_ONLYDIR | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                           IN_MOVED_TO | IN_MODIFY | IN_ATTRIB);
    if (wd < 0)
        return 0;
    ++m_counts[wd + 1];
    return wd + 1;
}

void ChangeWatcher::Unwatch(int watch)
{
    const auto it = m_counts.find(watch);
    if (it == m_counts.end())
        return;
    if (--it->second > 0)
        return;
    m_counts.erase(it);
    if (m_fd >= 0)
        ::inotify_rm_watch(m_fd, watch - 1);
}

std::vector<ChangeWatcher::Change> ChangeWatcher::Poll()
{
    std::vector<Change> out;
    // Read even with nothing watched: a removed watch still sends its last event, and a descriptor
    // left readable would wake an event loop waiting on it again and again.
    if (m_fd < 0)
        return out;
    alignas(inotify_event) char buffer[8192];
    for (;;)
    {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
        {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len == 0 || at > got || !m_counts.count(e->wd + 1))
                continue;
            const CString name(e->name);
            auto change = std::find_if(out.begin(), out.end(), [e](const Change& c) { return c.watch == e->wd + 1; });
            if (change == out.end())
            {
                out.push_back(Change{e->wd + 1, {}});
                change = out.end() - 1;
            }
            if (std::find(change->names.begin(), change->names.end(), name) == change->names.end())
                change->names.push_back(name);
        }
    }
    return out;
}
} // namespace quarnet::shell
