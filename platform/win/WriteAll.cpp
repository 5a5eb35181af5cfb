#include "win/WriteAll.h"

#include <cerrno>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace quarnet::win
{
int WriteAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    // send refuses what is no socket; a file or a pipe then takes write.
    bool socket = true;
    while (size > 0)
    {
        const ssize_t n = socket ? ::send(fd, at, size, MSG_NOSIGNAL) : ::write(fd, at, size);
        if (n < 0 && socket && errno == ENOTSOCK)
        {
            socket = false;
            continue;
        }
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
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
