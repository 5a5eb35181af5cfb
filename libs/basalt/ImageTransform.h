#pragma once
// The integer transform between image pixels and view coordinates: 90-degree rotations and
// flips as a 2×2 matrix applied to row vectors, then an offset, then a scale ratio.

#include "win/Geometry.h"

namespace quarnet
{

class ImageTransform
{
public:
    ImageTransform() = default;
    // A transform for an image of the given size (see SetImageSize), with no scale yet.
    ImageTransform(int imageWidth, int imageHeight) : m_imageSize(imageWidth, imageHeight) {}

    // Fields, in order.
    CPoint m_offset{0, 0};
    int m_scaleNumerator = 1;
    int m_scaleDenominator = 1;
    BOOL m_transform = FALSE; // the transform applies; otherwise callers pass coordinates unchanged
    BOOL m_scale = FALSE;     // the scale ratio applies
    int m_m11 = 1;
    int m_m12 = 0;
    int m_m21 = 0;
    int m_m22 = 1;

    bool IsIdentityMatrix() const { return m_m11 == 1 && m_m22 == 1 && m_m12 == 0 && m_m21 == 0; }

    // x' = x·m11 + y·m21, y' = x·m12 + y·m22; then minus the offset (with subtractOffset) and
    // times the scale ratio (with the scale flag; multiplication first, division truncating).
    // The transform flag is not consulted; callers test it. A zero denominator leaves the
    // coordinates unscaled rather than dividing by zero.
    CPoint Image2View(const POINT& point, BOOL subtractOffset) const;
    // Maps a pixel rectangle (right and bottom exclusive) so that it covers the same pixels in
    // the view: a horizontal flip maps columns 0..9 to -9..0, the rectangle from -9 to 1.
    CRect Image2View(const RECT& rect, BOOL subtractOffset) const;

    // Mapping with chosen steps: the matrix (rotation and flips), the offset, the scale. The
    // transform flag is not consulted; each step applies when its bit is given (the scale also
    // needs the scale flag).
    enum MapMode : int
    {
        kMapOffset = 1,
        kMapRotate = 2,
        kMapScale = 4,
        kMapAll = 7,
    };
    CPoint ImageToView(const POINT& point, int mode) const;
    CRect ImageToView(const RECT& rect, int mode) const;
    // The inverse: view pixels go to the image pixel that covers them (division rounds towards
    // minus infinity, so negative view coordinates land on the right pixel).
    CPoint ViewToImage(const POINT& point, int mode) const;
    CRect ViewToImage(const RECT& rect, int mode) const;

    // The zoom as a ratio; SetScale switches the transform and its scale on. A numerator or
    // denominator below 1 is refused (nothing changes).
    void GetScale(int& numerator, int& denominator) const;
    void SetScale(int numerator, int denominator);
    // View pixels per image pixel (1 without a scale).
    double GetScaleRatio() const;
    // The matrix exchanges width and height (a quarter turn).
    bool IsAxisSwitch() const { return m_m11 == 0 && m_m22 == 0; }
    // The size of the image the transform is for.
    void SetImageSize(int width, int height) { m_imageSize = CSize(width, height); }
    CSize GetImageSize() const { return m_imageSize; }

    CSize m_imageSize{0, 0};
};

} // namespace quarnet
