/*
 * Leaves a trace record of the call and ignores its argument.
 */
#include "omnikit/OmnikitInit.h"

#include "basalt/CallTrace.h"

namespace quarnet
{
void OmnikitInit(void*)
{
    TraceCall("OmnikitInit");
}
} // namespace quarnet
