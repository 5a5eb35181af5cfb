#pragma once
// A volume of its own over a folder while the scope lives: a memory file system of a given size
// mounted on the folder (which must exist; what it held is hidden until the scope ends), so a test
// meets what a stick or a share does to a program: a volume that is full ("No space left on
// device") or mounted read-only ("Read-only file system"), and that gets room or becomes writable
// again. Mounting needs the right to mount (root, or CAP_SYS_ADMIN); where the process lacks it,
// Holds() is false and Why() says why, so a test can skip with that reason. What is written on the
// volume goes with it at the end of the scope.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <sys/mount.h>

namespace quarnet::test
{
class MountedVolume
{
public:
    MountedVolume(std::string folder, uint64_t bytes, bool readOnly = false) : m_folder(std::move(folder))
    {
        if (::mount("quarnet-test", m_folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, Options(bytes).c_str()) != 0)
        {
            m_why = "no volume can be mounted on " + m_folder + " here (" + std::strerror(errno) + ")";
            return;
        }
        m_mounted = true;
    }
    ~MountedVolume()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    bool Holds() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }

    // Mounted again with this size and access; false when the system refused.
    bool Remount(uint64_t bytes, bool readOnly)
    {
        return m_mounted && ::mount("quarnet-test", m_folder.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                                    Options(bytes).c_str()) == 0;
    }

private:
    static std::string Options(uint64_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0755"; }

    std::string m_folder;
    std::string m_why;
    bool m_mounted = false;
};
} // namespace quarnet::test
