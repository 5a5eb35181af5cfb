/*
 * Keeps the start-up state of the organiser library in file-wide variables: the user-information
 * sink, an initialised flag and the shell the report parser serves, which later calls read back
 * through getters.
 */
#include "ovlogic_desk/OvLogicDesk.h"

#include "basalt/CallTrace.h"
#include "ovlogic_desk/OvOrganiserFiles.h"

namespace quarnet
{
namespace
{
IUserInfo* g_userInfo = nullptr;
bool g_initialized = false;
COvShell* g_reportShell = nullptr;
} // namespace

void OvLogicDeskInit(IUserInfo* userInfo, BOOL extra)
{
    g_userInfo = userInfo;
    g_initialized = true;
    CarryImageOrganiserFiles();
    TraceCall(extra ? "OvLogicDeskInit extra" : "OvLogicDeskInit");
}

BOOL IsOvLogicDeskInitialized()
{
    return g_initialized;
}

IUserInfo* GetOvLogicDeskUserInfo()
{
    return g_userInfo;
}

COvGdiStyler& COvGdiStyler::instance()
{
    static COvGdiStyler styler;
    return styler;
}

void COvGdiStyler::Initialize()
{
    m_initialized = true;
    TraceCall("COvGdiStyler::Initialize");
}

void COvReportParser::Install(IUserInfo*, COvShell* shell)
{
    g_reportShell = shell;
    TraceCall("COvReportParser::Install");
}

void COvReportParser::Remove(COvShell* shell)
{
    // Only the installed shell clears the entry, so a shell closing after another was installed
    // leaves the newer one in place.
    if (g_reportShell == shell)
        g_reportShell = nullptr;
}

COvShell* COvReportParser::GetInstalledShell()
{
    return g_reportShell;
}
} // namespace quarnet
