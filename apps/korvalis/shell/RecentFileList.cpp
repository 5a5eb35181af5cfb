#include "korvalis/shell/RecentFileList.h"

#include "afx/WinApp.h"

namespace quarnet
{
RecentFileList::RecentFileList() : CRecentFileList(0, "Recent File List", "File%d", kSize) {}
} // namespace quarnet
