/*
 * Start-up here leaves a trace entry and does nothing else.
 */
#include "kalop/KalopInit.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
void KaloProprietaryInit()
{
    TraceCall("KaloProprietaryInit");
}
} // namespace quarnet
