/*
 * Counts nested disables in one atomic number; an enable without a matching disable leaves it at
 * zero.
 */
#include "basalt/AcceleratorsState.h"

#include <atomic>

namespace quarnet
{
namespace
{
std::atomic<int> g_disabled{0};
}

void DisableAccelerators()
{
    ++g_disabled;
}

void EnableAccelerators()
{
    int current = g_disabled.load();
    while (current > 0 && !g_disabled.compare_exchange_weak(current, current - 1))
    {
    }
}

bool IsAcceleratorsDisabled()
{
    return g_disabled.load() > 0;
}
} // namespace quarnet
