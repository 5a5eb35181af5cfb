#pragma once
// When the synthetic source's next frame is due. Each frame is due one period after the previous
// one was due, not after it was built, so waking up late by a little (a wait rounded up to whole
// milliseconds, the scheduler's latency) does not lower the rate. A worker that fell behind by a
// whole period or more starts timing afresh from now: lateness beyond one period is not caught up
// with a burst of frames.

namespace quarnet
{
class FramePacer
{
public:
    // Times from now; the next frame is due one period later.
    void Restart(double nowMs) { m_lastDueMs = nowMs; }
    // Whether a frame is due at now with the period; when it is, it counts as built.
    bool TakeDue(double nowMs, double periodMs);
    // Milliseconds from now until the next frame is due; 0 when it is due.
    double Remaining(double nowMs, double periodMs) const;

private:
    double m_lastDueMs = 0;
};
} // namespace quarnet
