/*
 * Holds functions posted from one or more threads until RunPending takes them out in posting
 * order. The calls share one queue, whose mutex guards both the list and the flag that Create sets
 * and Dispose clears.
 */
#include "basalt/RunLaterQueue.h"

#include "basalt/CallTrace.h"

#include <deque>
#include <mutex>

namespace quarnet
{
namespace
{
struct Queue
{
    std::mutex lock;
    bool exists = false;
    std::deque<std::function<void()>> work;
};
Queue& TheQueue()
{
    static Queue* queue = new Queue; // outlives every static that might post at exit
    return *queue;
}
} // namespace

void CRunLaterQueue::Create()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.exists = true;
    TraceCall("CRunLaterQueue::Create");
}

void CRunLaterQueue::Dispose()
{
    // Declared outside the locked block so that the dropped functions are destroyed after the
    // unlock. Their captured objects may post from a destructor, which would lock the same mutex
    // again.
    std::deque<std::function<void()>> dropped;
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        q.exists = false;
        dropped.swap(q.work);
    }
    TraceCall("CRunLaterQueue::Dispose");
}

bool CRunLaterQueue::Exists()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.exists;
}

bool CRunLaterQueue::Post(std::function<void()> work)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (!q.exists || !work)
        return false;
    q.work.push_back(std::move(work));
    return true;
}

int CRunLaterQueue::RunPending()
{
    int count = 0;
    for (;;)
    {
        std::function<void()> next;
        {
            Queue& q = TheQueue();
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.work.empty())
                return count;
            next = std::move(q.work.front());
            q.work.pop_front();
        }
        // Runs unlocked, so the work may itself post; what it posts is run by this same call.
        next();
        ++count;
    }
}
} // namespace quarnet
