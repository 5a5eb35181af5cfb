#pragma once
// The worker of a realtime supply: it reads the frames a source writes into the frame buffer,
// averages them, stamps the latest GPS fix, has the supply's recomposer build the output frame,
// marks the frames that pass the processing-rate sieve, tells the observers that run on this
// thread and hands each frame to the supply's window through a bounded queue.

#include "basalt/MessageThread.h"
#include "basalt/RefCount.h"
#include "win/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarnet
{
class CThermo;
class RealtimeSupply;
class ThermoFrameBuffer;
struct ImagerEvent;

class RealtimeSupplyThread : public MessageThreadRoutine
{
public:
    // Starts the thread at once and has the frame buffer wake it.
    explicit RealtimeSupplyThread(RealtimeSupply* supply);
    // Detaches, then stops the thread, waiting at most 5000 ms.
    ~RealtimeSupplyThread() override;
    RealtimeSupplyThread(const RealtimeSupplyThread&) = delete;
    RealtimeSupplyThread& operator=(const RealtimeSupplyThread&) = delete;

    // The buffer the source writes into.
    ThermoFrameBuffer* GetFrameBuffer() const;
    // The same buffer, to keep it beyond this thread for a source that still holds it.
    std::shared_ptr<ThermoFrameBuffer> ShareFrameBuffer() const;

    // A new run: empties the queue, sizes it for the acquisition rate, resets the buffer and the
    // counters, and attaches the window that frames are posted to. The worker resets its sieve,
    // averager, stamps and meter itself before the run's first frame, so a frame it is still
    // making keeps what it uses; such a frame is dropped.
    void Start(double acquisitionFps, double processingFps, int framesToAverage, HWND window);
    // From now on frames are read and dropped; nothing reaches a window.
    void Detach();
    void ClearQueue();
    // The front pair of the queue (either output may be null), removed; false when empty.
    bool PopFrame(CRefcountPtr<CThermo>* output, CRefcountPtr<CThermo>* raw);
    bool ReadNextImagerEvent(ImagerEvent& event);

    // Since the last start every frame the buffer took is in one place: lost in the buffer,
    // still buffered, drained without a window, or read in the run, where it is a processing frame
    // or one the sieve skipped (total = lost + buffered + drained + processing + skipped, once no
    // frame is being read). A frame read in the run went into the queue or was dropped for a full
    // one, and each queued frame was taken by the window, is still queued, or made way for a
    // frame with automation entries or for a cleared queue (processing + skipped = taken + queue
    // size + dropped).
    struct Stats
    {
        uint64_t totalFrames = 0;
        uint64_t lostFrames = 0;
        int bufferedFrames = 0;
        uint64_t processingFrames = 0;
        uint64_t queuedFrames = 0; // put into the queue minus those replaced
        double lastProcessingTime = 0;
        uint64_t skippedFrames = 0; // read in the run and left out by the processing-rate sieve
        uint64_t droppedFrames = 0; // dropped for a full queue, made way in it, or cleared from it
        uint64_t drainedFrames = 0; // read without a window: after a stop, or before any start
        uint64_t takenFrames = 0;   // taken from the queue by the window
        uint64_t queueSize = 0;     // still queued
        // The frame-time accuracy of each image source, seconds (negative: no value).
        std::vector<double> accuracy;
    };
    Stats GetStats() const;
    unsigned GetQueueLimit() const;
    size_t GetQueueSize() const;

    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadFrames();
    // The worker's part of a start: its sieve, averager, stamps and meter begin the run afresh.
    void BeginRun(uint64_t run, double processingFps, int framesToAverage);
    void ReadFrame(const CRefcountPtr<CThermo>& frame, HWND window, uint64_t run);
    void ForwardImagerEvent();
    void ApplyIntervalStamps(CThermo* output, double t);

    struct Impl;
    std::unique_ptr<Impl> m;
    MessageThread m_thread{this};
};
} // namespace quarnet
