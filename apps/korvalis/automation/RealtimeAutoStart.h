#pragma once
// What the program starts by itself at the end of its start-up, as the project's "AutoStart"
// section says: the camera connection with live acquisition (the project's camera, retried until
// it answers when automation mode is to start too). Automation mode and the password lock are not
// part of the program yet. The run is recorded (CallTrace.h).

namespace quarnet
{
class RealtimeAutoStart
{
public:
    static RealtimeAutoStart& Instance();
    void Run();
    bool HasRun() const { return m_ran; }

    // "StartImageAcquisition" (default 1) and "StartProcessControlMode" (default 0) of the master
    // project's "AutoStart" section, read afresh.
    static bool GetStartImageAcquisition();
    static bool GetStartProcessControlMode();
    // Connects the configured camera; with keepTrying until it answers or the user cancels.
    bool StartImageAcquisition(bool keepTrying);

private:
    RealtimeAutoStart() = default;
    bool m_ran = false;
};
} // namespace quarnet
