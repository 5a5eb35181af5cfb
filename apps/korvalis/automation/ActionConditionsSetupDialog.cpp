#include "korvalis/automation/ActionConditionsSetupDialog.h"

#include "basalt/CSV.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/automation/ActionFunctionMonitor.h"
#include "korvalis/automation/ProcessControlMode.h"
#include "korvalis/automation/SystemLog.h"
#include "win/Exception.h"
#include "win/Time.h"

namespace quarnet
{
namespace
{
FILETIME ConditionsPageUtcNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// The error entry of a failed step: the text's one placeholder takes the exception's text.
void LogConditionsFailure(const CString& format, const CString& error)
{
    CString text;
    text.Format(format.GetString(), error.GetString());
    SystemLog::Instance().AddError(text, ConditionsPageUtcNow());
}
} // namespace

int StartConditionMonitoring(ProcessControlSession& session)
{
    try
    {
        ProcessControlMode::Instance().GetConditionMonitor().Start(true, &session);
        return 1;
    }
    catch (CException* e)
    {
        const CString error = GetErrorString(e);
        e->Delete();
        LogConditionsFailure(TranslateText("QV001806", "Condition monitor auto-start failed. Error:\n'%s'"), error);
        return 0;
    }
}
} // namespace quarnet
