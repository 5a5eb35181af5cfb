#pragma once
// Objects behind HANDLE values. A HANDLE is a key into one process-wide table, never a raw
// pointer, so a stale or made-up handle is refused with ERROR_INVALID_HANDLE instead of being
// dereferenced. Each kind of object (event, mutex, and whatever other layers add) derives from
// KernelObject; the table keeps it alive while any handle or any waiting thread refers to it.

#include "win/Types.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace quarnet::win
{
class KernelObject
{
public:
    virtual ~KernelObject();
};

// An object that WaitForSingleObject and WaitForMultipleObjects can wait on. Both members are
// called with KernelMutex() held; whoever changes what IsSignaled answers does so under that
// mutex and then calls WakeWaiters().
class WaitableObject : public KernelObject
{
public:
    // Whether a wait by the given thread would be satisfied now.
    virtual bool IsSignaled(DWORD threadId) const = 0;
    // The wait of the given thread is satisfied: take what it consumes (the signal of an
    // auto-reset event, the ownership of a mutex). Returns true when the object was abandoned
    // by a thread that ended while owning it.
    virtual bool Acquire(DWORD threadId) = 0;
};

// Adds an object to the handle table and returns its new handle (never null nor
// INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle; null for a handle that is not (or no longer) in the table.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// The one mutex that guards the state of every waitable object, and the wake-up of the
// threads that wait on them.
std::mutex& KernelMutex();
void WakeWaiters();
// Blocks until the next WakeWaiters() or until the deadline (none: no deadline); `lock` holds
// KernelMutex(). Returns false when the deadline passed. May also return early, as any wait on
// a condition may: callers check their objects again.
bool WaitForKernelChange(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* deadline);
} // namespace quarnet::win

// Removes the handle from the table; the object goes when nothing else refers to it. FALSE
// with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);
