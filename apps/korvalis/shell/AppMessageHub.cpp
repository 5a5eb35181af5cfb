#include "korvalis/shell/AppMessageHub.h"

#include "korvalis/shell/AppMessageSender.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <cstddef>

namespace quarnet
{
AppMessageHub& AppMessageHub::Instance()
{
    // Built on first use and destroyed at exit after every sender and subscriber, because each
    // of them reaches the hub in its constructor. What is still queued at exit is not delivered.
    static AppMessageHub hub;
    return hub;
}

void AppMessageHub::Register(AppMessageSubscriber* subscriber, int priority)
{
    auto& list = m_lists[priority];
    for (auto& slot : list)
    {
        if (!slot)
        {
            slot = subscriber;
            return;
        }
    }
    list.push_back(subscriber);
}

void AppMessageHub::Unregister(AppMessageSubscriber* subscriber)
{
    for (auto& list : m_lists)
        for (auto& slot : list)
            if (slot == subscriber)
                slot = nullptr;
}

void AppMessageHub::Dispatch(const AppMessage& message, int immediate)
{
    if (!message.source)
        return;
    if (immediate || !m_dispatching)
        Deliver(message);
    else
        m_queue.push_back(message);
}

void AppMessageHub::Deliver(const AppMessage& message)
{
    const bool outermost = !m_dispatching;
    DeliverToAll(message);
    if (!outermost)
        return;
    // Queued messages go out in sending order, each as an outermost delivery of its own; what
    // their handlers queue is appended and goes out in the same loop.
    while (!m_queue.empty())
    {
        const AppMessage next = m_queue.front();
        m_queue.pop_front();
        if (next.source)
            DeliverToAll(next);
    }
}

void AppMessageHub::DeliverToAll(const AppMessage& message)
{
    Delivery frame{message, m_innermost};
    struct Restore
    {
        AppMessageHub& hub;
        Delivery& frame;
        int dispatching;
        ~Restore()
        {
            hub.m_innermost = frame.outer;
            hub.m_dispatching = dispatching;
        }
    } restore{*this, frame, m_dispatching};
    m_innermost = &frame;
    m_dispatching = 1;

    for (auto& subscribers : m_lists)
    {
        // The length and the array are read again for every slot: handlers may register and
        // remove subscribers, and a registration may move the array.
        for (std::size_t i = 0; i < subscribers.size(); ++i)
        {
            AppMessageSubscriber* subscriber = subscribers[i];
            if (subscriber && subscriber->IsReceiving())
                subscriber->OnAppMessage(frame.message);
        }
    }
    if (frame.message.source)
        frame.message.source->OnAppMessageSent(frame.message);
}

void AppMessageHub::ForgetSource(const AppMessageSender* sender)
{
    for (auto& queued : m_queue)
        if (queued.source == sender)
            queued.source = nullptr;
    for (Delivery* d = m_innermost; d; d = d->outer)
        if (d->message.source == sender)
            d->message.source = nullptr;
}
} // namespace quarnet
