/*
 * Provides the Win32 events, mutexes, waits and critical sections, and the framework's lock
 * classes on top of them. Events and mutexes are shared objects behind handles. Their state is
 * read and changed under the lock from KernelMutex(), and a change that may let a thread through
 * is followed by WakeWaiters(), upon which Wait looks at its objects again. Critical sections
 * stand apart and use a lock of their own. The framework classes hold a handle or a section and
 * forward to the functions here, and CSingleLock releases at the end of its scope.
 */
#include "win/Sync.h"

#include "win/Error.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Win32 error codes that win/Error.h does not name.
constexpr DWORD kErrorNotOwner = 288; // ERROR_NOT_OWNER
} // namespace

namespace quarnet::win
{
namespace
{
// A flag that waits look at. IsSignaled and Acquire run as a pair inside one hold of the kernel
// mutex, so no other thread can get between the look and the taking.
class EventObject final : public WaitableObject
{
public:
    EventObject(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}

    bool IsSignaled(DWORD) const override { return m_signaled; }
    bool Acquire(DWORD) override
    {
        // An auto-reset event is used up by the wait it lets through, so one Set frees a single
        // wait; a manual-reset event stays signaled until it is reset.
        if (!m_manualReset)
            m_signaled = false;
        // The result tells whether the object was abandoned, which an event never is, as no thread
        // owns it.
        return false;
    }
    void Set(bool signaled) { m_signaled = signaled; }

private:
    const bool m_manualReset;
    bool m_signaled;
};

class MutexObject;

// The mutexes a thread owns; when the thread ends still owning one, the mutex becomes
// abandoned, so the next waiter gets it (with WAIT_ABANDONED) instead of waiting forever.
struct OwnedMutexes
{
    // Weak references, so that owning a mutex does not keep the object itself alive.
    std::vector<std::weak_ptr<MutexObject>> list;
    ~OwnedMutexes();
};
// Being thread-local, it is destroyed as its thread ends, which is what triggers the abandoning.
// Only its own thread reads or changes it.
thread_local OwnedMutexes t_owned;

// A mutex that its owner may take repeatedly. It must be created as a shared_ptr, because Acquire
// stores a weak reference to the object itself in the thread's list.
class MutexObject final : public WaitableObject, public std::enable_shared_from_this<MutexObject>
{
public:
    // A thread that already owns the mutex sees it as signaled, so it can take it again without
    // blocking itself.
    bool IsSignaled(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
    // Expects that IsSignaled was true under the same hold of the kernel mutex. A repeated take
    // only raises the count and adds no second list entry; the result is true when the previous
    // owner ended without releasing.
    bool Acquire(DWORD threadId) override
    {
        if (m_owner == threadId)
        {
            ++m_count;
            return false;
        }
        m_owner = threadId;
        m_count = 1;
        t_owned.list.push_back(weak_from_this());
        // Read before it is cleared, so that only the first owner after the abandonment is told.
        const bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned;
    }
    // With the kernel mutex held. False when the thread does not own the mutex.
    bool Release(DWORD threadId)
    {
        if (m_owner != threadId || m_count == 0)
            return false;
        // Takes and releases must balance: after two takes the first release leaves a count of 1
        // and the mutex owned, and the second one frees it.
        if (--m_count == 0)
        {
            m_owner = 0;
            Forget();
        }
        return true;
    }
    // Leaves the thread's list alone: the caller is looping over that list, and erasing an entry
    // would upset the loop.
    void Abandon(DWORD threadId)
    {
        if (m_owner != threadId)
            return;
        m_owner = 0;
        m_count = 0;
        m_abandoned = true;
    }

private:
    // Searches the calling thread's list, which is the right one because Release has checked that
    // this thread is the owner.
    void Forget()
    {
        auto& list = t_owned.list;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->lock().get() == this)
            {
                list.erase(it);
                return;
            }
    }

