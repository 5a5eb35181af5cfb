/*
 * Ties process-wide services to object lifetimes or single calls; apart from libcurl's global
 * state and the thread locale, they only leave a trace record.
 */
#include "basalt/ProcessServices.h"

#include "basalt/CallTrace.h"
#include "win/Locale.h"

#include <curl/curl.h>

namespace quarnet
{
CGdiPlusManager::CGdiPlusManager()
{
    TraceCall("GdiplusStartup");
}
CGdiPlusManager::~CGdiPlusManager()
{
    TraceCall("GdiplusShutdown");
}

CurlInitializer::CurlInitializer()
{
    m_ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}
CurlInitializer::~CurlInitializer()
{
    // libcurl counts initialisations, so a cleanup without a successful one of its own could end
    // the state under another holder.
    if (m_ok)
        curl_global_cleanup();
}

InvalidParameterHandler::InvalidParameterHandler()
{
    TraceCall("SetInvalidParameterHandler");
}
InvalidParameterHandler::~InvalidParameterHandler()
{
    TraceCall("ResetInvalidParameterHandler");
}

void ActivateCrashDumpCollection()
{
    TraceCall("ActivateCrashDumpCollection");
}

void SetStandardThreadLocale()
{
    SetThreadLocale(GetUserDefaultLCID());
    TraceCall("SetStandardThreadLocale");
}
} // namespace quarnet
