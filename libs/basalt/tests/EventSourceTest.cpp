/*
 * Exercises two event sources that call registered sinks in order: a template that fires any
 * method of a sink interface, and one that hands out event records. Sinks append their name and
 * the event number to a shared log string, so one string comparison checks who was called, in what
 * order and with what. The template's tests change the source from inside a delivery by removing
 * sinks, firing again, destroying the source or throwing. The record test follows who releases a
 * record and when it is deleted.
 */
#include "basalt/EventSource.h"
#include "basalt/EventData.h"
#include "basalt/EventSource2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quarnet;

namespace
{
struct ChangeSink
{
    virtual ~ChangeSink() = default;
    virtual void OnChange(int flags) = 0;
};

using Source = EventSourceT<ChangeSink>;

// Writes to the log before running the action, so anything the action fires shows up after this
// sink's own entry. The log is held by reference and has to outlive the sink.
struct Recorder : ChangeSink
{
    Recorder(std::string& log, char name) : log(log), name(name) {}
    void OnChange(int flags) override
    {
        log += name;
        log += std::to_string(flags);
        if (action)
            action();
    }
    std::string& log;
    char name;
    std::function<void()> action;
};
} // namespace

TEST(EventSourceT, SinkRemovingItselfAndAnotherWhileFiring)
{
    std::string log;
    Source source;
    Recorder a(log, 'a'), b(log, 'b'), c(log, 'c'), d(log, 'd'), late(log, 'x');
    for (Recorder* r : {&a, &b, &c, &d})
        source.AddSink(*r);
    // Runs in the middle of a delivery. c is removed before its turn and must not be called, while
    // d still is, which gives "a1b1d1".
    b.action = [&]
    {
        source.RemoveSink(b);
        source.RemoveSink(c);
        source.AddSink(late); // first heard by the next delivery
    };

    source.Fire(&ChangeSink::OnChange, 1);
    EXPECT_EQ(log, "a1b1d1");

    log.clear();
    source.Fire(&ChangeSink::OnChange, 2);
    EXPECT_EQ(log, "a2d2x2");

    // A sink may fire again from inside a delivery on the same thread.
    log.clear();
    bool nested = false;
    a.action = [&]
    {
        // The nested Fire calls this action again, and the flag stops it from recursing without
        // end. The inner delivery finishes first: a3, then a9 d9 x9, then d3 x3.
        if (!nested)
        {
            nested = true;
            source.Fire(&ChangeSink::OnChange, 9);
        }
    };
    source.Fire(&ChangeSink::OnChange, 3);
    EXPECT_EQ(log, "a3a9d9x9d3x3");
}

TEST(EventSourceT, SilentAndRedirected)
{
    std::string log;
    Source source;
    Recorder a(log, 'a'), b(log, 'b'), redirect(log, 'r');
    source.AddSink(a);
    source.AddSink(b);

    // SetSilent returns the previous state, so false here and true on the way back.
    EXPECT_FALSE(source.SetSilent(true));
    source.Fire(&ChangeSink::OnChange, 1);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(source.SetSilent(false));

    // While a redirect sink is set, it gets the event in place of the registered sinks.
    source.SetRedirectSink(&redirect);
    source.Fire(&ChangeSink::OnChange, 2);
    EXPECT_EQ(log, "r2");
    source.SetRedirectSink(nullptr);
    source.Fire([](ChangeSink* s, int f) { s->OnChange(f * 10); }, 3);
    EXPECT_EQ(log, "r2a30b30");
}

TEST(EventSourceT, SinkDestroyingTheSourceDuringDelivery)
{
    std::string log;
    auto source = std::make_unique<Source>();
    Recorder a(log, 'a'), b(log, 'b');
    source->AddSink(a);
    source->AddSink(b);
    a.action = [&] { source.reset(); };
    // The action empties the unique_ptr while Fire is still running, so the call goes through a
    // plain pointer. That pointer dangles afterwards and must not be used again.
    Source* raw = source.get();
    raw->Fire(&ChangeSink::OnChange, 1);
    EXPECT_EQ(log, "a1b1") << "the running delivery keeps the shared sink list alive";
    EXPECT_EQ(source, nullptr);
}

TEST(EventSourceT, ThrowingSinkDoesNotFreezeTheList)
{
    std::string log;
    Source source;
    Recorder a(log, 'a'), b(log, 'b');
    source.AddSink(a);
    a.action = [] { throw 1; };
    EXPECT_THROW(source.Fire(&ChangeSink::OnChange, 1), int);
    // The firing state has to be cleared on the way out through an exception as well.
    EXPECT_FALSE(source.IsFiring());
}

namespace
{
struct Thing
{
};
using Sink2 = IEventSink2<Thing, CPropEventData>;

struct CountingRecord : CPropEventData
{
    CountingRecord(int& releases, int& deletes) : CPropEventData(1, nullptr, 0), releases(releases), deletes(deletes) {}
    ~CountingRecord() override { ++deletes; }
    void Release() override
    {
        // Counted before the base call, which may delete this object.
        ++releases;
        CPropEventData::Release();
    }
    int& releases;
    int& deletes;
};

struct RecordSink : Sink2
{
    RecordSink(std::string& log, char name, int answer = 1) : log(log), name(name), answer(answer) {}
    int OnEvent(const Thing*, CPropEventData* data) override
    {
        log += name;
        log += std::to_string(data->m_kind);
        return answer;
    }
    std::string& log;
    char name;
    int answer;
};
} // namespace

TEST(RecordEventSource, DeliveryOrderStopAndSingleRelease)
{
    Thing thing;
    CEventSource2Impl<Thing, CPropEventData> source(&thing);
    std::string log;
    RecordSink first(log, 'a'), stopper(log, 'b', 0), third(log, 'c');
    source.AddSink(&first);
    source.AddSink(&stopper);
    source.AddSink(&third);

    int releases = 0, deletes = 0;
    auto* record = new CountingRecord(releases, deletes);
    // Signal takes over the record: its single release also deletes it, so the pointer is not
    // touched after the call.
    record->m_autoDelete = 1;
    source.Signal(record);
    EXPECT_EQ(log, "a1b1") << "a sink answering 0 stops the delivery";
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(deletes, 1);

    // A silent source still releases what it was handed.
    EXPECT_EQ(source.SetSilent(1), 0);
    CountingRecord kept(releases, deletes); // not auto-deleted: released, never deleted
    source.Signal(&kept);
    EXPECT_EQ(log, "a1b1");
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(deletes, 1);
    source.SetSilent(0);

    // A new sink takes the freed slot and is heard in the old one's place.
    log.clear();
    RecordSink replacement(log, 'r');
    // The replacement takes the first position, so r is heard before b. The third sink stays
    // unheard because b still stops the delivery.
    source.RemoveSink(&first);
    source.AddSink(&replacement);
    source.Signal(new CPropEventData(3, nullptr, 1));
    EXPECT_EQ(log, "r3b3");

    // With an owner thread, deliveries from other threads reach nobody.
    log.clear();
    // An id other than the current thread's makes this thread the foreign one, so the test needs
    // no second thread.
    source.SetOwnerThread(CurrentEventThreadId() + 1);
    source.Signal(new CPropEventData(2, nullptr, 1));
    EXPECT_EQ(log, "");
}