    // 0 means that no thread owns the mutex.
    DWORD m_owner = 0;
    LONG m_count = 0;
    bool m_abandoned = false;
};

// Runs on the ending thread, so the current id is still the one the mutexes recorded. A mutex that
// no longer exists is skipped, and waiters are woken because the others have become free.
OwnedMutexes::~OwnedMutexes()
{
    if (list.empty())
        return;
    const DWORD self = GetCurrentThreadId();
    std::lock_guard guard(KernelMutex());
    for (auto& weak : list)
        if (auto m = weak.lock())
            m->Abandon(self);
    list.clear();
    WakeWaiters();
}

// Named events and mutexes of this process, by exact (case-sensitive) name.
struct NameTable
{
    std::mutex lock;
    // Weak references: a name alone does not keep its object alive, so an entry may outlast its
    // object until it is replaced or swept out.
    std::map<std::string, std::weak_ptr<KernelObject>> objects;
    size_t sweepAt = 64;
};
NameTable& Names()
{
    // Never freed, so threads and destructors that still run while the process exits find a valid
    // table.
    static auto* names = new NameTable;
    return *names;
}

// Creates the object, or opens the existing one of that name. Null (with the error set) when
// the name belongs to an object of another kind.
template <class T, class Make> HANDLE CreateNamed(LPCSTR name, Make make)
{
    // Without a name there is nothing to share, so each call makes a new object.
    if (!name || !*name)
    {
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(make());
    }
    NameTable& table = Names();
    // Held from the lookup to the insertion, so two threads asking for the same new name end up
    // with one object.
    std::lock_guard guard(table.lock);
    auto& names = table.objects;
    auto it = names.find(name);
    if (it != names.end())
    {
        // An entry whose object is gone counts as free: the code goes on below and puts a new
        // object under the name.
        if (auto existing = it->second.lock())
        {
            if (!std::dynamic_pointer_cast<T>(existing))
            {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = InsertHandle(existing);
            // The caller gets a usable handle, and this error value tells it that the object was
            // there before.
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    // Names of objects that are gone are swept out now and then, so the table stays as large
    // as the set of live named objects.
    if (names.size() >= table.sweepAt)
    {
        std::erase_if(names, [](const auto& entry) { return entry.second.expired(); });
        // With 50 live names left the next sweep comes at 100 entries; with 10 left it stays at
        // 64. Doubling keeps sweeps rare as the table grows.
        table.sweepAt = std::max<size_t>(64, names.size() * 2);
    }
    std::shared_ptr<T> object = make();
    names[name] = object;
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(object);
}

// Serves both wait functions. It resolves the handles first, then looks at the objects, takes what
// it may and otherwise sleeps until something changes or the time is up. The result is
// WAIT_OBJECT_0 or WAIT_ABANDONED_0 plus an index, WAIT_TIMEOUT, or WAIT_FAILED with the error
// set.
DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These references keep the objects alive for the whole wait, even if another thread closes a
    // handle meanwhile.
    std::shared_ptr<WaitableObject> objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i)
    {
        objects[i] = LookupHandleAs<WaitableObject>(handles[i]);
        if (!objects[i])
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Waiting for all of one object twice cannot be satisfied consistently.
        for (DWORD j = 0; waitAll && j < i; ++j)
            if (objects[j] == objects[i])
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
    }
    const DWORD self = GetCurrentThreadId();
    // One fixed point in time, so wake-ups that lead to nothing do not lengthen the wait; the
    // steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A timeout of 0 makes one pass over the objects and returns without sleeping.
    bool timedOut = milliseconds == 0;
    std::unique_lock lock(KernelMutex());
    for (;;)
    {
        // The lowest signaled index wins and only that object is taken: with objects 1 and 2
        // signaled the result is WAIT_OBJECT_0 + 1, and object 2 keeps its state.
        if (!waitAll)
        {
            for (DWORD i = 0; i < count; ++i)
                if (objects[i]->IsSignaled(self))
                    return (objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        else
        {
            // First only look, then take: nothing is acquired until all are signaled at once, so a
            // thread never holds part of the set while it waits.
            bool all = true;
            for (DWORD i = 0; i < count && all; ++i)
                all = objects[i]->IsSignaled(self);
            if (all)
            {
                DWORD result = WAIT_OBJECT_0;
                // Acquire stands first in the condition so that it runs for every object; the
                // result keeps the index of the first abandoned one.
                for (DWORD i = 0; i < count; ++i)
                    if (objects[i]->Acquire(self) && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + i;
                return result;
            }
        }
        if (timedOut)
            return WAIT_TIMEOUT;
        // After the deadline the objects are looked at once more before giving up.
        timedOut = !WaitForKernelChange(lock, milliseconds == INFINITE ? nullptr : &deadline);
    }
}
} // namespace
} // namespace quarnet::win

using quarnet::win::EventObject;
using quarnet::win::KernelMutex;
using quarnet::win::LookupHandleAs;
using quarnet::win::MutexObject;
using quarnet::win::WakeWaiters;

// --- Critical sections ---

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->owningThread = 0;
    cs->recursionCount = 0;
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD)
{
    InitializeCriticalSection(cs);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->lock.lock();
    // Owner and count are written only after the lock is held, so no other holder can be changing
    // them.
    cs->owningThread = GetCurrentThreadId();
    ++cs->recursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (!cs->lock.try_lock())
        return FALSE;
    cs->owningThread = GetCurrentThreadId();
    ++cs->recursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // Leaving a section this thread does not hold would corrupt the lock: it is ignored.
    if (cs->owningThread != GetCurrentThreadId() || cs->recursionCount <= 0)
        return;
    // The owner is cleared before the unlock; afterwards the next thread may already have entered
    // its own id, which a late 0 would wipe out.
    if (--cs->recursionCount == 0)
        cs->owningThread = 0;
    cs->lock.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->owningThread = 0;
    cs->recursionCount = 0;
}

// --- Events and mutexes ---

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    return quarnet::win::CreateNamed<EventObject>(
        name, [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); });
}

static BOOL SetEventState(HANDLE event, bool signaled)
{
    auto e = LookupHandleAs<EventObject>(event);
    if (!e)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        // The inner block ends the hold on the kernel mutex before the waiters are woken, so they
        // do not wake just to block on it.
        std::lock_guard guard(KernelMutex());
        e->Set(signaled);
    }
    // A reset can satisfy no wait, so it wakes nobody.
    if (signaled)
        WakeWaiters();
    return TRUE;
}

