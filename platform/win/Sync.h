#pragma once
// Threads and synchronisation: critical sections (re-entrant), events and mutexes behind
// handles, waits with time-outs, the framework's lock classes, thread and process ids and the
// interlocked operations.
//
// Events and mutexes may carry a name; a second creation with the same name opens the same
// object (GetLastError answers ERROR_ALREADY_EXISTS). Names are known within this process only.
// Time-outs of waits are real time, whatever clock the tests install.

#include "win/Handle.h"
#include "win/Types.h"

#include <atomic>
#include <mutex>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Critical sections: re-entrant, held by one thread at a time. Like the original, one must be
// initialised before use and deleted once; it cannot be copied.
struct CRITICAL_SECTION
{
    std::recursive_timed_mutex lock;
    std::atomic<DWORD> owningThread{0};
    LONG recursionCount = 0; // changed only by the owning thread
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Kernel objects. The security-attributes argument is accepted and ignored (pass NULL).
HANDLE CreateEvent(void* eventAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutex(void* mutexAttributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Interlocked operations; each returns what the original returns (the new value for
// increment and decrement, the previous value otherwise).
inline LONG InterlockedIncrement(LONG volatile* target)
{
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(1) + 1;
}
inline LONG InterlockedDecrement(LONG volatile* target)
{
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_sub(1) - 1;
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).exchange(value);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
    return std::atomic_ref<LONG>(*const_cast<LONG*>(target)).fetch_add(value);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    std::atomic_ref<LONG>(*const_cast<LONG*>(target)).compare_exchange_strong(comparand, exchange);
    return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* target)
{
    return std::atomic_ref<LONGLONG>(*const_cast<LONGLONG*>(target)).fetch_add(1) + 1;
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* target)
{
    return std::atomic_ref<LONGLONG>(*const_cast<LONGLONG*>(target)).fetch_sub(1) - 1;
}
inline LONGLONG InterlockedExchange64(LONGLONG volatile* target, LONGLONG value)
{
    return std::atomic_ref<LONGLONG>(*const_cast<LONGLONG*>(target)).exchange(value);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* target, LONGLONG value)
{
    return std::atomic_ref<LONGLONG>(*const_cast<LONGLONG*>(target)).fetch_add(value);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* target, LONGLONG exchange, LONGLONG comparand)
{
    std::atomic_ref<LONGLONG>(*const_cast<LONGLONG*>(target)).compare_exchange_strong(comparand, exchange);
    return comparand;
}
inline void* InterlockedExchangePointer(void* volatile* target, void* value)
{
    return std::atomic_ref<void*>(*const_cast<void**>(target)).exchange(value);
}
inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand)
{
    std::atomic_ref<void*>(*const_cast<void**>(target)).compare_exchange_strong(comparand, exchange);
    return comparand;
}

// The framework's synchronisation classes.
class CSyncObject
{
public:
    explicit CSyncObject(LPCTSTR name = nullptr);
    virtual ~CSyncObject();
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    virtual BOOL Lock(DWORD timeout = INFINITE);
    virtual BOOL Unlock() = 0;
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject = nullptr;
};

class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection();
    ~CCriticalSection() override;

    BOOL Lock() { return Lock(INFINITE); }
    BOOL Lock(DWORD timeout) override;
    BOOL Unlock() override;
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

class CMutex : public CSyncObject
{
public:
    explicit CMutex(BOOL initiallyOwn = FALSE, LPCTSTR name = nullptr, void* attributes = nullptr);
    BOOL Unlock() override;
};

class CEvent : public CSyncObject
{
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCTSTR name = nullptr,
                    void* attributes = nullptr);
    BOOL SetEvent();
    BOOL ResetEvent();
    // An event is not owned: unlocking does nothing.
    BOOL Unlock() override { return TRUE; }
};

// Holds one synchronisation object for a scope; unlocks on destruction when still locked.
class CSingleLock
{
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD timeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};
