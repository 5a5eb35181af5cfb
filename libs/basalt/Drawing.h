#pragma once
// IDrawing: something that draws itself into a device context at a size of its own (a preview
// picture, a diagram), and CDrawingExporter, which renders a drawing into a bitmap on a background
// colour and encodes it as a picture file, or puts it on the clipboard.

#include "gdi/DC.h"
#include "win/Geometry.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

class CWnd;
struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;

namespace quarnet
{

class IDrawing
{
public:
    virtual ~IDrawing() = default;
    // The natural size of the drawing in pixels.
    virtual CSize GetDrawingSize() = 0;
    // Draws the whole drawing into rect of dc.
    virtual void DrawDrawing(CDC* dc, const CRect& rect) = 0;
};

class CDrawingExporter
{
public:
    // Export formats (as the picture exports number them).
    enum : int
    {
        FormatPng = 1,
        FormatJpeg = 2,
        FormatBmp = 4,
        FormatMetafile = 64,
    };

    explicit CDrawingExporter(IDrawing* drawing, COLORREF background = 0xFFFFFF);

    // Draws the drawing at size (its own size when empty) on the background into a 24-bit picture
    // and encodes it in the format; false (out empty) when there is no drawing, the size is refused
    // or the format has no encoder.
    bool SaveBitmap(std::vector<uint8_t>& out, int format, CSize size = CSize(0, 0)) const;
    // The same into a file, written whole or not at all.
    bool SaveBitmap(const CString& path, int format, CSize size = CSize(0, 0)) const;
    // The drawing at size (its own when empty) recorded as an enhanced metafile in a file; false
    // when there is no drawing or the file cannot be written.
    bool SaveMetafile(const CString& path, CSize size = CSize(0, 0)) const;
    // PNG and JPEG pictures (SaveBitmap) or a metafile (64); false for other formats.
    bool Export(const CString& path, int format, CSize size = CSize(0, 0)) const;
    // Puts the drawing on the clipboard as a bitmap; false when the clipboard cannot be had.
    bool CopyBitmapToClipboard(HWND owner, CSize size = CSize(0, 0)) const;
    // The same as an enhanced metafile.
    bool CopyMetafile(HWND owner, CSize size = CSize(0, 0)) const;
    // Both at once, so that a pasting program takes the form it prefers; false when neither could
    // be made or the clipboard cannot be had (nothing is left half put then).
    bool CopyBoth(HWND owner, CSize size = CSize(0, 0)) const;

private:
    HBITMAP Render(CSize size) const;
    // The recording (to a file when a path is given); null when nothing can be recorded.
    HENHMETAFILE Record(CSize size, const char* path) const;

    IDrawing* m_drawing;
    COLORREF m_background;
};

// Puts the drawing on the clipboard as a bitmap at its own size on white, for the window (none:
// the program's); false when there is nothing to copy or the clipboard cannot be had.
bool CopyDrawing(IDrawing* drawing, CWnd* window = nullptr);

} // namespace quarnet
