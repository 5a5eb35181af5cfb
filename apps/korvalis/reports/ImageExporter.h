#pragma once
// The thermogram picture as a clipboard picture. The document library draws the picture; this side
// decides its size and format and puts it on the clipboard.

#include "win/Geometry.h"
#include "win/Types.h"

class CDC;

namespace quarnet
{
class ThermoDoc;

class ImageExporter
{
public:
    // What draws a document's picture: its size in image pixels and at the view's zoom, and the
    // drawing into a rectangle of a device context.
    class PictureSource
    {
    public:
        virtual ~PictureSource() = default;
        virtual CSize GetPictureSize(ThermoDoc* document, bool zoomed) = 0;
        virtual void DrawPicture(ThermoDoc* document, CDC* dc, const CRect& target) = 0;
    };
    // The source the copies use (kept, not owned).
    static void SetPictureSource(PictureSource* source);
    static PictureSource* GetPictureSource();

    // The picture as an enhanced metafile (format 1) or a bitmap (any other), at the view's zoom
    // with scale, otherwise one pixel per image pixel. The placement is kept for the picture layouts
    // of the report side; this form draws the image alone.
    // False when there is no source, no picture or the clipboard cannot be opened.
    static bool CopyToClipboard(ThermoDoc* document, int format, int placement, bool scale);
};
} // namespace quarnet
