#pragma once
// Watchers of the shared DAQ and P&T devices' states for the automation status pane and the P&T
// health monitor: each reads readiness and status while automation runs (not ready and status 0
// otherwise) and tells whether they changed since it was last asked. The P&T watcher also makes
// the two-line text of the patrol and position, and logs the patrol's errors. They ask the
// automation singleton of the moment.

#include "win/String.h"

namespace quarnet
{
class DAQDeviceStatusWatcher
{
public:
    DAQDeviceStatusWatcher() = default;
    // Forgets what was last reported, so the next Update reports a change.
    void Reset()
    {
        m_ready = -1;
        m_status = -1;
    }
    // Reads readiness and status again; true when either differs from the last call. Status 1
    // (inputs not ready) counts as 0 unless a running part uses DAQ inputs.
    bool Update(bool& ready, int& status);
    // What the last Update read.
    bool IsReady() const { return m_ready == 1; }
    int GetLastStatus() const { return m_status; }

private:
    int m_ready = -1;
    int m_status = -1;
};

class PTZDeviceStatusWatcher
{
public:
    PTZDeviceStatusWatcher() = default;
    void Reset()
    {
        m_ready = -1;
        m_status = -1;
        m_text = "-";
    }
    bool Update(bool& ready, int& status);
    bool IsReady() const { return m_ready == 1; }
    int GetLastStatus() const { return m_status; }
    // Automation runs and the device answers a status query.
    static bool IsStatusAvailable();
    // "P&T Patrol: On|Off|Disabled\nPosition: <preset>[ (<remaining>)]".
    static CString FormatStatus();
    // The formatted text; true when it differs from the text of the last call.
    bool UpdateText(CString& text);
    // The running patrol's last error goes to the system log (one repeated record).
    static void AcknowledgePatrolError();

private:
    int m_ready = -1;
    int m_status = -1;
    CString m_text = "-";
};
} // namespace quarnet
