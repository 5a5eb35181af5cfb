#pragma once
// What a thermogram's loader from a document stream keeps of the pixels it reads. The records of a
// stream may come in any order: a "width" or "height" (or a header that sets them) after the
// pixels would leave the thermogram a size its buffers were not made for, and every later reader
// of the frame (minimum and maximum, histograms, the bitmap, conversions) would run past them.

#include <cstdint>

namespace quarnet
{
class CThermo;

// Frees the raw and 64-bit pixels a thermogram holds and drops its histograms: what a load from a
// stream does first, so that pixels of an earlier use never survive a load that brings none.
void FreeLoadedPixels(CThermo* thermo);

class StreamPixelSize
{
public:
    // Begins a load: the raw and 64-bit pixels the thermogram holds from an earlier use are freed,
    // so that a load never keeps pixels it did not read for this frame.
    explicit StreamPixelSize(CThermo* thermo);
    // However the load ends (a refusal thrown half-way included), pixels that do not fit the size
    // the thermogram is left with are freed.
    ~StreamPixelSize();
    StreamPixelSize(const StreamPixelSize&) = delete;
    StreamPixelSize& operator=(const StreamPixelSize&) = delete;

    // The thermogram's pixels were just read (or replaced) for its present size.
    void Read();
    // Ends the load: whether the pixels the thermogram holds, if any, were read for the size it has
    // now. Pixels that were not are freed; the caller then refuses the load with its format's error.
    bool Fits();

private:
    CThermo* m_thermo;
    bool m_read = false;
    int32_t m_rawWidth = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace quarnet
