#include "basalt/SieveSpeedByExternalClock.h"

#include <cmath>

namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;
}

void CSieveSpeedByExternalClock::SetSpeed(double fps)
{
    m_fps = std::isfinite(fps) && fps > 0 ? fps : 0;
}

void CSieveSpeedByExternalClock::OnStart()
{
    m_started = false;
    m_next = 0;
}

void CSieveSpeedByExternalClock::OnEvent(double t, int& drop)
{
    drop = 0;
    const double seconds = t * kSecondsPerDay;
    if (m_fps <= 0 || !std::isfinite(seconds))
        return;
    const double period = 1.0 / m_fps;
    // Half a period of tolerance absorbs the jitter of a source that runs at the target rate.
    // The first frame, and a frame dated before the last one kept (a clock set back), start the
    // grid afresh.
    if (!m_started || seconds < m_lastKept)
    {
        m_started = true;
        m_lastKept = seconds;
        m_next = seconds + period;
        return;
    }
    if (seconds + period / 2 < m_next)
    {
        drop = 1;
        return;
    }
    m_lastKept = seconds;
    m_next += period;
    if (m_next <= seconds)
        m_next = seconds + period; // far behind: the grid restarts at this frame
}

} // namespace quarnet
