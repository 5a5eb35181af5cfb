/*
 * Keeps a fixed number of recently used paths, newest first, shows them as numbered menu items and
 * stores them in the application profile. Add and Remove shift entries so that used slots stay
 * packed at the front, and UpdateMenu relies on this when it stops at the first entry without a
 * display name. Item texts come from GetDisplayName, which shortens paths through AbbreviatePath.
 * ReadList and WriteList go through the application object and do nothing without one; Add and
 * Remove change memory only, so WriteList must run for a change to last.
 */
#include "afx/RecentFileList.h"

#include "afx/Menu.h"
#include "afx/WinApp.h"

#include "win/Exception.h"
#include "win/FileSystem.h"

#include <algorithm>

namespace
{
bool IsSep(char c)
{
    return c == '\\' || c == '/';
}

CString FullPath(LPCTSTR path)
{
    // Add drops an empty result, so a null or empty path leaves the list as it was.
    if (!path || !*path)
        return CString();
    char buf[4096];
    // Resolving against the current directory lets a relative and an absolute spelling of one file
    // compare equal in Add. If that fails, the path is kept as given.
    if (_fullpath(buf, path, sizeof(buf)))
        return CString(buf);
    return CString(path);
}
} // namespace

namespace quarnet::afx
{
// Traced with "C:\docs\work\old\plan.txt" (25 characters): a limit of 24 gives
// "C:\docs\...\old\plan.txt", 20 gives "C:\docs\...\plan.txt", and 19 leaves "plan.txt" alone.
CString AbbreviatePath(const CString& path, int maxLength, bool atLeastName)
{
    const std::string& s = path.str();
    const int len = static_cast<int>(s.size());
    if (maxLength >= len)
        return path;
    size_t lastSep = s.find_last_of("\\/");
    const std::string name = lastSep == std::string::npos ? s : s.substr(lastSep + 1);
    const int nameLen = static_cast<int>(name.size());
    // Not even the name fits. The caller chooses between the whole name, which then exceeds the
    // limit, and an empty text.
    if (maxLength < nameLen)
        return atLeastName ? CString(name) : CString();
    if (lastSep == std::string::npos)
        return CString(name);
    // The volume: a drive with its first folder ("C:\a"), a network share ("\\server\share"), or the first folder
    // of a root path ("/home").
    size_t cur = std::min<size_t>(2, s.size());
    const bool unc = s.size() > 1 && IsSep(s[0]) && IsSep(s[1]);
    if (unc)
    {
        while (cur < s.size() && !IsSep(s[cur]))
            ++cur;
    }
    else if (!(s.size() > 1 && s[1] == ':'))
    {
        cur = 1;
        while (cur < s.size() && !IsSep(s[cur]))
            ++cur;
        if (cur >= lastSep)
            return CString(name);
    }
    // The second part of the volume: the share name after the server, or the first folder after
    // the drive. Afterwards cur stands on the separator that ends the volume.
    if (cur < lastSep && (unc || (s.size() > 1 && s[1] == ':')))
    {
        ++cur;
        while (cur < s.size() && !IsSep(s[cur]))
            ++cur;
    }
    if (cur >= s.size() || !IsSep(s[cur]))
        return CString(name);
    const int volLen = static_cast<int>(cur);
    // The 5 is the separator after the volume, the three dots and the separator before the name.
    // Below this length no shortened form fits, so the loop that follows can always end within the
    // limit.
    if (maxLength < volLen + 5 + nameLen)
        return CString(name);
    // Drop leading folders until "<volume>\...<rest>" fits.
    while (volLen + 4 + static_cast<int>(s.size() - cur) > maxLength)
    {
        ++cur;
        while (cur < s.size() && !IsSep(s[cur]))
            ++cur;
        // The name itself is never cut: once only it remains, cur stays on its separator.
        if (cur >= lastSep)
        {
            cur = lastSep;
            break;
        }
    }
    std::string out = s.substr(0, static_cast<size_t>(volLen));
    out += s[static_cast<size_t>(volLen)];
    out += "...";
    out += s.substr(cur);
    return CString(out);
}
} // namespace quarnet::afx

// A negative size becomes 0 in both the vector and m_nSize, so the index checks against m_nSize
// also hold for the vector.
CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_arrNames(static_cast<size_t>(std::max(nSize, 0))), m_nSize(std::max(nSize, 0)), m_strSectionName(lpszSection),
      m_strEntryFormat(lpszEntryFormat), m_nStart(nStart), m_nMaxDisplayLength(nMaxDispLen)
{
}

CString& CRecentFileList::operator[](int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        AfxThrowInvalidArgException();
    return m_arrNames[static_cast<size_t>(nIndex)];
}

