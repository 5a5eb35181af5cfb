/*
 * Ties a subscriber's place in the hub to its lifetime; an out-of-range priority is clamped, so 7
 * registers as 2.
 */
#include "korvalis/shell/AppMessageSubscriber.h"

#include "korvalis/shell/AppMessageHub.h"

#include <algorithm>

namespace quarnet
{
AppMessageSubscriber::AppMessageSubscriber(int priority)
{
    AppMessageHub::Instance().Register(this, std::clamp(priority, 0, AppMessageHub::PriorityCount - 1));
}

AppMessageSubscriber::~AppMessageSubscriber()
{
    AppMessageHub::Instance().Unregister(this);
}
} // namespace quarnet
