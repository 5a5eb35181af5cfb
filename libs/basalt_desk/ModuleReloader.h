#pragma once
// Starts the program again once this instance has ended: after the user agreed to a restart that
// settings need, or with administrator rights. There is no elevation on this system: activating
// the reloader is recorded (CallTrace.h) and no second instance is started, so a start that asks
// for rights can never loop on restarts.

#include "win/String.h"

namespace quarnet
{
class CModuleReloader
{
public:
    // Starts the program again; tests replace it (null puts the default back, which starts this
    // process's program file without arguments).
    using RestartLauncher = void (*)();
    static void SetRestartLauncher(RestartLauncher launcher);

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
    // asked to close and the program starts again when this reloader ends.
    void Restart();

private:
    bool m_active = false;
    bool m_restart = false;
};
} // namespace quarnet
