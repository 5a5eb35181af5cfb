/*
 * Takes from stat or fstat the fields that tell whether a file is still the same one, and judges
 * whether its last write is old enough to rely on them. Both lookups fill the identity only on
 * success, so a failed call leaves the caller's values as they were.
 */
#include "kalo/core/FileIdentity.h"

#include <sys/stat.h>
#include <time.h>

namespace quarnet
{

namespace
{
constexpr long long kIdentityNsPerSecond = 1000000000LL;

long long IdentityNs(const struct timespec& time)
{
    return static_cast<long long>(time.tv_sec) * kIdentityNsPerSecond + time.tv_nsec;
}

void FillFileIdentity(const struct stat& info, FileIdentity& identity)
{
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    identity.size = static_cast<long long>(info.st_size);
    identity.modifiedNs = IdentityNs(info.st_mtim);
    identity.changedNs = IdentityNs(info.st_ctim);
    identity.folder = S_ISDIR(info.st_mode);
}
} // namespace

bool StatFileIdentity(const CString& path, FileIdentity& identity)
{
    struct stat info
    {
    };
    if (path.IsEmpty() || ::stat(path.GetString(), &info) != 0)
        return false;
    FillFileIdentity(info, identity);
    return true;
}

bool StatFileIdentity(int descriptor, FileIdentity& identity)
{
    struct stat info
    {
    };
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return false;
    FillFileIdentity(info, identity);
    return true;
}

bool IsSettled(const FileIdentity& identity)
{
    constexpr long long kSettledNs = 100LL * 1000 * 1000;
    struct timespec now
    {
    };
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    // A write 40 ms ago is not settled, one 100 ms ago is. A modification time ahead of the clock
    // gives a negative age and counts as unsettled.
    return IdentityNs(now) - identity.modifiedNs >= kSettledNs;
}

} // namespace quarnet
