#pragma once
// CImageBase: what every displayable image of the imaging library offers (the rendered
// thermogram, the sequence preview, a decoded picture). CreateBitmap has one shared behaviour
// that draws through the image's own Draw; the shell's thumbnails are made with it.

#include "gdi/DC.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

namespace quarnet
{

class CImageBase
{
public:
    CImageBase() = default;
    CImageBase(const CImageBase&) = delete;
    CImageBase& operator=(const CImageBase&) = delete;
    virtual ~CImageBase() = default;

    // 1 when there is nothing to draw.
    virtual int IsEmpty() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual CString GetPath() = 0;
    // Draws the whole image into rect of dc; with keepAspect the image keeps its aspect ratio
    // and the rest of rect takes the background colour.
    virtual void Draw(CDC* dc, const RECT& rect, DWORD drawFlags, int keepAspect, COLORREF background) = 0;
    // Draws the source rectangle of the image into the destination rectangle of dc.
    virtual void DrawPart(CDC* dc, const RECT& source, const RECT& destination) = 0;
    // A new bitmap compatible with dc, owned by the caller, with the image drawn into it. With
    // keepAspect the bitmap has the image's aspect ratio fitted into size (never padded); without,
    // it is size. Null when no device context or bitmap could be made. dc must not be null.
    virtual HBITMAP CreateBitmap(CSize size, CDC* dc, int keepAspect, COLORREF background);
};

} // namespace quarnet
