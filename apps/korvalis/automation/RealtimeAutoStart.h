#pragma once
// What the program starts by itself at the end of its start-up: the camera connection with live
// acquisition, automation mode and the password lock, as the project's "AutoStart" section says.
// Until acquisition and automation exist in the program nothing is configured to start; the run
// is recorded (CallTrace.h).

namespace quarnet
{
class RealtimeAutoStart
{
public:
    static RealtimeAutoStart& Instance();
    void Run();
    bool HasRun() const { return m_ran; }

private:
    RealtimeAutoStart() = default;
    bool m_ran = false;
};
} // namespace quarnet
