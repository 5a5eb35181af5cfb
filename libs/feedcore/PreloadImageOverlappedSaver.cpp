/*
 * Queues image writes from the callers' threads and carries them out one at a time on a single
 * worker thread, which the first accepted write starts. SaveImage wraps its arguments in a job,
 * Add applies the overrun action and queues it, and Run takes jobs from the front, writes them,
 * records the outcome and tells the event handler. Queue, counters, handler and rate window share
 * one mutex; the last error has a second one, so reading it does not involve the queue. Where both
 * are held, the queue's mutex is taken first.
 */
#include "feedcore/PreloadImageOverlappedSaver.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/ThermoRestorePoint.h"
#include "kalo/types/KaloSq.h"
#include "win/Time.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quarnet
{
struct PreloadImageOverlappedSaver::Impl
{
    struct Job
    {
        CRefcountPtr<CKaloSqWriter> writer; // null: a file of its own at path
        CString path;
        CRefcountPtr<CPreloadImage> image;
        std::shared_ptr<const ThermoRestorePoint> restore;
    };

    // At least one write may wait. With 0 the very first Add would count as an overrun: it would
    // wait for a worker not yet started, or drop from an empty queue.
    Impl(int maxPending, int action) : maxPending(maxPending < 1 ? 1 : maxPending), action(action) {}

    void Run();
    bool Add(Job job, const PreloadImageOverlappedSaver& owner);

    mutable std::mutex lock;
    std::condition_variable wake;     // the worker: a job or the end
    std::condition_variable progress; // the users: a job done
    std::deque<Job> jobs;
    // True from taking a job until its result is recorded. The job is then no longer in the queue,
    // so waiting and counting must look at both.
    bool busy = false;
    bool ending = false;
    int maxPending;
    int action;
    int overruns = 0;
    std::thread worker;
    PreloadImageSaverEventHandler* handler = nullptr;

    mutable std::mutex errorLock;
    mutable CString error;

    // Rate: writes done since the window began.
    int written = 0;
    ULONGLONG windowStart = 0;
};

void PreloadImageOverlappedSaver::Impl::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        // The end alone does not stop the loop: while jobs remain they are written first, and Run
        // returns only once the queue is empty.
        wake.wait(guard, [this] { return ending || !jobs.empty(); });
        if (jobs.empty())
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        // The write runs without the lock, so callers can queue further images meanwhile.
        guard.unlock();
        int ok = 0;
        CString text;
        // Copied because the job is cleared before the handler is told. For a write into a
        // sequence writer the path is empty.
        const CString path = job.path;
        if (job.image)
        {
            ok = job.writer ? job.image->AppendTo(job.writer, job.restore.get())
                            : job.image->SaveWithRestorePoint(job.path, job.restore.get(), 1, 0);
            if (!ok)
            {
                text = job.image->GetLastError();
                if (text.IsEmpty())
                    text.Format(TranslateText("Failed to create file: '%s'.").GetString(), job.path.GetString());
            }
        }
        // References to the writer and the image go on this thread, before the next job.
        job = Job{};
        guard.lock();
        if (ok)
            ++written;
        else
        {
            // Only a failure touches the last error; a later successful write leaves it in place
            // until it is reset or replaced.
            std::lock_guard<std::mutex> errorGuard(errorLock);
            error = text;
        }
        PreloadImageSaverEventHandler* told = handler;
        busy = false;
        progress.notify_all();
        if (told)
        {
            // The handler is called without the lock, so it may call back into the saver. It must
            // not wait there for pending writes or for room in a full queue, since this thread is
            // the one that does them.
            guard.unlock();
            told->OnImageSaved(path, ok);
            guard.lock();
        }
    }
}

