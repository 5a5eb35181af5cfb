/*
 * Walks the files matching a pattern and builds full paths for them. FindFirst opens the search
 * and stores the pattern's absolute folder, FindNext moves on, and the getters combine that folder
 * with the current entry until Close or the next FindFirst.
 */
#include "basalt/FindFile.h"

#include "win/Error.h"
#include "win/FileSystem.h"

#include <cstring>

namespace quarnet
{

int CFindFile::FindFirst(const char* pattern)
{
    Close();
    if (pattern == nullptr)
        pattern = "*.*";
    m_find = FindFirstFileA(pattern, &m_data);
    if (m_find == INVALID_HANDLE_VALUE)
        return 0;
    char full[MAX_PATH];
    if (_fullpath(full, pattern, MAX_PATH) == nullptr)
    {
        Close();
        // Set after Close, so that closing the search handle cannot replace this error code.
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // The folder ends at the last separator of either kind.
    const char* backslash = std::strrchr(full, '\\');
    const char* slash = std::strrchr(full, '/');
    const char* cut = backslash > slash ? backslash : slash;
    // The separator itself is left out: "C:\data\*.png" stores "C:\data", and GetFilePath puts the
    // separator back.
    const size_t length = cut ? static_cast<size_t>(cut - full) : std::strlen(full);
    std::memcpy(m_directory, full, length);
    m_directory[length] = '\0';
    m_found = 1;
    return 1;
}

int CFindFile::FindNext()
{
    if (!m_found || m_find == INVALID_HANDLE_VALUE)
        return 0;
    if (!FindNextFile(m_find, &m_data))
    {
        // The handle stays open here; Close releases it.
        m_found = 0;
        return 0;
    }
    return 1;
}

CString CFindFile::GetFileName() const
{
    return m_found ? CString(m_data.cFileName) : CString();
}

CString CFindFile::GetFilePath() const
{
    CString path(m_directory);
    const int length = path.GetLength();
    if (length == 0 || (path[length - 1] != '\\' && path[length - 1] != '/'))
        path += m_separator;
    return path + GetFileName();
}

void CFindFile::Close()
{
    m_found = 0;
    if (m_find != INVALID_HANDLE_VALUE)
    {
        FindClose(m_find);
        m_find = INVALID_HANDLE_VALUE;
    }
}

} // namespace quarnet
