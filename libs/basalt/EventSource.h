#pragma once
// EventSourceT<Sink>: calls one operation of a typed sink interface on every registered sink.
// The sink list lives in shared, reference-counted data, so a delivery survives sinks removing
// themselves or others, and even the source being destroyed by one of its sinks.

#include "basalt/RefCount.h"

#include <functional>
#include <mutex>
#include <vector>

namespace quarnet
{

template <class Sink> class EventSourceT
{
public:
    class EventSourceImplData : public IRefCounterT<CRefCountMultiThreadModel>
    {
    public:
        std::vector<Sink*> m_sinks; // a slot may be null
        bool m_silent = false;
        Sink* m_redirect = nullptr; // when set, events go to it alone
        bool m_firing = false;
        // Held while sinks run; re-entrant, so a sink may add, remove or fire on the same thread.
        std::recursive_mutex m_lock;
    };

    EventSourceT() : m_data(new EventSourceImplData) {}
    // A copy of an object is a new source: it does not inherit the original's sinks.
    EventSourceT(const EventSourceT&) : m_data(new EventSourceImplData) {}
    EventSourceT& operator=(const EventSourceT&) { return *this; }
    virtual ~EventSourceT() = default;

    // Appends the sink; outside a delivery, slots emptied by RemoveSink are dropped first.
    void AddSink(Sink& sink) const
    {
        std::lock_guard lock(m_data->m_lock);
        auto& sinks = m_data->m_sinks;
        if (!m_data->m_firing)
            std::erase(sinks, nullptr);
        sinks.push_back(&sink);
    }

    // Empties the sink's first slot; safe during a delivery.
    void RemoveSink(Sink& sink) const
    {
        std::lock_guard lock(m_data->m_lock);
        for (auto& slot : m_data->m_sinks)
            if (slot == &sink)
            {
                slot = nullptr;
                return;
            }
    }

    // While silent nothing is delivered. Returns the previous setting.
    bool SetSilent(bool silent) const
    {
        std::lock_guard lock(m_data->m_lock);
        const bool previous = m_data->m_silent;
        m_data->m_silent = silent;
        return previous;
    }

    // While set, every event goes to this sink alone (null ends the redirection).
    void SetRedirectSink(Sink* sink) const
    {
        std::lock_guard lock(m_data->m_lock);
        m_data->m_redirect = sink;
    }

    bool IsFiring() const
    {
        std::lock_guard lock(m_data->m_lock);
        return m_data->m_firing;
    }

    // Calls op (a member of Sink, or anything invocable with a Sink* first) with the arguments on
    // the sinks registered when the delivery starts, in order; sinks removed meanwhile are skipped.
    template <class Op, class... Args> void Fire(Op op, const Args&... args) const
    {
        // The data is held for the whole delivery: a sink may destroy the source meanwhile.
        CRefcountPtr<EventSourceImplData> data(m_data);
        std::lock_guard lock(data->m_lock);
        if (data->m_silent)
            return;
        if (data->m_redirect != nullptr)
        {
            std::invoke(op, data->m_redirect, args...);
            return;
        }
        // Restored however the delivery ends, so a throwing sink does not leave the list frozen.
        struct FiringScope
        {
            EventSourceImplData& d;
            bool was;
            ~FiringScope() { d.m_firing = was; }
        } firing{*data, data->m_firing};
        data->m_firing = true;
        const size_t count = data->m_sinks.size();
        for (size_t i = 0; i < count; ++i)
        {
            Sink* sink = data->m_sinks[i];
            if (sink != nullptr)
                std::invoke(op, sink, args...);
        }
    }

private:
    CRefcountPtr<EventSourceImplData> m_data;
};

} // namespace quarnet
