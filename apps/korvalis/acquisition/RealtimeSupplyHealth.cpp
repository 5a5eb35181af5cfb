/*
 * Turns the arrival of frames into a verdict on each camera. Frames taken by the supply restart a
 * per-camera silence counter, and a thread timer periodically compares those counters with the
 * allowed silence. A camera over the limit is first reported as lost and, after a waiting period,
 * offered to the observers for reconnection. Pausing, resuming and reconnecting share the same
 * tick counters, so resetting one of them also moves the moment of the next verdict or attempt.
 */
#include "korvalis/acquisition/RealtimeSupplyHealth.h"

#include "afx/Cursor.h"
#include "afx/Wnd.h"
#include "basalt/AppConfig.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "korvalis/automation/SystemLog.h"
#include "korvalis/document/ThermoDoc.h"
#include "win/Time.h"

#include <algorithm>
#include <map>

namespace quarnet
{
namespace
{
constexpr const char* kSection = "Health";
constexpr int64_t kIdleWindowMs = 200;
constexpr int64_t kLongestPauseMs = 30000;

// The monitor of each running check timer, by timer identifier.
std::map<UINT_PTR, RealtimeSupplyHealth*>& TimerMap()
{
    static std::map<UINT_PTR, RealtimeSupplyHealth*> map;
    return map;
}

void OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    // KillTimer leaves WM_TIMER messages that are already posted in the queue, so a tick may find
    // its monitor gone from the map.
    const auto found = TimerMap().find(id);
    if (found != TimerMap().end())
        found->second->OnCheckTimer();
}

FILETIME UtcNow()
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return now;
}

CString Formatted(const char* key, const char* text, const CString& value)
{
    CString line;
    // The translated text has to keep exactly one %s, because Format gets a single string
    // argument.
    line.Format(TranslateText(key, text).GetString(), value.GetString());
    return line;
}

// An image without automation state yields 0, the same value a camera starts with, so it does not
// count as a new frame.
uint64_t FrameNumberOf(const CThermo* image)
{
    const KaloAutomationState* state = GetThermoAutomationState(image);
    return state ? state->GetFrameNumber() : 0;
}
} // namespace

RealtimeSupplyHealth::RealtimeSupplyHealth(RealtimeSupply* supply) : AppMessageSubscriber(1), m_supply(supply)
{
    m_noFramesTimeout = AppConfig::GetInt(kSection, "NoFramesTimeoutMs", 2000) / 1000.0;
    m_reconnectPeriodMs = AppConfig::GetInt(kSection, "CameraReconnectPeriodMs", 10000);
    m_settlePeriodMs = AppConfig::GetInt(kSection, "AfterCameraReconnectSettlePeriodMs", 5000);
    const int checkPeriodMs = AppConfig::GetInt(kSection, "CheckPeriodMs", 1000);
    KillCheckTimer();
    // Without a window the system picks the identifier and ticks arrive through this thread's
    // message loop. A result of 0 means no timer, and then no checks run.
    m_checkTimer = ::SetTimer(nullptr, 0, static_cast<UINT>(std::max(1, checkPeriodMs)), &OnTimer);
    if (m_checkTimer)
        TimerMap()[m_checkTimer] = this;

    ThermoImageSource* source = m_supply ? m_supply->GetImageSource() : nullptr;
    if (source)
        source->GetSettings(m_settings);
    // A camera group reports as its one connection here: no group source exists.
    Camera camera;
    camera.index = 0;
    camera.name = source ? GetConnectedImagerName(source) : CString();
    m_cameras.push_back(camera);
}

RealtimeSupplyHealth::~RealtimeSupplyHealth()
{
    KillCheckTimer();
}

void RealtimeSupplyHealth::KillCheckTimer()
{
    if (!m_checkTimer)
        return;
    ::KillTimer(nullptr, m_checkTimer);
    TimerMap().erase(m_checkTimer);
    m_checkTimer = 0;
}

void RealtimeSupplyHealth::OnFrame(const CThermo* frame)
{
    if (!frame || m_cameras.empty())
        return;
    const CompositeThermo composite = CompositeThermo::Of(frame);
    for (int i = 0; i < composite.GetImageCount(); ++i)
    {
        const CThermo* image = composite.GetImage(i);
        if (!image)
            continue;
        Camera* camera = nullptr;
        // With a single entry every image of the frame is credited to it, whatever its position;
        // matching by index applies only to several entries.
        if (m_cameras.size() == 1)
            camera = &m_cameras.front();
        else
            for (Camera& c : m_cameras)
                if (c.index == i)
                    camera = &c;
        if (!camera)
            continue;
        const uint64_t number = FrameNumberOf(image);
        // Any change counts, not just an increase, so a source that restarts its numbering still
        // counts as delivering.
        if (number != camera->lastFrameNumber)
        {
            camera->lastFrameNumber = number;
            camera->noFrames.Reset();
        }
    }
}

void RealtimeSupplyHealth::RereadSettings()
{
    ThermoImageSource* source = m_supply ? m_supply->GetImageSource() : nullptr;
    // Read into a local first, so that a failed read keeps the last good settings for a later
    // reconnect.
    ThermoSourceSettings settings;
    if (source && source->GetSettings(settings))
        m_settings = settings;
}

void RealtimeSupplyHealth::Pause()
{
    m_paused = 1;
    m_pauseTimer.Reset();
}

// Restarts the silence counters so the time spent paused is not held against the cameras, and the
// reconnect timer so that the settle period applies again.
void RealtimeSupplyHealth::Resume()
{
    m_paused = 0;
    m_pauseTimer.Reset();
    m_reconnectTimer.Reset();
    for (Camera& camera : m_cameras)
        camera.noFrames.Reset();
}

