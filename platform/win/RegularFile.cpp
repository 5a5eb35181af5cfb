/*
 * Opens a path for reading only if it leads to a regular file, then yields the contents either
 * whole, as a string with a size limit, or piece by piece through an input stream. Both routes
 * share one opening function, which checks the kind on the descriptor it has just opened. Failures
 * come back as errno values, or as kNotARegularFile, which the last function turns into text. An
 * open descriptor belongs to the caller, or to the stream's buffer, which closes it.
 */
#include "win/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::win
{
int OpenRegularFileForReading(const CString& path, int& error, LinkRule links)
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
    // O_NOFOLLOW rejects a symbolic link only as the last part of the path; links in its
    // directories are still followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == LinkRule::refuse ? O_NOFOLLOW : 0);
    int fd;
    do
        fd = ::open(native.c_str(), flags);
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
        // Saved before the close, which may overwrite errno.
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
    // O_NONBLOCK was needed only for the open, so it is taken off again; if that fails, the
    // descriptor is still returned.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool ReadOpenRegularFile(int fd, size_t limit, std::string& bytes, int& error)
{
    bytes.clear();
    error = 0;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        error = errno;
        return false;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > limit)
    {
        error = EFBIG;
        return false;
    }
    // One read of a block more once the limit is reached tells whether the file goes on past it.
    constexpr size_t kBlock = 4096;
    const auto readSome = [fd, &error](char* into, size_t size) -> ssize_t
    {
        ssize_t n;
        do
            n = ::read(fd, into, size);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            error = errno;
        return n;
    };
    // The reported size is only a first guess. With a limit of 10000 and a reported 5000, a
    // growing file takes the buffer from 5000 to 9096, then to 10000, before the loop ends. A
    // reported size of 0 also works, as the first pass enlarges the empty buffer.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    for (;;)
    {
        if (done == bytes.size())
        {
            if (done >= limit)
                break;
            bytes.resize(done + std::min(limit - done, kBlock));
        }
        const ssize_t n = readSome(bytes.data() + done, bytes.size() - done);
        if (n < 0)
        {
            bytes.clear();
            return false;
        }
        if (n == 0)
        {
            // Cuts off the unfilled tail when the file ends before the buffer does.
            bytes.resize(done);
            return true;
        }
        done += static_cast<size_t>(n);
    }
    char beyond[kBlock];
    const ssize_t more = readSome(beyond, sizeof beyond);
    if (more == 0)
        return true;
    if (more > 0)
        error = EFBIG;
    bytes.clear();
    return false;
}

bool ReadRegularFile(const CString& path, size_t limit, std::string& bytes, int& error)
{
    bytes.clear();
    const int fd = OpenRegularFileForReading(path, error);
    if (fd < 0)
        return false;
    const bool read = ReadOpenRegularFile(fd, limit, bytes, error);
    ::close(fd);
    return read;
}

// Reads the descriptor in blocks; a failing read raises, which the stream turns into its badbit.
class RegularFileStream::Buffer : public std::streambuf
{
public:
    explicit Buffer(int fd) : m_fd(fd) {}
    ~Buffer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        ssize_t n;
        do
            n = ::read(m_fd, m_block, sizeof m_block);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw std::system_error(errno, std::generic_category());
        if (n == 0)
            return traits_type::eof();
        setg(m_block, m_block, m_block + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int m_fd;
    char m_block[1 << 16];
};

RegularFileStream::RegularFileStream(const CString& path) : std::istream(nullptr)
{
    const int fd = OpenRegularFileForReading(path, m_error);
    if (fd < 0)
    {
        setstate(std::ios::failbit);
        return;
    }
    m_buffer = std::make_unique<Buffer>(fd);
    // A stream built on a null buffer starts with badbit set; rdbuf also clears the state, which
    // makes the stream readable.
    rdbuf(m_buffer.get());
}

RegularFileStream::~RegularFileStream() = default;

CString RegularFileErrorText(int error)
{
    if (error == kNotARegularFile)
        return "it is not a regular file";
    // Zero would give a text for success, so it is reported as EIO.
    return CString(std::strerror(error != 0 ? error : EIO));
}
} // namespace quarnet::win
