#include "kalo/core/AutomationCache.h"

#include "kalo/core/AutomationState.h"

#include <algorithm>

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
