/*
 * Brings automation mode up as a chain of replaceable steps and offers the checks made before its
 * setup or its stop. StartAutomationMode creates a session, loads conditions and outputs into it,
 * starts project loading, and then runs the image recomposer and the parts in order on that same
 * session. A failure while loading simply returns, while a failure in a later step stops the mode.
 * The step table is one shared object, so a replaced step affects later starts and also the
 * condition states read without a setup dialog.
 */
#include "korvalis/automation/AutomationStart.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "basalt/CallTrace.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/WaitBox.h"
#include "feedcore/ActionFunctionSet.h"
#include "kalo/core/AutomationState.h"
#include "korvalis/acquisition/ImageStreamerSetupDialog.h"
#include "korvalis/acquisition/UnattendedImageRecorder.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/automation/ActionConditionsSetupDialog.h"
#include "korvalis/automation/ActionRoutineController.h"
#include "korvalis/automation/AlarmActuatorController.h"
#include "korvalis/automation/AnalogActuator.h"
#include "korvalis/automation/AnalogActuatorController.h"
#include "korvalis/automation/CameraShutterController.h"
#include "korvalis/automation/HealthSettings.h"
#include "korvalis/automation/PTZAutomationController.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProcessControlSetupDialog.h"
#include "korvalis/automation/ProjectLoadingMonitor.h"
#include "korvalis/automation/PythonAutomationController.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocProbedDataRef.h"
#include "korvalis/probes/UnattendedTrendRecorderSetupDialog.h"
#include "win/Exception.h"
#include "win/Time.h"

#include <utility>

