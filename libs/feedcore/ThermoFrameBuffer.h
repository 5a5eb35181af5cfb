#pragma once
// The host's frame buffer: a source pushes frames and imager events from its own threads, the
// host reads them on its acquisition thread, which the buffer wakes with thread messages.

#include "feedcore/ThermoImageSource.h"

#include <cstdint>
#include <memory>

namespace quarnet
{
class ThermoFrameBuffer : public ThermoWriteBuffer
{
public:
    // Thread messages posted to the notify thread after each push.
    static constexpr UINT kFrameMessage = 1125;
    static constexpr UINT kImagerEventMessage = 1126;

    // At most `capacity` frames wait unread (at least 1): beyond that AcceptFrame answers 0, and a
    // frame pushed regardless replaces the oldest one, which counts as lost.
    explicit ThermoFrameBuffer(int capacity = 16);
    ~ThermoFrameBuffer() override;
    ThermoFrameBuffer(const ThermoFrameBuffer&) = delete;
    ThermoFrameBuffer& operator=(const ThermoFrameBuffer&) = delete;

    // 0: nobody is notified.
    void SetNotifyThread(DWORD threadId);
    // Empties the buffer and its counters and sets the rate sources are asked for. A rate that is
    // not a positive finite number reads as 0.
    void Reset(double fps);

    double GetFrameRate() const override;
    int AcceptFrame() override;
    void PushFrame(CThermo* frame, int flag) override;
    // At most 256 events wait unread; beyond that the oldest is dropped.
    void PushImagerEvent(const ImagerEvent& event) override;

    // The oldest unread frame; null when none.
    CRefcountPtr<CThermo> ReadNextFrame();
    // False, the event untouched, when none waits.
    bool ReadNextImagerEvent(ImagerEvent& event);

    struct Stats
    {
        uint64_t totalFrames = 0; // pushed since the last Reset
        uint64_t lostFrames = 0;  // replaced before they were read
        int bufferedFrames = 0;   // waiting unread
    };
    Stats GetStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
} // namespace quarnet
