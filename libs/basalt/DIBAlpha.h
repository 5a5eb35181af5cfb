#pragma once
// A 32-bit picture (0x00RRGGBB, top-down) for blending pixel by pixel without a GDI call per
// pixel: read from a device context or bitmap, merged with an overlay, drawn back 1:1.

#include "gdi/Gdi.h"

#include <cstdint>
#include <vector>

namespace quarnet
{

class CDIBAlpha
{
public:
    CDIBAlpha() = default;
    CDIBAlpha(int width, int height) { Create(width, height); }

    // A black picture; false (and empty) for a size that is not positive or too large.
    bool Create(int width, int height);
    // The pixels of the rectangle (x, y, width, height) of a context, in its logical units.
    bool CreateFromDC(HDC hdc, int x, int y, int width, int height);
    // The pixels of a bitmap.
    bool CreateFromBitmap(HBITMAP bitmap);

    bool IsEmpty() const { return m_pixels.empty(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    uint32_t GetPixel(int x, int y) const { return Row(y)[x]; }
    void SetPixel(int x, int y, uint32_t rgb) { Row(y)[x] = rgb; }

    // d + (s - d) * alpha / 255 per channel, rounded; alpha is clamped to 0..255.
    static uint32_t Merge(uint32_t destination, uint32_t overlay, int alpha);
    // Merges an overlay pixel into the pixel at (x, y); nothing outside the picture.
    void Merge(int x, int y, uint32_t overlay, int alpha);
    // Merges a whole overlay of the same size with one alpha.
    void Merge(const CDIBAlpha& overlay, int alpha);

    // Draws the picture 1:1 with its top-left at (x, y), logical units of the context.
    bool Draw(HDC hdc, int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

} // namespace quarnet
