#pragma once
// The point of an object nearest to a given point: where a label hangs its arrow. The point is in
// image coordinates; the margin is how far the given point lies outside the object's caption box
// (spots), and the flag tells whether the point denotes a pixel shown at its centre.

#include "basalt/Geo.h"

namespace quarnet
{
struct AnaObjectAnchor
{
    CGeoPoint point;
    int margin = 0;
    bool pixelCenter = false;
};
} // namespace quarnet
