#pragma once
// The lossless coder of one plane of 8-bit samples in TC2 pixel data (the high and the low bytes
// of the pixels are coded as two planes). Every sample is predicted from two neighbours: inside
// their range it takes an adjusted binary code, outside an adaptive Golomb-Rice code whose
// parameter is chosen per context from 256 x 8 running cost counters. Cameras write this stream,
// so every choice below is fixed bit for bit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnet::tcr
{

// The encoded bytes of a plane of width x height samples, rows top first. Planes narrower than
// two samples have no code (an empty result): their writers store the pixels plainly.
std::vector<uint8_t> EncodePlane(const uint8_t* samples, int width, int height);

// Decodes a plane into samples (width x height bytes, filled with 0 first). Decoding stops at the
// start of a sample when the input is used up, so a truncated stream leaves the remaining samples
// 0; bits read beyond the input inside a sample count as 1. A width below 2 decodes nothing.
void DecodePlane(const uint8_t* data, size_t size, int width, int height, uint8_t* samples);

// The smallest encoded size of a plane of count samples (every sample but the first two takes at
// least one bit), so that a reader can refuse plane sizes its input cannot hold.
size_t MinimumEncodedSize(uint64_t count);

} // namespace quarnet::tcr
