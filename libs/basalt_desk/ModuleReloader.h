#pragma once
// Starts the program again once this instance has ended: after the user agreed to a restart that
// settings need, or by itself when the program cannot go on as it is. The new process is this
// program with the arguments this one was started with (CWinApp's command line). There is no
// elevation on this system: activating the reloader is recorded (CallTrace.h) and no second
// instance is started, so a start that asks for rights can never loop on restarts.

#include "win/String.h"

namespace quarnet
{
class CModuleReloader
{
public:
    // Starts the program again; tests replace it (null puts the default back, which starts this
    // process's program file with this program's arguments).
    using RestartLauncher = void (*)();
    static void SetRestartLauncher(RestartLauncher launcher);
    // The program file a restart starts; empty (the default) for this process's own.
    static void SetProgramFile(const CString& path);

    // Starts one more copy of the program now, without arguments, beside this one (elevated asks
    // for administrator rights, which this system does not have: then nothing is started). Tests
    // replace the launcher (null puts the default back).
    using InstanceLauncher = void (*)();
    static void SetInstanceLauncher(InstanceLauncher launcher);
    static bool RunAnotherInstance(bool elevated);

    // The reloader that restarts the program for the settings.
    static CModuleReloader& ForRestart();

    CModuleReloader() = default;
    ~CModuleReloader();
    CModuleReloader(const CModuleReloader&) = delete;
    CModuleReloader& operator=(const CModuleReloader&) = delete;

    void Activate();
    bool IsActive() const { return m_active; }

    // Asks whether to restart now (extraText, when given, comes first). On Yes the main window is
    // asked to close and the program starts again when this reloader ends; answers 1 then, else 0.
    int RestartWithQuestion(int flags, const CString& extraText);
    bool IsRestartPending() const { return m_restart; }
    // Restarts without asking (the program found it cannot go on as it is): the main window is
    // asked to close and the program starts again when the program ends (StartPendingRestart) or at
    // the latest when this reloader ends. The caller makes sure the close asks nothing.
    void Restart();
    // Starts the restart asked for, now (the program calls it last when it ends); false with the
    // reason when the new process could not be started. True when no restart is pending.
    bool StartPendingRestart(CString& error);

private:
    bool m_active = false;
    bool m_restart = false;
};
} // namespace quarnet
