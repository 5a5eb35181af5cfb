/*
 * Queues frames and imager events between the source's threads and the reading thread, with one
 * mutex guarding all state. A push stores its entry under the lock and posts a message after
 * releasing it; the message carries no data, so the reader fetches the entry itself. A full queue
 * drops its oldest entry while that entry's message stays posted, so a reader must expect to find
 * nothing.
 */
#include "feedcore/ThermoFrameBuffer.h"

#include "afx/Wnd.h"
#include "kalo/core/Thermo.h"

#include <cmath>
#include <deque>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr size_t kMaxWaitingEvents = 256;
} // namespace

struct ThermoFrameBuffer::Impl
{
    mutable std::mutex lock;
    int capacity = 16;
    DWORD notifyThread = 0;
    double fps = 0;
    std::deque<CRefcountPtr<CThermo>> frames;
    std::deque<ImagerEvent> events;
    uint64_t total = 0;
    uint64_t lost = 0;
};

ThermoFrameBuffer::ThermoFrameBuffer(int capacity) : m(std::make_unique<Impl>())
{
    m->capacity = capacity < 1 ? 1 : capacity;
}

ThermoFrameBuffer::~ThermoFrameBuffer() = default;

void ThermoFrameBuffer::SetNotifyThread(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->notifyThread = threadId;
}

// The notify thread and the capacity stay as they are, and messages already posted are not
// withdrawn.
void ThermoFrameBuffer::Reset(double fps)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->fps = std::isfinite(fps) && fps > 0 ? fps : 0;
    m->frames.clear();
    m->events.clear();
    m->total = 0;
    m->lost = 0;
}

double ThermoFrameBuffer::GetFrameRate() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->fps;
}

// The answer holds only for the moment: the lock is released before the caller pushes, so
// PushFrame checks the capacity again.
int ThermoFrameBuffer::AcceptFrame()
{
    std::lock_guard<std::mutex> guard(m->lock);
    return static_cast<int>(m->frames.size()) < m->capacity ? 1 : 0;
}

void ThermoFrameBuffer::PushFrame(CThermo* frame, int /*flag*/)
{
    if (!frame)
        return;
    DWORD notify = 0;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        // With capacity 2, pushing A, B and C unread drops A and leaves total 3, lost 1 and two
        // frames waiting.
        if (static_cast<int>(m->frames.size()) >= m->capacity)
        {
            m->frames.pop_front();
            ++m->lost;
        }
        m->frames.emplace_back(frame);
        ++m->total;
        // Copied under the lock so that the post below can run without it.
        notify = m->notifyThread;
    }
    if (notify)
        PostThreadMessage(notify, kFrameMessage, 0, 0);
}

void ThermoFrameBuffer::PushImagerEvent(const ImagerEvent& event)
{
    DWORD notify = 0;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        // Nobody may read them (a buffer kept for a source given back): the oldest make way.
        if (m->events.size() >= kMaxWaitingEvents)
            m->events.pop_front();
        m->events.push_back(event);
        notify = m->notifyThread;
    }
    if (notify)
        PostThreadMessage(notify, kImagerEventMessage, 0, 0);
}

CRefcountPtr<CThermo> ThermoFrameBuffer::ReadNextFrame()
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->frames.empty())
        return nullptr;
    // This reference keeps the frame alive once the queue's own is removed.
    CRefcountPtr<CThermo> frame = m->frames.front();
    m->frames.pop_front();
    return frame;
}

bool ThermoFrameBuffer::ReadNextImagerEvent(ImagerEvent& event)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->events.empty())
        return false;
    event = m->events.front();
    m->events.pop_front();
    return true;
}

ThermoFrameBuffer::Stats ThermoFrameBuffer::GetStats() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return Stats{m->total, m->lost, static_cast<int>(m->frames.size())};
}
} // namespace quarnet
