#pragma once
// The program's own recent-file list (profile section "Recent File List", values "File1" to
// "File8"), which replaces the framework's. An entry may name several files of one folder as
// "folder;name;name": such entries are kept as written.

#include "afx/RecentFileList.h"

namespace quarnet
{
class RecentFileList : public CRecentFileList
{
public:
    static constexpr int kSize = 8;
    RecentFileList();
    using CRecentFileList::Add;
    // Puts the entry at the top; an equal entry (letter case ignored), else the last one, drops out.
    void Add(LPCTSTR lpszPathName) override;
};
} // namespace quarnet
