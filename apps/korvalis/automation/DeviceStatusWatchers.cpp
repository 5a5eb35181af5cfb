/*
 * Polls the current automation mode for the state of its DAQ and P&T devices and tells whether it
 * differs from the previous poll. Each Update starts from not ready and status 0, overwrites that
 * when a running mode answers, and stores the result as the base of the next comparison. The
 * status text reads the patrol from the session when there is one and otherwise borrows the device
 * for a moment.
 */
#include "korvalis/automation/DeviceStatusWatchers.h"

#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/automation/DeviceHandles.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
// The repeat identifier of patrol errors in the system log.
constexpr int kPatrolErrorRepeatId = 256;

// The stored values start at -1, which neither 0 nor 1 equals, so the first call after
// construction or Reset reports a change even for a device that is not ready.
bool RememberDeviceState(int& lastReady, int& lastStatus, bool ready, int status)
{
    const bool changed = lastReady != (ready ? 1 : 0) || lastStatus != status;
    lastReady = ready ? 1 : 0;
    lastStatus = status;
    return changed;
}
} // namespace

bool DAQDeviceStatusWatcher::Update(bool& ready, int& status)
{
    ready = false;
    status = 0;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    int answer = 0;
    if (mode.IsRunning() && mode.GetDAQDeviceStatus(answer))
    {
        ready = true;
        // With status 1 and no part that uses inputs, the caller gets ready with status 0. That 0
        // is also what is remembered, so going from 0 to 1 is then no change.
        status = answer == e_DAQStatusInputsNotReady && !mode.NeedsDAQDevice(true, false) ? 0 : answer;
    }
    return RememberDeviceState(m_ready, m_status, ready, status);
}

bool PTZDeviceStatusWatcher::Update(bool& ready, int& status)
{
    ready = false;
    status = 0;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    if (mode.IsRunning())
    {
        int answer = 0;
        ready = mode.GetPTZDeviceStatus(answer);
        status = ready ? answer : 0;
    }
    return RememberDeviceState(m_ready, m_status, ready, status);
}

bool PTZDeviceStatusWatcher::IsStatusAvailable()
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    int status = 0;
    return mode.IsRunning() && mode.GetPTZDeviceStatus(status);
}

CString PTZDeviceStatusWatcher::FormatStatus()
{
    CString position;
    CString remaining;
    // -1 stands for no patrol and shows as Disabled; 0 and 1 are a patrol that is stopped or
    // running.
    int state = -1;
    ProcessControlMode& mode = ProcessControlMode::Instance();
    ProcessControlSession* session = mode.GetSession();
    if (session && session->Patrol())
    {
        PTZPatrol* patrol = session->Patrol();
        position = GetPresetDisplayString(patrol);
        remaining = GetPresetRemainingDisplayString(patrol);
        state = patrol->IsRunning() ? 1 : 0;
    }
    else
    {
        // The handle returns its lease at the end of this block; when the device cannot be
        // acquired, the position stays empty.
        PTZDeviceHandle handle;
        if (mode.AcquirePTZDevice(handle.Device()))
            position = GetPresetDisplayString(handle.Device());
    }
    CString second = TranslateText("QV002430", "Position") + ": " + position;
    if (!remaining.IsEmpty())
        second += " (" + remaining + ")";
    CString first = TranslateText("QV002431", "P&T Patrol") + ": ";
    if (state < 0)
        first += TranslateText("QV002432", "Disabled");
    else if (state)
        first += TranslateText("OS028", "On");
    else
        first += TranslateText("OS031", "Off");
    return first + "\n" + second;
}

bool PTZDeviceStatusWatcher::UpdateText(CString& text)
{
    text = FormatStatus();
    // m_text starts as "-", which the two-line text never equals, so the first call reports a
    // change.
    const bool changed = text != m_text;
    m_text = text;
    return changed;
}

void PTZDeviceStatusWatcher::AcknowledgePatrolError()
{
    ProcessControlSession* session = ProcessControlMode::Instance().GetSession();
    // A stopped patrol is asked for its error as well; only a missing session or patrol ends this
    // early.
    if (!session || !session->Patrol())
        return;
    const CString error = session->Patrol()->AcknowledgeLastError();
    if (error.IsEmpty())
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddRepeated(kPatrolErrorRepeatId, error, now);
}
} // namespace quarnet
