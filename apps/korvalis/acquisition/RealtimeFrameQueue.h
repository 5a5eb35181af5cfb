#pragma once
// The bounded queue between the acquisition thread and the supply's window, and the small rules
// of the live frame loop that do not need a window: queue sizing, camera counter steps, display
// pacing and history trimming. Kept free of windows and threads so that they can be checked alone.

#include "basalt/RefCount.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace quarnet
{
class CThermo;

// Frames the queue holds at most: about one second of frames at the acquisition rate, at least 20
// and at most 100. A rate that is not a positive finite number gives the least limit.
unsigned QueueLimitForRate(double framesPerSecond);

// The step between two 16-bit camera frame counters: 0 when either is 0 (the camera does not
// count); the counter runs from 1 to 65535 and skips 0 when it wraps.
uint16_t CameraCounterDelta(uint16_t oldCounter, uint16_t newCounter);

// Frames queued for the window. Guarding it across threads is the owner's business.
class RealtimeFrameQueue
{
public:
    enum class PushResult
    {
        Appended, // the frame was added
        Replaced, // the oldest frame without automation entries made room for it
        Dropped   // the queue was full and the frame was not added
    };

    // Queue frames held under low memory whatever the limit.
    static constexpr size_t kLowMemoryLimit = 20;

    void SetLimit(unsigned limit) { m_limit = limit; }
    unsigned GetLimit() const { return m_limit; }

    // Adds the pair. When the queue is full (its size reached the limit, or 20 under low memory),
    // a frame without automation entries is dropped; one with entries displaces the oldest queued
    // frame without entries, or is dropped when every queued frame has entries.
    PushResult Push(CRefcountPtr<CThermo> output, CRefcountPtr<CThermo> raw, bool hasAutomationEntries, bool lowMemory);
    // Hands out the front pair (either output may be null) and removes it; false when empty.
    bool Pop(CRefcountPtr<CThermo>* output, CRefcountPtr<CThermo>* raw);
    void Clear() { m_frames.clear(); }
    size_t Size() const { return m_frames.size(); }

private:
    struct Entry
    {
        CRefcountPtr<CThermo> output;
        CRefcountPtr<CThermo> raw;
        bool hasAutomationEntries = false;
    };
    std::deque<Entry> m_frames;
    unsigned m_limit = 20;
};

// Display intervals configured below 10 ms act as 10 ms; numbers that are not finite give the
// fallback.
unsigned ClampDisplayInterval(double configuredMs, unsigned fallbackMs);

// The window's display credit: after each batch of frames the window handles frames again only
// after the application has been idle once; frame messages that arrive meanwhile are counted and
// replayed one per idle pass.
class DisplayCredit
{
public:
    // A frame message arrived: true when the window may take a frame now. Without credit the
    // message is counted as deferred.
    bool OnFrameMessage();
    // The window took a frame and runs a batch: the credit is spent.
    void Spend() { m_credits = 0; }
    // An idle pass: one more credit; true when a deferred frame message is to be posted again.
    bool Grant();
    // Acquisition (re)started: nothing deferred.
    void ResetDeferred() { m_deferred = 0; }

    int Credits() const { return m_credits; }
    int Deferred() const { return m_deferred; }

private:
    int m_credits = 1000;
    int m_deferred = 0;
};

enum DisplayFlag : unsigned
{
    kDisplayFrame = 1,
    kMeasureFrame = 2,
    kProcessingFrame = 4
};

// What the window does with one frame of a batch.
struct DisplayDecisionInput
{
    bool live = false;
    unsigned handledFrames = 0;  // frames handled before this one
    unsigned sinceDisplayMs = 0; // since a frame was last displayed
    unsigned batchMs = 0;        // since the batch began
    bool nextTaken = false;      // another frame of this batch follows
    unsigned maxIntervalMs = 250;
    unsigned minIntervalMs = 20;
    bool automationWantsDisplay = false;
    bool processing = false;
    bool measurementDue = false; // the measurement interval has passed
};

inline constexpr unsigned kBatchBudgetMs = 100;

unsigned DecideDisplayFlags(const DisplayDecisionInput& in);

// Frames to remove from the front of a history of `count` frames before one is appended, so that
// it holds at most `bufferLength` frames; under low memory one goes out for each one in.
size_t FramesToTrim(size_t count, size_t bufferLength, bool lowMemory);
} // namespace quarnet
