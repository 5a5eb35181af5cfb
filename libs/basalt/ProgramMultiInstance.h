#pragma once
// Several copies of one program may run side by side; each takes the lowest free instance index
// (0 for the first) and keeps its own registry profile, application name and output log, so the
// copies never write over each other's settings. An index is held by a lock file under the root
// folder's "Run" folder for the lifetime of the object and is free again when the copy ends,
// however it ends.

#include "win/String.h"

namespace quarnet
{
class ProgramMultiInstance
{
public:
    // Takes the lowest free index below maxInstances. When every index is taken, the copy shares
    // the last one (its settings then follow that copy's).
    explicit ProgramMultiInstance(int maxInstances);
    ~ProgramMultiInstance();
    ProgramMultiInstance(const ProgramMultiInstance&) = delete;
    ProgramMultiInstance& operator=(const ProgramMultiInstance&) = delete;

    // The copy object made last among those alive in this process (the application's own); null
    // when none lives. Main thread.
    static const ProgramMultiInstance* Current();

    int GetInstanceIndex() const { return m_index; }
    // The largest number of copies that can run side by side.
    int GetMaxInstances() const { return m_max; }
    // Whether one more copy should be started so that count copies run: fewer than count (capped
    // at the largest number) copies hold an index now.
    bool IsNextInstanceNeeded(int count) const;
    // How many copies hold an index now, this one included.
    int CountRunningInstances() const;
    // Empty for the first copy, otherwise "_i" followed by the index plus one ("_i2" for the second).
    CString GetInstanceSuffix() const;
    // The name with the suffix appended: the profile and application name of this copy.
    CString MakeInstanceName(const CString& name) const;
    // The file name (no folder) that this copy's standard output and standard error go to.
    CString GetStdOutFileName() const;
    // Gives the index free before the copy ends, so that a copy started in its place (a restart)
    // takes the same index and with it the same settings.
    void Release();

private:
    int m_index = 0;
    int m_max = 1;
    int m_fd = -1;
    CString m_lockBase; // lock file path without the index; empty when there is no place for locks
};
} // namespace quarnet
