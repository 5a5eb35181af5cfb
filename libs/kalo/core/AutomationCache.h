#pragma once
// The measurement history of automation: the automation states of past frames, kept for as far back
// as its users ask and at most its buffer size of them. Users share one cache through counted
// references; each asks for the past time it needs, and the cache keeps the longest asked for.

#include "basalt/RefCount.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace quarnet
{
class KaloAutomationState;

class KaloAutomationCache : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // At most maxBufferSize states are kept (at least one).
    explicit KaloAutomationCache(int64_t maxBufferSize);
    ~KaloAutomationCache() override;

    int64_t GetMaxBufferSize() const { return m_maxBufferSize; }
    // Keeps at least the given seconds of past; a shorter time than the one kept changes nothing.
    void IncreasePastTime(double seconds);
    double GetPastTime() const;
    // Whether the buffer can hold the past time at the frame rate (frames per second): needed
    // becomes the number of records that takes. A rate that is not a positive number needs none.
    bool IsEnoughCapacity(double framesPerSecond, int64_t& needed) const;
    // Keeps the state of the frame at the time (OLE date, UTC): states older than the past time
    // before it go, and the oldest go while more than the buffer size are kept. A time before the
    // newest kept one starts the history anew (the clock went back, or another source began).
    void Add(double time, KaloAutomationState* state);
    // The newest kept state at or before the time; false when none is.
    bool FindAt(double time, double& stateTime, CRefcountPtr<KaloAutomationState>& state) const;
    // Forgets every kept state; the past time stays.
    void Clear();
    size_t GetCount() const;

private:
    const int64_t m_maxBufferSize;
    mutable std::mutex m_lock;
    double m_pastTime = 0;
    // Time (OLE date, UTC) and state of each kept frame, oldest first.
    std::vector<std::pair<double, CRefcountPtr<KaloAutomationState>>> m_states;
};
} // namespace quarnet
