#pragma once
// Leases of automation mode's shared DAQ and P&T devices. A setup handle asks the mode for the
// device of the setup (which reports its own failures) and gives the lease back when it goes; a
// running part's handle gives its lease back to the mode of the moment, unless the device was
// moved out of it.

#include "basalt/RefCount.h"
#include "win/String.h"

namespace quarnet
{
class DAQDevicePool;
class DAQOutputPort;
class ProcessControlMode;
class ThreadSafePTZDevice;

class SetupDAQDevice
{
public:
    explicit SetupDAQDevice(ProcessControlMode& mode) : m_mode(&mode) {}
    ~SetupDAQDevice();
    SetupDAQDevice(const SetupDAQDevice&) = delete;
    SetupDAQDevice& operator=(const SetupDAQDevice&) = delete;

    // The device of the setup, asked for on the first call that has none; false (device null)
    // when the mode could not make it.
    bool Get(CRefcountPtr<DAQDevicePool>& device);
    bool IsHeld() const { return m_device != nullptr; }

private:
    ProcessControlMode* m_mode;
    CRefcountPtr<DAQDevicePool> m_device;
};

class DAQDeviceHandle
{
public:
    DAQDeviceHandle() = default;
    ~DAQDeviceHandle();
    DAQDeviceHandle(const DAQDeviceHandle&) = delete;
    DAQDeviceHandle& operator=(const DAQDeviceHandle&) = delete;

    // Where the mode puts the leased device.
    CRefcountPtr<DAQDevicePool>& Device() { return m_device; }
    // The device, leaving the handle empty: its lease then goes with the caller.
    CRefcountPtr<DAQDevicePool> Detach();

private:
    CRefcountPtr<DAQDevicePool> m_device;
};

// Unattended starts (program auto-start, a project switch): a project that names a DAQ or P&T
// device that is gone must not keep the rest of automation from running, nor wait on a box nobody
// answers. The device is tried once; what cannot be had is written to the system log, and the part
// goes on without it (conditions reading it are undefined, routines moving it do nothing), while
// the project's records are kept as they are.

// One attempt at the DAQ device; false (device null) with the error's text in reason.
bool TryLeaseDAQDevice(CRefcountPtr<DAQDevicePool>& device, bool inputs, bool outputs, CString& reason);
// One attempt at each device; one that cannot be had is logged as "<part> started without the ...
// device: <reason>" and left null.
void LeaseDAQDeviceUnattended(CRefcountPtr<DAQDevicePool>& device, bool inputs, bool outputs, const char* part);
void LeasePTZDeviceUnattended(CRefcountPtr<ThreadSafePTZDevice>& device, const char* part);

// The outputs of an unattended start: the device is tried once, and an output whose device or
// port is gone is logged and stays undriven.
class UnattendedOutputs
{
public:
    // One attempt to lease the device for outputs into device; false (device null) when it failed,
    // the reason kept for the outputs' log entries.
    bool Lease(CRefcountPtr<DAQDevicePool>& device) { return TryLeaseDAQDevice(device, false, true, m_reason); }
    // The port of the output, opened and labelled; null, and a log entry naming the output and the
    // port, when there is no device or the device has no such port.
    CRefcountPtr<DAQOutputPort> Open(DAQDevicePool* device, const CString& output, const CString& port);

private:
    CString m_reason;
};

class SetupPTZDevice
{
public:
    explicit SetupPTZDevice(ProcessControlMode& mode) : m_mode(&mode) {}
    ~SetupPTZDevice();
    SetupPTZDevice(const SetupPTZDevice&) = delete;
    SetupPTZDevice& operator=(const SetupPTZDevice&) = delete;

    // The device, asked for (with the mode's own error message) while none is held; false when the
    // mode could not make it. report false: nothing is asked, only a held device is handed out.
    bool GetOrConnect(bool report, CRefcountPtr<ThreadSafePTZDevice>& device);
    // Without messages: a failed initialisation is remembered and never tried again; then false
    // and null. Otherwise true with the device.
    bool TryGet(CRefcountPtr<ThreadSafePTZDevice>& device, bool report = false);
    void Release();
    bool IsHeld() const { return m_device != nullptr; }

private:
    ProcessControlMode* m_mode;
    CRefcountPtr<ThreadSafePTZDevice> m_device;
    int m_failed = 0;
};

class PTZDeviceHandle
{
public:
    PTZDeviceHandle() = default;
    ~PTZDeviceHandle();
    PTZDeviceHandle(const PTZDeviceHandle&) = delete;
    PTZDeviceHandle& operator=(const PTZDeviceHandle&) = delete;

    CRefcountPtr<ThreadSafePTZDevice>& Device() { return m_device; }
    CRefcountPtr<ThreadSafePTZDevice> Detach();
    void Release();

private:
    CRefcountPtr<ThreadSafePTZDevice> m_device;
};

// Automation runs and its DAQ device answers a status query.
bool IsDAQDeviceStatusAvailable(ProcessControlMode& mode);
// The engine offers P&T devices: the P&T setup page and the P&T routine exist only then.
bool IsPTZAvailable();

} // namespace quarnet
