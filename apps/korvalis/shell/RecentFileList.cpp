#include "korvalis/shell/RecentFileList.h"

#include "afx/WinApp.h"

namespace quarnet
{
RecentFileList::RecentFileList() : CRecentFileList(0, "Recent File List", "File%d", kSize) {}

void RecentFileList::Add(LPCTSTR lpszPathName)
{
    const CString entry(lpszPathName ? lpszPathName : "");
    if (entry.Find(';') < 0)
    {
        CRecentFileList::Add(lpszPathName);
        return;
    }
    if (m_nSize <= 0)
        return;
    int i = 0;
    for (; i < m_nSize - 1; ++i)
        if (m_arrNames[static_cast<size_t>(i)].CompareNoCase(entry) == 0)
            break;
    for (; i > 0; --i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
    m_arrNames[0] = entry;
}
} // namespace quarnet
