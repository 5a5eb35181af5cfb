/*
 * Takes and gives back leases of the shared DAQ and P&T devices, which the automation mode hands
 * out. Setup handles keep the mode they were made with and return a lease only while that same
 * mode is the current one; the running parts' handles look the mode up when they let go. A handle
 * whose device was detached returns nothing, so the caller then owes the release. The unattended
 * functions turn a device failure into a system log entry in place of an exception, and
 * UnattendedOutputs carries the reason of a failed lease over to the entries of its outputs.
 */
#include "korvalis/automation/DeviceHandles.h"

#include "basalt/CSV.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/DAQDevicePool.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/RealtimeFactory.h"
#include "korvalis/automation/LateDevices.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
// A setup handle may outlive the mode it was made with (the program's exit destroys the mode
// first): a lease of a mode that is gone is only dropped.
bool IsCurrentMode(const ProcessControlMode* mode)
{
    // HasInstance comes first, so Instance() is not asked once the mode is gone. The remembered
    // pointer is only compared here, not followed, which matters when it points to a destroyed
    // mode.
    return ProcessControlMode::HasInstance() && &ProcessControlMode::Instance() == mode;
}
} // namespace

SetupDAQDevice::~SetupDAQDevice()
{
    if (m_device && IsCurrentMode(m_mode))
        m_mode->ReleaseDAQDevice(m_device);
    m_device = nullptr;
}

bool SetupDAQDevice::Get(CRefcountPtr<DAQDevicePool>& device)
{
    if (!m_device)
    {
        // A pool that failed comes back without a lease: it is shown by the mode, never kept.
        CRefcountPtr<DAQDevicePool> pool;
        if (!m_mode->GetDAQDeviceForSetup(pool))
        {
            // A failure leaves m_device empty, so the next call asks the mode again.
            device = nullptr;
            return false;
        }
        m_device = pool;
    }
    device = m_device;
    return true;
}

DAQDeviceHandle::~DAQDeviceHandle()
{
    if (m_device && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().ReleaseDAQDevice(m_device);
    m_device = nullptr;
}

CRefcountPtr<DAQDevicePool> DAQDeviceHandle::Detach()
{
    // The local reference keeps the pool referenced while the handle is emptied; with m_device
    // null the destructor has no lease to return.
    CRefcountPtr<DAQDevicePool> device = m_device;
    m_device = nullptr;
    return device;
}

SetupPTZDevice::~SetupPTZDevice()
{
    Release();
}

bool SetupPTZDevice::GetOrConnect(bool report, CRefcountPtr<ThreadSafePTZDevice>& device)
{
    if (!m_device && report)
    {
        CRefcountPtr<ThreadSafePTZDevice> made;
        if (m_mode->GetPTZDeviceForSetup(made))
            m_device = made;
    }
    device = m_device;
    return device != nullptr;
}

// The failure mark is tested before the held device and nothing here clears it, not even Release.
// GetOrConnect neither sets nor reads it, so it can still ask the mode after a failure.
bool SetupPTZDevice::TryGet(CRefcountPtr<ThreadSafePTZDevice>& device, bool /*report*/)
{
    if (m_failed)
    {
        device = nullptr;
        return false;
    }
    if (!m_device)
    {
        try
        {
            m_mode->InitPTZDevice(m_device);
        }
        catch (CException* e)
        {
            // MFC exceptions are thrown by pointer: the handler that ends one has to delete it.
            e->Delete();
            m_device = nullptr;
            m_failed = 1;
        }
    }
    device = m_device;
    return true;
}

void SetupPTZDevice::Release()
{
    if (m_device && IsCurrentMode(m_mode))
        m_mode->ReleasePTZDevice(m_device);
    m_device = nullptr;
}

PTZDeviceHandle::~PTZDeviceHandle()
{
    Release();
}

CRefcountPtr<ThreadSafePTZDevice> PTZDeviceHandle::Detach()
{
    CRefcountPtr<ThreadSafePTZDevice> device = m_device;
    m_device = nullptr;
    return device;
}

void PTZDeviceHandle::Release()
{
    if (m_device && ProcessControlMode::HasInstance())
        ProcessControlMode::Instance().ReleasePTZDevice(m_device);
    m_device = nullptr;
}

bool IsDAQDeviceStatusAvailable(ProcessControlMode& mode)
{
    int status = 0;
    return mode.IsRunning() && mode.GetDAQDeviceStatus(status);
}

bool IsPTZAvailable()
{
    return RealtimeFactory::Instance().IsPTZDeviceFactoriesAvailable();
}

namespace
{
constexpr DWORD kUnattendedReadinessPollMs = 100;

void LogUnattendedDeviceError(const CString& text)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddError(text, now);
}
} // namespace

