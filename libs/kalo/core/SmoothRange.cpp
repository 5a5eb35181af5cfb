#include "kalo/core/SmoothRange.h"

#include <chrono>
#include <cmath>

namespace quarnet
{

void SmoothRange::SetTimeSource(SmoothRangeTimeSource* source)
{
    m_source = source;
    // The two clocks share no scale: the next step starts from here.
    m_lastTime = Now();
}

int64_t SmoothRange::Now()
{
    if (m_source)
        return m_source->GetTimeMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SmoothRange::SetRange(double min, double max)
{
    m_min = min;
    m_max = max;
    m_valid = std::isfinite(min) && std::isfinite(max);
    m_lastTime = Now();
}

void SmoothRange::SmoothenRange(double min, double max)
{
    if (!m_valid || !std::isfinite(min) || !std::isfinite(max))
    {
        SetRange(min, max);
        return;
    }
    const int64_t now = Now();
    // A clock that went back (a new export, a replaced source) counts as no time passed.
    const double elapsed = now > m_lastTime ? static_cast<double>(now - m_lastTime) : 0.0;
    m_lastTime = now;
    const double share = 1.0 - std::exp2(-elapsed / kHalfLifeMs);
    m_min += (min - m_min) * share;
    m_max += (max - m_max) * share;
}

} // namespace quarnet
