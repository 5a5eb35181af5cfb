/*
 * Exercises events, critical sections, mutexes, waits on several objects, named objects, the
 * framework's lock classes and the interlocked operations. Ownership belongs to a thread, so
 * checks that someone else is locked out run on a short-lived second thread that is joined before
 * its result is read. Many steps consume a signal or change an owner count, and the next
 * expectation relies on that, so the order of the calls within a test matters.
 */
#include "win/Sync.h"

#include "win/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The error ReleaseMutex must leave when the calling thread does not own the mutex.
constexpr DWORD kNotOwner = 288;
// Generous bounds for waits that must succeed: they only stop a broken build from hanging.
constexpr DWORD kLongWait = 30000;

// Closes a handle at the end of a scope.
struct Handle
{
    // Closed by the destructor unless null. A copy of the struct would close the same handle
    // again, so pass it on through the conversion to HANDLE.
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (h)
            CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(SyncTest, EventsHandOverBetweenThreads)
{
    Handle ping(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle pong(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    // A plain int is enough: the partner writes it before signalling pong, and this thread reads
    // it only after waiting for pong.
    int rounds = 0;
    std::thread partner(
        [&]
        {
            for (int i = 0; i < 100; ++i)
            {
                // A failed ASSERT leaves only this lambda, which ends the partner. The main
                // thread's own wait then runs into its time limit instead of hanging.
                ASSERT_EQ(WaitForSingleObject(ping, kLongWait), WAIT_OBJECT_0);
                ++rounds;
                SetEvent(pong);
            }
        });
    for (int i = 0; i < 100; ++i)
    {
        SetEvent(ping);
        ASSERT_EQ(WaitForSingleObject(pong, kLongWait), WAIT_OBJECT_0);
        EXPECT_EQ(rounds, i + 1);
    }
    partner.join();

    // An auto-reset event lets one wait through per signal; a manual one lets all through
    // until it is reset.
    Handle autoEvent(CreateEvent(nullptr, FALSE, TRUE, nullptr));
    // The event was created signalled, so the first wait succeeds at once and uses up the signal.
    // The second finds nothing.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    Handle manual(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                // It makes no difference whether a waiter gets here before or after SetEvent,
                // because the manual event stays signalled until ResetEvent.
                if (WaitForSingleObject(manual, kLongWait) == WAIT_OBJECT_0)
                    ++released;
            });
    SetEvent(manual);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    // Still signalled after three waiters have passed.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 20), WAIT_TIMEOUT);
}

TEST(SyncTest, CriticalSectionsExcludeOtherThreadsAndReenter)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Deliberately not atomic: the total of 2 x 50000 comes out reliably only if the section keeps
    // the two threads apart.
    long counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 50000; ++i)
        {
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs); // re-entrant
            ++counter;
            LeaveCriticalSection(&cs);
            LeaveCriticalSection(&cs);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 100000);

    EnterCriticalSection(&cs);
    BOOL otherGotIt = TRUE;
    // The attempt needs another thread, since the holder itself would be let in again.
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGotIt);
    // Leaving a section one does not hold changes nothing.
    std::thread([&] { LeaveCriticalSection(&cs); }).join();
    // The main thread still owns the section here, so this is the one leave that frees it.
    LeaveCriticalSection(&cs);
    std::thread(
        [&]
        {
            otherGotIt = TryEnterCriticalSection(&cs);
            // The section belongs to the thread that entered it, so that thread has to leave it
            // before it ends and before the section is deleted.
            if (otherGotIt)
                LeaveCriticalSection(&cs);
        })
        .join();
    EXPECT_TRUE(otherGotIt);
    DeleteCriticalSection(&cs);
}

