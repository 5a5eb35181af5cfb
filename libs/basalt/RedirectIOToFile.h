#pragma once
// Sends the process's standard output and standard error into a file for the object's lifetime
// (appended, so earlier runs stay), and puts them back where they were afterwards. When the file
// cannot be opened nothing changes and the reason is written to standard error.

#include "win/String.h"

namespace quarnet
{
class RedirectIOToFile
{
public:
    explicit RedirectIOToFile(const CString& path);
    ~RedirectIOToFile();
    RedirectIOToFile(const RedirectIOToFile&) = delete;
    RedirectIOToFile& operator=(const RedirectIOToFile&) = delete;

    bool IsRedirected() const { return m_savedOut >= 0; }
    const CString& GetPath() const { return m_path; }

private:
    CString m_path;
    int m_savedOut = -1;
    int m_savedErr = -1;
};
} // namespace quarnet
