#pragma once
// Small drawing helpers shared by the bitmap wrapper and the rendering code: a GDI+ surface on
// a device context that keeps the context's logical mapping, the system's picture decoders,
// frames between two rectangles and the centred square of a rectangle.

#include "gdi/DC.h"
#include "gdi/GdiPlus.h"
#include "win/Geometry.h"

namespace quarnet
{

// The header of a top-down device-independent bitmap without compression (rows from the top, as
// pictures are filled), of 24 or 32 bits per pixel.
BITMAPINFO TopDownBitmapInfo(int width, int height, int bitsPerPixel = 32);

// GDI+ drawing on a device context in the context's own logical units: the context's mapping is
// saved and neutralised, and the GDI+ world transform does the same mapping instead. The
// mapping comes back when the surface goes.
class CDCGdiplusGraphics
{
public:
    explicit CDCGdiplusGraphics(CDC* dc);
    ~CDCGdiplusGraphics();
    CDCGdiplusGraphics(const CDCGdiplusGraphics&) = delete;
    CDCGdiplusGraphics& operator=(const CDCGdiplusGraphics&) = delete;

    Gdiplus::GpGraphics* GetGraphics() const { return m_graphics; }
    Gdiplus::Status GetLastStatus() const { return m_status; }
    // Keeps the status of a further GDI+ call made on the surface when it failed.
    Gdiplus::Status Check(Gdiplus::Status status)
    {
        if (status != Gdiplus::Ok)
            m_status = status;
        return status;
    }

    // Fields, in order.
    CDC* m_dc = nullptr;
    int m_mapMode = 0; // 0: nothing saved
    SIZE m_viewportExt{0, 0};
    SIZE m_windowExt{0, 0};
    POINT m_viewportOrg{0, 0};
    POINT m_windowOrg{0, 0};
    Gdiplus::GpGraphics* m_graphics = nullptr;
    Gdiplus::Status m_status = Gdiplus::Ok;
};

// The system's picture decoders without the GIF decoder; the list is made once and kept for the
// life of the process. 1 on success, 0 when the decoders cannot be listed.
int GetImageDecoders(Gdiplus::ImageCodecInfo*& decoders, UINT& count);

// Fills the parts of outer that lie outside inner with a solid colour (bottom, top, left, right
// bands; the corners twice).
void FillFrame(CDC* dc, const RECT& outer, const RECT& inner, COLORREF colour);
// Fills a frame `width` pixels wide along the inside of the rectangle (all of it when the
// rectangle is not wider or higher than two widths); nothing for a width of 0 or less.
void FillFrame(CDC* dc, const RECT& rect, int width, COLORREF colour);

// Fills what of `area` lies outside `excluded` with a solid colour (all of `area` when they do
// not meet).
void FillAreas(CDC* dc, const RECT& area, const RECT& excluded, COLORREF colour);

// The largest square centred in the rectangle. The vertical term rounds the half side up, so
// (0, 0, 10, 5) gives (3, -1, 8, 4), one pixel above the rectangle; other code relies on this.
CRect MakeSquareRect(const RECT& rect);

} // namespace quarnet
