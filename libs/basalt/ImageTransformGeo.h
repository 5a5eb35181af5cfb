#pragma once
// The image transform for points in doubles: labels and other annotations keep image positions
// between pixels, which the integer mapping would round away.

#include "basalt/Geo.h"
#include "basalt/ImageTransform.h"

namespace quarnet
{
// As ImageTransform::ImageToView and ViewToImage with the same mode bits, without rounding. A
// null transform or one whose transform flag is off passes the point unchanged.
CGeoPoint ImageGeo2View(const ImageTransform* transform, const CGeoPoint& point, int mode);
CGeoPoint View2ImageGeo(const ImageTransform* transform, const CGeoPoint& point, int mode);
// Half a scaled pixel (whole view pixels): what moves a pixel's corner to its centre in the view.
int PixelCenterShift(const ImageTransform* transform);
} // namespace quarnet
