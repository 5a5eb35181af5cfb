#pragma once
// The decoder of live R-series frames: the camera's information block (1024 bytes: model text at
// 16, width and height as little-endian 16-bit values at 128 and 130, the temperature of raw
// value 8192 and the temperature step per raw value, both °C, as little-endian 32-bit floats at
// 136 and 140) and little-endian 16-bit pixels, row after row, make an NEC thermogram tied to a
// calibration table registered with InvolveCalibration.

#include <cstddef>
#include <cstdint>

namespace quarnet
{
class CThermo;

inline constexpr size_t kNecInfoBlockSize = 1024;

// Fills the thermogram (its former contents are freed) with a width x height image of the pixels
// (width * height values); nonzero on success. Fails, the thermogram emptied, for a size of 0, an
// image beyond 8192 x 8192, an unknown calibration index or missing memory.
int LoadNecFromMemory(const uint8_t* info, int64_t calibrationIndex, const void* pixels, CThermo* thermo);
} // namespace quarnet
