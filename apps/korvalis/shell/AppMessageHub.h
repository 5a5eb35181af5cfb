#pragma once
// The one broadcast channel of the program, on the main thread. It is reached only through
// AppMessageSender and AppMessageSubscriber; Instance() is public so that the application's
// static construction can make sure the hub outlives every static sender and subscriber.
//
// Delivery is synchronous and re-entrant: an immediate message sent from inside a handler reaches
// every subscriber before the outer delivery goes on. A message sent as not immediate while a
// delivery runs is queued and delivered, in sending order, once the outermost delivery is done.
// If a handler throws, the hub's state is restored and the exception reaches the sender; queued
// messages then wait for the next outermost delivery.

#include "korvalis/shell/AppMessage.h"

#include <deque>
#include <vector>

namespace quarnet
{
class AppMessageSubscriber;

class AppMessageHub
{
public:
    static AppMessageHub& Instance();

    AppMessageHub(const AppMessageHub&) = delete;
    AppMessageHub& operator=(const AppMessageHub&) = delete;

private:
    friend class AppMessageSender;
    friend class AppMessageSubscriber;

    static constexpr int PriorityCount = 3;

    AppMessageHub() = default;
    ~AppMessageHub() = default;

    void Register(AppMessageSubscriber* subscriber, int priority);
    void Unregister(AppMessageSubscriber* subscriber);
    void Dispatch(const AppMessage& message, int immediate);
    void Deliver(const AppMessage& message);
    void DeliverToAll(const AppMessage& message);
    void ForgetSource(const AppMessageSender* sender);

    // A delivery in progress; frames live on the stack and are chained from the innermost, so a
    // sender destroyed by a handler is not called back when its own delivery ends.
    struct Delivery
    {
        AppMessage message;
        Delivery* outer;
    };

    // Removed subscribers leave a null slot; the lists never shrink, so indexes stay valid while
    // a delivery walks them.
    std::vector<AppMessageSubscriber*> m_lists[PriorityCount];
    std::deque<AppMessage> m_queue;
    int m_dispatching = 0;
    Delivery* m_innermost = nullptr;
};
} // namespace quarnet
