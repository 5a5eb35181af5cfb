#pragma once
// The system-health settings of an image-acquisition project (section "Health"): the digital output
// that shows the system is healthy, and the DAQ device's watchdog. Automation mode starts its health
// monitors with them.
//
// Keys: "SysHealthDO" (text, empty: no output), "EnableDAQWatchdog" (0 or 1, default 0),
// "DAQWatchdogTimeoutS" (seconds, default 1, kept within 1 to 1000).

#include "win/String.h"

namespace quarnet
{
class ProcessControlSession;
class SettingsProfile;

struct HealthSettings
{
    CString outputName;
    bool watchdogEnabled = false;
    double watchdogTimeout = 1.0;

    // The timeout the health monitors start with: 0 while the watchdog is off.
    double EffectiveTimeout() const { return watchdogEnabled ? watchdogTimeout : 0.0; }
};

// The watchdog timeout's bounds, seconds.
constexpr double kMinWatchdogTimeoutS = 1.0;
constexpr double kMaxWatchdogTimeoutS = 1000.0;

// Reads the three keys with their defaults (null profile: the defaults).
HealthSettings LoadHealthSettings(SettingsProfile* profile);

// The health step of the automation start: reads the current project's "Health" settings, re-reads
// the switch capacities and starts automation mode's health monitors. A failure is logged ("System
// health monitor auto-start failed. Error: ...") and answers false.
bool ApplyProjectHealthSettings(ProcessControlSession& session);
} // namespace quarnet
