#pragma once
// Pan/tilt (P&T) devices of automation, built from the project's section "PTZ" by the factory of
// the driver the section names. The device moves to named presets and reports its readiness and a
// status; automation shares one device between its parts through ThreadSafePTZDevice. The drivers
// the framework knows here are simulated.
//
// Section keys: "Driver" (the factory's name, "Simulated"), "Presets" (preset names separated by
// ";"), "Ready" (1: ready at once, the default; 0: not ready until told), "Status" (0 OK, 1 failed).
// "PresentFromMs": the simulated head is not there while the tick count is below it (DAQDevicePool.h).
// A damaged section makes CreateDevice throw CCustomException with the fault's text.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarnet
{
class SettingsProfile;

class PTZDevice : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The names of the presets, in order.
    virtual std::vector<CString> Presets() = 0;
    virtual bool IsReady() = 0;
    // 0 OK, other values: failed.
    virtual int GetStatus() = 0;
    // Moves to the preset; throws CCustomException for an unknown preset or a device not ready.
    virtual void MoveToPreset(const CString& preset) = 0;
    // The preset last reached; empty before the first move.
    virtual CString GetCurrentPreset() = 0;
    // Connects to the device again; throws CCustomException when it cannot be reached.
    virtual void Reconnect() = 0;

protected:
    ~PTZDevice() override = default;
};

// A device that many threads may use: every call holds the wrapper's lock.
class ThreadSafePTZDevice : public PTZDevice
{
public:
    explicit ThreadSafePTZDevice(PTZDevice* device);
    std::vector<CString> Presets() override;
    bool IsReady() override;
    int GetStatus() override;
    void MoveToPreset(const CString& preset) override;
    CString GetCurrentPreset() override;
    void Reconnect() override;
    PTZDevice* GetDevice() const { return m_device; }

private:
    mutable std::recursive_mutex m_lock;
    CRefcountPtr<PTZDevice> m_device;
};

// What a patrol is made with.
struct PTZPatrolParameters
{
    // Seconds the patrol holds each preset before it moves to the next one.
    int presetDwellTime = 10;
};

// The patrol of P&T automation: a thread of its own that moves the device through its presets in
// order, holding each for the dwell time, while it is started. Suspended, it stays where it is.
// Every operation may be called from any thread; commands are carried out by the patrol's thread.
// Device errors (a preset the device refuses, a device not ready) do not stop the patrol: the text
// is kept for AcknowledgeLastError and the patrol goes on with the next preset.
class PTZPatrol : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    PTZPatrol(PTZDevice* device, const PTZPatrolParameters& parameters);
    PTZPatrol(const PTZPatrol&) = delete;
    PTZPatrol& operator=(const PTZPatrol&) = delete;

    // Runs the tour; 0 resumes it at the preset where it stands (its hold time starts anew), or
    // begins with the first preset. Nothing while it runs.
    void Start(int flags);
    void Suspend();
    // The patrol goes to the preset (also while suspended) and holds it for the dwell time; the
    // tour goes on from there.
    void MoveToPreset(const CString& preset);
    // The hold time of the current preset only (later presets get the configured one); a negative
    // time holds the preset until BreakDwelling or a move.
    void SetDwellTime(double seconds);
    // Ends the hold at once: the patrol moves on to the next preset.
    void BreakDwelling();
    bool IsRunning();
    // The last error text, emptied by the call.
    CString AcknowledgeLastError();
    // The preset the patrol stands at or moves to (empty when none).
    CString GetCurrentPreset();
    // Seconds left of the dwell time at the current preset; negative while not dwelling.
    double GetRemainingDwellTime();
    // How many moves the patrol made, failed ones included.
    int GetMoveCount();

protected:
    ~PTZPatrol() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A maker of P&T devices of one driver.
class PTZDeviceFactory
{
public:
    virtual ~PTZDeviceFactory() = default;
    virtual CString GetName() const = 0;
    // A device over the section; throws CCustomException for a damaged section.
    virtual CRefcountPtr<PTZDevice> CreateDevice(SettingsProfile& section) = 0;
};

// The framework's simulated P&T driver ("Simulated").
class SimulatedPTZDeviceFactory : public PTZDeviceFactory
{
public:
    static constexpr const char* kName = "Simulated";
    CString GetName() const override { return kName; }
    CRefcountPtr<PTZDevice> CreateDevice(SettingsProfile& section) override;
};

// The simulated device, for its users' hands: readiness and status can be set.
class SimulatedPTZDevice : public PTZDevice
{
public:
    SimulatedPTZDevice(std::vector<CString> presets, bool ready, int status);
    std::vector<CString> Presets() override;
    bool IsReady() override;
    int GetStatus() override;
    void MoveToPreset(const CString& preset) override;
    CString GetCurrentPreset() override;
    // A device that answers is ready with status 0 again.
    void Reconnect() override;
    void SetReady(bool ready);
    void SetStatus(int status);
    // Reconnects throw from now on (false: they succeed again).
    void SetReconnectFailure(bool fail);
    int GetReconnectCount();

private:
    std::mutex m_lock;
    int m_reconnects = 0;
    bool m_reconnectFails = false;
    std::vector<CString> m_presets;
    bool m_ready;
    int m_status;
    CString m_current;
};

// Makes the device a P&T section describes, with the factory of the section's driver.
class RealtimeFactoryPTZ
{
public:
    explicit RealtimeFactoryPTZ(SettingsProfile* section);
    // Throws CCustomException: no section, no factory of the driver, or a damaged section.
    CRefcountPtr<PTZDevice> CreateDevice();

private:
    CRefcountPtr<SettingsProfile> m_section;
};

// The preset the device stands at, as shown (empty when none).
CString GetPresetDisplayString(PTZDevice* device);
// The patrol's preset as shown (empty when none).
CString GetPresetDisplayString(PTZPatrol* patrol);
// The dwell time left at the patrol's preset in whole seconds ("12 s"); empty while not dwelling.
CString GetPresetRemainingDisplayString(PTZPatrol* patrol);
} // namespace quarnet
