#pragma once
// The Python automation of a run of automation mode: it holds the lease of the mode's Python
// interpreter while the run needs one (scripts, Python routines, conditions or measurements), runs
// the project's start script once automation mode has started and its exit script when it stops.
// The scripts run on the interpreter's thread; their errors go to the Messages pane.
//
// Also here: "korv_util", the program's own module that every interpreter of the program offers
// to scripts:
//
//     korv_util.WriteToSysLog(kind, text)  # 0 information, 1 warning, 2 error, 3 and 4 an error
//                                          # that repeats (folded, tied to state bit 1024)
//     korv_util.SysLogErrorState(on)       # sets or clears state bit 1024 of the system log
//
// Bad arguments raise "invalid arguments error" in the calling script.
//
// Everything but the module functions runs on the main thread.

#include "basalt/RefCount.h"
#include "korvalis/automation/PythonAutomationConfig.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{
class ProcessControlMode;
class ProcessControlSession;
class Python;
struct PythonExtensionModule;

class PythonAutomationController
{
public:
    // How long the stop waits for running scripts.
    static constexpr DWORD kStopWait = 10000;
    // The system log's repeat id and state bit of the scripts' own errors.
    static constexpr unsigned kScriptStateBit = 1024;

    explicit PythonAutomationController(ProcessControlMode& mode);
    ~PythonAutomationController();
    PythonAutomationController(const PythonAutomationController&) = delete;
    PythonAutomationController& operator=(const PythonAutomationController&) = delete;

    // Takes the scripts and leases the interpreter when the run needs one. Throws CCustomException
    // when already running, and what creating the interpreter throws.
    void Start(ProcessControlSession& session, const PythonAutomationConfig& config);
    // After every part of automation mode has started.
    void RunStartScript();
    // Runs the exit script, waits for the scripts at most kStopWait ms, ends one that is still
    // running and gives the lease back. Nothing when not running.
    void Stop();

    bool IsRunning() const { return static_cast<bool>(m_python); }
    Python* GetPython() const { return m_python; }

private:
    void RunScript(const CString& script);

    ProcessControlMode& m_mode;
    PythonAutomationConfig m_config;
    CRefcountPtr<Python> m_python;
};

// The start step of automation mode: the project's scripts into the mode's controller. False,
// with an error entry in the system log, when that failed.
bool StartPythonAutomation(ProcessControlSession& session);

const PythonExtensionModule* GetKorvUtilModule();

// "scripts" in the program's common application-data folder, beside "Projects" and "Logs": the
// folder Python functions are imported from. Made when missing; others than its owner may not
// write there (the program runs what it holds). Empty when it cannot be had.
CString GetPythonScriptsFolder();
} // namespace quarnet
