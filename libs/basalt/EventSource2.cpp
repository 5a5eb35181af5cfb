/*
 * Supplies the thread id that NotifySinks compares with its owner thread.
 */
#include "basalt/EventSource2.h"

#include "win/Sync.h"

namespace quarnet
{

DWORD CurrentEventThreadId()
{
    return GetCurrentThreadId();
}

} // namespace quarnet
