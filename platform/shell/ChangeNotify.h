#pragma once
// Change notifications of folders: one inotify watcher for any number of folders. Poll gathers
// what changed since the last call, per folder, each changed name once in the order it changed.

#include "win/String.h"

#include <map>
#include <vector>

namespace quarnet::shell
{
class ChangeWatcher
{
public:
    struct Change
    {
        int watch = 0;              // the id Watch answered
        std::vector<CString> names; // changed entries of the folder (made, deleted, renamed, written)
    };

    ChangeWatcher();
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // Starts watching a folder; an id above 0, or 0 when the folder cannot be watched (gone,
    // unreadable, no watches left).
    int Watch(const CString& folder);
    void Unwatch(int watch);
    // The changes since the last call; folders no longer watched are left out.
    std::vector<Change> Poll();
    // The descriptor that becomes readable when changes wait (-1 before the first Watch); Poll
    // reads it empty, so an event loop may wait on it.
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    std::map<int, int> m_counts; // watch id -> how many Watch calls hold it
};
} // namespace quarnet::shell
