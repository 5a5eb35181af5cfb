/*
 * Keeps a time-ordered run of automation states behind one mutex, so that a reader can ask which
 * state held at a past moment. Add appends at the back and trims the front, first by age and then
 * by count; FindAt's binary search relies on the ascending order that Add keeps. The past time
 * starts at 0, so until IncreasePastTime raises it, Add leaves just the newest state.
 */
#include "kalo/core/AutomationCache.h"

#include "kalo/core/AutomationState.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
KaloAutomationCache::KaloAutomationCache(int64_t maxBufferSize) : m_maxBufferSize(std::max<int64_t>(1, maxBufferSize))
{
}

KaloAutomationCache::~KaloAutomationCache() = default;

void KaloAutomationCache::IncreasePastTime(double seconds)
{
    std::lock_guard guard(m_lock);
    if (seconds > m_pastTime)
        m_pastTime = seconds;
}

double KaloAutomationCache::GetPastTime() const
{
    std::lock_guard guard(m_lock);
    return m_pastTime;
}

bool KaloAutomationCache::IsEnoughCapacity(double framesPerSecond, int64_t& needed) const
{
    // GetPastTime takes the lock itself, and the mutex is not recursive, so m_lock must not be
    // held here.
    const double past = GetPastTime();
    needed = 0;
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        return true;
    // The current frame and every frame within the past time (a product a rounding step above a
    // whole number counts as that number).
    const double records = std::ceil(past * framesPerSecond - 1e-9) + 1;
    // 2 seconds at 30 frames per second need 61 records. Huge counts are capped before the cast,
    // which is undefined beyond the int64_t range.
    needed = records >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(records);
    return needed <= m_maxBufferSize;
}

void KaloAutomationCache::Add(double time, KaloAutomationState* state)
{
    std::lock_guard guard(m_lock);
    if (!m_states.empty() && time < m_states.back().first)
        m_states.clear();
    m_states.emplace_back(time, CRefcountPtr<KaloAutomationState>(state));
    // OLE dates count days, hence the division by the seconds of a day.
    const double oldest = time - m_pastTime / 86400.0;
    // The newest state at or before the oldest time needed stays: it is the value at that time.
    size_t drop = 0;
    // With 10 seconds of past and states at 0, 5, 12 and 20 seconds, the limit is 10: the state at
    // 0 goes and the one at 5 stays.
    while (drop + 1 < m_states.size() && m_states[drop + 1].first <= oldest)
        ++drop;
    // The buffer size wins over the past time.
    if (static_cast<int64_t>(m_states.size() - drop) > m_maxBufferSize)
        drop = m_states.size() - static_cast<size_t>(m_maxBufferSize);
    if (drop > 0)
        m_states.erase(m_states.begin(), m_states.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool KaloAutomationCache::FindAt(double time, double& stateTime, CRefcountPtr<KaloAutomationState>& state) const
{
    std::lock_guard guard(m_lock);
    // The search finds the first state later than the time, so the one before it is the answer;
    // among equal times that is the last added.
    auto after = std::upper_bound(m_states.begin(), m_states.end(), time,
                                  [](double t, const auto& entry) { return t < entry.first; });
    if (after == m_states.begin())
        return false;
    --after;
    stateTime = after->first;
    state = after->second;
    return true;
}

void KaloAutomationCache::Clear()
{
    std::lock_guard guard(m_lock);
    m_states.clear();
}

size_t KaloAutomationCache::GetCount() const
{
    std::lock_guard guard(m_lock);
    return m_states.size();
}
} // namespace quarnet
