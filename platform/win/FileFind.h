#pragma once
// Finding files by a wildcard pattern, through the Win32 functions (FindFirstFile, FindNextFile,
// FindClose) and the framework's CFileFind. The pattern's last part may hold '*' and '?'; names
// match without regard to case, as on Windows, and "*.*" matches every name. The folder part is
// looked up without regard to case when it does not exist as written. A folder's listing
// includes "." and ".." where the pattern matches them; entries come sorted by name.

#include "win/File.h"
#include "win/FileSystem.h"
#include "win/String.h"
#include "win/Types.h"

struct WIN32_FIND_DATA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATA WIN32_FIND_DATAA;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATAA;

// INVALID_HANDLE_VALUE on failure: ERROR_PATH_NOT_FOUND when the folder does not exist,
// ERROR_FILE_NOT_FOUND when nothing matches.
HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);

inline HANDLE FindFirstFileA(LPCTSTR pattern, LPWIN32_FIND_DATAA data)
{
    return FindFirstFile(pattern, data);
}

class CFileFind
{
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts a search ("*.*" when name is null). As in the framework, FindNextFile must be
    // called once before the first entry can be read.
    virtual BOOL FindFile(LPCTSTR name = nullptr, DWORD unused = 0);
    // Moves to the next entry; answers FALSE when that entry is the last one (it can still be read).
    virtual BOOL FindNextFile();
    void Close();

    virtual CString GetFileName() const;
    // The absolute path of the entry, and of its folder.
    virtual CString GetFilePath() const;
    virtual CString GetFileTitle() const;
    virtual CString GetRoot() const;
    ULONGLONG GetLength() const;
    BOOL GetLastWriteTime(FILETIME* time) const;
    BOOL GetLastWriteTime(CTime& time) const;
    BOOL GetCreationTime(FILETIME* time) const;
    BOOL GetLastAccessTime(FILETIME* time) const;

    BOOL MatchesMask(DWORD mask) const;
    BOOL IsDots() const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }

private:
    HANDLE m_find = INVALID_HANDLE_VALUE;
    bool m_hasFound = false; // an entry was reached by FindNextFile
    bool m_hasNext = false;  // the entry after it was read ahead
    WIN32_FIND_DATA m_found{};
    WIN32_FIND_DATA m_next{};
    CString m_root;
};
