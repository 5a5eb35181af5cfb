#pragma once
// What the program does by itself when it starts, and the switch of the running system to another
// project.
//
// At the end of its start-up (Run) the program connects the camera and starts live acquisition,
// starts automation mode, starts further copies of itself and locks itself with the program
// password, as configured: the two start settings belong to the project ("AutoStart" section, read
// from the master project when there is one), the lock and the number of program copies to the
// registry profile of the first copy, so all copies share them.
//
// StartProject switches to another project and (re)starts acquisition and automation; it is what
// the project-loading automation and the telnet command server call on the main thread. It never
// drops unsaved project or image edits: with such edits a switch to another project is refused.
// The run, the start and the stop are recorded (CallTrace.h).

#include "korvalis/automation/ProjectManager.h"

#include <functional>
#include <memory>

namespace quarnet
{
class RealtimeAutoStart : public ProjectEventSink
{
public:
    // Created on first use: observes the projects and reads the settings.
    static RealtimeAutoStart& Instance();
    ~RealtimeAutoStart() override;
    RealtimeAutoStart(const RealtimeAutoStart&) = delete;
    RealtimeAutoStart& operator=(const RealtimeAutoStart&) = delete;

    // Reads the two start settings (master project's "AutoStart" section, defaults 1 and 0) and the
    // two registry values of the first program copy ("PasswordLock" 0, "ProgramInstanceCount" 1).
    void Load();

    bool GetStartImageAcquisition() const { return m_startImageAcquisition != 0; }
    bool GetStartProcessControlMode() const { return m_startProcessControlMode != 0; }
    bool GetPasswordLock() const { return m_passwordLock != 0; }
    // Reads the registry values again first (another copy may have changed them).
    int GetProgramInstanceCount();

    // Write both start settings into the current project's "AutoStart" section (the project then
    // has unsaved changes) and the registry values.
    void SetStartImageAcquisition(bool start);
    void SetStartProcessControlMode(bool start);
    void SetPasswordLock(bool lock);
    // Also starts one more program copy when the count asks for it.
    void SetProgramInstanceCount(int count);

    // The start-up actions, once at the very end of the program's start-up.
    void Run();
    bool HasRun() const { return m_ran; }

    // Makes the named project current and (re)starts acquisition and automation with it. Throws
    // CCustomException on failure, among others "The current project has unsaved changes." when a
    // switch to another project would drop unsaved edits (nothing is changed then).
    void StartProject(const CString& name);

    // Starts one more program copy when fewer copies run than the configured count.
    void StartMoreInstances();

    // What the project-loading automation holds while StartProject switches projects: a stop of
    // automation mode that comes meanwhile is deferred until the hold ends. Null when nothing is
    // watched; tests and the monitor install the maker.
    using SwitchHoldMaker = std::function<std::shared_ptr<void>()>;
    static void SetSwitchHoldMaker(SwitchHoldMaker maker);

    // ProjectEventSink: a newly opened or reverted project brings its own settings.
    void OnProjectLoaded(ProjectManager&) override { Load(); }
    void OnProjectReverted(ProjectManager&) override { Load(); }

private:
    RealtimeAutoStart();
    void WriteProjectSettings();
    void WriteRegistrySettings();
    void ReadRegistrySettings();

    int m_startImageAcquisition = 1;
    int m_startProcessControlMode = 0;
    int m_passwordLock = 0;
    int m_programInstanceCount = 1;
    bool m_ran = false;
    bool m_observing = false;
};

// Connects the camera, or puts an open document's camera back to live acquisition; keepTrying
// retries until the camera answers (or the user cancels).
bool StartImageAcquisition(bool keepTrying);
// True when automation mode runs already or could be started.
bool StartAutomation();
// Detaches the open thermogram document's camera; closeDocument also closes the document without
// saving. Without a document nothing happens.
void CloseCameraConnection(bool closeDocument);
void DisconnectCamera();
// Disconnects, then connects again with the current project's camera settings (no retries).
void ReconnectCamera();
// Stops automation mode, then disconnects the camera (telnet stop, acquisition auto-recovery).
void StopAutomationAndAcquisition();
// Lets the next DAQ configuration be read afresh.
void FreeDAQDeviceCache();
} // namespace quarnet
