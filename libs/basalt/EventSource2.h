#pragma once
// Record-based events: a source hands each sink a pointer to an event record. Sources hold plain
// pointers to their sinks; a sink removes itself before it dies.

#include "win/Types.h"

#include <cstddef>
#include <vector>

namespace quarnet
{

DWORD CurrentEventThreadId();

template <class Source, class EventData> class IEventSink2
{
public:
    // Returning 0 stops the delivery to the remaining sinks.
    virtual int OnEvent(const Source* source, EventData* data) = 0;

protected:
    ~IEventSink2() = default;
};

template <class Source, class EventData> class IEventSource2
{
public:
    typedef IEventSink2<Source, EventData> Sink;

    virtual void AddSink(Sink* sink) = 0;
    virtual void RemoveSink(Sink* sink) = 0;
    // Returns the previous setting.
    virtual int SetSilent(int silent) = 0;
    // Delivers the record to the sinks and releases it.
    virtual void Signal(EventData* data) = 0;
    // Called before every delivery; a source may override it.
    virtual void OnSignal(EventData*) {}

protected:
    ~IEventSource2() = default;
};

// The sink list of a record-based source. Removing a sink only empties its slot, so removal is
// safe in the middle of a delivery; a later AddSink reuses the slot.
template <class Sink> class CEventSource3Impl
{
public:
    virtual ~CEventSource3Impl() = default;

    virtual void AddSink(Sink* sink)
    {
        for (auto& slot : m_sinks)
            if (slot == nullptr)
            {
                slot = sink;
                return;
            }
        m_sinks.push_back(sink);
    }

    virtual void RemoveSink(Sink* sink)
    {
        for (auto& slot : m_sinks)
            if (slot == sink)
            {
                slot = nullptr;
                return;
            }
    }

    virtual int SetSilent(int silent)
    {
        const int previous = m_silent;
        m_silent = silent;
        return previous;
    }

    // 0: deliver on any thread; otherwise only deliveries made on that thread reach the sinks.
    void SetOwnerThread(DWORD threadId) { m_ownerThread = threadId; }

    // Calls every sink in slot order (a sink added during the delivery is reached too) until one
    // answers 0; then releases the record, delivered or not.
    template <class Source, class EventData> void NotifySinks(const Source* source, EventData* data)
    {
        if (m_silent == 0 && (m_ownerThread == 0 || m_ownerThread == CurrentEventThreadId()))
        {
            for (size_t i = 0; i < m_sinks.size(); ++i)
            {
                Sink* sink = m_sinks[i];
                if (sink != nullptr && sink->OnEvent(source, data) == 0)
                    break;
            }
        }
        if (data != nullptr)
            data->Release();
    }

private:
    DWORD m_ownerThread = 0;
    int m_silent = 0;
    std::vector<Sink*> m_sinks;
};

// The record-based source that objects embed and forward their IEventSource2 operations to.
template <class Source, class EventData> class CEventSource2Impl : public IEventSource2<Source, EventData>
{
public:
    typedef IEventSink2<Source, EventData> Sink;

    explicit CEventSource2Impl(Source* source) : m_source(source) {}
    virtual ~CEventSource2Impl() = default;

    void AddSink(Sink* sink) override { m_sinks.AddSink(sink); }
    void RemoveSink(Sink* sink) override { m_sinks.RemoveSink(sink); }
    int SetSilent(int silent) override { return m_sinks.SetSilent(silent); }
    void Signal(EventData* data) override
    {
        this->OnSignal(data);
        m_sinks.NotifySinks(static_cast<const Source*>(m_source), data);
    }

    void SetOwnerThread(DWORD threadId) { m_sinks.SetOwnerThread(threadId); }

private:
    Source* m_source;
    CEventSource3Impl<Sink> m_sinks;
};

} // namespace quarnet
