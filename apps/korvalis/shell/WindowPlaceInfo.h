#pragma once
// The place of one child window: its normal (restored) rectangle and free fields that the window's
// kind gives a meaning. The placement memory keeps arrangements of these; windows write them into
// their own persistent state as "wmm_place".

#include "win/Geometry.h"

#include <cstdint>

namespace quarnet
{
class IIStream;
class IOStream;

struct WindowPlaceInfo
{
    RECT position{0, 0, 0, 0}; // for a child window in its parent's client coordinates
    int32_t nParam1 = 0;
    int32_t nParam2 = 0;
    int32_t FlagsParam = 0;
    double dParam1 = 0.0;
    double dParam2 = 0.0;
    double dParam3 = 0.0;

    // Coordinates beyond this (either sign) are no window's: files holding them are malformed.
    static constexpr int32_t MaxCoordinate = 1 << 24;

    // The sum of the absolute differences of the four coordinates and of nParam1, nParam2 and the
    // three doubles (FlagsParam does not count).
    double Distance(const WindowPlaceInfo& other) const;
    // Arrangement order: the higher top first, on equal tops the one further left.
    bool IsBefore(const WindowPlaceInfo& other) const;

    // Writes the keys of the persistent form into the current composite: "position" (16 bytes,
    // left, top, right, bottom as little-endian int32) always, "dParam1".."dParam3" and "nParam1",
    // "nParam2", "FlagsParam" only when not 0.
    void Save(IOStream* stream) const;
    // Reads the keys of the current composite up to its end, starting from an all-zero record;
    // unknown keys are skipped. A "position" of another length than 16 bytes, or one that is no
    // window rectangle (inverted, or beyond MaxCoordinate), is a format error of the stream.
    void Load(IIStream* stream);

    // Scales the coordinates from `storedDpi` to the screen's DPI, truncating; a stored DPI of 0
    // or less counts as 96.
    void ScaleToScreenDPI(int storedDpi);
};
} // namespace quarnet
