#include "korvalis/acquisition/RealtimeSupplyThread.h"

#include "afx/Wnd.h"
#include "basalt/GPSFrame.h"
#include "basalt/MedianFrameRate.h"
#include "basalt/SieveSpeedByExternalClock.h"
#include "basalt/SystemInfo.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "feedcore/ThermoImageAverager.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RealtimeFrameQueue.h"
#include "korvalis/acquisition/RealtimeSupply.h"
#include "korvalis/automation/KaloAutomationExtra.h"

#include <map>
#include <mutex>

namespace quarnet
{
namespace
{
constexpr DWORD kStopWaitMs = 5000;

// The last processing frame seen of one image source.
struct IntervalStamp
{
    uint64_t frameNumber = 0;
    double time = 0;
    uint16_t counter = 0;
};

// What a run asks of the worker's own state.
struct WorkerRunSettings
{
    double processingFps = 0;
    int framesToAverage = 1;
};

KaloAutomationState* EnsureAutomationState(CThermo* frame)
{
    if (KaloAutomationState* state = GetThermoAutomationState(frame))
        return state;
    if (frame->m_automationState)
        return nullptr; // a state of another kind
    CRefcountPtr<KaloAutomationState> created(new KaloAutomationState);
    frame->m_automationState = static_cast<KaloAutomationState*>(created);
    return created;
}
} // namespace

struct RealtimeSupplyThread::Impl
{
    RealtimeSupply* supply = nullptr;
    // Shared: a source given back after a failed start may still hold it (ShareFrameBuffer).
    std::shared_ptr<ThermoFrameBuffer> buffer = std::make_shared<ThermoFrameBuffer>();
    std::atomic<HWND> window{nullptr};
    // The worker's alone: only the worker resets them, when it sees that a new run began, so a
    // start never changes them under a frame being made (the averager's buffer among them).
    CSieveSpeedByExternalClock sieve;
    ThermoImageAverager averager;
    std::map<int, IntervalStamp> stamps;
    MedianFrameRate processingRate{30, 2.0};
    uint64_t frameNumber = 0; // frames read in this run
    uint64_t workerRun = 0;   // the run the worker's state belongs to
    // Guarded by the lock.
    mutable std::mutex lock;
    uint64_t run = 0; // counts the starts
    WorkerRunSettings runSettings;
    RealtimeFrameQueue queue;
    uint64_t processingCount = 0;
    uint64_t queuedCount = 0;
    double lastProcessingTime = 0;
    uint64_t skippedCount = 0;
    uint64_t droppedCount = 0;
    uint64_t drainedCount = 0;
    uint64_t takenCount = 0;
    FrameTimeAccuracyCollectors accuracy;
};

RealtimeSupplyThread::RealtimeSupplyThread(RealtimeSupply* supply) : m(std::make_unique<Impl>())
{
    m->supply = supply;
    m_thread.StartThread(1);
    m->buffer->SetNotifyThread(m_thread.GetThreadId());
}

RealtimeSupplyThread::~RealtimeSupplyThread()
{
    Detach();
    m->buffer->SetNotifyThread(0);
    m_thread.StopThread(1, kStopWaitMs);
}

ThermoFrameBuffer* RealtimeSupplyThread::GetFrameBuffer() const
{
    return m->buffer.get();
}

std::shared_ptr<ThermoFrameBuffer> RealtimeSupplyThread::ShareFrameBuffer() const
{
    return m->buffer;
}

void RealtimeSupplyThread::Start(double acquisitionFps, double processingFps, int framesToAverage, HWND window)
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->queue.Clear();
    m->queue.SetLimit(QueueLimitForRate(acquisitionFps));
    m->buffer->Reset(acquisitionFps);
    m->window.exchange(window);
    // The sieve, the averager, the stamps and the meter are reset by the worker before the run's
    // first frame: a frame it is making now still uses them.
    ++m->run;
    m->runSettings = WorkerRunSettings{processingFps, framesToAverage};
    m->queuedCount = 0;
    m->processingCount = 0;
    m->lastProcessingTime = 0;
    m->skippedCount = 0;
    m->droppedCount = 0;
    m->drainedCount = 0;
    m->takenCount = 0;
    m->accuracy.Reset();
}

