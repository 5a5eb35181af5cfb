#include "korvalis/automation/LateDevices.h"

#include "basalt/AppConfig.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/ProcessControlMode.h"

#include <utility>

namespace quarnet
{
namespace
{
constexpr int kLateDefaultReconnectPeriodMs = 5000;
} // namespace

int DeviceReconnectPeriodMs(const char* key)
{
    const int period = AppConfig::GetInt("Health", key, kLateDefaultReconnectPeriodMs);
    return period > 0 ? period : kLateDefaultReconnectPeriodMs;
}

LateDevices::LateDevices(ProcessControlMode& mode)
    : m_mode(mode),
      m_daqTimer(std::make_unique<HealthTimer>([](void* self) { static_cast<LateDevices*>(self)->RetryDAQ(); }, this)),
      m_ptzTimer(std::make_unique<HealthTimer>([](void* self) { static_cast<LateDevices*>(self)->RetryPTZ(); }, this))
{
}

LateDevices::~LateDevices() = default;

void LateDevices::AwaitDAQ(const char* part, Taker taker)
{
    m_daq.push_back({part, std::move(taker)});
    if (!m_daqTimer->IsRunning())
        m_daqTimer->Start(DeviceReconnectPeriodMs("DAQReconnectPeriodMs"));
}

void LateDevices::AwaitPTZ(const char* part, Taker taker)
{
    m_ptz.push_back({part, std::move(taker)});
    if (!m_ptzTimer->IsRunning())
        m_ptzTimer->Start(DeviceReconnectPeriodMs("PTZReconnectPeriodMs"));
}

std::vector<CString> LateDevices::GetDAQParts() const
{
    std::vector<CString> parts;
    for (const Waiting& waiting : m_daq)
        parts.push_back(waiting.part);
    return parts;
}

std::vector<CString> LateDevices::GetPTZParts() const
{
    std::vector<CString> parts;
    for (const Waiting& waiting : m_ptz)
        parts.push_back(waiting.part);
    return parts;
}

bool LateDevices::IsRetrying() const
{
    return m_daqTimer->IsRunning() || m_ptzTimer->IsRunning();
}

void LateDevices::Clear()
{
    m_daqTimer->Stop();
    m_ptzTimer->Stop();
    // A taker may hold the last reference to what it would have started: it goes outside the lists.
    ++m_generation;
    std::vector<Waiting> daq = std::exchange(m_daq, {});
    std::vector<Waiting> ptz = std::exchange(m_ptz, {});
}

void LateDevices::CallTakers(std::vector<Waiting>& waiting)
{
    const unsigned generation = m_generation;
    // A taker may add takers or clear the lists (a start that fails stops automation): the ones
    // called now are taken out first, and those still waiting go back in front of any new ones.
    std::vector<Waiting> now = std::exchange(waiting, {});
    std::vector<Waiting> again;
    for (Waiting& one : now)
        if (m_generation == generation && !one.taker())
            again.push_back(std::move(one));
    if (m_generation != generation)
        return;
    for (Waiting& added : waiting)
        again.push_back(std::move(added));
    waiting = std::move(again);
}

void LateDevices::RetryDAQ()
{
    if (m_daq.empty())
    {
        m_daqTimer->Stop();
        return;
    }
    // The attempt holds a lease of its own, so the device stays made while the takers lease it.
    CRefcountPtr<DAQDevicePool> probe;
    if (!m_mode.TryCreateDAQDevice(probe, false))
        return;
    // A device that is not ready yet is taken once it is.
    if (probe->GetStatus(false, true) == e_DAQStatusNotReadyYet)
    {
        m_mode.ReleaseDAQDevice(probe);
        return;
    }
    CallTakers(m_daq);
    m_mode.ReleaseDAQDevice(probe);
    if (m_daq.empty())
        m_daqTimer->Stop();
}

void LateDevices::RetryPTZ()
{
    if (m_ptz.empty())
    {
        m_ptzTimer->Stop();
        return;
    }
    CRefcountPtr<ThreadSafePTZDevice> probe;
    if (!m_mode.TryCreatePTZDevice(probe, false))
        return;
    CallTakers(m_ptz);
    m_mode.ReleasePTZDevice(probe);
    if (m_ptz.empty())
        m_ptzTimer->Stop();
}
} // namespace quarnet
