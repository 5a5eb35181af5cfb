#include "korvalis/automation/ActionRoutineController.h"

#include "feedcore/ActionRoutineSet.h"
#include "feedcore/PTZDevice.h"
#include "feedcore/Python.h"
#include "korvalis/acquisition/ThermoDocRealtimeSupply.h"
#include "korvalis/automation/KorvalisActionRoutineExe.h"
#include "korvalis/automation/ProcessControlSession.h"

namespace quarnet
{
ActionRoutineController::ActionRoutineController() : m_binding(new ThermoDocRealtimeSupply(this)) {}

ActionRoutineController::~ActionRoutineController()
{
    Stop();
}

void ActionRoutineController::Start(bool, ProcessControlSession&) {}

void ActionRoutineController::Stop() {}

bool ActionRoutineController::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_routines);
}

void ActionRoutineController::OnConditionTriggered(ActionCondition&) {}

void ActionRoutineController::OnFrameAcquisition(RealtimeSupply*, const FrameAcquisitionInfo&) {}

void ActionRoutineController::OnFramePresented(RealtimeSupply*, const PresentedFrameInfo&) {}

size_t ActionRoutineController::GetRunningCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running.size();
}

bool StartActionRoutines(ProcessControlSession&)
{
    return true;
}

void LoadActionRoutineSet(ActionRoutineSet&) {}
} // namespace quarnet
