/*
 * Runs live acquisition from a camera source and presents its frames in a document, using a hidden
 * window for the messages. Construction starts the thread and the source, then pumps messages
 * until a first frame has been handled. From then on a frame message makes the window pop a batch
 * from the thread's queue, decide for each frame whether to show, measure or store it, and pass it
 * to the document and the event sinks. A batch uses up the display credit, and idle passes, driven
 * also by a timer, grant it again. The source writes into the thread's frame buffer, so that
 * buffer must outlive the source.
 */
#include "korvalis/acquisition/RealtimeSupply.h"

#include "afx/Cursor.h"
#include "afx/Messages.h"
#include "afx/WinApp.h"
#include "basalt/AppConfig.h"
#include "basalt/CustomException.h"
#include "basalt/MedianFrameRate.h"
#include "basalt/SystemInfo.h"
#include "basalt/TickCounter.h"
#include "basalt/TranslatorCSV.h"
#include "feedcore/RealtimeSource.h"
#include "feedcore/ThermoFrameBuffer.h"
#include "kalo/core/AutomationState.h"
#include "kalo/core/ImageStream.h"
#include "kalo/core/Thermo.h"
#include "korvalis/acquisition/AcquisitionStatistics.h"
#include "korvalis/acquisition/GPSTracker.h"
#include "korvalis/acquisition/ImageRecomposer.h"
#include "korvalis/acquisition/RealtimeFrameQueue.h"
#include "korvalis/acquisition/RealtimeSupplyHealth.h"
#include "korvalis/acquisition/RealtimeSupplyThread.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/document/FrameNameCounter.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
namespace
{
constexpr UINT_PTR kIdleTimer = 117;
constexpr UINT kIdleTimerPeriodMs = 10;
constexpr int64_t kFirstFrameWaitMs = 10000;
constexpr UINT kHiddenWindowId = 0xE117;


void SetApplicationMode(int mode, int live)
{
    if (auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp()))
        app->GetApplicationMode().SetMode(mode, live);
}

void SetFrameName(CThermo* frame, const CString& name)
{
    // Clearing the whole field and copying at most one character less than its size keeps the
    // title terminated, as strncpy adds no terminator to a name that fills its limit.
    std::memset(frame->m_fileTitle, 0, sizeof frame->m_fileTitle);
    std::strncpy(frame->m_fileTitle, name.GetString(), sizeof frame->m_fileTitle - 1);
    frame->m_presence |= CThermo::pfFileTitle;
}
} // namespace

struct RealtimeSupply::Impl
{
    // Released by the supply's destructor only: a supply that fails to start leaves it to its creator.
    ThermoImageSource* source = nullptr;
    // The source pointer in this copy is set to null when the settings are taken over; the one in
    // use is the member above.
    RealtimeSupplySettings settings;
    CRefcountPtr<ImageRecomposer> recomposer;
    // May be null at first: the first presented frame then opens a document, and that one is used
    // from there on.
    ThermoDoc* document = nullptr;
    FrameNameCounter names;
    // Exists only while acquiring: made anew by each start and dropped by each stop, so users test
    // it for null.
    std::unique_ptr<RealtimeSupplyHealth> health;
    MedianFrameRate windowRate{30, 2.0};
    int acquiring = 0;
    int live = 0;
    DisplayCredit credit;
    unsigned maxDisplayIntervalMs = 250;
    unsigned minDisplayIntervalMs = 20;
    CTickCounter displayTimer;
    CTickCounter measurementTimer;
    // Counts over the whole life of the supply and is not reset by a restart. Zero ends neither
    // the wait for the first frame nor the rule that the first live frame is shown at once.
    unsigned handledFrames = 0;
    bool timerStarted = false;
    std::unique_ptr<AcquisitionStatistics> statistics;
    // Last: stopped first, while everything it reaches still exists.
    std::unique_ptr<RealtimeSupplyThread> thread;
};

