#pragma once
// Automation mode: the singleton of a running automation session. The session's work comes with
// the automation work; here a session only starts and stops, and the program asks whether one runs
// and destroys the singleton at exit.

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
    bool IsRunning() const { return m_running; }
    bool IsRunningWithAcquisition() const { return false; }
    bool CanStart() const { return !IsRunning(); }

    // A session begins; false when one runs already.
    bool Start();
    // Ends the running session, if any.
    void Stop();

private:
    ProcessControlMode() = default;
    bool m_running = false;
};

// Whether automation mode is active (without creating the singleton).
bool IsAutomationModeActive();
} // namespace quarnet
