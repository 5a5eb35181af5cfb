#pragma once
// The program's own recent-file list (profile section "Recent File List", values "File1" to
// "File8"), which replaces the framework's. Its multi-file entries come with the recent-file work.

#include "afx/RecentFileList.h"

namespace quarnet
{
class RecentFileList : public CRecentFileList
{
public:
    static constexpr int kSize = 8;
    RecentFileList();
};
} // namespace quarnet
