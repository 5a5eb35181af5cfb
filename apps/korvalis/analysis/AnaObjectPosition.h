#pragma once
// The "position" record of spots and point-list objects: each point as two little-endian 32-bit
// integers (x, y), 8 bytes a point.

#include "win/Types.h"

#include <vector>

namespace quarnet
{
class IIStream;
class IOStream;

// Writes the record "position" with the points.
void WritePositionRecord(IOStream* stream, const std::vector<POINT>& points);
// Reads the value of a "position" record whose name was read. A value that is not whole points,
// or a point further out than 2^24 from the origin (no image is that large, and rectangle and
// view arithmetic stays clear of overflow), raises the stream's format error.
std::vector<POINT> ReadPositionValue(IIStream* stream);
} // namespace quarnet