RealtimeSupply* CreateRealtimeSupply(const RealtimeSupplySettings& settings)
{
    // Tested before the document is touched, so a missing connection leaves its present supply in
    // place.
    if (!settings.source || !settings.source->IsConnected())
        throw new CCustomException(
            TranslateText("SD042", "Connection to the camera is not setup, press 'Connect' button."));
    ThermoDoc* document = ThermoDoc::GetLastCreated();
    if (document && document->GetRealtimeSupply())
        document->SetRealtimeSupply(nullptr);
    return new RealtimeSupply(settings, document);
}

// A supply without thread and source: StartAcquisition returns at once on it, and methods that use
// the thread on demand test for null.
RealtimeSupply::RealtimeSupply() : AppMessageSubscriber(1), m(std::make_unique<Impl>())
{
    m->statistics = std::make_unique<AcquisitionStatistics>(this);
}

// Takes over the source and makes the thread but neither creates a window nor starts. The
// destructor disconnects and destroys the source even if it was never started.
RealtimeSupply::RealtimeSupply(const RealtimeSupplySettings& settings)
    : AppMessageSubscriber(1), m(std::make_unique<Impl>())
{
    m->settings = settings;
    m->settings.source = nullptr;
    m->source = settings.source;
    m->thread = std::make_unique<RealtimeSupplyThread>(this);
    m->statistics = std::make_unique<AcquisitionStatistics>(this);
}

// Either returns with acquisition running and at least one frame handled, or throws and leaves the
// source to its creator.
RealtimeSupply::RealtimeSupply(const RealtimeSupplySettings& settings, ThermoDoc* document)
    : AppMessageSubscriber(1), m(std::make_unique<Impl>())
{
    CWaitCursor wait;
    // The tracker reads its settings when first used: here, not on the acquisition thread.
    GPSTracker::Instance();
    m->thread = std::make_unique<RealtimeSupplyThread>(this);
    m->statistics = std::make_unique<AcquisitionStatistics>(this);
    m->settings = settings;
    m->settings.source = nullptr;
    m->document = document;
    // TrimHistory converts the length to an unsigned type, where a negative one would become huge
    // and stop the trimming.
    if (m->settings.BufferLengthInFrames < 1)
        m->settings.BufferLengthInFrames = 1;

    m->maxDisplayIntervalMs =
        ClampDisplayInterval(AppConfig::GetInt("RealtimeSupply", "MaxDisplayIntervalMs", 250), 250);
    m->minDisplayIntervalMs = ClampDisplayInterval(AppConfig::GetInt("RealtimeSupply", "MinDisplayIntervalMs", 20), 20);

    CWnd* parent = AfxGetMainWnd();
    // A child window needs a parent, so without a main window the hidden window becomes a popup.
    const DWORD style = parent && parent->GetSafeHwnd() ? WS_CHILD : WS_POPUP;
    if (!CreateEx(0, nullptr, "", style, CRect(0, 0, 0, 0), parent && parent->GetSafeHwnd() ? parent : nullptr,
                  kHiddenWindowId))
        throw new CCustomException("Cannot create RealtimeSupply hidden window.");

    TakeRecomposerForSupply(m->recomposer);
    // The source is ours from here on for the work, but stays the creator's until the start succeeded.
    m->source = settings.source;
    try
    {
        StartAcquisition();
        // Frames are already presented during this wait, and the first may open the document. That
        // is why the supply registers with the document only afterwards.
        WaitForFirstFrame();
        if (m->document)
            m->document->SetRealtimeSupply(this);
        ReleasePendingRecomposers(false);
    }
    catch (...)
    {
        ReleasePendingRecomposers(true);
        // Does nothing if StartAcquisition itself threw, because the supply is marked as acquiring
        // only after the source has started.
        StopAcquisition();
        // The source goes back to its creator still holding the buffer it was started with (a
        // source keeps it over a stop and may write events into it on its own threads): the
        // buffer lives on, empty, until the source is destroyed.
        std::shared_ptr<ThermoFrameBuffer> buffer = m->thread->ShareFrameBuffer();
        m->thread.reset();
        buffer->Reset(0);
        KeepBufferUntilDestroyed(m->source, std::move(buffer));
        m->source = nullptr;
        // The destructor does not run for an object whose constructor throws, so the window has to
        // be destroyed here.
        DestroyWindow();
        throw;
    }
    // Not needed earlier: the credit starts at 1000, so the first frame does not depend on an idle
    // pass.
    SetTimer(kIdleTimer, kIdleTimerPeriodMs);
    m->timerStarted = true;
}

