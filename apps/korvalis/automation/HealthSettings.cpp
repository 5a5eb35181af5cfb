/*
 * Reads the "Health" settings of a project and starts automation mode's health monitors with them,
 * turning an MFC exception on the way into a log entry and a false result, so that the caller gets
 * an answer instead of the exception.
 */
#include "korvalis/automation/HealthSettings.h"

#include "basalt/CSV.h"
#include "basalt/SettingsProfile.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ThermoProbeGlobalParameters.h"
#include "korvalis/automation/HealthMonitors.h"
#include "korvalis/automation/KorvalisActionSurrounding.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/ProcessControlSession.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Exception.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
HealthSettings LoadHealthSettings(SettingsProfile* profile)
{
    HealthSettings settings;
    if (!profile)
        return settings;
    settings.outputName = profile->GetProfileString("SysHealthDO", "");
    settings.watchdogEnabled = profile->GetProfileInt("EnableDAQWatchdog", 0) != 0;
    const double timeout = profile->GetProfileDouble("DAQWatchdogTimeoutS", 1.0);
    // The finite test comes first because clamp would pass NaN through unchanged. So 0.2 becomes 1
    // and 5000 becomes 1000, while NaN and infinity both fall back to 1.0.
    settings.watchdogTimeout =
        std::isfinite(timeout) ? std::clamp(timeout, kMinWatchdogTimeoutS, kMaxWatchdogTimeoutS) : 1.0;
    return settings;
}

bool ApplyProjectHealthSettings(ProcessControlSession& session)
{
    try
    {
        const HealthSettings settings = LoadHealthSettings(ProjectManager::Instance().GetProjectSection("Health"));
        if (CRefcountPtr<ThermoProbeGlobalParameters> parameters = session.GetSurrounding().GetGlobalParameters())
            parameters->ReloadSwitchCapacities();
        // The last argument asks for an unattended start, so a missing DAQ device does not end in
        // the catch below; monitors that are already running do.
        ProcessControlMode::Instance().GetHealthMonitors().Start(settings.outputName, settings.EffectiveTimeout(),
                                                                 true);
        return true;
    }
    catch (CException* e)
    {
        const CString text = GetErrorString(e);
        // A CException caught by pointer belongs to the handler, so its text is copied out before
        // it is deleted.
        e->Delete();
        SystemLog::Instance().AddAutoStartFailure(
            TranslateText("QV001851", "System health monitor auto-start failed. Error:\n'%s'"), text);
    }
    return false;
}
} // namespace quarnet
