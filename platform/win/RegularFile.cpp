#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::win
{
int OpenRegularFileForReading(const CString& path, int& error)
{
    error = 0;
    if (path.IsEmpty())
    {
        error = ENOENT;
        return -1;
    }
    // Without O_NONBLOCK the open of a FIFO waits for a writer; the kind is checked on what was
    // opened, never on the name alone.
    // Both separators part a path here, as everywhere in this layer.
    std::string native(path.GetString(), static_cast<size_t>(path.GetLength()));
    std::replace(native.begin(), native.end(), '\\', '/');
    int fd;
    do
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        error = errno;
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = S_ISDIR(info.st_mode) ? EISDIR : kNotARegularFile;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const CString& path, size_t limit, std::string& bytes, int& error)
{
    bytes.clear();
    const int fd = OpenRegularFileForReading(path, error);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        error = errno;
        ::close(fd);
        return false;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit)
    {
        error = EFBIG;
        ::close(fd);
        return false;
    }
    // A file that grows while it is read is read up to the limit and no further.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    for (;;)
    {
        if (done == bytes.size())
        {
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min(limit, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    error = 0;
    return true;
}

CString RegularFileErrorText(int error)
{
    if (error == kNotARegularFile)
        return "it is not a regular file";
    return CString(std::strerror(error != 0 ? error : EIO));
}
} // namespace quarnet::win
