/*
 * Blends 32-bit pictures in plain memory and uses GDI only to fetch and to draw them. Create sizes
 * the one pixel vector, and both readers go through it before they copy, so a read that fails
 * after that point leaves the picture empty. The point and picture forms of Merge rely on the
 * static one, and Draw hands the same top-down rows back to a context.
 */
#include "basalt/DIBAlpha.h"
#include "basalt/GdiHelpers.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{

namespace
{
constexpr int64_t kMaxPixels = int64_t(1) << 28;

} // namespace

bool CDIBAlpha::Create(int width, int height)
{
    m_pixels.clear();
    m_width = m_height = 0;
    // The product is formed in 64 bits, because 65536 by 65536 would overflow an int before it met
    // the limit.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels)
        return false;
    m_pixels.assign(static_cast<size_t>(width) * height, 0);
    m_width = width;
    m_height = height;
    return true;
}

bool CDIBAlpha::CreateFromDC(HDC hdc, int x, int y, int width, int height)
{
    if (!hdc || !Create(width, height))
        return false;
    HDC mem = ::CreateCompatibleDC(hdc);
    BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (mem && bitmap)
    {
        HGDIOBJ old = ::SelectObject(mem, bitmap);
        // Source in the context's logical units: the block transfer maps it.
        ok = ::BitBlt(mem, 0, 0, width, height, hdc, x, y, SRCCOPY) != FALSE;
        ::SelectObject(mem, old);
        if (ok)
            std::memcpy(m_pixels.data(), bits, m_pixels.size() * 4);
    }
    if (bitmap)
        ::DeleteObject(bitmap);
    if (mem)
        ::DeleteDC(mem);
    // Create has already filled the picture with black; dropping it keeps a failed copy from
    // passing for a black picture.
    if (!ok)
        Create(0, 0);
    return ok;
}

bool CDIBAlpha::CreateFromBitmap(HBITMAP bitmap)
{
    BITMAP bm{};
    if (!bitmap || ::GetObject(bitmap, sizeof(bm), &bm) == 0 || !Create(bm.bmWidth, bm.bmHeight))
        return false;
    BITMAPINFO info = TopDownBitmapInfo(m_width, m_height);
    HDC screen = ::CreateCompatibleDC(nullptr);
    const int lines = ::GetDIBits(screen, bitmap, 0, m_height, m_pixels.data(), &info, DIB_RGB_COLORS);
    ::DeleteDC(screen);
    if (lines != m_height)
    {
        Create(0, 0);
        return false;
    }
    // The fourth byte of each pixel carries no colour here; clearing it keeps the 0x00RRGGBB form.
    for (uint32_t& p : m_pixels)
        p &= 0xFFFFFF;
    return true;
}

uint32_t CDIBAlpha::Merge(uint32_t destination, uint32_t overlay, int alpha)
{
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    if (a == 0)
        return destination;
    if (a == 255)
        return overlay & 0xFFFFFF;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t d = (destination >> shift) & 0xFF;
        const uint32_t s = (overlay >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value: s = 200, d = 100, a = 128 gives (25600 + 12700 +
        // 127) / 255 = 150.
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void CDIBAlpha::Merge(int x, int y, uint32_t overlay, int alpha)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint32_t& d = Row(y)[x];
    d = Merge(d, overlay, alpha);
}

void CDIBAlpha::Merge(const CDIBAlpha& overlay, int alpha)
{
    // Pictures of different sizes are merged over their common top-left part, so neither one's
    // rows are overrun.
    const int w = std::min(m_width, overlay.m_width);
    const int h = std::min(m_height, overlay.m_height);
    for (int y = 0; y < h; ++y)
    {
        uint32_t* d = Row(y);
        const uint32_t* s = overlay.Row(y);
        for (int x = 0; x < w; ++x)
            d[x] = Merge(d[x], s[x], alpha);
    }
}

bool CDIBAlpha::Draw(HDC hdc, int x, int y) const
{
    if (!hdc || IsEmpty())
        return false;
    BITMAPINFO info = TopDownBitmapInfo(m_width, m_height);
    return ::StretchDIBits(hdc, x, y, m_width, m_height, 0, 0, m_width, m_height, m_pixels.data(), &info,
                           DIB_RGB_COLORS, SRCCOPY) > 0;
}

} // namespace quarnet