BOOL SetEvent(HANDLE event)
{
    return SetEventState(event, true);
}

BOOL ResetEvent(HANDLE event)
{
    return SetEventState(event, false);
}

HANDLE CreateMutex(void*, BOOL initialOwner, LPCSTR name)
{
    // Filled only when CreateNamed calls the factory, so it stays null if an existing mutex was
    // opened.
    std::shared_ptr<MutexObject> created;
    HANDLE h = quarnet::win::CreateNamed<MutexObject>(name, [&] { return created = std::make_shared<MutexObject>(); });
    // Only a new mutex is taken by its creator; opening an existing one takes nothing.
    if (h && created && initialOwner)
    {
        // Kept across the locking, so the caller still sees the error value that CreateNamed left.
        const DWORD error = GetLastError();
        std::lock_guard guard(KernelMutex());
        created->Acquire(GetCurrentThreadId());
        SetLastError(error);
    }
    return h;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto m = LookupHandleAs<MutexObject>(mutex);
    if (!m)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool released;
    {
        std::lock_guard guard(KernelMutex());
        released = m->Release(GetCurrentThreadId());
    }
    if (!released)
    {
        SetLastError(kErrorNotOwner);
        return FALSE;
    }
    // Also reached when only the count went down; woken waiters then find the mutex still owned
    // and go on waiting.
    WakeWaiters();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return quarnet::win::Wait(1, &handle, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return quarnet::win::Wait(count, handles, waitAll != FALSE, milliseconds);
}

// --- Ids ---

DWORD GetCurrentThreadId()
{
    // Asked of the kernel once per thread and then kept. Linux thread ids are not 0, so 0 can
    // stand for no owner.
    thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

// --- Framework classes ---

CSyncObject::CSyncObject(LPCTSTR) {}

CSyncObject::~CSyncObject()
{
    if (m_hObject)
        ::CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout)
{
    const DWORD r = ::WaitForSingleObject(m_hObject, timeout);
    // An abandoned mutex counts as locked, because the wait has made this thread its owner.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

CCriticalSection::CCriticalSection()
{
    ::InitializeCriticalSection(&m_sect);
}

CCriticalSection::~CCriticalSection()
{
    ::DeleteCriticalSection(&m_sect);
}

BOOL CCriticalSection::Lock(DWORD timeout)
{
    if (timeout == INFINITE)
    {
        ::EnterCriticalSection(&m_sect);
        return TRUE;
    }
    // A timeout of 0 tries once. The owner and count below must be set as EnterCriticalSection
    // does, since LeaveCriticalSection ignores a thread that they do not name.
    if (!m_sect.lock.try_lock_for(std::chrono::milliseconds(timeout)))
        return FALSE;
    m_sect.owningThread = GetCurrentThreadId();
    ++m_sect.recursionCount;
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    ::LeaveCriticalSection(&m_sect);
    return TRUE;
}

CMutex::CMutex(BOOL initiallyOwn, LPCTSTR name, void* attributes) : CSyncObject(name)
{
    m_hObject = ::CreateMutex(attributes, initiallyOwn, name);
}

// Succeeds only on the thread that owns the mutex.
BOOL CMutex::Unlock()
{
    return ::ReleaseMutex(m_hObject);
}

// initiallyOwn is the starting state here: TRUE creates the event signaled. CreateEvent takes the
// manual-reset flag first, so the two change places in the call.
CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCTSTR name, void* attributes) : CSyncObject(name)
{
    m_hObject = ::CreateEvent(attributes, manualReset, initiallyOwn, name);
}

BOOL CEvent::SetEvent()
{
    return ::SetEvent(m_hObject);
}

BOOL CEvent::ResetEvent()
{
    return ::ResetEvent(m_hObject);
}

// Keeps only a pointer, so the object must outlive this lock.
CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object)
{
    if (initialLock)
        Lock();
}

CSingleLock::~CSingleLock()
{
    Unlock();
}

BOOL CSingleLock::Lock(DWORD timeout)
{
    if (!m_pObject)
        return FALSE;
    // Locking again while already held does nothing, so a single Unlock is enough to balance it.
    if (!m_bAcquired)
        m_bAcquired = m_pObject->Lock(timeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock()
{
    // The flag is cleared only if the object's Unlock succeeds. Without a held lock nothing is
    // released and the result is TRUE, which lets the destructor call this after an explicit
    // Unlock.
    if (m_bAcquired && m_pObject)
        m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}
