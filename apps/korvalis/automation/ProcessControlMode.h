#pragma once
// Automation mode: the singleton of a running automation session. Sessions come with the
// automation work; until then none runs, and the program only asks whether one does and destroys
// the singleton at exit.

namespace quarnet
{
class ProcessControlMode
{
public:
    // Created on first use.
    static ProcessControlMode& Instance();
    // Stops and deletes the singleton (the program's exit); a later Instance() makes a new one.
    static void DestroyInstance();
    static bool HasInstance();

    // True while an automation session exists.
    bool IsRunning() const { return false; }
    bool IsRunningWithAcquisition() const { return false; }
    bool CanStart() const { return !IsRunning(); }

private:
    ProcessControlMode() = default;
};

// Whether automation mode is active (without creating the singleton).
bool IsAutomationModeActive();
} // namespace quarnet
