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
//   "Outputs" ports separated by ";": "name:digital" or "name:analog:min:max[:unit]"
//   "Inputs"  input port names separated by ";"
//   "Status"  the status the simulated device starts with (0 to 5)
// A damaged section leaves one text per fault in the constructor's error list.
//
// Status values: 0 OK, 1 inputs not ready, 2 not ready, 3 recovering (not ready yet), 4 recovering,
// 5 failed.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <utility>
#include <vector>

namespace quarnet
{
class SettingsProfile;
class DAQSimulatedDevice;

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
    // The last value and time written to an output; false when none was written.
    bool GetLastWrite(const CString& port, double& value, double& time) const;
    // Every write to an output so far (value, time), oldest first.
    std::vector<std::pair<double, double>> GetWrites(const CString& port) const;

    // Forgets the devices kept for later pools (RealtimeFactory::FreeDAQDeviceCache).
    static void FreeDeviceCache();

private:
    CRefcountPtr<DAQSimulatedDevice> m_device;
};
} // namespace quarnet
