#pragma once
// A display range that glides towards each newly computed range instead of jumping, so that the
// colours of a playing sequence do not flicker from frame to frame. How far it moves depends on
// the time passed since the last step: after kHalfLifeMs it has covered half the distance.

#include <cstdint>

namespace quarnet
{

// Where the smoothing takes its time from: the steady clock by default, the frame times of an
// export while one runs.
class SmoothRangeTimeSource
{
public:
    virtual ~SmoothRangeTimeSource() = default;
    // Milliseconds on any monotonic scale.
    virtual int64_t GetTimeMs() = 0;
};

class SmoothRange
{
public:
    static constexpr double kHalfLifeMs = 400.0;

    SmoothRange() = default;

    // Null returns to the steady clock. The source is not owned and must outlive its use.
    void SetTimeSource(SmoothRangeTimeSource* source);
    SmoothRangeTimeSource* GetTimeSource() const { return m_source; }

    // The range becomes min..max at once.
    void SetRange(double min, double max);
    // Moves towards min..max by the share the time since the last step allows; the first range
    // (or one after an invalid range) is taken at once.
    void SmoothenRange(double min, double max);

    bool IsValid() const { return m_valid; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

private:
    int64_t Now();

    SmoothRangeTimeSource* m_source = nullptr;
    bool m_valid = false;
    double m_min = 0;
    double m_max = 0;
    int64_t m_lastTime = 0;
};

} // namespace quarnet
