/*
 * Holds frame pairs in arrival order up to a limit and works out the numbers that pace the live
 * loop. Push gives frames with automation entries precedence once the queue is full, and Pop hands
 * out the oldest pair. The credit and flag rules then settle when the window takes frames and what
 * it does with them; the trimming rule keeps the stored history within its length.
 */
#include "korvalis/acquisition/RealtimeFrameQueue.h"

#include "kalo/core/Thermo.h"

#include <cmath>
#include <utility>

namespace quarnet
{
unsigned QueueLimitForRate(double framesPerSecond)
{
    constexpr unsigned kLeast = 20;
    constexpr unsigned kMost = 100;
    // NaN would pass both range tests and reach the cast, which is undefined for it. In between,
    // the fraction is cut: 59.94 gives 59.
    if (!std::isfinite(framesPerSecond) || framesPerSecond < kLeast)
        return kLeast;
    if (framesPerSecond > kMost)
        return kMost;
    return static_cast<unsigned>(framesPerSecond);
}

uint16_t CameraCounterDelta(uint16_t oldCounter, uint16_t newCounter)
{
    if (oldCounter == 0 || newCounter == 0)
        return 0;
    // From 65535 to 1 the unsigned difference is 2, and the correction below makes it 1. A step
    // from the upper half of the range to the lower half is taken as a wrap.
    auto delta = static_cast<uint16_t>(newCounter - oldCounter);
    // Wrapping from 65535 to 1 skips 0, which the plain difference would count.
    if ((oldCounter & 0x8000) && static_cast<int16_t>(newCounter) > 0)
        --delta;
    return delta;
}

RealtimeFrameQueue::PushResult RealtimeFrameQueue::Push(CRefcountPtr<CThermo> output, CRefcountPtr<CThermo> raw,
                                                        bool hasAutomationEntries, bool lowMemory)
{
    const bool full = m_frames.size() >= m_limit || (lowMemory && m_frames.size() >= kLowMemoryLimit);
    PushResult result = PushResult::Appended;
    if (full)
    {
        if (!hasAutomationEntries)
            return PushResult::Dropped;
        auto it = m_frames.begin();
        while (it != m_frames.end() && it->hasAutomationEntries)
            ++it;
        if (it == m_frames.end())
            return PushResult::Dropped;
        m_frames.erase(it);
        result = PushResult::Replaced;
    }
    m_frames.push_back(Entry{std::move(output), std::move(raw), hasAutomationEntries});
    return result;
}

bool RealtimeFrameQueue::Pop(CRefcountPtr<CThermo>* output, CRefcountPtr<CThermo>* raw)
{
    if (m_frames.empty())
        return false;
    // The pointers are copied before pop_front destroys the entry, so the caller's references keep
    // the frames alive.
    Entry& front = m_frames.front();
    if (output)
        *output = front.output;
    if (raw)
        *raw = front.raw;
    m_frames.pop_front();
    return true;
}

unsigned ClampDisplayInterval(double configuredMs, unsigned fallbackMs)
{
    constexpr unsigned kLeast = 10;
    if (!std::isfinite(configuredMs))
        return fallbackMs < kLeast ? kLeast : fallbackMs;
    if (configuredMs < kLeast)
        return kLeast;
    if (configuredMs >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(configuredMs);
}

bool DisplayCredit::OnFrameMessage()
{
    if (m_credits == 0)
    {
        ++m_deferred;
        return false;
    }
    m_deferred = 0;
    return true;
}

bool DisplayCredit::Grant()
{
    ++m_credits;
    if (m_deferred > 0)
    {
        --m_deferred;
        return true;
    }
    return false;
}

unsigned DecideDisplayFlags(const DisplayDecisionInput& in)
{
    // With limits of 20 and 250 ms, a live frame 30 ms after the last display is shown if no other
    // frame follows in the batch; if one does, it is held back until 250 ms have passed.
    const bool display =
        in.live && (in.handledFrames == 0 || in.sinceDisplayMs >= in.maxIntervalMs ||
                    (!in.nextTaken && in.batchMs <= kBatchBudgetMs && in.sinceDisplayMs >= in.minIntervalMs));
    unsigned flags = display ? kDisplayFrame : 0u;
    if (in.automationWantsDisplay)
        flags = kDisplayFrame | kMeasureFrame;
    if (in.processing)
    {
        flags |= kProcessingFrame;
        if (in.measurementDue)
            flags |= kMeasureFrame;
    }
    return flags;
}

size_t FramesToTrim(size_t count, size_t bufferLength, bool lowMemory)
{
    if (bufferLength == 0)
        bufferLength = 1; // the stored length is always positive
    // Leaves room for the frame to come: 100 stored with a length of 100 gives 1, 120 gives 21.
    if (count >= bufferLength)
        return count - bufferLength + 1;
    return lowMemory && count > 0 ? 1 : 0;
}
} // namespace quarnet
