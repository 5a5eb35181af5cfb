/*
 * Turns system calls that may move only part of a buffer into operations that finish or return an
 * errno value. One loop serves files and sockets through the callable it is given. Copying passes
 * each block it reads to the file writer, so short writes need no handling of their own there.
 */
#include "win/WriteAll.h"

#include <cerrno>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace quarnet::win
{
namespace
{
// Hands the bytes to put (a write or a send) until every one is out; 0 or the errno value.
template <typename Put> int PutAllBytes(const void* data, size_t size, Put put)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = put(at, size);
        if (n < 0)
        {
            // Nothing was taken, so the same bytes are offered again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A zero return sets no errno, and trying again could loop forever.
        if (n == 0)
            return ENOSPC;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
} // namespace

int WriteAll(int fd, const void* data, size_t size)
{
    return PutAllBytes(data, size, [fd](const char* at, size_t n) { return ::write(fd, at, n); });
}

int SendAll(int fd, const void* data, size_t size)
{
    return PutAllBytes(data, size, [fd](const char* at, size_t n) { return ::send(fd, at, n, MSG_NOSIGNAL); });
}

int CopyAll(int from, int to)
{
    std::vector<char> block(1 << 16);
    for (;;)
    {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (const int error = WriteAll(to, block.data(), static_cast<size_t>(got)); error != 0)
            return error;
    }
}
} // namespace quarnet::win