RealtimeSupply::~RealtimeSupply()
{
    StopAcquisition();
    if (m->timerStarted)
        KillTimer(kIdleTimer);
    if (GetSafeHwnd())
        DestroyWindow();
    // The source goes before the thread, since it may still write into the thread's frame buffer
    // until it is destroyed.
    if (m->source)
    {
        m->source->Disconnect();
        Destroy(m->source);
    }
    m->thread.reset();
}

// Blocks the caller while dispatching messages, because frames are handled in this window's own
// message procedure. Other windows' messages are dispatched too, so application code can run
// inside this call.
void RealtimeSupply::WaitForFirstFrame()
{
    SetCapture();
    CTickCounter waited;
    while (m->handledFrames == 0 && waited.GetElapsed() < kFirstFrameWaitMs)
    {
        MSG msg;
        while (m->handledFrames == 0 && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        // Gives up the processor briefly when no messages are left, instead of spinning until the
        // next one.
        if (m->handledFrames == 0)
            ::Sleep(1);
    }
    ::ReleaseCapture();
    if (m->handledFrames > 0)
        return;
    // Separates two failures: data came in but no frame could be handled, or nothing came in at
    // all.
    if (AcquisitionStatistics::ReceivedAnyFrames(this))
        throw new CCustomException(TranslateText(
            "QV001908A",
            "Connection was established, but all received images are corrupted/incomplete (poor connection)."));
    throw new CCustomException(
        TranslateText("QV001908", "Connection was established, but no data is received from the camera."));
}

// Does nothing when already acquiring or when the thread or source is missing. If the source
// refuses to start, the thread is detached again and the supply stays stopped.
void RealtimeSupply::StartAcquisition()
{
    if (m->acquiring || !m->thread || !m->source)
        return;
    const double acquisitionFps = FrameRateWithUnitToFPS(m->settings.FrameRate, m->settings.FrameRateUnit);
    const double processingFps =
        FrameRateWithUnitToFPS(m->settings.ProcessingFrameRate, m->settings.ProcessingFrameRateUnit);
    // The thread starts first, so its frame buffer is set up with the rates when the source begins
    // to fill it.
    m->thread->Start(acquisitionFps, processingFps, m->settings.FramesToAverage, GetSafeHwnd());
    if (!m->source->Start(m->thread->GetFrameBuffer()))
    {
        m->thread->Detach();
        throw new CCustomException(
            TranslateText("QV001907", "Failed to start image acquisition - camera does not respond."));
    }
    m->credit.ResetDeferred();
    // Set before the sinks are told, so they already see the supply as acquiring. Every start also
    // goes live, even if the display was frozen before a restart.
    m->acquiring = 1;
    m->live = 1;
    m->windowRate.Reset();
    m->health = std::make_unique<RealtimeSupplyHealth>(this);
    m->statistics->Restart();
    Fire(&RealtimeSupplyEventSink::OnAcquisitionStarted, this);
    SetApplicationMode(CApplicationMode::Realtime, m->live);
}

void RealtimeSupply::StopAcquisition()
{
    if (!m->acquiring)
        return;
    // Cleared first: frame messages still waiting in the message queue are then ignored by
    // OnFrameMessage.
    m->acquiring = 0;
    m->thread->Detach();
    m->source->Stop();
    m->health.reset();
    Fire(&RealtimeSupplyEventSink::OnAcquisitionStopped, this);
    if (m->document)
    {
        // Leaves the newest stored frame selected for analysis; an empty sequence has nothing to
        // select.
        const int count = m->document->GetImageSequence()->GetFrameCount();
        if (count > 0)
            m->document->SelectFrame(count - 1);
    }
    SetApplicationMode(CApplicationMode::Analysis, 1);
}

bool RealtimeSupply::IsAcquiring() const
{
    return m->acquiring != 0;
}

// Freezes or resumes the display only. Frames are still taken and processing frames still stored,
// and automation can still have a frame shown.
void RealtimeSupply::SetLive(int live)
{
    m->live = live;
    Fire(&RealtimeSupplyEventSink::OnLiveChanged, this, live);
    SetApplicationMode(CApplicationMode::Realtime, live);
}

bool RealtimeSupply::IsLive() const
{
    return m->live != 0;
}

bool RealtimeSupply::IsHealthy() const
{
    // Without a health object, as when stopped, the supply counts as healthy.
    return !m->health || !m->health->HasFailed();
}

// Returns false when nothing differs, which spares the restart. Otherwise the new values are
// stored first and a running acquisition is restarted, since the thread receives its rates only in
// StartAcquisition.
bool RealtimeSupply::SetFrameRates(double frameRate, e_FrameRateUnit frameRateUnit, double processingFrameRate,
                                   e_FrameRateUnit processingFrameRateUnit, int framesToAverage)
{
    RealtimeSupplySettings& s = m->settings;
    if (s.FrameRate == frameRate && s.FrameRateUnit == frameRateUnit && s.ProcessingFrameRate == processingFrameRate &&
        s.ProcessingFrameRateUnit == processingFrameRateUnit && s.FramesToAverage == framesToAverage)
        return false;
    s.FrameRate = frameRate;
    s.FrameRateUnit = frameRateUnit;
    s.ProcessingFrameRate = processingFrameRate;
    s.ProcessingFrameRateUnit = processingFrameRateUnit;
    s.FramesToAverage = framesToAverage;
    if (m->acquiring)
    {
        StopAcquisition();
        StartAcquisition();
    }
    return true;
}

// Needs no restart: the new length takes effect when the next processing frame trims the history.
// Lengths below 1 are refused.
bool RealtimeSupply::SetBufferLength(int frames)
{
    if (frames <= 0 || frames == m->settings.BufferLengthInFrames)
        return false;
    m->settings.BufferLengthInFrames = frames;
    return true;
}

ThermoImageSource* RealtimeSupply::GetImageSource() const
{
    return m->source;
}

void RealtimeSupply::SetRecomposer(ImageRecomposer* recomposer)
{
    m->recomposer = recomposer;
}

ImageRecomposer* RealtimeSupply::GetRecomposer() const
{
    return m->recomposer;
}

ThermoDoc* RealtimeSupply::GetDocument() const
{
    return m->document;
}

const RealtimeSupplySettings& RealtimeSupply::GetSettings() const
{
    return m->settings;
}

void RealtimeSupply::ClearQueuedFrames()
{
    if (m->thread)
        m->thread->ClearQueue();
}

RealtimeSupplyThread* RealtimeSupply::GetThread() const
{
    return m->thread.get();
}

unsigned RealtimeSupply::GetHandledFrameCount() const
{
    return m->handledFrames;
}

AcquisitionStatistics& RealtimeSupply::GetStatistics() const
{
    return *m->statistics;
}

LRESULT RealtimeSupply::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case ThermoFrameBuffer::kFrameMessage:
        OnFrameMessage();
        return 0;
    case ThermoFrameBuffer::kImagerEventMessage:
        OnImagerEventMessage();
        return 0;
    case WM_TIMER:
        if (wParam == kIdleTimer)
        {
            // Idle processing grants display credits even while frame messages keep the queue busy.
            if (CWinApp* app = AfxGetApp())
                app->OnIdle(0);
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void RealtimeSupply::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
        // The measurement interval restarts only when this supply's own document has presented a
        // processing frame. The cast gives the sender's base address, so that the pointers can be
        // compared.
        if (m->document && message.source == static_cast<AppMessageSender*>(m->document) &&
            IsThermoProcessingFrame(m->document->GetThermo()))
            m->measurementTimer.Reset();
        break;
    case AppMsg::Idle:
        GrantDisplayCredit();
        break;
    default:
        break;
    }
}

