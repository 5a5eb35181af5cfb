/*
 * Runs a project's start and exit scripts on a Python interpreter leased from automation mode for
 * the length of a run. StartPythonAutomation reads the scripts and hands them to Start, which
 * takes the lease when something in the run uses Python; RunStartScript and Stop follow in that
 * order. A set m_python is the sign that the controller runs, and without it both do nothing.
 * Scripts are started without waiting for them, and the wait is in Stop. The functions offered to
 * scripts need no controller and go straight to the system log.
 */
#include "korvalis/automation/PythonAutomationController.h"

#include "afx/Cursor.h"
#include "basalt/CustomException.h"
#include "basalt/ProgramSettings.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "feedcore/ActionFunctionSet.h"
#include "feedcore/ActionMeasurementSet.h"
#include "feedcore/ActionRoutineSet.h"
#include "feedcore/Python.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "pybridge/PyApi.h"
#include "pybridge/PythonExtensionModule.h"
#include "pybridge/PythonInterpreter.h"
#include "win/CodePage.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace quarnet
{
namespace
{
FILETIME PythonAutomationUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Text of the system code page to UTF-8, through UTF-16.
CString PythonAutomationTextToUtf8(const CString& text)
{
    if (text.IsEmpty())
        return text;
    // The first call has no buffer and returns just the length needed. Lengths are passed
    // explicitly, so no terminating zero is counted. With code page 1252, for example, an "ä" is
    // one byte here, one UTF-16 unit in between and two bytes in UTF-8.
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0);
    // When a conversion fails, the text comes back as it was, so the script still reaches the
    // interpreter.
    if (wideLength <= 0)
        return text;
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    MultiByteToWideChar(CP_ACP, 0, text.GetString(), text.GetLength(), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return text;
    std::vector<char> utf8(static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    return CString(utf8.data(), length);
}

// korv_util ------------------------------------------------------------------------------------

PyObject* KorvUtilWriteToSysLog(PyObject*, PyObject* args)
{
    int kind = 0;
    const char* text = nullptr;
    // The range check shares the condition with the parsing: a kind of 5 or -1 raises the same
    // error as a wrong type, before anything is logged.
    if (!PyApi::ParseTuple(args, "is", &kind, &text) || kind < 0 || kind > 4)
        return PyApi::RaiseException(e_PythonExceptionArguments, "invalid arguments error");
    // Python hands strings over as UTF-8, so the text is converted back, the reverse of what
    // happens to a script before it runs.
    const CString message = Utf8ToString(text);
    const FILETIME now = PythonAutomationUtcNow();
    SystemLog& log = SystemLog::Instance();
    switch (kind)
    {
    case 0:
        log.AddInfo(message, now);
        break;
    case 1:
        log.AddWarning(message, now);
        break;
    case 2:
        log.AddError(message, now);
        break;
    default:
        // Kinds 3 and 4 both end here; the range check above keeps other numbers away from this
        // default.
        log.AddRepeated(static_cast<int>(PythonAutomationController::kScriptStateBit), message, now);
        break;
    }
    return PyApi::ReturnNone();
}

PyObject* KorvUtilSysLogErrorState(PyObject*, PyObject* args)
{
    int on = 0;
    if (!PyApi::ParseTuple(args, "i", &on))
        return PyApi::RaiseException(e_PythonExceptionArguments, "invalid arguments error");
    // Any nonzero number counts as on, so 2 and -1 set the bit just as 1 does.
    if (on)
        SystemLog::Instance().SetStateBits(PythonAutomationController::kScriptStateBit);
    else
        SystemLog::Instance().ClearStateBits(PythonAutomationController::kScriptStateBit);
    return PyApi::ReturnNone();
}

// A static object, so the pointer given out by GetKorvUtilModule stays valid as long as the
// program runs.
const PythonExtensionModule kKorvUtilModule{
    "korv_util",
    {
        {"WriteToSysLog", KorvUtilWriteToSysLog, "WriteToSysLog(kind, text): writes text to the system log."},
        {"SysLogErrorState", KorvUtilSysLogErrorState, "SysLogErrorState(on): sets or clears the error state."},
    },
};

// Returns a copy of the text, so the caller may delete the exception afterwards. The buffer starts
// zeroed and gives an empty string if nothing is filled in.
CString PythonStartExceptionText(CException* e)
{
    char text[2048] = {};
    e->GetErrorMessage(text, sizeof text);
    return text;
}
} // namespace

const PythonExtensionModule* GetKorvUtilModule()
{
    return &kKorvUtilModule;
}

CString GetPythonScriptsFolder()
{
    CRefcountPtr<IApplicationInfo> info = CreateApplicationInfo();
    CString folder;
    if (!info || !GetCommonAppDataFolder(folder, info->GetCompanyName(), info->GetProductName(), "scripts", 1))
        return CString();
    // The program imports and runs what lies there: only the owner may add or change it.
    struct stat status
    {
    };
    if (::stat(folder.GetString(), &status) != 0 || !S_ISDIR(status.st_mode))
        return CString();
    // Tests the write bits of group and others: 0775 has one of them and goes on to the repair,
    // 0755 has none and passes as it is.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        // The mask takes write permission away and adds nothing: 0777 becomes 0755, and 0770
        // becomes 0750. A folder with such bits that belongs to another user is refused.
        if (status.st_uid != ::getuid() || ::chmod(folder.GetString(), status.st_mode & 0755) != 0)
            return CString();
    }
    return folder;
}

// Controller -----------------------------------------------------------------------------------

PythonAutomationController::PythonAutomationController(ProcessControlMode& mode) : m_mode(mode) {}

// Stop hands the lease back to the mode, so the mode must still be usable here. With a script
// running, this may wait up to kStopWait.
PythonAutomationController::~PythonAutomationController()
{
    Stop();
}

void PythonAutomationController::Start(ProcessControlSession& session, const PythonAutomationConfig& config)
{
    if (IsRunning())
        throw new CCustomException("Python controller is already running.");
    // One Python item among the routines, conditions or measurements is enough, even with both
    // scripts empty. If nothing needs Python, the controller stays stopped and no interpreter is
    // acquired.
    const bool needed = config.HasScripts() || session.GetRoutines().CheckTraitPresent(e_ActionRoutineTraitPython) ||
                        session.GetConditions().CheckTraitPresent(e_ActionTraitPython) ||
                        session.GetMeasurements().CheckTraitPresent(e_ActionTraitPython);
    if (!needed)
        return;
    CWaitCursor wait;
    CRefcountPtr<Python> python;
    // Acquiring may throw, so the members are set after it: a failed start leaves IsRunning false,
    // and Start can be tried again.
    m_mode.AcquirePython(python);
    m_config.startScript = config.startScript;
    m_config.exitScript = config.exitScript;
    m_python = std::move(python);
    SystemLog::Instance().AddInfo(TranslateText("00000", "Python thread started."), PythonAutomationUtcNow());
}

void PythonAutomationController::RunScript(const CString& script)
{
    if (!IsRunning() || script.IsEmpty())
        return;
    // The call returns while the script runs on the interpreter's thread. No result is awaited
    // here, so the caller learns nothing about how the script ended.
    if (PythonInterpreter* interpreter = m_python->GetInterpreter())
        // A busy interpreter or a failing script is reported in the Messages pane.
        interpreter->RunAsync(PythonAutomationTextToUtf8(script), nullptr);
}

void PythonAutomationController::RunStartScript()
{
    RunScript(m_config.startScript);
}

void PythonAutomationController::Stop()
{
    if (!IsRunning())
        return;
    // The exit script is started while the lease is still held, and the wait below covers it along
    // with any script that was running before.
    RunScript(m_config.exitScript);
    SystemLog& log = SystemLog::Instance();
    if (PythonInterpreter* interpreter = m_python->GetInterpreter())
        if (!interpreter->WaitAsyncOperationsOver(kStopWait))
        {
            log.AddError(TranslateText("00000", "Python thread takes too long to stop, it will be terminated."),
                         PythonAutomationUtcNow());
            // The script really ends; the interpreter goes once its thread has ended, without
            // holding up the stop any longer.
            interpreter->TerminateRunningOperation();
        }
    // The lease is given back through m_python, so the pointer is cleared afterwards. From then on
    // IsRunning is false and a second Stop returns at once.
    m_mode.ReleasePython(m_python);
    m_python = nullptr;
    m_config = PythonAutomationConfig();
    log.AddInfo(TranslateText("00000", "Python thread stopped."), PythonAutomationUtcNow());
}

// Turns an exception from reading or starting into a log entry and false, so the caller deals with
// a plain result. A run that needs no Python also returns true.
bool StartPythonAutomation(ProcessControlSession& session)
{
    try
    {
        CRefcountPtr<SettingsProfile> section =
            ProjectManager::Instance().GetProjectSection(PythonAutomationConfig::kSectionName);
        const PythonAutomationConfig config = PythonAutomationConfig::Read(*section);
        ProcessControlMode::Instance().GetPythonController().Start(session, config);
        return true;
    }
    catch (CException* e)
    {
        // The text is taken before Delete, which ends the life of the exception object.
        const CString text = PythonStartExceptionText(e);
        e->Delete();
        CString message;
        message.Format(TranslateText("00000", "Python auto-start failed. Error:\n'%s'").GetString(), text.GetString());
        SystemLog::Instance().AddError(message, PythonAutomationUtcNow());
        return false;
    }
}
} // namespace quarnet
