#include "korvalis/automation/TelnetCommandInterpreter.h"

#include "afx/WinApp.h"
#include "basalt/CallTrace.h"

namespace quarnet
{
TelnetCommandInterpreter::~TelnetCommandInterpreter()
{
    if (m_started)
        Stop();
}

void TelnetCommandInterpreter::Start()
{
    if (CWinApp* app = AfxGetApp())
    {
        m_enabled = app->GetProfileInt("TelnetServer", "Enabled", 0) != 0;
        m_port = static_cast<int>(app->GetProfileInt("TelnetServer", "Port", 0));
    }
    m_started = true;
    TraceCall("TelnetCommandInterpreter::Start");
}

void TelnetCommandInterpreter::Stop()
{
    m_started = false;
    TraceCall("TelnetCommandInterpreter::Stop");
}
} // namespace quarnet
