#include "win/Handle.h"

#include "win/Error.h"

#include <condition_variable>
#include <cstdint>
#include <unordered_map>

namespace quarnet::win
{
namespace
{
struct HandleTable
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handle values are never reused, so a handle kept after CloseHandle cannot reach an
    // object created later. Multiples of 4 as on the original; far from -1 and 0.
    uintptr_t next = 4;
};

// Built on first use and never destroyed: threads still ending during process exit may close
// handles or release mutexes after static destruction began.
HandleTable& Table()
{
    static HandleTable* table = new HandleTable;
    return *table;
}

std::condition_variable& KernelCondition()
{
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}
} // namespace

KernelObject::~KernelObject() = default;

HANDLE InsertHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

std::mutex& KernelMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

void WakeWaiters()
{
    KernelCondition().notify_all();
}

bool WaitForKernelChange(std::unique_lock<std::mutex>& lock, const std::chrono::steady_clock::time_point* deadline)
{
    if (!deadline)
    {
        KernelCondition().wait(lock);
        return true;
    }
    return KernelCondition().wait_until(lock, *deadline) == std::cv_status::no_timeout;
}
} // namespace quarnet::win

BOOL CloseHandle(HANDLE handle)
{
    using namespace quarnet::win;
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // The object may go here, outside the table lock, so its destructor may use handles.
    object.reset();
    return TRUE;
}
