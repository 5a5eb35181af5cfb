/*
 * Takes the tighter of the two axis ratios: 640 x 240 gives 1, not 2.
 */
#include "kalo/core/ImageZoom.h"

#include <algorithm>

namespace quarnet
{

double GetImageStandardZoom(const SIZE& size, double factor)
{
    if (size.cx <= 0 || size.cy <= 0)
        return factor;
    return factor * std::min(640.0 / size.cx, 480.0 / size.cy);
}

} // namespace quarnet
