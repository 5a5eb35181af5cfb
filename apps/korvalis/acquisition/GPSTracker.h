#pragma once
// The one GPS receiver reader of the program, created on first use and ended with the process. It
// keeps its settings in the profile section "GPSTracker" ("Enabled", "Port") and the last position
// the receiver reported. The serial reader itself comes with the acquisition work; until then
// positions arrive through OnPosition.

#include "basalt/GPSFrame.h"
#include "win/String.h"

#include <mutex>

namespace quarnet
{
class GPSTracker
{
public:
    static GPSTracker& Instance();

    int IsEnabled() const;
    CString GetPort() const;
    // Stores both and restarts the reader when the flag (as a truth value) or the port text
    // changed; otherwise nothing.
    void SetSettings(int enabled, const CString& port);
    // False while disabled or without a valid fix; otherwise the last fix.
    bool GetLastFix(CGPSFrame& fix) const;

    // The reader's reports.
    void OnPosition(const CGPSFrame& fix);
    void OnPositionLost();

private:
    GPSTracker();
    void RestartReader();

    mutable std::mutex m_lock;
    int m_enabled = 0;
    CString m_port;
    CGPSFrame m_lastFix;
};
} // namespace quarnet
