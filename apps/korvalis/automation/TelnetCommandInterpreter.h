#pragma once
// The telnet command server through which other programs drive automation mode. It listens only
// when the settings say so ("TelnetServer", "Enabled"; port "Port"); the server itself comes with
// the automation work, so for now Start reads the settings and records the call (CallTrace.h).

namespace quarnet
{
class TelnetCommandInterpreter
{
public:
    TelnetCommandInterpreter() = default;
    ~TelnetCommandInterpreter();
    TelnetCommandInterpreter(const TelnetCommandInterpreter&) = delete;
    TelnetCommandInterpreter& operator=(const TelnetCommandInterpreter&) = delete;

    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    // Whether the settings ask for the server (read by Start).
    bool IsEnabled() const { return m_enabled; }
    int GetPort() const { return m_port; }

private:
    bool m_started = false;
    bool m_enabled = false;
    int m_port = 0;
};
} // namespace quarnet
