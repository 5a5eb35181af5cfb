/*
 * Gives each running copy of a program its own index by means of advisory file locks. The
 * constructor tries the lock files from index 0 upwards and keeps the first it can lock open in
 * m_fd; that open descriptor is the claim, not the file's existence. Counting probes the same
 * files, and the suffix and names derive from the index alone. A process-wide list of live objects
 * serves Current.
 */
#include "basalt/ProgramMultiInstance.h"

#include "basalt/Utils.h"
#include "win/Folders.h"
#include "win/Module.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace quarnet
{
namespace
{
CString ProgramFileName()
{
    char path[4096] = {};
    GetModuleFileName(nullptr, path, sizeof(path));
    CString name;
    SplitPath2(path, nullptr, &name, 0);
    return name.IsEmpty() ? CString("program") : name;
}
// The copy objects alive, in the order they were made.
std::vector<const ProgramMultiInstance*>& LiveInstances()
{
    static std::vector<const ProgramMultiInstance*> live;
    return live;
}
} // namespace

const ProgramMultiInstance* ProgramMultiInstance::Current()
{
    return LiveInstances().empty() ? nullptr : LiveInstances().back();
}

ProgramMultiInstance::ProgramMultiInstance(int maxInstances)
{
    // Registered before any early return, so Current also finds a copy that got no lock.
    LiveInstances().push_back(this);
    if (maxInstances < 1)
        maxInstances = 1;
    m_max = maxInstances;
    const CString folder = win::QuarnetRoot() + "/Run";
    if (!win::CreateFolderTree(folder))
    {
        // m_lockBase stays empty here, which makes CountRunningInstances answer 1.
        m_index = 0; // no place for the locks: behave as the only copy
        return;
    }
    const CString base = folder + "/" + ProgramFileName();
    m_lockBase = base;
    for (int i = 0; i < maxInstances; ++i)
    {
        CString path;
        path.Format("%s.instance%d.lock", base.GetString(), i);
        // O_CLOEXEC keeps programs started from this one from inheriting the descriptor, which
        // would hold the lock after this copy ends.
        const int fd = ::open(path.GetString(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        // LOCK_NB makes a taken index fail at once instead of waiting for its holder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            m_index = i;
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    // No lock is held in this case: m_fd stays -1 although the index is that of another copy.
    m_index = maxInstances - 1;
}

ProgramMultiInstance::~ProgramMultiInstance()
{
    std::vector<const ProgramMultiInstance*>& live = LiveInstances();
    // Removed by value, since objects need not be destroyed in reverse order of creation.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// m_index is kept, so the suffix and names of this copy do not change after its lock is given up.
void ProgramMultiInstance::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int ProgramMultiInstance::CountRunningInstances() const
{
    if (m_lockBase.IsEmpty())
        return 1;
    int running = 0;
    for (int i = 0; i < m_max; ++i)
    {
        if (i == m_index && m_fd >= 0)
        {
            ++running;
            continue;
        }
        CString path;
        path.Format("%s.instance%d.lock", m_lockBase.GetString(), i);
        // Without O_CREAT, counting leaves no lock files behind for indexes that were never used.
        const int fd = ::open(path.GetString(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue; // never taken
        // A lock this process can take is free; taking it for a moment and closing frees it again.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ++running;
        ::close(fd);
    }
    return running < 1 ? 1 : running;
}

bool ProgramMultiInstance::IsNextInstanceNeeded(int count) const
{
    // With a maximum of 3, asking for 5 is treated as 3, so the answer turns false once three
    // copies run.
    if (count > m_max)
        count = m_max;
    return CountRunningInstances() < count;
}

CString ProgramMultiInstance::GetInstanceSuffix() const
{
    CString suffix;
    if (m_index > 0)
        suffix.Format("_i%d", m_index + 1);
    return suffix;
}

CString ProgramMultiInstance::MakeInstanceName(const CString& name) const
{
    return name + GetInstanceSuffix();
}

CString ProgramMultiInstance::GetStdOutFileName() const
{
    return "stdout" + GetInstanceSuffix() + ".txt";
}
} // namespace quarnet
