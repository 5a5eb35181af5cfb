/*
 * Send fills a single job slot and sets m_busy under the lock; the worker thread in Run takes the
 * job, delivers it with the lock released, tells the handler and clears m_busy. One condition
 * variable serves both directions: it wakes the worker for a job or for the end, and wakes
 * WaitIdle when the sender is idle again.
 */
#include "omnikit/OverlappedMailAlarmSender.h"

#include <chrono>
#include <utility>

namespace quarnet
{
OverlappedMailAlarmSender::OverlappedMailAlarmSender(const CustomMailServerParams& server,
                                                     OverlappedMailAlarmResultHandler* handler)
    : m_sender(server), m_handler(handler)
{
}

OverlappedMailAlarmSender::~OverlappedMailAlarmSender()
{
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep.
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void OverlappedMailAlarmSender::SetTimeouts(long connectSeconds, long totalSeconds)
{
    std::lock_guard guard(m_lock);
    m_sender.SetTimeouts(connectSeconds, totalSeconds);
}

void OverlappedMailAlarmSender::SetCaFile(const CString& path)
{
    std::lock_guard guard(m_lock);
    m_sender.SetCaFile(path);
}

void OverlappedMailAlarmSender::Send(const CString& addresses, const CString& subject, const CString& body,
                                     const std::vector<uint8_t>& jpeg)
{
    enum class Outcome
    {
        Queued,
        Skipped,
        Limited
    } outcome = Outcome::Queued;
    {
        std::lock_guard guard(m_lock);
        // Being busy is tested first, so the process-wide frequency rule is asked only about an
        // e-mail that could be taken.
        if (m_busy)
            outcome = Outcome::Skipped;
        else if (!CMailAlarmSender::FrequencyLimiter().Allow())
            outcome = Outcome::Limited;
        else
        {
            m_busy = true;
            m_job = Job{addresses, subject, body, jpeg};
            // The first accepted e-mail starts the thread, which then serves the later ones. Run
            // waits for m_lock until this block ends.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
    }
    // The handler is called with the lock released, so it may call IsBusy or Send without blocking
    // on itself.
    switch (outcome)
    {
    case Outcome::Queued:
        m_changed.notify_all();
        break;
    case Outcome::Skipped:
        if (m_handler)
            m_handler->OnMailSkipped(addresses, subject);
        break;
    case Outcome::Limited:
        if (m_handler)
            m_handler->OnMailFailed(addresses, subject, kMailFrequencyRule);
        break;
    }
}

bool OverlappedMailAlarmSender::IsBusy() const
{
    std::lock_guard guard(m_lock);
    return m_busy;
}

bool OverlappedMailAlarmSender::WaitIdle(unsigned long milliseconds) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return !m_busy; });
}

void OverlappedMailAlarmSender::Run()
{
    std::unique_lock guard(m_lock);
    for (;;)
    {
        // Stopping waits for the e-mail handed over last: it is sent before the thread ends.
        m_changed.wait(guard, [this] { return m_busy || m_stopping; });
        if (!m_busy)
            return;
        Job job = std::move(m_job);
        // A copy taken under the lock: SetTimeouts and SetCaFile may change m_sender during the
        // transfer and affect the next e-mail only.
        const CMailAlarmSender sender = m_sender;
        guard.unlock();
        CString why;
        const int code = sender.SendNow(job.addresses, job.subject, job.body, job.jpeg, &why);
        if (m_handler)
        {
            if (code == kMailSent)
                m_handler->OnMailSent(job.addresses, job.subject);
            else
            {
                if (!why.IsEmpty())
                    m_handler->OnMailFailureText(job.addresses, job.subject, why);
                m_handler->OnMailFailed(job.addresses, job.subject, code);
            }
        }
        guard.lock();
        // Cleared after the handler has been told, so a successful WaitIdle means that the outcome
        // was reported too.
        m_busy = false;
        m_changed.notify_all();
    }
}
} // namespace quarnet
