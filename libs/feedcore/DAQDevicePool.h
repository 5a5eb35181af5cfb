#pragma once
// The data-acquisition (DAQ) devices of automation, built from the project's section "DAQ". The
// pool lists its output ports by kind (0 digital, 1 analog), opens an output by its port name and
// writes values with their times, and reports one status for what its user needs (inputs,
// outputs). The devices the framework knows here are simulated: they keep the values written to
// their outputs, so automation can run and be checked without hardware.
//
// Section keys (all optional; an empty section is a pool without ports):
//   "Driver"  "Simulated" (the only driver; empty means no device)
//   "Device"  the device's name (default "DAQ1"); pools of one name share the device through the
//             framework's device cache until RealtimeFactory::FreeDAQDeviceCache
//   "Outputs" ports separated by ";": "name:digital" or "name:analog:min:max[:unit[:default]]"; an
//             analog output's default (what a reset or an expired watchdog writes) is 0 unless
//             given, clamped to the range
//   "Inputs"  input port names separated by ";"
//   "Status"  the status the simulated device starts with (0 to 5)
//   "Watchdog" 1: the device has a hardware watchdog (default 0: none)
//   "State"   the run state the device's state query answers (default 1, running; 0: the device
//             was reset and lost what the program set up; -1: no answer)
//   "PresentFromMs" the device is not there (it does not enumerate) while the system's tick count
//             is below this many milliseconds, as a device that comes up late after a reboot
//             (default 0: there at once); the P&T section knows the same key
// A damaged section leaves one text per fault in the constructor's error list.
//
// Status values: 0 OK, 1 inputs not ready, 2 not ready, 3 recovering (not ready yet), 4 recovering,
// 5 failed.
//
// Status signals are the device's own indicators that the program drives: signal 1 is 1 while the
// program's health watchers run, signal 4 carries the combined health of the system (1 healthy).

#include "basalt/RefCount.h"
#include "win/String.h"

#include <utility>
#include <vector>

namespace quarnet
{
class SettingsProfile;
class DAQSimulatedDevice;
class DAQDevicePool;

enum e_DAQPortKind : int
{
    e_DAQPortDigital = 0,
    e_DAQPortAnalog = 1
};

enum e_DAQDeviceStatus : int
{
    e_DAQStatusOk = 0,
    e_DAQStatusInputsNotReady = 1,
    e_DAQStatusNotReady = 2,
    e_DAQStatusNotReadyYet = 3,
    e_DAQStatusRecovering = 4,
    e_DAQStatusFailed = 5
};

// An opened output of a device.
class DAQOutputPort : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    DAQOutputPort(DAQSimulatedDevice* device, int index);
    ~DAQOutputPort() override;

    CString GetName() const;
    int GetKind() const;
    // The signal range of the port (digital: 0 and 1) and its unit text.
    double GetOutputMin() const;
    double GetOutputMax() const;
    CString GetUnit() const;
    // What the port is reset to: 0 for digital ports, the configured default for analog ones.
    double GetDefaultValue() const;
    // The user's name for what the port shows (an output's name).
    void SetLabel(const CString& label);
    CString GetLabel() const;
    // Puts the value (clamped to the range; digital: 0 or 1) on the port with its time (OLE date,
    // UTC). Throws CCustomException when the device has failed.
    void Write(double value, double time);

private:
    CRefcountPtr<DAQSimulatedDevice> m_device;
    int m_index;
};

enum e_DAQWatchdogState : int
{
    e_DAQWatchdogDisarmed = 0,
    e_DAQWatchdogArmed = 1,
    // The program stopped keeping it alive in time: the device reset its outputs to their defaults.
    e_DAQWatchdogExpired = 2
};

// The hardware watchdog of a device: armed with a timeout, the device resets every output to its
// default when the program stops serving it for longer than the timeout. Every call throws
// CCustomException when the device has no watchdog or has failed.
class DAQWatchdog : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit DAQWatchdog(DAQSimulatedDevice* device);
    ~DAQWatchdog() override;
    // Arms (or re-arms) with the timeout in seconds (above 0).
    void Arm(double timeoutSeconds);
    void Disarm();
    // Tells the device the program is alive.
    void KeepAlive();
    int GetState() const;

