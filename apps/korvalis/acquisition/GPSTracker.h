#pragma once
// The one GPS receiver reader of the program, created on first use and ended with the process. It
// reads its settings (section "GPSTracker": "Enabled", "Port"); the serial reader itself comes
// with the acquisition work.

#include "win/String.h"

namespace quarnet
{
class GPSTracker
{
public:
    static GPSTracker& Instance();

    int IsEnabled() const { return m_enabled; }
    const CString& GetPort() const { return m_port; }

private:
    GPSTracker();
    int m_enabled = 0;
    CString m_port;
};
} // namespace quarnet
