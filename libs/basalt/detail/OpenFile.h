#pragma once
// Opening the system's text files by a path that may use '\' and that a user may have written in
// another letter case than the file on disk (as Windows would find it).

#include "win/FileSystem.h"
#include "win/String.h"

#include <cerrno>
#include <fstream>

namespace quarnet::detail
{
// Opens the stream on the path; when no file has that exact name, on the one whose name matches
// without regard to case. Returns 0 on success, else the errno value of the failure (-1 when the
// library did not give one).
inline int OpenFileStream(std::fstream& stream, const CString& path, std::ios::openmode mode)
{
    const CString native = quarnet::win::ToNativePath(path);
    errno = 0;
    stream.open(native.GetString(), mode);
    if (stream.is_open())
        return 0;
    int error = errno != 0 ? errno : -1;
    if (error == ENOENT && !(mode & std::ios::out))
    {
        const CString found = quarnet::win::FindPathNoCase(native);
        if (!found.IsEmpty())
        {
            stream.clear();
            errno = 0;
            stream.open(found.GetString(), mode);
            if (stream.is_open())
                return 0;
            error = errno != 0 ? errno : -1;
        }
    }
    return error;
}
} // namespace quarnet::detail
