/*
 * Applies an image transform to points in doubles, forwards and back, with the steps chosen by
 * mode bits. Both directions run the steps in opposite orders, so with a rotation or flip matrix
 * and the same mode a round trip returns the point up to floating-point error.
 */
#include "basalt/ImageTransformGeo.h"

namespace quarnet
{
namespace
{
bool Applies(const ImageTransform* t)
{
    return t && t->m_transform;
}

// Falls back to 1 when the scale is off or a term is not positive, so View2ImageGeo can divide by
// the result.
double ScaleRatio(const ImageTransform& t)
{
    return t.m_scale && t.m_scaleNumerator > 0 && t.m_scaleDenominator > 0
               ? static_cast<double>(t.m_scaleNumerator) / t.m_scaleDenominator
               : 1.0;
}
} // namespace

CGeoPoint ImageGeo2View(const ImageTransform* transform, const CGeoPoint& point, int mode)
{
    if (!Applies(transform))
        return point;
    const ImageTransform& t = *transform;
    CGeoPoint p = point;
    if (mode & ImageTransform::kMapRotate)
        p = CGeoPoint(p.x * t.m_m11 + p.y * t.m_m21, p.x * t.m_m12 + p.y * t.m_m22);
    if (mode & ImageTransform::kMapOffset)
        p = p - CGeoPoint(t.m_offset.x, t.m_offset.y);
    if (mode & ImageTransform::kMapScale)
        p = p * ScaleRatio(t);
    return p;
}

CGeoPoint View2ImageGeo(const ImageTransform* transform, const CGeoPoint& point, int mode)
{
    if (!Applies(transform))
        return point;
    const ImageTransform& t = *transform;
    CGeoPoint p = point;
    if (mode & ImageTransform::kMapScale)
        p = p * (1.0 / ScaleRatio(t));
    if (mode & ImageTransform::kMapOffset)
        p = p + CGeoPoint(t.m_offset.x, t.m_offset.y);
    // Rotations and flips hold only 0 and ±1: the inverse is the transpose.
    if (mode & ImageTransform::kMapRotate)
        p = CGeoPoint(p.x * t.m_m11 + p.y * t.m_m12, p.x * t.m_m21 + p.y * t.m_m22);
    return p;
}

int PixelCenterShift(const ImageTransform* transform)
{
    if (!Applies(transform) || !transform->m_scale)
        return 0;
    // The cast drops the fraction: a scale of 5 gives 2, and a scale of 1 gives 0.
    return static_cast<int>(transform->GetScaleRatio() / 2);
}
} // namespace quarnet
