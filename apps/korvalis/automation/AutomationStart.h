#pragma once
// Starting automation mode: unattended from the saved project (program auto-start), the question
// that stops a running mode before its setup opens, and the states of the conditions being set up.
//
// The start runs every part of automation in a fixed order; each step catches its own failures,
// logs them and answers false, and the first false stops everything that started.

#include "win/String.h"

#include <functional>
#include <vector>

namespace quarnet
{
class KaloAutomationState;
class ProcessControlSession;

// What the project-loading monitor answers when it starts.
enum class ProjectLoadingStart
{
    Started,     // it runs (or has nothing to watch)
    Failed,      // it could not start; the failure is logged
    LoadPending, // another project is about to be loaded: nothing else should start
};

// One part's start step: interactive when a person may answer the devices' wait boxes.
struct AutomationStartStep
{
    const char* name;
    std::function<bool(ProcessControlSession& session, bool interactive)> start;
};

// The steps of the start, in their order (tests may replace an entry).
struct AutomationStartSteps
{
    // Reading the project's conditions into the session and its analog outputs.
    std::function<bool(ProcessControlSession& session)> loadConditions;
    std::function<bool(ProcessControlSession& session)> loadAnalogActuators;
    std::function<ProjectLoadingStart(bool interactive)> startProjectLoading;
    // The image recomposer of the live document; also started by the setup dialog's OK.
    AutomationStartStep imageRecomposer;
    // After the recomposer, in order: Python automation, condition monitoring, the unattended image
    // recorder, the trend recorder's triggers, the image streamers, the alarm and analog outputs,
    // the routines, the camera shutter, P&T automation and the health settings.
    std::vector<AutomationStartStep> parts;
};

// The program's steps (tests may replace entries and put the defaults back).
AutomationStartSteps& GetAutomationStartSteps();
void ResetAutomationStartSteps();

// Starts automation mode unattended from the saved project; false when it did not start (every
// failure is in the system log and whatever started was stopped again).
bool StartAutomationMode();
// No setup editor is open, and no live document's image set is busy.
bool CanOpenAutomationSetup();
// The current states of the conditions: those of the open setup dialog's session, or of the
// project's conditions when no setup dialog is open.
void GetSetupConditionStates(KaloAutomationState& state);
// True when automation does not run; otherwise asks whether to stop it and stops it on OK.
bool ConfirmStopAutomation();
} // namespace quarnet
