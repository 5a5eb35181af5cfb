#pragma once
// Thins a stream of frames to a target rate, judged by the frames' own time stamps (UTC dates, in
// days), not by when they arrive: a frame is kept when it is due on a grid of the target period
// that starts at the first frame after OnStart.

namespace quarnet
{
class CSieveSpeedByExternalClock
{
public:
    // Frames per second; a rate that is not a positive finite number keeps every frame.
    void SetSpeed(double fps);
    double GetSpeed() const { return m_fps; }
    // Starts the measurement afresh: the next frame is kept.
    void OnStart();
    // drop becomes nonzero when the frame at time t (a UTC date) is to be skipped.
    void OnEvent(double t, int& drop);

private:
    double m_fps = 0;
    bool m_started = false;
    double m_next = 0;     // seconds
    double m_lastKept = 0; // seconds
};

} // namespace quarnet
