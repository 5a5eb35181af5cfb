#include "korvalis/acquisition/GPSTracker.h"

#include "afx/WinApp.h"
#include "basalt/CallTrace.h"

namespace quarnet
{
GPSTracker::GPSTracker()
{
    if (CWinApp* app = AfxGetApp())
    {
        m_enabled = app->GetProfileInt("GPSTracker", "Enabled", 0) != 0 ? 1 : 0;
        m_port = app->GetProfileString("GPSTracker", "Port", "COM1");
    }
    TraceCall("GPSTracker::Instance");
}

GPSTracker& GPSTracker::Instance()
{
    static GPSTracker tracker;
    return tracker;
}
} // namespace quarnet