bool PreloadImageOverlappedSaver::Impl::Add(Job job, const PreloadImageOverlappedSaver& owner)
{
    std::unique_lock<std::mutex> guard(lock);
    // Only waiting jobs count, not the one being written. With maxPending 2, one write running and
    // two waiting, GetPendingCount gives 3 and the next image is an overrun.
    if (static_cast<int>(jobs.size()) >= maxPending)
    {
        if (action == e_OverrunWait)
            progress.wait(guard, [this] { return static_cast<int>(jobs.size()) < maxPending; });
        else
        {
            ++overruns;
            const CString text = TranslateText("FC004", "Images are handed over faster than they can be written.");
            // The new image still gets in and Add returns true. The dropped one is not reported to
            // the event handler; only the overrun count and the last error show it.
            if (action == e_OverrunDropOldest)
                jobs.pop_front();
            else
            {
                guard.unlock();
                owner.SetLastError(text);
                return false;
            }
            owner.SetLastError(text);
        }
    }
    jobs.push_back(std::move(job));
    // Started under the lock, so two callers cannot both create the worker. The new thread blocks
    // at the start of Run until Add lets the lock go.
    if (!worker.joinable())
        worker = std::thread([this] { Run(); });
    wake.notify_one();
    return true;
}

PreloadImageOverlappedSaver::PreloadImageOverlappedSaver(int maxPending, int overrunAction)
    : m_impl(std::make_unique<Impl>(maxPending, overrunAction))
{
    RestartFrameRate();
}

PreloadImageOverlappedSaver::~PreloadImageOverlappedSaver()
{
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        // Set under the lock, so the worker cannot miss it between checking its condition and
        // going to sleep.
        m_impl->ending = true;
    }
    m_impl->wake.notify_all();
    if (m_impl->worker.joinable())
        m_impl->worker.join();
}

void PreloadImageOverlappedSaver::SetOverrunAction(int action)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->action = action;
}

bool PreloadImageOverlappedSaver::SaveImage(const CRefcountPtr<CKaloSqWriter>& writer,
                                            const CRefcountPtr<CPreloadImage>& image,
                                            const std::shared_ptr<const ThermoRestorePoint>& restore)
{
    // Null arguments are turned away without setting the last error or counting an overrun.
    if (!writer || !image)
        return false;
    return m_impl->Add(Impl::Job{writer, CString(), image, restore}, *this);
}

bool PreloadImageOverlappedSaver::SaveImage(const CString& path, const CRefcountPtr<CPreloadImage>& image,
                                            const std::shared_ptr<const ThermoRestorePoint>& restore)
{
    if (path.IsEmpty() || !image)
        return false;
    return m_impl->Add(Impl::Job{CRefcountPtr<CKaloSqWriter>(), path, image, restore}, *this);
}

void PreloadImageOverlappedSaver::WaitAllPendingOperation()
{
    std::unique_lock<std::mutex> guard(m_impl->lock);
    m_impl->progress.wait(guard, [this] { return m_impl->jobs.empty() && !m_impl->busy; });
}

int PreloadImageOverlappedSaver::GetPendingCount() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return static_cast<int>(m_impl->jobs.size()) + (m_impl->busy ? 1 : 0);
}

int PreloadImageOverlappedSaver::GetOverrunCount() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->overruns;
}

void PreloadImageOverlappedSaver::RestartFrameRate()
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->written = 0;
    m_impl->windowStart = ::GetTickCount64();
}

bool PreloadImageOverlappedSaver::MeasureFrameRate(double& fps)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    const ULONGLONG now = ::GetTickCount64();
    const ULONGLONG elapsed = now - m_impl->windowStart;
    // Too early for an answer: fps stays untouched and the writes counted so far stay in the
    // window for the next call.
    if (elapsed < 1000)
        return false;
    // Successful writes per second over the real length of the window: 45 writes in 1500 ms give
    // 30.
    fps = m_impl->written * 1000.0 / static_cast<double>(elapsed);
    m_impl->written = 0;
    m_impl->windowStart = now;
    return true;
}

void PreloadImageOverlappedSaver::SetEventHandler(PreloadImageSaverEventHandler* handler, int)
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->handler = handler;
}

CString PreloadImageOverlappedSaver::GetLastError() const
{
    std::lock_guard<std::mutex> guard(m_impl->errorLock);
    return m_impl->error;
}

void PreloadImageOverlappedSaver::SetLastError(const CString& text) const
{
    std::lock_guard<std::mutex> guard(m_impl->errorLock);
    m_impl->error = text;
}

void PreloadImageOverlappedSaver::ResetLastError() const
{
    std::lock_guard<std::mutex> guard(m_impl->errorLock);
    m_impl->error.Empty();
}
} // namespace quarnet
