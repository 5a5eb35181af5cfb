#include "rtl_synthetic/FramePacer.h"

namespace quarnet
{
bool FramePacer::TakeDue(double nowMs, double periodMs)
{
    // The due time is computed as Remaining computes it, so the two never disagree by a rounding.
    const double due = m_lastDueMs + periodMs;
    if (nowMs < due)
        return false;
    // A whole period missed besides this frame's: the next one is timed from now.
    m_lastDueMs = nowMs - due >= periodMs ? nowMs : due;
    return true;
}

double FramePacer::Remaining(double nowMs, double periodMs) const
{
    const double remaining = m_lastDueMs + periodMs - nowMs;
    return remaining > 0 ? remaining : 0;
}
} // namespace quarnet
