#pragma once
// A frame-rate meter over the time stamps of a stream of frames.

namespace quarnet
{
// The frame rate of a stream from the median of its last intervals: `size` intervals are kept, and
// an interval longer than `gapSeconds` (or going back in time) starts the measurement afresh.
class MedianFrameRate
{
public:
    MedianFrameRate(int size, double gapSeconds);
    // A frame at time t (a UTC date, in days).
    void OnFrame(double t);
    // Frames per second; 0 until two frames were seen.
    double FrameRate() const;
    // The median interval in seconds, the time one frame stands for; 0 while unknown.
    double Delay() const;
    void Reset();

private:
    int m_size;
    double m_gap;
    bool m_hasLast = false;
    double m_last = 0; // seconds
    double m_intervals[64] = {};
    int m_count = 0;
    int m_position = 0;
};

} // namespace quarnet
