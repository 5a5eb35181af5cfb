// The application's profile over the registry: HKEY_CURRENT_USER\Software\<registry key>\<profile name>.
#include "afx/RecentFileList.h"
#include "afx/Resource.h"
#include "afx/WinAppImpl.h"

#include "win/Error.h"
#include "win/Registry.h"

#include <algorithm>
#include <cstring>

#include <memory>
#include <string>

namespace
{
// Closes a registry key at the end of the scope, so the functions below can return early without
// leaking a handle. A null key is left alone.
struct KeyCloser
{
    HKEY key = nullptr;
    ~KeyCloser()
    {
        if (key)
            RegCloseKey(key);
    }
};

// Removes a key with everything below it, children first, because RegDeleteKey refuses a key that
// still has subkeys. A key that cannot be opened is left as it is.
void DeleteTree(HKEY parent, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (;;)
    {
        char child[256];
        DWORD n = sizeof(child);
        // Index 0 is read each time: once a child is deleted the next one moves to the front, and
        // counting up would skip some.
        if (RegEnumKeyEx(key, 0, child, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        DeleteTree(key, child);
    }
    RegCloseKey(key);
    RegDeleteKey(parent, name);
}
} // namespace

// m_pszRegistryKey and m_pszProfileName point into strings held by m_impl, so the caller's buffer
// may go after the call. The profile name is taken from m_pszAppName as it stands now; a later
// change of that name does not reach it.
void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_impl->registryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_pszRegistryKey = m_impl->registryKey.GetString();
    m_impl->profileName = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = m_impl->profileName.GetString();
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    AfxLoadString(nIDRegistryKey, key);
    SetRegistryKey(key);
}

// Creates the key if it is missing; the caller must close it. With registry key "Vendor" and
// profile name "Editor" the path is Software\Vendor\Editor; without the registry key it is
// Software\Editor.
HKEY CWinApp::GetAppRegistryKey()
{
    // Without SetRegistryKey the profile still lives in the registry, under the application's name.
    CString path = "Software\\";
    if (m_pszRegistryKey && *m_pszRegistryKey)
    {
        path += m_pszRegistryKey;
        path += "\\";
    }
    path += m_pszProfileName && *m_pszProfileName ? m_pszProfileName : (m_pszAppName ? m_pszAppName : "Application");
    HKEY key = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disp) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Opens the section under the application's key and creates it when missing, so even reading a
// value can leave an empty section behind. Returns null for a null section or a registry failure;
// otherwise the caller closes the key.
HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection)
{
    if (!lpszSection)
        return nullptr;
    KeyCloser app{GetAppRegistryKey()};
    if (!app.key)
        return nullptr;
    HKEY key = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyEx(app.key, lpszSection, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disp) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key || !lpszEntry)
        return static_cast<UINT>(nDefault);
    DWORD type = 0, value = 0, size = sizeof(value);
    // A value of another type or size counts as absent and gives the default.
    if (RegQueryValueEx(sec.key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return static_cast<UINT>(nDefault);
    // A negative number survives the round trip by its bits: -1 is stored as 0xFFFFFFFF and casts
    // back to -1.
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key || !lpszEntry)
        return FALSE;
    const DWORD v = static_cast<DWORD>(nValue);
    return RegSetValueEx(sec.key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v)) ==
           ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    const CString fallback = lpszDefault ? lpszDefault : "";
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key || !lpszEntry)
        return fallback;
    DWORD type = 0, size = 0;
    // With no buffer the query reports only type and size, which the allocation below needs.
    if (RegQueryValueEx(sec.key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return fallback;
    // The spare zero byte is there because a registry string may be stored without its terminator.
    // With one, "ab" has size 3, and strnlen cuts the buffer back to 2 characters.
    std::string buf(size + 1, '\0');
    if (RegQueryValueEx(sec.key, lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size) !=
        ERROR_SUCCESS)
        return fallback;
    buf.resize(strnlen(buf.data(), size));
    return CString(buf);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (!lpszSection)
        return FALSE;
    if (!lpszEntry)
    {
        // No entry: the whole section goes.
        KeyCloser app{GetAppRegistryKey()};
        if (!app.key)
            return FALSE;
        DeleteTree(app.key, lpszSection);
        return TRUE;
    }
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key)
        return FALSE;
    // A null value deletes the entry; the result is FALSE if there was nothing to delete.
    if (!lpszValue)
        return RegDeleteValue(sec.key, lpszEntry) == ERROR_SUCCESS;
    // The size includes the terminating zero, as REG_SZ requires: "ab" is written as 3 bytes.
    return RegSetValueEx(sec.key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                         static_cast<DWORD>(strlen(lpszValue) + 1)) == ERROR_SUCCESS;
}

// On success the caller owns the block in *ppData and must free it with delete[]. Once both
// pointers have passed the check, a failure leaves them at null and 0.
BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    if (!ppData || !pBytes)
        return FALSE;
    *ppData = nullptr;
    *pBytes = 0;
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key || !lpszEntry)
        return FALSE;
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(sec.key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
        return FALSE;
    // An empty value still gets a block of one byte, so success hands out a non-null pointer even
    // when *pBytes is 0.
    std::unique_ptr<BYTE[]> data(new BYTE[size ? size : 1]);
    if (RegQueryValueEx(sec.key, lpszEntry, nullptr, &type, data.get(), &size) != ERROR_SUCCESS)
        return FALSE;
    *ppData = data.release();
    *pBytes = size;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    KeyCloser sec{GetSectionKey(lpszSection)};
    if (!sec.key || !lpszEntry)
        return FALSE;
    return RegSetValueEx(sec.key, lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}

// Zero changes nothing. Otherwise a new list replaces the old one and is read at once, with at
// most 16 entries: asking for 20 gives 16.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU == 0)
        return;
    delete m_pRecentFileList;
    m_pRecentFileList =
        new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(std::min<UINT>(nMaxMRU, 16)));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

// TRUE means the command was handled, even if the document did not open; in that case its entry
// leaves the list. The command ID gives the position: ID_FILE_MRU_FILE1 + 2 is index 2.
BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    const int index = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetSize())
        return FALSE;
    // Held as a string of its own, so the path does not depend on the list while the document
    // opens.
    const CString path = (*m_pRecentFileList)[index];
    if (path.IsEmpty())
        return FALSE;
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}
