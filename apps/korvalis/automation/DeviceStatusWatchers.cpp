#include "korvalis/automation/DeviceStatusWatchers.h"

#include "korvalis/automation/ProcessControlMode.h"

namespace quarnet
{
namespace
{
template <class Ask> bool UpdateState(bool& known, bool& has, int& status, Ask ask)
{
    int now = 0;
    const bool answers = ask(now);
    const bool changed = !known || answers != has || (answers && now != status);
    known = true;
    has = answers;
    status = answers ? now : 0;
    return changed;
}
} // namespace

bool DAQDeviceStatusWatcher::GetStatus(int& status) const
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    return mode.IsRunning() && mode.GetDAQDeviceStatus(status);
}

bool DAQDeviceStatusWatcher::Update()
{
    return UpdateState(m_known, m_has, m_status, [this](int& s) { return GetStatus(s); });
}

bool PTZDeviceStatusWatcher::GetStatus(int& status) const
{
    ProcessControlMode& mode = ProcessControlMode::Instance();
    return mode.IsRunning() && mode.GetPTZDeviceStatus(status);
}

bool PTZDeviceStatusWatcher::Update()
{
    return UpdateState(m_known, m_has, m_status, [this](int& s) { return GetStatus(s); });
}
} // namespace quarnet