namespace quarnet
{
namespace
{
constexpr unsigned kAllStateBits = ~0u;

// The measurement outputs read with the conditions, kept in the session until their start step.
constexpr const char* kLoadedAnalogActuatorsKey = "LoadedAnalogActuators";
// Wraps the set so that the session's user data can carry it from the load step to
// StartAnalogActuators.
struct LoadedAnalogActuators : IUserData
{
    explicit LoadedAnalogActuators(CRefcountPtr<AnalogActuatorSet> loaded) : set(std::move(loaded)) {}
    // A clone shares the same set by reference count; the outputs themselves are not copied.
    IUserData* Clone() const override { return new LoadedAnalogActuators(set); }
    CRefcountPtr<AnalogActuatorSet> set;
};

// Builds the standard table. The order of the push_back calls is the order in which
// StartAutomationMode runs the parts, so moving one changes what is already running when it
// starts.
AutomationStartSteps DefaultSteps()
{
    AutomationStartSteps steps;
    steps.loadConditions = [](ProcessControlSession& session) { return LoadSessionConditions(session) != 0; };
    steps.loadAnalogActuators = [](ProcessControlSession& session)
    {
        CRefcountPtr<AnalogActuatorSet> set;
        // On failure nothing is stored under the key, and the false result ends the start before
        // any part has run.
        if (!LoadAnalogActuators(session, set))
            return false;
        session.GetUserData().SetData(kLoadedAnalogActuatorsKey, new LoadedAnalogActuators(set));
        return true;
    };
    steps.startProjectLoading = [](bool interactive)
    {
        // The unattended start logs a failure; the setup dialog gets it thrown and shows it.
        ProjectLoadingMonitor& monitor = ProcessControlMode::Instance().GetProjectLoadingMonitor();
        int loaded = 0;
        if (interactive)
        {
            // StartAutomationMode passes true and so takes this branch, where a false result
            // becomes Failed.
            if (!monitor.AutoStart(loaded))
                return ProjectLoadingStart::Failed;
        }
        else
            monitor.Start(false, loaded);
        // A nonzero count reports LoadPending instead of Started, and StartAutomationMode then
        // gives up this start without calling Stop.
        return loaded ? ProjectLoadingStart::LoadPending : ProjectLoadingStart::Started;
    };
    // Unattended: a failure is logged and automation goes on without composition; the setup
    // dialog's start gets it thrown and shows it.
    steps.imageRecomposer = AutomationStartStep{"StartImageRecomposer", [](ProcessControlSession&, bool unattended)
                                                {
                                                    TraceCall("StartImageRecomposer");
                                                    RecomposerMonitor& monitor =
                                                        ProcessControlMode::Instance().GetRecomposerMonitor();
                                                    ThermoDoc* document = ThermoDoc::GetLastCreated();
                                                    if (unattended)
                                                        AutoStartImageRecomposer(monitor, document);
                                                    else
                                                        StartImageRecomposer(monitor, 0, document);
                                                    // The step reports success whatever the composition
                                                    // did; only an exception can make it fail.
                                                    return true;
                                                }};
    steps.parts.push_back(AutomationStartStep{"StartPythonAutomation", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartPythonAutomation");
                                                  return StartPythonAutomation(session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartConditionMonitoring", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartConditionMonitoring");
                                                  return StartConditionMonitoring(session) != 0;
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartUnattendedImageRecorder", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartUnattendedImageRecorder");
                                                  return AutoStartUnattendedImageRecorder(session);
                                              }});
    // The trend recorder starts from the project's setup.
    steps.parts.push_back(AutomationStartStep{"CreateRecordingTriggers", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("CreateRecordingTriggers");
                                                  return UnattendedTrendRecorderSetupDialog::CreateRecordingTriggers(
                                                      session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartImageStreaming", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartImageStreaming");
                                                  return AutoStartImageStreaming(session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartAlarmActuators", [](ProcessControlSession&, bool)
                                              {
                                                  TraceCall("StartAlarmActuators");
                                                  return StartAlarmActuators();
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartAnalogActuators", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartAnalogActuators");
                                                  // A missing entry or one of another type gives null
                                                  // here, and StartAnalogOutputs is then called with a
                                                  // null set.
                                                  auto* loaded = dynamic_cast<LoadedAnalogActuators*>(
                                                      session.GetUserData().GetData(kLoadedAnalogActuatorsKey));
                                                  return StartAnalogOutputs(
                                                             session, loaded ? static_cast<AnalogActuatorSet*>(
                                                                                   loaded->set)
                                                                             : nullptr) != 0;
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartActionRoutines", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartActionRoutines");
                                                  return StartActionRoutines(session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartShutterAutomation", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartShutterAutomation");
                                                  return StartShutterAutomation(session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"StartPTZAutomation", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("StartPTZAutomation");
                                                  return StartPTZAutomation(session);
                                              }});
    steps.parts.push_back(AutomationStartStep{"ApplyProjectHealthSettings", [](ProcessControlSession& session, bool)
                                              {
                                                  TraceCall("ApplyProjectHealthSettings");
                                                  return ApplyProjectHealthSettings(session);
                                              }});
    return steps;
}

AutomationStartSteps& Steps()
{
    // Built on first use and kept until the program ends, so the references handed out stay valid.
    static AutomationStartSteps steps = DefaultSteps();
    return steps;
}

// Runs one unattended step: an exception it lets through is logged under its name and counts as a
// failure, so that the start still stops what it started.
bool RunUnattended(const AutomationStartStep& step, ProcessControlSession& session)
{
    // A step without a function counts as done, so a part can be switched off by leaving its
    // function empty.
    if (!step.start)
        return true;
    CString error;
    try
    {
        // A plain false is passed on without a log entry here; only exceptions are logged below.
        return step.start(session, true);
    }
    catch (CException* e)
    {
        char text[1024] = {};
        e->GetErrorMessage(text, sizeof text);
        // An MFC exception caught by pointer must be released with Delete, after its text has been
        // copied out.
        e->Delete();
        error = text;
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    // Reached only after one of the handlers, since the try block returns the step's own result.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SystemLog::Instance().AddError(CString(step.name) + " failed. Error:\n'" + error + "'", now);
    return false;
}

// The conditions of the current states come from the setup dialog that is open, else from the
// project; installed for the document's probed data when this unit is part of the program.
struct ConditionStatesFillerInstaller
{
    // Runs during static initialisation and only registers the function. The choice between dialog
    // and project is made anew at each call, so a dialog opened later is still found.
    ConditionStatesFillerInstaller()
    {
        ThermoDocProbedDataRef::SetConditionStatesFiller([](KaloAutomationState& state)
                                                         { GetSetupConditionStates(state); });
    }
} g_fillerInstaller;
} // namespace

