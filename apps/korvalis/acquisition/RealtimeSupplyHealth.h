#pragma once
// Watches a running supply's connection: when a camera stops delivering new frames it reports the
// connection as lost, asks the supply's observers whether to reconnect and then reconnects the
// camera periodically, and reports the connection as restored when frames flow again. Lives from
// the supply's start of acquisition to its stop; everything runs on the main thread.

#include "basalt/TickCounter.h"
#include "feedcore/RealtimeSource.h"
#include "korvalis/shell/AppMessageSubscriber.h"
#include "win/String.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace quarnet
{
class CThermo;
class RealtimeSupply;

class RealtimeSupplyHealth : public AppMessageSubscriber
{
public:
    // Reads the "Health" settings, starts the check timer and takes the source's settings and
    // cameras.
    explicit RealtimeSupplyHealth(RealtimeSupply* supply);
    ~RealtimeSupplyHealth() override;

    // A raw frame the supply's window took.
    void OnFrame(const CThermo* frame);
    // Imager events 0, 4 and 5.
    void RereadSettings();
    void Pause();
    void Resume();
    bool HasFailed() const { return m_failed != 0; }

    void OnAppMessage(const AppMessage& message) override;
    // The check timer's tick: checks only when the program was idle within the last 200 ms.
    void OnCheckTimer();

    struct Camera
    {
        ThermoImageSourceId index = 0;
        CString name;
        uint64_t lastFrameNumber = 0;
        CTickCounter noFrames;
    };
    const std::vector<Camera>& GetCameras() const { return m_cameras; }

private:
    void Check();
    void ReportLoss(const std::vector<const Camera*>& stale);
    void ReportRestoration();
    void TryReconnect(const std::vector<const Camera*>& stale);
    void KillCheckTimer();

    RealtimeSupply* m_supply;
    double m_noFramesTimeout = 2.0; // seconds
    int m_reconnectPeriodMs = 10000;
    int m_settlePeriodMs = 5000;
    int m_paused = 0;
    CTickCounter m_pauseTimer;
    CTickCounter m_idleTimer;
    uintptr_t m_checkTimer = 0;
    ThermoSourceSettings m_settings;
    std::vector<Camera> m_cameras;
    // The cameras whose loss was reported, by index and name.
    std::vector<std::pair<ThermoImageSourceId, CString>> m_reported;
    CTickCounter m_reconnectTimer;
    CTickCounter m_lostTimer;
    int m_failed = 0;
};
} // namespace quarnet
