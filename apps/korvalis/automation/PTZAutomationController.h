#pragma once
// P&T automation: while a chosen condition (the patrol mode condition) holds and the camera delivers
// live frames, the P&T device tours its presets, holding each for the configured time; otherwise
// the patrol is suspended. The patrol runs on its own thread (PTZPatrol); this controller decides
// when it runs, from condition-state events of the condition monitor (acquisition thread) and from
// the notifications of the live document's supply (main thread).
//
// Settings: the object "Config" of the project section "PTZAutomation", keys
// "patrol_mode_condition" (default: the constant-false condition) and "preset_dwell_time"
// (seconds, default 10, kept within 1..86400).

#include "basalt/PlainPersist.h"
#include "basalt/RefCount.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "win/String.h"

#include <memory>
#include <mutex>

namespace quarnet
{
class PTZPatrol;
class ProcessControlSession;
class ThermoDocRealtimeSupply;
class ThreadSafePTZDevice;

class PTZAutomationConfig : public PlainPersist
{
public:
    static constexpr const char* kSectionName = "PTZAutomation";
    static constexpr const char* kObjectKey = "Config";
    static constexpr const char* kConditionKey = "patrol_mode_condition";
    static constexpr const char* kDwellTimeKey = "preset_dwell_time";
    static constexpr int kMinDwellTime = 1;
    static constexpr int kMaxDwellTime = 86400;

    PTZAutomationConfig();
    PTZAutomationConfig(const CString& condition, int dwellTime);

    // The condition is set and is not the constant-false one.
    bool IsEnabled() const;

    void SaveImpl(IOStream* stream) const override;
    int LoadImpl(IIStream* stream, const CString& name) override;

    CString condition;
    int dwellTime = 10;
};

class PTZAutomationController : public ActionFunctionMonitorEventSink, public ThermoDocRealtimeSupplyEventSink
{
public:
    PTZAutomationController();
    ~PTZAutomationController() override;
    PTZAutomationController(const PTZAutomationController&) = delete;
    PTZAutomationController& operator=(const PTZAutomationController&) = delete;

    // Leases and connects the P&T device (wait: retry in a wait box), makes the suspended patrol
    // and publishes it in the session, then follows the live document and the condition monitor.
    // A disabled config starts nothing. Throws CCustomException: "PTZ controller is already
    // running." or the device's connection failure (nothing changed then).
    void Start(bool wait, ProcessControlSession& session, const PTZAutomationConfig& config);
    // Drops the patrol and gives the device back; nothing when not running.
    void Stop();
    bool IsRunning() const;
    // Running, and the followed supply acquires and is healthy.
    bool IsLive() const;
    // Starts the patrol when live and the condition is true, else suspends it.
    void Update();
    // The running patrol (null when stopped).
    CRefcountPtr<PTZPatrol> GetPatrol() const;
    PTZAutomationConfig GetConfig() const;

    // ActionFunctionMonitorEventSink (acquisition thread)
    void OnConditionStateChanged(ActionCondition& condition) override;
    // ThermoDocRealtimeSupplyEventSink (main thread)
    void OnAcquisitionStarted(RealtimeSupply*) override { Update(); }
    void OnAcquisitionStopped(RealtimeSupply*) override { Update(); }
    void OnConnectionLost(RealtimeSupply*) override { Update(); }
    void OnConnectionRestored(RealtimeSupply*) override { Update(); }
    void OnAttachSupply(RealtimeSupply*) override { Update(); }
    void OnDetachSupply(RealtimeSupply*) override;

private:
    // Taken again by the condition-state handler around Update: re-entrant.
    mutable std::recursive_mutex m_lock;
    PTZAutomationConfig m_config;
    CRefcountPtr<ThreadSafePTZDevice> m_ptz;
    CRefcountPtr<PTZPatrol> m_patrol;
    CRefcountPtr<ProcessControlSession> m_session;
    std::unique_ptr<ThermoDocRealtimeSupply> m_follower;
    // The supply the follower is detaching from counts as gone.
    RealtimeSupply* m_detaching = nullptr;
};

// The start step of automation mode: starts the controller of the mode from the project's
// settings; false (the failure logged) when that threw.
bool StartPTZAutomation(ProcessControlSession& session);
// The settings stored in the current project (defaults where none).
PTZAutomationConfig LoadPTZAutomationConfig();
} // namespace quarnet