TEST(SyncTest, MutexesBelongToOneThreadAndAreAbandonedWithIt)
{
    // Created already owned by this thread. The wait below takes it a second time, so two releases
    // succeed further down and the third fails.
    Handle m(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // the owner may take it again
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    DWORD otherError = 0;
    std::thread(
        [&]
        {
            otherWait = WaitForSingleObject(m, 0);
            otherRelease = ReleaseMutex(m);
            // The last error is kept per thread, so it has to be fetched here and not after the
            // join.
            otherError = GetLastError();
        })
        .join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, kNotOwner);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));

    // A thread that ends while owning the mutex leaves it abandoned, not locked forever.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    // An abandoned mutex still passes to the waiter, which is why the release after it succeeds.
    // The abandonment is reported once: the next wait returns plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(m, kLongWait), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(SyncTest, WaitsForAnyOrAllObjects)
{
    Handle a(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle b(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    const HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(b);
    // The result carries the index of the signalled object, here 1 for b. The wait also resets b,
    // so only a is signalled in the next step.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);

    // Waiting for all takes nothing until everything is signalled.
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    // This check uses up the signal of a, so a has to be set again before the next wait for all.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "the wait for all consumed a signal";
    SetEvent(a);
    std::thread late([&] { SetEvent(b); });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kLongWait), WAIT_OBJECT_0);
    late.join();
    // The successful wait for all took both signals together, so neither event is left set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, RefusesBadHandlesAndArguments)
{
    // A bare HANDLE, because the test closes it itself and then needs the stale value. The wrapper
    // would close it once more at the end of the scope.
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    Handle m(CreateMutex(nullptr, FALSE, nullptr));
    ASSERT_TRUE(CloseHandle(e));
    struct Case
    {
        const char* what;
        DWORD result;
        DWORD expected;
        DWORD error;
    };
    const HANDLE withStale[] = {m, e};
    const HANDLE twice[] = {m, m};
    // Clears the last error first, so that a code left by an earlier call cannot pass for this
    // one's, and reads it straight after the call. The cast brings BOOL and DWORD results to one
    // type.
    auto call = [](auto f, DWORD& error)
    {
        SetLastError(0);
        const DWORD r = static_cast<DWORD>(f());
        error = GetLastError();
        return r;
    };
    // Filled while the table below is being built. Slot i belongs to row i, so a new row needs its
    // own index and a larger array.
    DWORD errors[8] = {};
    const Case cases[] = {
        {"closed handle", call([&] { return WaitForSingleObject(e, 0); }, errors[0]), WAIT_FAILED,
         static_cast<DWORD>(ERROR_INVALID_HANDLE)},
        {"made-up handle", call([&] { return WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234), 0); }, errors[1]),
         WAIT_FAILED, static_cast<DWORD>(ERROR_INVALID_HANDLE)},
        {"null handle", call([&] { return WaitForSingleObject(nullptr, 0); }, errors[2]), WAIT_FAILED,
         static_cast<DWORD>(ERROR_INVALID_HANDLE)},
        {"one stale handle among others",
         call([&] { return WaitForMultipleObjects(2, withStale, FALSE, 0); }, errors[3]), WAIT_FAILED,
         static_cast<DWORD>(ERROR_INVALID_HANDLE)},
        {"no handles", call([&] { return WaitForMultipleObjects(0, withStale, FALSE, 0); }, errors[4]), WAIT_FAILED,
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"one object twice in a wait for all",
         call([&] { return WaitForMultipleObjects(2, twice, TRUE, 0); }, errors[5]), WAIT_FAILED,
         static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
        {"closing twice", call([&] { return CloseHandle(e); }, errors[6]), static_cast<DWORD>(FALSE),
         static_cast<DWORD>(ERROR_INVALID_HANDLE)},
        {"an event call on a mutex", call([&] { return SetEvent(m); }, errors[7]), static_cast<DWORD>(FALSE),
         static_cast<DWORD>(ERROR_INVALID_HANDLE)},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].result, cases[i].expected);
        EXPECT_EQ(errors[i], cases[i].error);
    }
}

TEST(SyncTest, NamedObjectsAreSharedWithinTheProcess)
{
    Handle first(CreateEvent(nullptr, TRUE, FALSE, "quarnet-test-event"));
    // A newly created name must leave 0, which is how a caller tells it from a name that already
    // existed.
    EXPECT_EQ(GetLastError(), 0u);
    Handle second(CreateEvent(nullptr, TRUE, FALSE, "quarnet-test-event"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Two different handles to one object: the signal set through the first is seen through the
    // second.
    ASSERT_NE(first.h, second.h);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // Events and mutexes share one set of names, so this name cannot be used for a mutex while the
    // event exists.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, "quarnet-test-event"), nullptr) << "a name of another kind";
    Handle other(CreateEvent(nullptr, TRUE, FALSE, "Quarnet-Test-Event")); // names keep their case
    EXPECT_EQ(GetLastError(), 0u);
}

TEST(SyncTest, FrameworkLocks)
{
    CCriticalSection section;
    CMutex mutex;
    // Starts unsignalled and is manual-reset, so the first Lock(0) at the end fails and the one
    // after SetEvent succeeds.
    CEvent event(FALSE, TRUE);
    struct Case
    {
        const char* what;
        CSyncObject* object;
    };
    const Case cases[] = {{"critical section", &section}, {"mutex", &mutex}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            // TRUE takes the lock in the constructor. Without it, as in the attempts below,
            // nothing is taken until Lock is called.
            CSingleLock lock(c.object, TRUE);
            EXPECT_TRUE(lock.IsLocked());
            BOOL other = TRUE;
            std::thread(
                [&]
                {
                    CSingleLock attempt(c.object);
                    other = attempt.Lock(0);
                })
                .join();
            EXPECT_FALSE(other);
        }
        // Unlocked when the lock went out of scope.
        BOOL other = FALSE;
        std::thread(
            [&]
            {
                CSingleLock attempt(c.object);
                // When it succeeds, the destructor of attempt unlocks on this same thread, so the
                // mutex is not left abandoned.
                other = attempt.Lock(0);
            })
            .join();
        EXPECT_TRUE(other);
    }
    CSingleLock waitForEvent(&event);
    EXPECT_FALSE(waitForEvent.Lock(0));
    event.SetEvent();
    EXPECT_TRUE(waitForEvent.Lock(0));
}

TEST(SyncTest, InterlockedOperationsAndThreadIds)
{
    LONG v = 5;
    // Increment and decrement return the new value, the exchanges the old one. The value goes 5,
    // 6, 5, 9, 12, stays 12 where the comparison with 7 fails, and becomes 1 where 12 matches.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12); // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    // Lies beyond 32 bits, so an increment that dropped the upper half would show.
    LONGLONG big = 1LL << 40;
    EXPECT_EQ(InterlockedIncrement64(&big), (1LL << 40) + 1);

    LONG shared = 0;
    std::vector<std::thread> threads;
    // Sized before the threads start: each one writes only its own element, and the vector never
    // moves while they run. t is captured by value because the loop changes it.
    std::vector<DWORD> ids(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                ids[t] = GetCurrentThreadId();
                for (int i = 0; i < 10000; ++i)
                    InterlockedIncrement(&shared);
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared, 40000);
    ids.push_back(GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), ids.back());
    // Compares each pair once: four workers and the main thread make five ids and ten pairs.
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]);
}
} // namespace