void RealtimeSupplyThread::Detach()
{
    m->window.exchange(nullptr);
}

void RealtimeSupplyThread::ClearQueue()
{
    std::lock_guard<std::mutex> guard(m->lock);
    m->droppedCount += m->queue.Size();
    m->queue.Clear();
}

bool RealtimeSupplyThread::PopFrame(CRefcountPtr<CThermo>* output, CRefcountPtr<CThermo>* raw)
{
    std::lock_guard<std::mutex> guard(m->lock);
    if (!m->queue.Pop(output, raw))
        return false;
    ++m->takenCount;
    return true;
}

bool RealtimeSupplyThread::ReadNextImagerEvent(ImagerEvent& event)
{
    return m->buffer->ReadNextImagerEvent(event);
}

RealtimeSupplyThread::Stats RealtimeSupplyThread::GetStats() const
{
    Stats stats;
    // The buffer's counters under the same lock as the thread's, so that a frame read meanwhile
    // is counted on one side only.
    std::lock_guard<std::mutex> guard(m->lock);
    const ThermoFrameBuffer::Stats buffer = m->buffer->GetStats();
    stats.totalFrames = buffer.totalFrames;
    stats.lostFrames = buffer.lostFrames;
    stats.bufferedFrames = buffer.bufferedFrames;
    stats.processingFrames = m->processingCount;
    stats.queuedFrames = m->queuedCount;
    stats.lastProcessingTime = m->lastProcessingTime;
    stats.skippedFrames = m->skippedCount;
    stats.droppedFrames = m->droppedCount;
    stats.drainedFrames = m->drainedCount;
    stats.takenFrames = m->takenCount;
    stats.queueSize = m->queue.Size();
    stats.accuracy = m->accuracy.GetAccuracies();
    return stats;
}

unsigned RealtimeSupplyThread::GetQueueLimit() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->queue.GetLimit();
}

size_t RealtimeSupplyThread::GetQueueSize() const
{
    std::lock_guard<std::mutex> guard(m->lock);
    return m->queue.Size();
}

void RealtimeSupplyThread::OnMessage(UINT message, WPARAM, LPARAM)
{
    if (message == ThermoFrameBuffer::kFrameMessage)
        ReadFrames();
    else if (message == ThermoFrameBuffer::kImagerEventMessage)
        ForwardImagerEvent();
}

void RealtimeSupplyThread::ForwardImagerEvent()
{
    if (HWND window = m->window.load())
        ::PostMessage(window, ThermoFrameBuffer::kImagerEventMessage, 0, 0);
}

void RealtimeSupplyThread::ReadFrames()
{
    for (;;)
    {
        CRefcountPtr<CThermo> frame;
        HWND window = nullptr;
        uint64_t run = 0;
        WorkerRunSettings settings;
        {
            // Read under the lock that a start holds while it empties the buffer and begins the
            // next run, so that each frame belongs to the run whose counters it is counted in: a
            // frame of the run before is never counted in the new one, nor one of the new run
            // dropped as belonging to the run before.
            std::lock_guard<std::mutex> guard(m->lock);
            frame = m->buffer->ReadNextFrame();
            if (!frame)
                return;
            window = m->window.load();
            run = m->run;
            settings = m->runSettings;
            // Without a window frames are only drained.
            if (!window)
                ++m->drainedCount;
        }
        if (window)
        {
            if (run != m->workerRun)
                BeginRun(run, settings.processingFps, settings.framesToAverage);
            ReadFrame(frame, window, run);
        }
        // One burst of frames costs one pass: the wake-ups it left behind are covered by this loop.
        MSG msg;
        while (::PeekMessage(&msg, nullptr, ThermoFrameBuffer::kFrameMessage, ThermoFrameBuffer::kImagerEventMessage,
                             PM_REMOVE))
            if (msg.message == ThermoFrameBuffer::kImagerEventMessage)
                ForwardImagerEvent();
    }
}

