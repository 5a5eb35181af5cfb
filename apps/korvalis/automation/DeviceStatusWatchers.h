#pragma once
// Watchers of the shared DAQ and P&T devices' states for the automation status pane: each reports
// a state only while automation runs and the device answers, and tells whether that changed since
// it was last asked. They ask the automation singleton of the moment.

#include "win/String.h"

namespace quarnet
{
class DAQDeviceStatusWatcher
{
public:
    DAQDeviceStatusWatcher() = default;
    // Forgets what was last reported, so the next Update reports a change.
    void Reset() { m_known = false; }
    // The device's status; false while automation does not run or no device answers.
    bool GetStatus(int& status) const;
    // Reads the state again; true when it differs from the one read before.
    bool Update();

private:
    bool m_known = false;
    bool m_has = false;
    int m_status = 0;
};

class PTZDeviceStatusWatcher
{
public:
    PTZDeviceStatusWatcher() = default;
    void Reset() { m_known = false; }
    bool GetStatus(int& status) const;
    bool Update();
    // The two-line text of the patrol's state; empty while no patrol runs.
    CString FormatInformation() const { return CString(); }

private:
    bool m_known = false;
    bool m_has = false;
    int m_status = 0;
};
} // namespace quarnet
