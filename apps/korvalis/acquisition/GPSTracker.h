#pragma once
// The one GPS receiver reader of the program, created on first use and ended with the process. It
// keeps its settings in the profile section "GPSTracker" ("Enabled", "Port") and the last position
// the receiver reported, which the acquisition threads stamp on every live frame.

#include "basalt/GPSFrame.h"
#include "feedcore/GPSReader.h"
#include "win/String.h"

#include <mutex>

namespace quarnet
{
class GPSTracker : public IGPSListener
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

    // The reader's reports, on its thread.
    void OnPosition(const CGPSFrame& fix) override;
    void OnPositionLost() override;

    // Whether the serial reader runs (it is started only while enabled and its port opens).
    bool IsReaderRunning() const { return m_reader.IsRunning(); }

private:
    GPSTracker();
    ~GPSTracker() override;
    void RestartReader();

    CGPSReader m_reader;

    mutable std::mutex m_lock;
    int m_enabled = 0;
    CString m_port;
    CGPSFrame m_lastFix;
};

// Makes sure the global document's supply acquires and is live (automation start): false without
// a document or supply. A failing start throws as StartAcquisition does.
bool EnsureLiveAcquisition();
} // namespace quarnet
