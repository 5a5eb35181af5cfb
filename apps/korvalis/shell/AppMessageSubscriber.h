#pragma once
// Base of every object that receives application messages. Every subscriber gets every message
// and picks out the codes it cares about.

#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
class AppMessageSubscriber
{
public:
    // Priority 0, 1 or 2: every message reaches all subscribers of priority 0 first, then 1,
    // then 2. Values outside that range are taken as the nearest priority.
    explicit AppMessageSubscriber(int priority = 1);
    virtual ~AppMessageSubscriber();
    AppMessageSubscriber(const AppMessageSubscriber&) = delete;
    AppMessageSubscriber& operator=(const AppMessageSubscriber&) = delete;

    virtual void OnAppMessage(const AppMessage& message) = 0;

    // A subscriber that does not receive is skipped by every delivery, queued ones included.
    void EnableReceiving(int on) { m_receiving = on; }
    int IsReceiving() const { return m_receiving; }

private:
    int m_receiving = 1;
};
} // namespace quarnet
