/*
 * Holds the settings and the last position of a serial GPS receiver. The constructor and
 * SetSettings both end in RestartReader, which runs the reader for the current port; its reports
 * arrive in OnPosition and OnPositionLost, and GetLastFix hands out a copy. One lock guards the
 * flag, the port and the fix, and it is not held while the reader is stopped or started.
 */
#include "korvalis/acquisition/GPSTracker.h"

#include "afx/WinApp.h"
#include "basalt/CallTrace.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/CodePage.h"

#include <string_view>

namespace quarnet
{
namespace
{
constexpr const char* kSection = "GPSTracker";
// A serial port name is short; a longer stored text is not one.
constexpr int kMaxPortLength = 64;
} // namespace

GPSTracker::GPSTracker()
{
    if (CWinApp* app = AfxGetApp())
    {
        m_enabled = app->GetProfileInt(kSection, "Enabled", 0) != 0 ? 1 : 0;
        const CString port = app->GetProfileString(kSection, "Port", "");
        // A hand-edited port that is no text of ours is ignored; the default stays.
        if (port.GetLength() <= kMaxPortLength &&
            win::IsValidUtf8(std::string_view(port.GetString(), static_cast<size_t>(port.GetLength()))))
            m_port = port;
    }
    TraceCall("GPSTracker::Instance");
    RestartReader();
}

GPSTracker::~GPSTracker()
{
    // m_lock and m_lastFix are declared after m_reader and so are destroyed before it; the reader
    // must stop first because its reports use them.
    m_reader.Stop();
}

GPSTracker& GPSTracker::Instance()
{
    static GPSTracker tracker;
    return tracker;
}

int GPSTracker::IsEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_enabled;
}

CString GPSTracker::GetPort() const
{
    std::lock_guard guard(m_lock);
    return m_port;
}

void GPSTracker::SetSettings(int enabled, const CString& port)
{
    {
        // The scope ends before RestartReader, which takes this non-recursive lock again.
        std::lock_guard guard(m_lock);
        if ((enabled != 0) == (m_enabled != 0) && port == m_port)
            return;
        m_enabled = enabled != 0 ? 1 : 0;
        m_port = port;
        // A position from the old settings must not pass for one from the new port.
        m_lastFix = CGPSFrame();
    }
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileInt(kSection, "Enabled", enabled != 0 ? 1 : 0);
        app->WriteProfileString(kSection, "Port", port);
    }
    RestartReader();
}

bool GPSTracker::GetLastFix(CGPSFrame& fix) const
{
    std::lock_guard guard(m_lock);
    // A default CGPSFrame stands for "no fix", as set by OnPositionLost and SetSettings.
    if (!m_enabled || !m_lastFix.IsValid())
        return false;
    fix = m_lastFix;
    return true;
}

void GPSTracker::OnPosition(const CGPSFrame& fix)
{
    std::lock_guard guard(m_lock);
    m_lastFix = fix;
}

void GPSTracker::OnPositionLost()
{
    std::lock_guard guard(m_lock);
    m_lastFix = CGPSFrame();
}

void GPSTracker::RestartReader()
{
    // Done without m_lock, because the reader's reports take that lock on their own thread.
    m_reader.Stop();
    CString port;
    {
        std::lock_guard guard(m_lock);
        if (!m_enabled)
            return;
        port = m_port;
    }
    m_reader.SetComPort(port);
    // A port that does not open leaves the tracker without a fix; nothing is reported.
    m_reader.Start(this);
}

bool EnsureLiveAcquisition()
{
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    RealtimeSupply* supply = document ? document->GetRealtimeSupply() : nullptr;
    if (!supply)
        return false;
    // Acquisition is started before the supply is switched to live; each step is skipped when
    // already done.
    if (!supply->IsAcquiring())
        supply->StartAcquisition();
    if (!supply->IsLive())
        supply->SetLive(1);
    return true;
}
} // namespace quarnet