// Posts a deferred frame message again, at most one per idle pass, so that frames left in the
// queue are picked up.
void RealtimeSupply::GrantDisplayCredit()
{
    if (m->credit.Grant() && GetSafeHwnd())
        PostMessage(ThermoFrameBuffer::kFrameMessage);
}

void RealtimeSupply::OnFrameMessage()
{
    // The order matters: while stopped, the message is discarded without being counted as
    // deferred.
    if (!m->acquiring || !m->credit.OnFrameMessage())
        return;
    CRefcountPtr<CThermo> frame;
    CRefcountPtr<CThermo> raw;
    // An empty queue costs no credit, so a message whose frame went out with an earlier batch has
    // no effect on the pacing.
    if (!m->thread->PopFrame(&frame, &raw))
        return;
    m->credit.Spend();
    if (m->health)
        m->health->OnFrame(raw);
    CTickCounter batch;
    while (frame)
    {
        // Each sink gets a pointer of its own, so one that changes it does not affect the frame
        // seen by the next sink or by the code below.
        Fire(
            [](RealtimeSupplyEventSink* sink, RealtimeSupply* supply, const CRefcountPtr<CThermo>& received)
            {
                CRefcountPtr<CThermo> copy = received;
                sink->OnFrameReceived(supply, copy);
            },
            this, frame);

        const int64_t batchMs = batch.GetElapsed();
        CRefcountPtr<CThermo> nextFrame;
        CRefcountPtr<CThermo> nextRaw;
        bool nextTaken = false;
        // The next frame is taken before this one is decided on, because a frame with a follower
        // may be held back from display. After 100 ms no more are taken; the rest stay queued for
        // a later batch.
        if (batchMs <= kBatchBudgetMs && m->thread->PopFrame(&nextFrame, &nextRaw))
        {
            nextTaken = true;
            if (m->health)
                m->health->OnFrame(nextRaw);
        }
        m->windowRate.OnFrame(frame->UTCDateTime());

        DisplayDecisionInput in;
        in.live = m->live != 0;
        in.handledFrames = m->handledFrames;
        // A negative time would turn into a very large unsigned number and force a display, so it
        // is raised to 0.
        in.sinceDisplayMs = static_cast<unsigned>(std::max<int64_t>(0, m->displayTimer.GetElapsed()));
        in.batchMs = static_cast<unsigned>(std::max<int64_t>(0, batchMs));
        in.nextTaken = nextTaken;
        in.maxIntervalMs = m->maxDisplayIntervalMs;
        in.minIntervalMs = m->minDisplayIntervalMs;
        in.automationWantsDisplay = AutomationWantsDisplay(frame);
        in.processing = IsThermoProcessingFrame(frame);
        in.measurementDue = m->measurementTimer.GetElapsed() >= ThermoDoc::GetUpdateRate();
        // Not const, because PresentFrame may add flags, and the sinks are told what was finally
        // done.
        unsigned flags = DecideDisplayFlags(in);
        if (flags & kDisplayFrame)
            m->displayTimer.Reset();

        CRefcountPtr<CPreloadImage> image;
        if (PresentFrame(frame, flags, image))
        {
            PresentedFrameInfo info;
            info.frame = frame;
            info.frameRate = m->windowRate.FrameRate();
            info.image = image;
            info.displayed = (flags & kDisplayFrame) != 0;
            info.processing = (flags & kProcessingFrame) != 0;
            Fire(&RealtimeSupplyEventSink::OnFramePresented, this, info);
            m->statistics->OnPresented(frame, info.processing, info.displayed);
        }
        // Counted even if presenting failed, so a frame that could not be shown still ends the
        // wait for the first one.
        ++m->handledFrames;
        frame = nextFrame;
        raw = nextRaw;
    }
    m->statistics->EndOfBatch();
}

