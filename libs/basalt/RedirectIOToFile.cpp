/*
 * Points descriptors 1 and 2 at the file in the constructor and back in the destructor, so output
 * that bypasses stdio is redirected too; the saved duplicates are the way back, and -1 in them
 * means nothing was redirected.
 */
#include "basalt/RedirectIOToFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quarnet
{
RedirectIOToFile::RedirectIOToFile(const CString& path) : m_path(path)
{
    // The close-on-exec flag stays with this descriptor; the copies dup2 makes do not carry it.
    const int fd = ::open(path.GetString(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        std::fprintf(stderr, "The program output cannot be written to \"%s\": %s. It stays where it was.\n",
                     path.GetString(), std::strerror(errno));
        return;
    }
    // Text still buffered belongs to the old target and would otherwise land in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = ::dup(STDOUT_FILENO);
    m_savedErr = ::dup(STDERR_FILENO);
    if (m_savedOut < 0 || m_savedErr < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
    {
        // Kept because the calls below may change errno.
        const int error = errno;
        if (m_savedOut >= 0)
        {
            ::dup2(m_savedOut, STDOUT_FILENO);
            ::close(m_savedOut);
        }
        if (m_savedErr >= 0)
        {
            ::dup2(m_savedErr, STDERR_FILENO);
            ::close(m_savedErr);
        }
        m_savedOut = m_savedErr = -1;
        std::fprintf(stderr, "The program output cannot be written to \"%s\": %s. It stays where it was.\n",
                     path.GetString(), std::strerror(error));
    }
    ::close(fd);
}

RedirectIOToFile::~RedirectIOToFile()
{
    if (m_savedOut < 0)
        return;
    // Buffered text must reach the file before the descriptors switch back.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedErr);
}
} // namespace quarnet
