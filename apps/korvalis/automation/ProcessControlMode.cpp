#include "korvalis/automation/ProcessControlMode.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
namespace
{
ProcessControlMode* g_instance = nullptr;
}

ProcessControlMode& ProcessControlMode::Instance()
{
    if (!g_instance)
        g_instance = new ProcessControlMode;
    return *g_instance;
}

void ProcessControlMode::DestroyInstance()
{
    TraceCall("ProcessControlMode::DestroyInstance");
    delete g_instance;
    g_instance = nullptr;
}

bool ProcessControlMode::HasInstance()
{
    return g_instance != nullptr;
}

bool ProcessControlMode::Start()
{
    if (m_running)
        return false;
    m_running = true;
    return true;
}

void ProcessControlMode::Stop()
{
    m_running = false;
}

bool IsAutomationModeActive()
{
    return g_instance && g_instance->IsRunning();
}
} // namespace quarnet
