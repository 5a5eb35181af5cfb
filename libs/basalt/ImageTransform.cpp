/*
 * Maps integer points and rectangles between image pixels and view pixels. The forward mapping
 * applies the matrix, subtracts the offset and then scales; ViewToImage undoes these steps in
 * reverse order. Image2View wraps its results to 32 bits, while ImageToView and ViewToImage take
 * mode bits and clamp at the end. Rectangles go through their corner pixels, because right and
 * bottom are exclusive and a flip would otherwise shift the result.
 */
#include "basalt/ImageTransform.h"

#include <algorithm>
#include <cstdint>

namespace quarnet
{

CPoint ImageTransform::Image2View(const POINT& p, BOOL subtractOffset) const
{
    // 32-bit arithmetic as the values are stored; products are formed in 64 bits and wrap to 32
    // bits when stored, so an overflow is never undefined.
    int64_t x = static_cast<int32_t>(static_cast<int64_t>(p.x) * m_m11 + static_cast<int64_t>(p.y) * m_m21);
    int64_t y = static_cast<int32_t>(static_cast<int64_t>(p.x) * m_m12 + static_cast<int64_t>(p.y) * m_m22);
    if (subtractOffset)
    {
        x = static_cast<int32_t>(x - m_offset.x);
        y = static_cast<int32_t>(y - m_offset.y);
    }
    if (m_scale && m_scaleDenominator != 0)
    {
        // Truncates towards zero: with the ratio 3/2, -3 becomes -9 / 2 = -4.
        x = static_cast<int32_t>(x * m_scaleNumerator / m_scaleDenominator);
        y = static_cast<int32_t>(y * m_scaleNumerator / m_scaleDenominator);
    }
    return CPoint(static_cast<int>(x), static_cast<int>(y));
}

CRect ImageTransform::Image2View(const RECT& rect, BOOL subtractOffset) const
{
    // Unlike the point form, this one consults the transform flag; with the flag off, a non-empty
    // rectangle comes back unchanged.
    const auto map = [this, subtractOffset](POINT p)
    { return m_transform ? Image2View(p, subtractOffset) : CPoint(p); };
    // The smaller of the two mapped corner pixels is the true top left, while the exclusive corner
    // only supplies the size. With m11 = -1, columns 0 to 10 give first 0, inner -9 and exclusive
    // corner -10; the normalized -10..0 then moves to -9..1.
    const CPoint inner = map(POINT{rect.right - 1, rect.bottom - 1});
    const CPoint first = map(POINT{rect.left, rect.top});
    const CPoint topLeft(std::min(inner.x, first.x), std::min(inner.y, first.y));
    CRect r(first, map(POINT{rect.right, rect.bottom}));
    r.NormalizeRect();
    r.OffsetRect(topLeft.x - r.left, topLeft.y - r.top);
    return r;
}

namespace
{
// Division rounding towards minus infinity (the denominator is positive).
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates: -7 / 2 gives -3 with remainder -1, so one is subtracted to reach -4.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

CPoint ImageTransform::ImageToView(const POINT& p, int mode) const
{
    int64_t x = p.x;
    int64_t y = p.y;
    if (mode & kMapRotate)
    {
        // Both results are formed before x and y change, since each needs both old coordinates. A
        // quarter turn with m12 = 1, m21 = -1 and a zero diagonal takes (3, 5) to (-5, 3).
        const int64_t rx = x * m_m11 + y * m_m21;
        const int64_t ry = x * m_m12 + y * m_m22;
        x = rx;
        y = ry;
    }
    if (mode & kMapOffset)
    {
        x -= m_offset.x;
        y -= m_offset.y;
    }
    if ((mode & kMapScale) && m_scale && m_scaleDenominator > 0)
    {
        x = x * m_scaleNumerator / m_scaleDenominator;
        y = y * m_scaleNumerator / m_scaleDenominator;
    }
    return CPoint(Clamp32(x), Clamp32(y));
}

CRect ImageTransform::ImageToView(const RECT& rect, int mode) const
{
    // With a flip and a scale of 2, columns 0 to 10 give first 0, inner -18 and exclusive corner
    // -20. The rectangle -20..0 moves to -18..2, because image pixel 0 covers view columns 0 and
    // 1.
    const CPoint inner = ImageToView(POINT{rect.right - 1, rect.bottom - 1}, mode);
    const CPoint first = ImageToView(POINT{rect.left, rect.top}, mode);
    const CPoint topLeft(std::min(inner.x, first.x), std::min(inner.y, first.y));
    CRect r(first, ImageToView(POINT{rect.right, rect.bottom}, mode));
    r.NormalizeRect();
    r.OffsetRect(topLeft.x - r.left, topLeft.y - r.top);
    return r;
}

CPoint ImageTransform::ViewToImage(const POINT& p, int mode) const
{
    int64_t x = p.x;
    int64_t y = p.y;
    if ((mode & kMapScale) && m_scale && m_scaleNumerator > 0 && m_scaleDenominator > 0)
    {
        // The last unscaled coordinate whose scaled value (truncated as ImageToView does) is not
        // beyond the view coordinate.
        const int64_t n = m_scaleNumerator;
        const int64_t d = m_scaleDenominator;
        const auto unscale = [n, d](int64_t v)
        {
            const auto scaled = [n, d](int64_t u) { return u * n / d; };
            // The floor can fall short, because the forward mapping truncates. With n = 3, d = 2
            // and v = 4 it gives 8 / 3 = 2, but 3 also scales to 4, so the loop steps up to 3 and
            // stops there, as 4 scales to 6.
            int64_t u = FloorDiv(v * d, n);
            while (scaled(u + 1) <= v)
                ++u;
            while (u > INT32_MIN && scaled(u) > v)
                --u;
            return u;
        };
        x = unscale(x);
        y = unscale(y);
    }
    if (mode & kMapOffset)
    {
        // Added back before the matrix is undone, since the forward mapping subtracts the offset
        // from coordinates already turned.
        x += m_offset.x;
        y += m_offset.y;
    }
    if (mode & kMapRotate)
    {
        // The matrix holds only 0 and ±1 in a rotation or flip, so its inverse is its transpose.
        const int64_t ix = x * m_m11 + y * m_m12;
        const int64_t iy = x * m_m21 + y * m_m22;
        x = ix;
        y = iy;
    }
    return CPoint(Clamp32(x), Clamp32(y));
}

CRect ImageTransform::ViewToImage(const RECT& rect, int mode) const
{
    // An empty rectangle has no last pixel to map, so it becomes an empty one at its mapped top
    // left corner.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
    {
        const CPoint p = ViewToImage(POINT{rect.left, rect.top}, mode);
        return CRect(p, p);
    }
    // Both corners are pixels inside the rectangle. A flip may exchange them, so min and max put
    // them in order, and the + 1 makes right and bottom exclusive again. At a scale of 2, view
    // columns 0 to 10 reach image pixels 0 and 4, which gives 0..5.
    const CPoint a = ViewToImage(POINT{rect.left, rect.top}, mode);
    const CPoint b = ViewToImage(POINT{rect.right - 1, rect.bottom - 1}, mode);
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
}

void ImageTransform::GetScale(int& numerator, int& denominator) const
{
    if (m_scale && m_scaleDenominator > 0)
    {
        numerator = m_scaleNumerator;
        denominator = m_scaleDenominator;
    }
    else
    {
        numerator = 1;
        denominator = 1;
    }
}

void ImageTransform::SetScale(int numerator, int denominator)
{
    if (numerator < 1 || denominator < 1)
        return;
    m_scaleNumerator = numerator;
    m_scaleDenominator = denominator;
    // Both flags go on, because the rectangle form of Image2View skips the scale too while
    // m_transform is off.
    m_scale = TRUE;
    m_transform = TRUE;
}

double ImageTransform::GetScaleRatio() const
{
    int n = 1, d = 1;
    GetScale(n, d);
    return static_cast<double>(n) / d;
}

} // namespace quarnet
