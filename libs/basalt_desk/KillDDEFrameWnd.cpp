/*
 * Records the call in the trace and does nothing else.
 */
#include "basalt_desk/KillDDEFrameWnd.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
void CKillDDEFrameWnd::KillDDE()
{
    TraceCall("CKillDDEFrameWnd::KillDDE");
}
} // namespace quarnet