const CString& CRecentFileList::operator[](int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nSize)
        AfxThrowInvalidArgException();
    return m_arrNames[static_cast<size_t>(nIndex)];
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (m_nSize <= 0)
        return;
    const CString full = FullPath(lpszPathName);
    if (full.IsEmpty())
        return;
    // Finds the slot to give up. The search stops before the last slot, which is therefore
    // overwritten whether it matches or not. With a, b, c, d, adding c gives c, a, b, d; adding e
    // gives e, a, b, c.
    int i = 0;
    for (; i < m_nSize - 1; ++i)
        if (m_arrNames[static_cast<size_t>(i)].CompareNoCase(full) == 0)
            break;
    for (; i > 0; --i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
    m_arrNames[0] = full;
}

void CRecentFileList::Add(LPCTSTR lpszPathName, LPCTSTR)
{
    Add(lpszPathName);
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        AfxThrowInvalidArgException();
    // Closes the gap so that the used entries stay packed; the freed last slot is then emptied.
    for (int i = nIndex; i < m_nSize - 1; ++i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i + 1)];
    m_arrNames[static_cast<size_t>(m_nSize - 1)].Empty();
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const
{
    if (nIndex < 0 || nIndex >= m_nSize)
        return FALSE;
    const CString& path = m_arrNames[static_cast<size_t>(nIndex)];
    if (path.IsEmpty())
        return FALSE;
    const std::string& s = path.str();
    // The folder length must equal the position of the last separator, so lpszCurDir is counted
    // without a trailing one: "C:\docs" with nCurDir 7 matches "C:\docs\plan.txt".
    const size_t lastSep = s.find_last_of("\\/");
    // A file in the current folder shows by name alone.
    if (lpszCurDir && nCurDir > 0 && lastSep != std::string::npos && static_cast<int>(lastSep) == nCurDir &&
        CString(s.substr(0, lastSep)).CompareNoCase(CString(lpszCurDir, nCurDir)) == 0)
    {
        strName = quarnet::afx::AbbreviatePath(CString(s.substr(lastSep + 1)), m_nMaxDisplayLength, bAtLeastName);
        return TRUE;
    }
    strName = quarnet::afx::AbbreviatePath(path, m_nMaxDisplayLength, bAtLeastName);
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    CMenu* menu = pCmdUI->m_pMenu;
    // Saved once, before the code below deletes the placeholder item, so that its text can come
    // back when the list is empty again.
    if (m_strOriginal.IsEmpty() && menu)
        menu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
    if (m_nSize <= 0 || m_arrNames[0].IsEmpty())
    {
        // Nothing opened yet: the placeholder stays, greyed.
        if (!m_strOriginal.IsEmpty())
            pCmdUI->SetText(m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }
    if (!menu)
    {
        pCmdUI->Enable(TRUE);
        return;
    }
    // The placeholder (or the entries shown last time) gives way to one item per entry, numbered
    // for the keyboard: "&1 C:\...\name", ..., "1&0 ...".
    for (int i = 0; i < m_nSize; ++i)
        menu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    for (int i = 0; i < m_nSize; ++i)
    {
        CString name;
        if (!GetDisplayName(name, i, nullptr, 0))
            break;
        // A single & would mark a keyboard shortcut in the menu; doubled, it shows as itself.
        name.Replace("&", "&&");
        CString text;
        // The tenth entry (i = 9) gives 10 / 10 = 1 and 10 % 10 = 0, hence "1&0".
        if (i < 9)
            text.Format("&%d %s", i + 1, name.GetString());
        else
            text.Format("%d&%d %s", (i + 1) / 10, (i + 1) % 10, name.GetString());
        menu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++, text);
    }
    // The caller's walk over the menu goes on after the last entry.
    --pCmdUI->m_nIndex;
    // Items were deleted and inserted, so the caller's count of menu items has to be taken anew.
    pCmdUI->m_nIndexMax = menu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < m_nSize; ++i)
    {
        CString entry;
        entry.Format(m_strEntryFormat.GetString(), i + 1);
        // A missing entry reads as empty text, which marks the slot as unused.
        m_arrNames[static_cast<size_t>(i)] = app->GetProfileString(m_strSectionName, entry, "");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    // The section is written whole: entries that became empty do not linger.
    app->WriteProfileString(m_strSectionName, nullptr, nullptr);
    // The number comes from the slot, not from a count of entries written, so ReadList puts each
    // path back where it was.
    for (int i = 0; i < m_nSize; ++i)
    {
        if (m_arrNames[static_cast<size_t>(i)].IsEmpty())
            continue;
        CString entry;
        entry.Format(m_strEntryFormat.GetString(), i + 1);
        app->WriteProfileString(m_strSectionName, entry, m_arrNames[static_cast<size_t>(i)]);
    }
}
