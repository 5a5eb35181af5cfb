#include "korvalis/automation/RealtimeAutoStart.h"

#include "basalt/CallTrace.h"
#include "basalt/SettingsProfile.h"
#include "korvalis/acquisition/CameraLinkConnection.h"
#include "korvalis/automation/ProjectManager.h"

namespace quarnet
{
RealtimeAutoStart& RealtimeAutoStart::Instance()
{
    static RealtimeAutoStart* instance = new RealtimeAutoStart;
    return *instance;
}

bool RealtimeAutoStart::GetStartImageAcquisition()
{
    return ProjectManager::Instance().GetMasterSection("AutoStart")->GetProfileInt("StartImageAcquisition", 1) != 0;
}

bool RealtimeAutoStart::GetStartProcessControlMode()
{
    return ProjectManager::Instance().GetMasterSection("AutoStart")->GetProfileInt("StartProcessControlMode", 0) != 0;
}

bool RealtimeAutoStart::StartImageAcquisition(bool keepTrying)
{
    return ConnectCamera(keepTrying);
}

void RealtimeAutoStart::Run()
{
    m_ran = true;
    TraceCall("RealtimeAutoStart::Run");
    const bool startAutomation = GetStartProcessControlMode();
    if (GetStartImageAcquisition() || startAutomation)
        StartImageAcquisition(startAutomation);
}
} // namespace quarnet
