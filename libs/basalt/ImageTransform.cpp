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
        x = static_cast<int32_t>(x * m_scaleNumerator / m_scaleDenominator);
        y = static_cast<int32_t>(y * m_scaleNumerator / m_scaleDenominator);
    }
    return CPoint(static_cast<int>(x), static_cast<int>(y));
}

CRect ImageTransform::Image2View(const RECT& rect, BOOL subtractOffset) const
{
    const auto map = [this, subtractOffset](POINT p)
    { return m_transform ? Image2View(p, subtractOffset) : CPoint(p); };
    const CPoint inner = map(POINT{rect.right - 1, rect.bottom - 1});
    const CPoint first = map(POINT{rect.left, rect.top});
    const CPoint topLeft(std::min(inner.x, first.x), std::min(inner.y, first.y));
    CRect r(first, map(POINT{rect.right, rect.bottom}));
    r.NormalizeRect();
    r.OffsetRect(topLeft.x - r.left, topLeft.y - r.top);
    return r;
}

} // namespace quarnet