private:
    CRefcountPtr<DAQSimulatedDevice> m_device;
};

// What the simulated watchdog was told, for tests.
struct DAQWatchdogRecord
{
    int arms = 0;
    int disarms = 0;
    int keepAlives = 0;
    double timeout = 0;
};

// Whether the simulated device of the section ("DAQ" or "PTZ") is there now ("PresentFromMs").
bool IsSimulatedDevicePresent(SettingsProfile& section);

class DAQDevicePool : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Reads the section (null: no section); faults go to errors, one text each.
    DAQDevicePool(SettingsProfile* section, std::vector<CString>& errors);
    ~DAQDevicePool() override;

    // The device's status (see above) for a user of the inputs and/or the outputs: status 1 reads as
    // 0 for a user without inputs; 0 without a device.
    int GetStatus(bool inputs, bool outputs) const;
    bool HasDevice() const { return m_device; }
    CString GetDeviceName() const;
    // The names of the output ports of the kind, in their order.
    void GetOutputPorts(int kind, std::vector<CString>& names) const;
    void GetInputPorts(std::vector<CString>& names) const;
    // The port of the name; throws CCustomException "DAQ output port '%s' does not exist." when the
    // pool has none.
    CRefcountPtr<DAQOutputPort> OpenOutput(const CString& name);

    // The value the input reads now; false for an unknown input, one that has no value yet, or a
    // device whose inputs are not ready (status 1, 2 and above).
    bool ReadInput(const CString& name, double& value) const;

    // The simulated device's hand: the value an input reads from now on; false for an unknown one.
    bool SetSimulatedInput(const CString& name, double value);
    // The simulated device's hand: its status from now on (0 to 5).
    void SetSimulatedStatus(int status);
    // What the simulated device keeps of the writes to each output and of its status signals: the
    // recent ones, so that a device running for months holds no more than a device just started.
    static constexpr size_t kRecentWrites = 256;
    // The last value and time written to an output; false when none was written.
    bool GetLastWrite(const CString& port, double& value, double& time) const;
    // The recent writes to an output (value, time; at most kRecentWrites), oldest first.
    std::vector<std::pair<double, double>> GetWrites(const CString& port) const;

    // The device's own status indicators (numbers above); throws CCustomException on a failed
    // device.
    void SetStatusSignal(int number, bool value);
    // The device's run state: false when it does not answer (no device, no answer); state 0 means
    // the device was reset and lost what the program set up, 1 that it runs.
    bool QueryState(int& state);
    // Connects to the device again; a simulated device that answers is back at status 0. Throws
    // CCustomException when the device cannot be reached.
    void Reconnect();
    // Whether the device has a hardware watchdog, and the watchdog (throws CCustomException "The DAQ
    // device has no watchdog." without one).
    bool HasWatchdog() const;
    CRefcountPtr<DAQWatchdog> GetWatchdog();

    // The simulated device's hand: the states the next state queries answer, in turn (-1: no
    // answer); the last one stays once they are used up.
    void SetSimulatedStates(std::vector<int> states);
    void SetSimulatedWatchdogSupport(bool supported);
    // Every call from now on throws, as a device whose driver broke (false heals it).
    void SetSimulatedFault(bool fault);
    // Reconnects throw from now on (false: they succeed again).
    void SetSimulatedReconnectFailure(bool fail);
    // The watchdog runs out: state 2, every output written its default.
    void ExpireSimulatedWatchdog(double time);
    // What the simulated device recorded.
    int GetStatusSignal(int number) const;
    // The recent status signal changes (at most kRecentWrites), oldest first.
    std::vector<std::pair<int, bool>> GetStatusSignalHistory() const;
    int GetReconnectCount() const;
    int GetStateQueryCount() const;
    DAQWatchdogRecord GetWatchdogRecord() const;

    // Forgets the devices kept for later pools (RealtimeFactory::FreeDAQDeviceCache).
    static void FreeDeviceCache();

private:
    CRefcountPtr<DAQSimulatedDevice> m_device;
};
} // namespace quarnet
