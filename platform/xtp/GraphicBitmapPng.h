#pragma once
// PNG pictures as bitmaps, the way the toolkit loads its command pictures: decoded into a 32-bit
// top-down device-independent bitmap, its colours premultiplied by the alpha when the picture
// has an alpha channel (the layout that alpha blending expects), opaque otherwise.

#include "afx/Resource.h"
#include "gdi/GdiObject.h"

#include <cstddef>

class CXTPGraphicBitmapPng : public CBitmap
{
public:
    // The module's PNG resource (FindResource); FALSE, holding no bitmap, when it is missing or
    // is no readable PNG picture.
    BOOL LoadFromResource(HMODULE hModule, HRSRC hRes);
    // PNG bytes in memory.
    BOOL LoadFromMemory(const void* data, size_t size);
    // Whether the loaded picture had an alpha channel.
    BOOL IsAlpha() const { return m_bAlpha; }

private:
    BOOL m_bAlpha = FALSE;
};