void RealtimeSupplyThread::BeginRun(uint64_t run, double processingFps, int framesToAverage)
{
    m->sieve.SetSpeed(processingFps);
    m->sieve.OnStart();
    m->averager.Clear();
    m->averager.SetSize(framesToAverage);
    m->stamps.clear();
    m->processingRate.Reset();
    m->frameNumber = 0;
    m->workerRun = run;
}

void RealtimeSupplyThread::ReadFrame(const CRefcountPtr<CThermo>& frame, HWND window, uint64_t run)
{
    const double t = frame->UTCDateTime();
    ++m->frameNumber;
    // Numbered before the recomposer takes it, so each source's images carry their own numbers.
    if (KaloAutomationState* state = EnsureAutomationState(frame))
        state->SetFrameNumber(m->frameNumber);
    m->averager.AverageImage(frame);
    CGPSFrame fix;
    if (GPSTracker::Instance().GetLastFix(fix))
    {
        delete frame->m_gps;
        frame->m_gps = new CGPSFrame(fix);
    }
    CRefcountPtr<CThermo> output = frame;
    if (ImageRecomposer* recomposer = m->supply->GetRecomposer())
        output = recomposer->Compose(frame);

    int skip = 0;
    m->sieve.OnEvent(t, skip);
    const bool processing = skip == 0;
    if (processing)
    {
        KaloAutomationState* state = EnsureAutomationState(output);
        ApplyIntervalStamps(output, t);
        m->processingRate.OnFrame(t);
        if (state)
            state->SetProcessingFrame(1);
    }

    FrameAcquisitionInfo info;
    info.frame = output;
    info.delay = m->processingRate.Delay();
    for (int phase = 0; phase < 3; ++phase)
    {
        info.phase = phase;
        m->supply->Fire(&RealtimeSupplyEventSink::OnFrameAcquisition, m->supply, info);
    }
    m->supply->Fire(&RealtimeSupplyEventSink::OnFrameAcquisitionDone, m->supply, info);

    bool post = false;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        // A frame of a run that was stopped meanwhile is dropped: the new run counts its own.
        if (run != m->run)
            return;
        m->accuracy.OnRawFrame(frame);
        if (processing)
        {
            ++m->processingCount;
            m->lastProcessingTime = t;
        }
        else
            ++m->skippedCount;
        switch (m->queue.Push(output, frame, HasAutomationEntries(output), SystemInfo::IsLowMemory()))
        {
        case RealtimeFrameQueue::PushResult::Appended:
            ++m->queuedCount;
            post = true;
            break;
        case RealtimeFrameQueue::PushResult::Replaced:
            ++m->droppedCount; // one out, one in: the queued count stays
            post = true;
            break;
        case RealtimeFrameQueue::PushResult::Dropped:
            ++m->droppedCount;
            break;
        }
    }
    if (post)
        ::PostMessage(window, ThermoFrameBuffer::kFrameMessage, 0, 0);
}

void RealtimeSupplyThread::ApplyIntervalStamps(CThermo* output, double t)
{
    const CompositeThermo composite = CompositeThermo::Of(output);
    for (int i = 0; i < composite.GetImageCount(); ++i)
    {
        auto* image = const_cast<CThermo*>(composite.GetImage(i));
        KaloAutomationState* state = image ? EnsureAutomationState(image) : nullptr;
        if (!state)
            continue;
        const uint16_t counter = state->GetAcquisitionFrameIndex();
        auto found = m->stamps.find(i);
        if (found != m->stamps.end() && found->second.frameNumber != 0 && found->second.frameNumber < m->frameNumber)
        {
            state->SetFrameTimeSpan((t - found->second.time) * 86400.0);
            state->SetAcquisitionFrame(counter, CameraCounterDelta(found->second.counter, counter));
        }
        m->stamps[i] = IntervalStamp{m->frameNumber, t, counter};
    }
}
} // namespace quarnet