bool TryLeaseDAQDevice(CRefcountPtr<DAQDevicePool>& device, bool inputs, bool outputs, CString& reason)
{
    try
    {
        ProcessControlMode& mode = ProcessControlMode::Instance();
        mode.ConnectDAQDevice(false, device);
        // A device that is not ready yet is waited for one reconnect period at most, with no box
        // that nobody would close; then the part goes on without it and the retry takes it later.
        // Once a part of this start waits for it in the background, the next ones do not wait again.
        const ULONGLONG start = ::GetTickCount64();
        const auto period = mode.GetLateDevices().IsDAQAwaited()
                                ? 0
                                : static_cast<ULONGLONG>(DeviceReconnectPeriodMs("DAQReconnectPeriodMs"));
        // Only this one status is waited for; with any other one the lease is kept and the call
        // succeeds. The wait blocks the calling thread.
        while (device->GetStatus(inputs, outputs) == e_DAQStatusNotReadyYet)
        {
            // Example with a period of 250 ms: the status is read at about 0, 100, 200 and 300 ms,
            // and the last reading gives up, as 300 >= 250. With a period of 0 the first not-ready
            // answer ends the wait without a sleep.
            if (::GetTickCount64() - start >= period)
            {
                mode.ReleaseDAQDevice(device);
                reason = TranslateText("QV002297", "DAQ device is not ready.");
                return false;
            }
            ::Sleep(kUnattendedReadinessPollMs);
        }
        return true;
    }
    catch (CException* e)
    {
        reason = GetErrorString(e);
        e->Delete();
        device = nullptr;
        return false;
    }
}

void LeaseDAQDeviceUnattended(CRefcountPtr<DAQDevicePool>& device, bool inputs, bool outputs, const char* part)
{
    CString reason;
    if (!TryLeaseDAQDevice(device, inputs, outputs, reason))
        LogUnattendedDeviceError(CString(part) + " started without the DAQ device: " + reason);
}

void LeasePTZDeviceUnattended(CRefcountPtr<ThreadSafePTZDevice>& device, const char* part)
{
    try
    {
        ProcessControlMode::Instance().ConnectPTZDevice(false, device);
    }
    catch (CException* e)
    {
        const CString reason = GetErrorString(e);
        e->Delete();
        device = nullptr;
        LogUnattendedDeviceError(CString(part) + " started without the P&T device: " + reason);
    }
}

CRefcountPtr<DAQOutputPort> UnattendedOutputs::Open(DAQDevicePool* device, const CString& output, const CString& port)
{
    // Starts as the text kept by Lease, which explains a null device; an exception from the port
    // replaces it. After a failed lease the entry may read: The output 'Siren' (DAQ port 'DO3') is
    // not driven: DAQ device is not ready.
    CString reason = m_reason;
    if (device)
    {
        try
        {
            CRefcountPtr<DAQOutputPort> opened = device->OpenOutput(port);
            opened->SetLabel(output);
            return opened;
        }
        catch (CException* e)
        {
            reason = GetErrorString(e);
            e->Delete();
        }
    }
    CString text;
    text.Format("The output '%s' (DAQ port '%s') is not driven: %s", output.GetString(), port.GetString(),
                reason.GetString());
    LogUnattendedDeviceError(text);
    return nullptr;
}
} // namespace quarnet
