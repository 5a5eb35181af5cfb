#pragma once
// Starts the program again once this instance has ended: after the user agreed to a restart that
// settings need, or by itself when the program cannot go on as it is. The new process is this
// program with the arguments this one was started with (CWinApp's command line), or those the
// program chose (SetRestartArguments). There is no elevation on this system: activating the
// reloader is recorded (CallTrace.h) and no second instance is started, so a start that asks for
// rights can never loop on restarts.
//
// A restart closes the main window as Exit does, but never under the code that asked for it: the
// question is asked inside a dialog, whose caller goes on when it has returned (a settings dialog
// refreshes what it changed). The close waits until the thread is back in its outermost message
// loop. When the main window stays open (a save failed and the user kept the window) the restart
// is dropped. The program starts the new copy itself when it ends (StartPendingRestart, last in
// its exit), never a destructor.

#include "win/String.h"

#include <memory>
#include <vector>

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
    // This process's own program file, from the text /proc/self/exe reads: the file now at that
    // path, also when the one this copy was started from was replaced meanwhile (an update, a new
    // build: the text then ends in " (deleted)"). Empty, with the reason that the program cannot be
    // restarted, when no file is there any more.
    static CString ProgramFileFromSelfLink(const CString& selfLink, CString& error);
    // The text taken for what /proc/self/exe reads; tests set one (empty puts the real one back).
    static void SetSelfLink(const CString& text);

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

    // Asks whether to restart now (extraText, when given, comes first). On Yes the restart is
    // pending and the main window is asked to close once the thread is back in its outermost loop;
    // answers 1 then, else 0.
    int RestartWithQuestion(int flags, const CString& extraText);
    bool IsRestartPending() const { return m_restart; }
    // Restarts without asking (the program found it cannot go on as it is): the main window is
    // asked to close as after RestartWithQuestion. The caller makes sure the close asks nothing.
    void Restart();
    // Starts the restart asked for, now (the program calls it last when it ends); false with the
    // reason when the new process could not be started. True when no restart is pending, and
    // nothing is started while the program ends at the desktop's request (a logout).
    bool StartPendingRestart(CString& error);
    // The arguments the new copy gets, its own name left out; without them the arguments this
    // copy was started with.
    void SetRestartArguments(const std::vector<CString>& arguments);

private:
    // Closes the main window from the outermost loop; a window that stays drops the restart.
    void CloseMainWindowForRestart();

    bool m_active = false;
    bool m_restart = false;
    bool m_ownArguments = false;
    std::vector<CString> m_arguments;
    // Work posted for the close holds this only weakly: a reloader gone meanwhile is not touched.
    std::shared_ptr<CModuleReloader*> m_self = std::make_shared<CModuleReloader*>(this);
};
} // namespace quarnet
