#pragma once
// Optris TIFF pictures: the frame header in the EXIF maker note, the pixels in the page whose size
// is the header's, read through libtiff from memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnet
{

struct OptrisTiffFrame
{
    uint8_t header[98] = {};
    // width x height signed 16-bit values, little-endian, rows of width values; filled only when
    // pixels were asked for.
    std::vector<uint8_t> pixels;
};

// False when the bytes are no TIFF, carry no acceptable maker note (first word below 66, header
// version below 1000, width outside 1..1999 or height outside 1..999), have no page of the
// header's size, or that page's samples are not one 16-bit or one 32-bit value per pixel.
bool ReadOptrisTiff(const uint8_t* data, size_t size, bool withPixels, OptrisTiffFrame& frame);

} // namespace quarnet
