#pragma once
// What tells one file or folder on disk from another that later stands at the same path, for
// answers worked out from it and kept while it stays the same.

#include "win/String.h"

namespace quarnet
{

struct FileIdentity
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool folder = false;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder at the path; false when there is none.
bool StatFileIdentity(const CString& path, FileIdentity& identity);
// The identity of an open file (a descriptor); false when it cannot be asked.
bool StatFileIdentity(int descriptor, FileIdentity& identity);

// Whether it was last written long enough ago that any later write gives it a new modification
// time: file systems stamp writes with a coarse clock, so a file (or a folder's entries) written
// again within the same few milliseconds could keep its stamp. Only a settled file's answers are
// worth keeping.
bool IsSettled(const FileIdentity& identity);

} // namespace quarnet
