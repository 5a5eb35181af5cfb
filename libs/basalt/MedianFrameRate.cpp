/*
 * Turns time stamps into intervals in seconds and keeps the latest in a ring. Delay takes their
 * median, so a single late frame hardly moves the result, and FrameRate is its reciprocal.
 */
#include "basalt/MedianFrameRate.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
namespace
{
constexpr double kSecondsPerDay = 86400.0;
}

// The size is held to 1..64 because m_intervals has 64 slots; a gap of 0 turns the gap test off.
MedianFrameRate::MedianFrameRate(int size, double gapSeconds)
    : m_size(std::clamp(size, 1, 64)), m_gap(gapSeconds > 0 ? gapSeconds : 0)
{
}

void MedianFrameRate::OnFrame(double t)
{
    const double seconds = t * kSecondsPerDay;
    if (!std::isfinite(seconds))
        return;
    if (m_hasLast)
    {
        const double interval = seconds - m_last;
        if (interval < 0 || (m_gap > 0 && interval > m_gap))
        {
            m_count = 0;
            m_position = 0;
        }
        else
        {
            m_intervals[m_position] = interval;
            m_position = (m_position + 1) % m_size;
            m_count = std::min(m_count + 1, m_size);
        }
    }
    // A frame that emptied the ring still becomes the start of the next interval.
    m_hasLast = true;
    m_last = seconds;
}

double MedianFrameRate::Delay() const
{
    if (m_count == 0)
        return 0;
    // Asked for every live frame: the copy is sorted on the stack, without asking for memory.
    double sorted[sizeof m_intervals / sizeof m_intervals[0]];
    // The ring fills from slot 0, so the first m_count slots are the valid ones even before it is
    // full.
    std::copy(m_intervals, m_intervals + m_count, sorted);
    std::sort(sorted, sorted + m_count);
    const int middle = m_count / 2;
    // Intervals 0.04, 0.04, 0.05 and 0.2 give (0.04 + 0.05) / 2 = 0.045.
    return m_count % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double MedianFrameRate::FrameRate() const
{
    const double delay = Delay();
    return delay > 0 ? 1.0 / delay : 0;
}

void MedianFrameRate::Reset()
{
    m_hasLast = false;
    m_count = 0;
    m_position = 0;
}

} // namespace quarnet
