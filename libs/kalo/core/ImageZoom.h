#pragma once
// The standard zoom of an image: the factor at which it fills a 640 x 480 display, times a
// caller's factor.

#include "win/Geometry.h"

namespace quarnet
{

// factor * min(640 / width, 480 / height); 2.0 for 320 x 240 and a factor of 1. The factor alone
// for an empty size.
double GetImageStandardZoom(const SIZE& size, double factor);

} // namespace quarnet
