#include "gdi/ScreenSurface.h"

#include <algorithm>

namespace quarnet::gdi
{

bool ScreenSurface::Resize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    {
        m_width = m_height = 0;
        m_pixels.clear();
        return false;
    }
    if (width == m_width && height == m_height)
        return true;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
    return true;
}

HDC ScreenSurface::CreateDC(const RECT& part)
{
    const int left = std::max<int>(part.left, 0), top = std::max<int>(part.top, 0);
    const int right = std::min<int>(part.right, m_width), bottom = std::min<int>(part.bottom, m_height);
    if (right <= left || bottom <= top)
        return nullptr;
    // A view into the image: the part's rows keep the image's stride, so drawing at device (0, 0)
    // lands at the part's corner without touching the context's own mapping.
    PixelBuffer view;
    view.bits = reinterpret_cast<uint8_t*>(m_pixels.data() + static_cast<size_t>(top) * m_width + left);
    view.width = right - left;
    view.height = bottom - top;
    view.stride = Stride();
    view.bitCount = 32;
    // Drawing may start outside the part: GDI coordinates are clipped to the device bounds.
    return CreateBackendDC(CreatePixelBackend(view, 96, DT_RASDISPLAY));
}

const uint32_t* ScreenSurface::PresentBits()
{
    for (uint32_t& p : m_pixels)
        p |= 0xFF000000u;
    return m_pixels.data();
}

} // namespace quarnet::gdi
