#pragma once
// A disk of its own that fills: a small memory file system mounted on a fresh folder, which Fill
// leaves with only a little room, so that a write past that room fails as on a full disk, with
// the system's own "No space left on device" (ENOSPC), and files already there stay readable.
// Mounting needs the right to (the administrator or CAP_SYS_ADMIN); where this process has none,
// Holds() is false and Why() says why, so a test can skip with that reason. The folder is
// unmounted and removed with the object.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quarnet::test
{
class FullDisk
{
public:
    explicit FullDisk(uint64_t bytes = 4u << 20)
    {
        std::string folder = "/tmp/quarnet-disk-XXXXXX";
        if (!::mkdtemp(folder.data()))
        {
            m_why = std::string("no folder to mount on: ") + std::strerror(errno);
            return;
        }
        m_path = folder;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("quarnet-disk", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) != 0)
        {
            m_why = std::string("a file system cannot be mounted here (") + std::strerror(errno) + ")";
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Holds() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }

    // The unit in which the file system hands out room.
    uint64_t BlockSize() const
    {
        struct statvfs info = {};
        return m_mounted && ::statvfs(m_path.c_str(), &info) == 0 ? std::max<uint64_t>(info.f_frsize, 1) : 4096;
    }
    // Takes all the room but the given bytes (rounded up to whole blocks); false when the disk
    // could not be filled.
    bool Fill(uint64_t room)
    {
        if (!m_mounted)
            return false;
        if (m_filler < 0)
            m_filler = ::open((m_path + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_filler < 0 || ::ftruncate(m_filler, 0) != 0 || ::lseek(m_filler, 0, SEEK_SET) != 0)
            return false;
        const std::vector<char> block(64 * 1024, 'x');
        off_t size = 0;
        for (;;)
        {
            const ssize_t n = ::write(m_filler, block.data(), block.size());
            if (n > 0)
            {
                size += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != ENOSPC)
                return false;
            break;
        }
        const uint64_t unit = BlockSize();
        const uint64_t blocks = (room + unit - 1) / unit;
        return ::ftruncate(m_filler, std::max<off_t>(0, size - static_cast<off_t>(blocks * unit))) == 0;
    }
    // Gives the room Fill took back.
    void Empty()
    {
        if (m_filler >= 0)
        {
            [[maybe_unused]] const int emptied = ::ftruncate(m_filler, 0);
        }
    }

private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
    int m_filler = -1;
};
} // namespace quarnet::test
