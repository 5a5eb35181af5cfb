#include "korvalis/automation/RealtimeAutoStart.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
RealtimeAutoStart& RealtimeAutoStart::Instance()
{
    static RealtimeAutoStart* instance = new RealtimeAutoStart;
    return *instance;
}

void RealtimeAutoStart::Run()
{
    m_ran = true;
    TraceCall("RealtimeAutoStart::Run");
}
} // namespace quarnet