bool RealtimeSupply::PresentFrame(CThermo* frame, unsigned& flags, CRefcountPtr<CPreloadImage>& presented)
{
    // The name moves on only with processing frames; live frames in between carry the current
    // name.
    if (flags & kProcessingFrame)
        m->names.Advance(m->document);
    SetFrameName(frame, m->names.Name());
    CRefcountPtr<CPreMemoryImage> image = CPreMemoryImage::Create(CRefcountPtr<CThermo>(frame));
    if (!image)
        return false;
    presented = static_cast<CPreloadImage*>(static_cast<CPreMemoryImage*>(image));

    if (!m->document)
    {
        // Without a document the image is opened like a file, and the document created by that
        // becomes the supply's own. The flags are not applied to this frame.
        auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
        if (!app || !app->OpenImageFiles(KorvalisApp::ImageList{presented}))
            return false;
        m->document = ThermoDoc::GetLastCreated();
        return m->document != nullptr;
    }

    ImageSequence* set = m->document->GetImageSequence();
    // Live frames join a sequence (or an empty set) that takes them; anything else makes way.
    const int type = set->GetWorkflow() ? set->GetWorkflow()->GetType() : 2;
    bool cleared = false;
    if (!((type == 1 || type == 2) && set->AcceptsImage(presented)))
    {
        set->Clear();
        // The cleared sequence is empty, so this frame must be stored, shown and measured,
        // whatever was decided for it.
        flags = kDisplayFrame | kMeasureFrame | kProcessingFrame;
        cleared = true;
    }
    set->SetSortOrder(1);
    if (flags & kProcessingFrame)
    {
        // Trimmed before the append, so the sequence does not grow past the buffer length in
        // between.
        TrimHistory();
        if (!set->AppendFrame(presented, 1))
            return false;
    }
    if (flags & kDisplayFrame)
    {
        const int measure = (flags & kMeasureFrame) ? 1 : -1;
        // A processing frame is shown by its place at the end of the sequence; any other frame is
        // shown without joining it.
        const int shown = (flags & kProcessingFrame)
                              ? m->document->SelectFramePlaying(set->GetFrameCount() - 1, measure)
                              : m->document->ShowLiveImage(presented, measure);
        if (!shown)
            return false;
    }
    if (cleared)
        m->document->UpdateAllViews(nullptr, 5, nullptr);
    return true;
}

void RealtimeSupply::TrimHistory()
{
    ImageSequence* set = m->document->GetImageSequence();
    const size_t count = static_cast<size_t>(set->GetFrameCount());
    const size_t trim =
        FramesToTrim(count, static_cast<size_t>(m->settings.BufferLengthInFrames), SystemInfo::IsLowMemory());
    // The last index is included: a trim of 3 removes frames 0 to 2. Needs a document, which
    // PresentFrame makes sure of before the call.
    if (trim > 0)
        set->RemoveFrames(0, static_cast<int>(trim) - 1);
}

void RealtimeSupply::OnImagerEventMessage()
{
    ImagerEvent event;
    // Reads until no event is left, so one message can serve several events, and a later message
    // may find none.
    while (m->thread && m->thread->ReadNextImagerEvent(event))
    {
        if (m->health)
        {
            // The health check follows codes 0, 4 and 5; the sinks receive every event, these
            // included.
            switch (event.code)
            {
            case 0:
                m->health->RereadSettings();
                break;
            case 4:
                m->health->Pause();
                break;
            case 5:
                m->health->Resume();
                break;
            default:
                break;
            }
        }
        Fire(&RealtimeSupplyEventSink::OnImagerEvent, this, event);
    }
}
} // namespace quarnet
