#pragma once
// A file enumeration over the Windows find functions that also gives each entry's full path.

#include "win/FileFind.h"
#include "win/String.h"

namespace quarnet
{

class CFindFile
{
public:
    CFindFile() = default;
    ~CFindFile() { Close(); }
    CFindFile(const CFindFile&) = delete;
    CFindFile& operator=(const CFindFile&) = delete;

    // Starts a search ("*.*" for null), ending a previous one; 0 when nothing is found or the
    // pattern's full path cannot be made (last error ERROR_INVALID_NAME then).
    int FindFirst(const char* pattern = nullptr);
    // The next entry; 0 after the last one.
    int FindNext();
    // The current entry's name; empty when nothing is found.
    CString GetFileName() const;
    // The pattern's folder, a backslash (unless the folder ends with one) and the name.
    CString GetFilePath() const;
    const WIN32_FIND_DATAA& GetFindData() const { return m_data; }
    void Close();

private:
    WIN32_FIND_DATAA m_data = {};
    char m_directory[MAX_PATH] = {};
    char m_separator = '\\';
    HANDLE m_find = INVALID_HANDLE_VALUE;
    int m_found = 0;
};

} // namespace quarnet
