#pragma once
// A folder or a file that stops taking writes while the scope lives, as a share or a stick that
// turns read-only under a running program does. The write bits are taken away first; where they
// do not stop this process (root passes them by, and no permission bit stops writes through a
// file that is already open), the file system's immutable attribute is set as well, which stops
// root too: no new name in a folder, no write or truncation of a file even through an open
// descriptor. Where neither is possible here, Holds() is false and Why() says why, so a test can
// skip with that reason.

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnet::test
{
class UnwritablePath
{
public:
    explicit UnwritablePath(std::string path) : m_path(std::move(path))
    {
        struct stat st = {};
        if (::stat(m_path.c_str(), &st) != 0)
        {
            m_why = m_path + " does not exist";
            return;
        }
        m_mode = st.st_mode & 07777;
        m_folder = S_ISDIR(st.st_mode);
        m_changedMode = ::chmod(m_path.c_str(), m_mode & ~0222) == 0;
        if (m_folder && ::access(m_path.c_str(), W_OK) != 0)
            return;
        SetImmutable(true);
        if (!m_immutable)
            m_why = std::string(m_folder ? "the write bits do not stop this process"
                                         : "no write bit stops writes through a file already open") +
                    ", and the immutable attribute cannot be set here (" + std::strerror(m_error) + ")";
    }
    ~UnwritablePath() { Restore(); }
    UnwritablePath(const UnwritablePath&) = delete;
    UnwritablePath& operator=(const UnwritablePath&) = delete;

    bool Holds() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }

    // For a folder: the system's reason when it refuses a new file in it now ("Permission denied"
    // without the rights, "Operation not permitted" while it is immutable); empty when the file
    // could be made (it is removed again).
    std::string NewFileRefusal() const
    {
        const std::string probe = m_path + "/.unwritable-probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return std::strerror(errno);
        ::close(fd);
        ::unlink(probe.c_str());
        return std::string();
    }

    // Writable again before the scope ends.
    void Restore()
    {
        if (m_immutable)
            SetImmutable(false);
        if (m_changedMode)
            ::chmod(m_path.c_str(), m_mode);
        m_changedMode = false;
    }

private:
    void SetImmutable(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | (m_folder ? O_DIRECTORY : 0));
        if (fd < 0)
        {
            m_error = errno;
            return;
        }
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                m_immutable = on;
            else
                m_error = errno;
        }
        else
            m_error = errno;
        ::close(fd);
    }

    std::string m_path;
    std::string m_why;
    mode_t m_mode = 0;
    bool m_folder = false;
    bool m_changedMode = false;
    bool m_immutable = false;
    int m_error = 0;
};
} // namespace quarnet::test
