#include "korvalis/shell/RecentFileList.h"

#include "afx/WinApp.h"

#include <string>
#include <vector>

namespace quarnet
{
RecentFileList::RecentFileList() : CRecentFileList(0, "Recent File List", "File%d", kSize) {}

void RecentFileList::Add(LPCTSTR lpszPathName)
{
    CString entry(lpszPathName ? lpszPathName : "");
    if (entry.Find(';') < 0)
    {
        CRecentFileList::Add(lpszPathName);
        return;
    }
    // Full paths of one folder are kept as "folder;name;name", the form the entry opens from.
    {
        std::vector<std::string> parts;
        const std::string text(entry.GetString());
        size_t start = 0;
        for (;;)
        {
            const size_t semi = text.find(';', start);
            parts.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos)
                break;
            start = semi + 1;
        }
        std::string folder;
        std::string joined;
        bool oneFolder = true;
        for (const std::string& part : parts)
        {
            const size_t cut = part.find_last_of("/\\");
            if (cut == std::string::npos)
            {
                oneFolder = false;
                break;
            }
            const std::string dir = part.substr(0, cut);
            if (joined.empty())
                folder = dir;
            else if (dir != folder)
            {
                oneFolder = false;
                break;
            }
            joined += ";" + part.substr(cut + 1);
        }
        if (oneFolder)
            entry = CString((folder + joined).c_str());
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
