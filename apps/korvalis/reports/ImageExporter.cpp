#include "korvalis/reports/ImageExporter.h"

#include "afx/Clipboard.h"
#include "basalt/GdiHelpers.h"
#include "gdi/DC.h"
#include "gdi/Metafile.h"

namespace quarnet
{
namespace
{
ImageExporter::PictureSource* g_source = nullptr;

// Pictures larger than this many pixels a side are not made (a hostile zoom must not exhaust memory).
constexpr int kMaxPictureSide = 16384;

HANDLE MakeBitmap(ThermoDoc* document, ImageExporter::PictureSource* source, const CSize& size)
{
    const BITMAPINFO info = TopDownBitmapInfo(size.cx, size.cy);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
    {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
    const CRect target(0, 0, size.cx, size.cy);
    dc.FillSolidRect(&target, RGB(255, 255, 255));
    source->DrawPicture(document, &dc, target);
    ::SelectObject(dc.GetSafeHdc(), old);
    return bitmap;
}

HANDLE MakeMetafile(ThermoDoc* document, ImageExporter::PictureSource* source, const CSize& size)
{
    HDC hdc = ::CreateEnhMetaFile(nullptr, nullptr, nullptr, "thermogram");
    if (!hdc)
        return nullptr;
    CDC dc;
    dc.Attach(hdc);
    source->DrawPicture(document, &dc, CRect(0, 0, size.cx, size.cy));
    dc.Detach();
    return ::CloseEnhMetaFile(hdc);
}
} // namespace

void ImageExporter::SetPictureSource(PictureSource* source)
{
    g_source = source;
}

ImageExporter::PictureSource* ImageExporter::GetPictureSource()
{
    return g_source;
}

bool ImageExporter::CopyToClipboard(ThermoDoc* document, int format, int /*placement*/, bool scale)
{
    if (!document || !g_source)
        return false;
    const CSize size = g_source->GetPictureSize(document, scale);
    if (size.cx <= 0 || size.cy <= 0 || size.cx > kMaxPictureSide || size.cy > kMaxPictureSide)
        return false;
    const bool metafile = format == 1;
    HANDLE picture = metafile ? MakeMetafile(document, g_source, size) : MakeBitmap(document, g_source, size);
    if (!picture)
        return false;
    const UINT clipFormat = metafile ? CF_ENHMETAFILE : CF_BITMAP;
    if (!::OpenClipboard(nullptr))
    {
        if (metafile)
            ::DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture));
        else
            ::DeleteObject(picture);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(clipFormat, picture) != nullptr;
    ::CloseClipboard();
    if (!placed)
    {
        if (metafile)
            ::DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture));
        else
            ::DeleteObject(picture);
    }
    return placed;
}
} // namespace quarnet
