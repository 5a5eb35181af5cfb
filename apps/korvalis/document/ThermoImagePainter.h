#pragma once
// Painting the document's thermogram in view coordinates through the document's active
// transform: the picture (or its fusion with the visual photo), the frames of the parts of a
// composite thermogram, the picture text, the pixel grid of high zoom levels and the analysis
// objects. ThermoDocDisplay (ViewTransform.h) makes drawers and renders them into bitmaps and
// metafiles; its drawing operations are defined with the painter.

#include "basalt/ImageTransform.h"
#include "gdi/DC.h"
#include "korvalis/document/ViewTransform.h"
#include "win/Geometry.h"

namespace quarnet
{
class ThermoDoc;
class ThermoDrawerWithScale;

class ThermoImagePainter
{
public:
    enum PaintFlags
    {
        // Selected analysis objects are drawn as selected, with their handles.
        PaintHandles = 1,
        // Frames of the composite parts in use, and the pixel grid.
        PaintFrames = 2,
        // The plain picture even where the document has a visual layer.
        PaintNoFusion = 8,
        // Handed to every analysis object's Draw as a true/false value.
        PaintObjectOption = 16
    };

    ThermoImagePainter(ThermoDoc* document, int flags) : m_document(document), m_flags(flags) {}

    // Paints the document image; clip is the part of the view (view coordinates) to paint.
    void Paint(CDC* dc, CRect clip);
    // A transform showing the whole image inside rect with its aspect ratio kept, and the fitted
    // image's top-left. False (nothing set) for an empty rect or without an image.
    bool FitTransformToRect(const CRect& rect, ImageTransform& out, CPoint& origin) const;
    // The image rectangle in view coordinates under that transform.
    CRect GetFittedImageRect(const CRect& rect) const;
    // Paints the whole image fitted into rect.
    void PaintFitted(CDC* dc, const CRect& rect);

    // The zoom percent of a transform (100 without a scale).
    static int ZoomPercent(const ImageTransform& transform);
    // The pixel grid of zoom levels of 500 % and more that are whole multiples of 100 %: lines
    // (0xE5E5E5, masked onto the picture) on the pixel borders inside the clip box.
    static void PaintZoomGrid(CDC* dc, int zoomPercent);

private:
    void PaintCompositeFrames(CDC* dc);
    void PaintCaption(CDC* dc, const CRect& imageRect);
    void PaintObjects(CDC* dc);

    ThermoDoc* m_document;
    int m_flags;
};
} // namespace quarnet