void RealtimeSupplyHealth::OnAppMessage(const AppMessage& message)
{
    if (message.code == AppMsg::Idle)
        m_idleTimer.Reset();
}

void RealtimeSupplyHealth::OnCheckTimer()
{
    // A busy main thread delays frames as much as a lost camera does: no verdict then.
    if (m_idleTimer.GetElapsed() < kIdleWindowMs)
        Check();
}

void RealtimeSupplyHealth::Check()
{
    if (m_paused)
    {
        if (m_pauseTimer.GetElapsed() < kLongestPauseMs)
            return;
        // A pause that is never resumed ends here after 30 s. Unlike Resume, this leaves the
        // silence counters running, so silence during the pause counts.
        m_paused = 0;
    }
    double fps = 0;
    if (m_supply)
        fps = FrameRateWithUnitToFPS(m_supply->GetSettings().FrameRate, m_supply->GetSettings().FrameRateUnit);
    // One frame period is added to the timeout so slow rates are not taken for a loss: at 0.1 fps
    // the limit is 10 + 2 = 12 s with the default timeout, at 60 fps about 2.017 s. A rate of 0
    // leaves the timeout alone.
    const double framePeriod = fps > 0 ? 1.0 / fps : 0.0;
    std::vector<const Camera*> stale;
    for (const Camera& camera : m_cameras)
        if (static_cast<double>(camera.noFrames.GetElapsed()) / 1000.0 > framePeriod + m_noFramesTimeout)
            stale.push_back(&camera);

    if (stale.empty())
    {
        if (m_failed)
        {
            ReportRestoration();
            m_reported.clear();
        }
        return;
    }
    // Gives cameras time to deliver again after a reconnect or Resume before a loss is reported.
    if (m_reconnectTimer.GetElapsed() < m_settlePeriodMs)
        return;
    // A loss is reported once per camera, not on every tick. When a further camera goes silent,
    // the whole current set is reported again, which also restarts the wait before reconnecting.
    const bool newLoss =
        std::any_of(stale.begin(), stale.end(),
                    [&](const Camera* camera)
                    {
                        return std::find(m_reported.begin(), m_reported.end(),
                                         std::make_pair(camera->index, camera->name)) == m_reported.end();
                    });
    if (newLoss)
    {
        ReportLoss(stale);
        m_reported.clear();
        for (const Camera* camera : stale)
            m_reported.emplace_back(camera->index, camera->name);
    }
    // With the default 10 s, the first attempt comes at least 10 s after the report, and later
    // ones at least 10 s after the previous attempt ended, since the timer is reset after
    // TryReconnect returns. A round without votes also uses up the period.
    if (m_lostTimer.GetElapsed() < m_reconnectPeriodMs || m_reconnectTimer.GetElapsed() < m_reconnectPeriodMs)
        return;
    TryReconnect(stale);
    m_reconnectTimer.Reset();
}

void RealtimeSupplyHealth::ReportLoss(const std::vector<const Camera*>& stale)
{
    m_lostTimer.Reset();
    // Set before the observers are told, so HasFailed already answers true inside
    // OnConnectionLost.
    m_failed = 1;
    CString names;
    for (const Camera* camera : stale)
    {
        if (!names.IsEmpty())
            names += ", ";
        names += camera->name;
    }
    SystemLog::Instance().AddError(Formatted("QV001914", "Connection to camera(s) '%s' was lost.", names), UtcNow());
    if (!m_supply)
        return;
    m_supply->Fire(&RealtimeSupplyEventSink::OnConnectionLost, m_supply);
    if (ThermoDoc* document = m_supply->GetDocument())
        document->UpdateTitle(nullptr);
}

void RealtimeSupplyHealth::ReportRestoration()
{
    m_failed = 0;
    if (!m_supply)
        return;
    m_supply->Fire(&RealtimeSupplyEventSink::OnConnectionRestored, m_supply);
    if (ThermoDoc* document = m_supply->GetDocument())
        document->UpdateTitle(nullptr);
}

void RealtimeSupplyHealth::TryReconnect(const std::vector<const Camera*>& stale)
{
    if (!m_supply)
        return;
    std::vector<ThermoImageSourceId> cameras;
    for (const Camera* camera : stale)
        cameras.push_back(camera->index);
    int vote = 0;
    m_supply->Fire(
        [](RealtimeSupplyEventSink* sink, RealtimeSupply* supply, const std::vector<ThermoImageSourceId>& ids,
           int* votes)
        {
            // Each observer gets its own answer starting at 0, so one that leaves or writes 0
            // cannot cancel another's yes; a single yes is enough.
            int answer = 0;
            sink->OnReconnecting(supply, ids, answer);
            if (answer)
                *votes = 1;
        },
        m_supply, cameras, &vote);
    if (!vote)
        return;
    RealtimeSupplyThread* thread = m_supply->GetThread();
    for (const Camera* camera : stale)
    {
        SystemLog::Instance().AddInfo(Formatted("QV001911", "Trying to reconnect to %s...", camera->name), UtcNow());
        // The result only selects the log entry. The camera's silence counter is left alone, so
        // the loss stays in force until new frames arrive or Resume resets the counters.
        int reconnected = 0;
        {
            CWaitCursor wait;
            reconnected = Reconnect(m_supply->GetImageSource(), camera->index, m_settings,
                                    thread ? thread->GetFrameBuffer() : nullptr);
        }
        if (reconnected)
            SystemLog::Instance().AddInfo(
                Formatted("QV001912", "Connection to %s was successfully restored.", camera->name), UtcNow());
        else
            SystemLog::Instance().AddError(Formatted("QV001913", "Reconnecting to %s failed.", camera->name), UtcNow());
    }
}
} // namespace quarnet
