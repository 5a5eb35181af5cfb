#include "basalt/EventSource2.h"

#include <unistd.h>

namespace quarnet
{

DWORD CurrentEventThreadId()
{
    return static_cast<DWORD>(gettid());
}

} // namespace quarnet