AutomationStartSteps& GetAutomationStartSteps()
{
    return Steps();
}

void ResetAutomationStartSteps()
{
    // Assigns into the existing object, so references from GetAutomationStartSteps remain usable
    // and see the default steps again.
    Steps() = DefaultSteps();
}

// Returns true only when every step succeeded and the mode has been given the session. The loading
// steps come first because the parts use what they put into the session, such as the analog
// outputs.
bool StartAutomationMode()
{
    WaitBox wait(TranslateText("QV002134", "Starting automation mode ..."));
    AutomationStartSteps& steps = Steps();

    CRefcountPtr<ProcessControlSession> session(new ProcessControlSession);
    // A loading step that is not set is skipped, not treated as a failure. These calls are outside
    // RunUnattended, so an exception from them goes to the caller.
    if (steps.loadConditions && !steps.loadConditions(*session))
        return false;
    if (steps.loadAnalogActuators && !steps.loadAnalogActuators(*session))
        return false;
    if (steps.startProjectLoading && steps.startProjectLoading(true) != ProjectLoadingStart::Started)
        return false;

    // Cleared before the steps run, so that state bits set during this start are kept.
    SystemLog::Instance().ClearStateBits(kAllStateBits);
    ProcessControlMode& mode = ProcessControlMode::Instance();
    bool started = RunUnattended(steps.imageRecomposer, *session);
    // The first failure ends the loop. If the third part, StartUnattendedImageRecorder, returns
    // false at i = 2, started is false at the next test and the remaining eight parts are never
    // run.
    for (size_t i = 0; started && i < steps.parts.size(); ++i)
        started = RunUnattended(steps.parts[i], *session);
    if (!started)
    {
        // Needed although OnStarted was not reached: earlier steps may already have their
        // controllers running.
        mode.Stop();
        return false;
    }
    mode.OnStarted(session);
    return true;
}

// Refuses while the mode says it cannot start, and while the last created document shows a
// file-based sequence. Having no mode instance or no document is no obstacle.
bool CanOpenAutomationSetup()
{
    if (ProcessControlMode::HasInstance() && !ProcessControlMode::Instance().CanStart())
        return false;
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    return !document || !document->GetImageSequence()->IsFileBased();
}

// Fills the state from the session of the open setup dialog, so conditions edited there count
// before they are saved. Without a dialog it loads the conditions into a temporary session on each
// call.
void GetSetupConditionStates(KaloAutomationState& state)
{
    CRefcountPtr<ProcessControlSession> session;
    if (ProcessControlSetupDialog* dialog = ProcessControlSetupDialog::GetLatest())
        session = dialog->GetSession();
    else
    {
        session = new ProcessControlSession;
        // The result is not looked at: after a failed load the states come from whatever
        // conditions the session then holds.
        if (const auto& load = Steps().loadConditions)
            load(*session);
    }
    session->GetConditions().GetStates(state.GetConditionStates());
}

// True means that the caller may go on: automation was not running, or the user agreed and Stop
// has been called. False means that the user declined and automation was left as it was.
bool ConfirmStopAutomation()
{
    if (!ProcessControlMode::HasInstance() || !ProcessControlMode::Instance().IsRunning())
        return true;
    if (AfxMessageBox(TranslateText("QV001871", "Automation mode is running. Stop it?"),
                      MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    CWaitCursor wait;
    ProcessControlMode::Instance().Stop();
    return true;
}
} // namespace quarnet
