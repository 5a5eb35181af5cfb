#pragma once
// The DAQ and P&T devices that an unattended start could not have, tried again in the background.
// The start does not wait for a device; each part that went on without one leaves a taker here,
// and every reconnect period ("Health" "DAQReconnectPeriodMs" / "PTZReconnectPeriodMs", 5000 ms)
// one silent attempt makes the device. Once it is there (and, for the DAQ device, no longer "not
// ready yet"), every taker is called in the order they came: each leases the device for itself and
// takes it into use under its own locks. A taker that answers false is asked again next time.
// Clear (automation stops, the project changes) ends every retry.
//
// Main thread only: the retries run on thread timers.

#include "win/String.h"

#include <functional>
#include <memory>
#include <vector>

namespace quarnet
{
class HealthTimer;
class ProcessControlMode;

class LateDevices
{
public:
    // True when the part took the device (or no longer needs it); false to be asked again.
    using Taker = std::function<bool()>;

    explicit LateDevices(ProcessControlMode& mode);
    ~LateDevices();
    LateDevices(const LateDevices&) = delete;
    LateDevices& operator=(const LateDevices&) = delete;

    void AwaitDAQ(const char* part, Taker taker);
    void AwaitPTZ(const char* part, Taker taker);
    // Some part still waits for the device.
    bool IsDAQAwaited() const { return !m_daq.empty(); }
    bool IsPTZAwaited() const { return !m_ptz.empty(); }
    // The parts waiting, by name, in order.
    std::vector<CString> GetDAQParts() const;
    std::vector<CString> GetPTZParts() const;
    bool IsRetrying() const;
    // Forgets every taker and stops the retries.
    void Clear();

    // One attempt now (what the timers do each period).
    void RetryDAQ();
    void RetryPTZ();

private:
    struct Waiting
    {
        CString part;
        Taker taker;
    };
    void CallTakers(std::vector<Waiting>& waiting);

    ProcessControlMode& m_mode;
    std::vector<Waiting> m_daq;
    std::vector<Waiting> m_ptz;
    std::unique_ptr<HealthTimer> m_daqTimer;
    std::unique_ptr<HealthTimer> m_ptzTimer;
    // Counts the clears, so that takers called before a clear are not kept after it.
    unsigned m_generation = 0;
};

// The reconnect period of the key in the "Health" section of the application configuration
// (milliseconds, default 5000; a value below 1 gives the default).
int DeviceReconnectPeriodMs(const char* key);
} // namespace quarnet
