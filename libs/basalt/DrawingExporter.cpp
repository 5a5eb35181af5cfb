/*
 * Turns a drawing into a picture file, a metafile or clipboard content. Render paints it into a
 * 24-bit bitmap and Record into an enhanced metafile, both under the same size rules and over the
 * same background; the public methods encode, write or copy the result. A handle from either
 * belongs to the calling method, which must delete it unless SetClipboardData has accepted it,
 * since the system owns it after that.
 */
#include "basalt/Drawing.h"
#include "basalt/GdiHelpers.h"

#include "afx/Clipboard.h"
#include "afx/Wnd.h"
#include "basalt/DrawingHelpers.h"
#include "gdi/Gdi.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"
#include "win/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace quarnet
{
namespace
{
// Pictures larger than this are refused before anything is allocated.
constexpr int64_t kMaxExportPixels = int64_t{1} << 26;

// A metafile is no picture type and is answered with false; type is then left unset and must not
// be read.
bool PictureType(int format, gdi::PictureType& type)
{
    switch (format)
    {
    case CDrawingExporter::FormatPng:
        type = gdi::PictureType::Png;
        return true;
    case CDrawingExporter::FormatJpeg:
        type = gdi::PictureType::Jpeg;
        return true;
    case CDrawingExporter::FormatBmp:
        type = gdi::PictureType::Bmp;
        return true;
    default:
        return false;
    }
}
} // namespace

CDrawingExporter::CDrawingExporter(IDrawing* drawing, COLORREF background)
    : m_drawing(drawing), m_background(background)
{
}

HBITMAP CDrawingExporter::Render(CSize size) const
{
    if (!m_drawing)
        return nullptr;
    if (size.cx <= 0 || size.cy <= 0)
        size = m_drawing->GetDrawingSize();
    // The product is formed in 64 bits, as 50000 by 50000 would overflow an int. The limit is
    // 67108864 pixels: 8192 by 8192 still passes, one more row does not.
    if (size.cx <= 0 || size.cy <= 0 || static_cast<int64_t>(size.cx) * size.cy > kMaxExportPixels)
        return nullptr;
    BITMAPINFO info = TopDownBitmapInfo(size.cx, size.cy, 24);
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
    HGDIOBJ old = dc.SelectObject(bitmap);
    const CRect rect(0, 0, size.cx, size.cy);
    // Filled first, so that places the drawing leaves untouched show the background.
    dc.FillSolidRect(rect, m_background);
    m_drawing->DrawDrawing(&dc, rect);
    // The bitmap must be out of the context before it is returned: while selected it could be
    // neither deleted nor given to the clipboard properly.
    dc.SelectObject(old);
    return bitmap;
}

bool CDrawingExporter::SaveBitmap(std::vector<uint8_t>& out, int format, CSize size) const
{
    // Cleared before the first check, so each failure leaves the caller an empty buffer and not an
    // older picture.
    out.clear();
    gdi::PictureType type;
    if (!PictureType(format, type))
        return false;
    HBITMAP bitmap = Render(size);
    if (!bitmap)
        return false;
    // GetObject fills a whole DIBSECTION only for a bitmap made by CreateDIBSection; its bmBits
    // gives the pixel address again, which Render does not return.
    DIBSECTION section{};
    bool ok = ::GetObject(bitmap, sizeof(section), &section) == sizeof(section) && section.dsBm.bmBits;
    gdi::Picture picture;
    if (ok)
        ok = picture.Allocate(section.dsBm.bmWidth, section.dsBm.bmHeight, gdi::PictureFormat::Bgr24);
    if (ok)
    {
        const auto* source = static_cast<const uint8_t*>(section.dsBm.bmBits);
        const size_t row = static_cast<size_t>(picture.width) * 3;
        // Copied row by row because the two strides may differ. Bitmap rows are padded to 4 bytes:
        // 5 pixels take 15 bytes in a row of 16, and only the 15 are copied.
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(picture.pixels.data() + static_cast<size_t>(y) * picture.stride,
                        source + static_cast<size_t>(y) * section.dsBm.bmWidthBytes, row);
        ok = gdi::EncodePicture(picture, type, out);
    }
    ::DeleteObject(bitmap);
    if (!ok)
        out.clear();
    return ok;
}

bool CDrawingExporter::SaveBitmap(const CString& path, int format, CSize size) const
{
    std::vector<uint8_t> bytes;
    if (path.IsEmpty() || !SaveBitmap(bytes, format, size))
        return false;
    // Written beside the target and renamed, so a failure leaves an older file as it was.
    const CString native = quarnet::win::ToNativePath(path);
    const std::string temporary = std::string(native.GetString()) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show here although
    // fwrite succeeded.
    const bool closed = std::fclose(file) == 0;
    // The rename is tried only after a complete write; on failure of any step the temporary file
    // is removed.
    if (!written || !closed || std::rename(temporary.c_str(), native.GetString()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool CDrawingExporter::CopyBitmapToClipboard(HWND owner, CSize size) const
{
    HBITMAP bitmap = Render(size);
    if (!bitmap)
        return false;
    // The picture is rendered before the clipboard is opened, so a failed rendering leaves the
    // user's clipboard content alone.
    if (!::OpenClipboard(owner))
    {
        ::DeleteObject(bitmap);
        return false;
    }
    ::EmptyClipboard();
    // After success the system owns the bitmap and deleting it would destroy the clipboard's
    // content; after a refusal it is still ours to delete.
    const bool ok = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    ::CloseClipboard();
    if (!ok)
        ::DeleteObject(bitmap);
    return ok;
}
// A null path records in memory. The caller releases the returned handle with DeleteEnhMetaFile or
// gives it to the clipboard.
HENHMETAFILE CDrawingExporter::Record(CSize size, const char* path) const
{
    if (!m_drawing)
        return nullptr;
    if (size.cx <= 0 || size.cy <= 0)
        size = m_drawing->GetDrawingSize();
    if (size.cx <= 0 || size.cy <= 0 || static_cast<int64_t>(size.cx) * size.cy > kMaxExportPixels)
        return nullptr;
    const CRect rect(0, 0, size.cx, size.cy);
    HDC screen = ::GetDC(nullptr);
    // CreateEnhMetaFile expects its frame in hundredths of a millimetre, not pixels; the
    // conversion uses the same screen context that serves as the recording's reference device.
    const CRect frame = ConvertTo001mm(screen, rect);
    HDC recording = ::CreateEnhMetaFile(screen, path, &frame, nullptr);
    ::ReleaseDC(nullptr, screen);
    if (!recording)
        return nullptr;
    CDC dc;
    dc.Attach(recording);
    dc.FillSolidRect(rect, m_background);
    m_drawing->DrawDrawing(&dc, rect);
    // Detached so that the CDC's destructor does not delete the recording context, which
    // CloseEnhMetaFile needs and consumes.
    dc.Detach();
    return ::CloseEnhMetaFile(recording);
}

bool CDrawingExporter::SaveMetafile(const CString& path, CSize size) const
{
    if (path.IsEmpty())
        return false;
    // The file is complete once Record has closed the recording; DeleteEnhMetaFile then frees the
    // handle and leaves the file on disk.
    HENHMETAFILE metafile = Record(size, quarnet::win::ToNativePath(path).GetString());
    if (!metafile)
        return false;
    ::DeleteEnhMetaFile(metafile);
    return true;
}

bool CDrawingExporter::Export(const CString& path, int format, CSize size) const
{
    if (format == FormatMetafile)
        return SaveMetafile(path, size);
    // FormatBmp is refused here, although SaveBitmap called directly can encode it.
    if (format != FormatPng && format != FormatJpeg)
        return false;
    return SaveBitmap(path, format, size);
}

bool CDrawingExporter::CopyMetafile(HWND owner, CSize size) const
{
    HENHMETAFILE metafile = Record(size, nullptr);
    if (!metafile)
        return false;
    if (!::OpenClipboard(owner))
    {
        ::DeleteEnhMetaFile(metafile);
        return false;
    }
    ::EmptyClipboard();
    // As with the bitmap, ownership passes to the system only on success.
    const bool ok = ::SetClipboardData(CF_ENHMETAFILE, metafile) != nullptr;
    ::CloseClipboard();
    if (!ok)
        ::DeleteEnhMetaFile(metafile);
    return ok;
}

bool CDrawingExporter::CopyBoth(HWND owner, CSize size) const
{
    // Both forms are made before the clipboard is opened, so it is emptied only when there is
    // something to put. One form is enough to go on.
    HBITMAP bitmap = Render(size);
    HENHMETAFILE metafile = Record(size, nullptr);
    if (!bitmap && !metafile)
        return false;
    if (!::OpenClipboard(owner))
    {
        if (bitmap)
            ::DeleteObject(bitmap);
        if (metafile)
            ::DeleteEnhMetaFile(metafile);
        return false;
    }
    ::EmptyClipboard();
    bool any = false;
    // Each form is put and, if refused, deleted on its own, so the failure of one does not take
    // away the other.
    if (bitmap)
    {
        const bool ok = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
        if (!ok)
            ::DeleteObject(bitmap);
        any |= ok;
    }
    if (metafile)
    {
        const bool ok = ::SetClipboardData(CF_ENHMETAFILE, metafile) != nullptr;
        if (!ok)
            ::DeleteEnhMetaFile(metafile);
        any |= ok;
    }
    ::CloseClipboard();
    return any;
}

bool CopyDrawing(IDrawing* drawing, CWnd* window)
{
    if (!drawing)
        return false;
    // The exporter's defaults supply the white background and, through the empty size, the
    // drawing's own size.
    return CDrawingExporter(drawing).CopyBitmapToClipboard(window ? window->GetSafeHwnd() : nullptr);
}
} // namespace quarnet
