/*
 * Draws a thermogram over a photo of the same scene, with opacity either uniform or decided pixel
 * by pixel from the temperature. DrawFusedImage composes everything in a memory buffer:
 * background, visual layer, then an overlay that is blended in. The drawer supplies the two
 * pictures to the painting helpers, and the layer provider reads and stores the placement through
 * the document. Overlay pixels and temperatures are matched by BlendByRule, which maps each screen
 * pixel back through the rotate-flip code and asks FusionAlpha for its weight.
 */
#include "korvalis/document/ThermoFusion.h"

#include "afx/View.h"
#include "basalt/DIBAlpha.h"
#include "basalt/DrawingHelpers.h"
#include "basalt/ImageTransform.h"
#include "basalt/MemDC.h"
#include "kalo/core/ImageBase.h"
#include "korvalis/document/AlphaDC.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/shell/PreviewPictureWindow.h"

#include <algorithm>

namespace quarnet
{
// The picture window is searched for only when the document has visual layer info; otherwise the
// drawer works without a photo.
ThermoFusionDrawer::ThermoFusionDrawer(ThermoDoc* document)
    : ThermoFusionDrawer(document,
                         (document && document->HasVisualLayerInfo()) ? FindVisualPictureWindow() : nullptr)
{
}

// The window is asked for its picture once, here, and a null window is allowed.
ThermoFusionDrawer::ThermoFusionDrawer(ThermoDoc* document, PreviewPictureWindow* window)
    : m_document(document), m_window(window), m_visualImage(window ? window->GetPicture() : nullptr)
{
}

bool ThermoFusionDrawer::GetVisualSize(CSize& size)
{
    // Without a photo the caller's size stays untouched, whereas an empty photo writes its size
    // and still returns false.
    if (!m_visualImage)
        return false;
    size = CSize(m_visualImage->GetWidth(), m_visualImage->GetHeight());
    return size.cx > 0 && size.cy > 0;
}

bool ThermoFusionDrawer::GetFusionImage(const CDIBWrapper*& out)
{
    return m_window ? m_window->GetFusionImage(out) : false;
}

// Only the rectangle's position and width count: RectTransform scales by width, so the drawn
// height follows from the image's proportions.
void ThermoFusionDrawer::DrawInfrared(CDC* dc, int rotateFlip, const CRect& rect)
{
    ThermoPicture* picture = m_document ? m_document->GetPicture() : nullptr;
    CThermo* thermo = picture ? picture->GetThermo() : nullptr;
    if (!thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    const CRect image(0, 0, thermo->m_width, thermo->m_height);
    const ImageTransform transform = RectTransform(image.Size(), rotateFlip, rect.Width());
    // The transform maps to a zero origin, so the viewport is shifted to the rectangle.
    // OffsetViewportOrg returns the previous origin, which must be put back for later drawing on
    // this DC.
    const CPoint origin = dc->OffsetViewportOrg(rect.left, rect.top);
    picture->DrawTransformed(dc, image, transform);
    dc->SetViewportOrg(origin.x, origin.y);
}

void ThermoFusionDrawer::DrawInfraredMSX(CDC* dc, const VisualMSXInfo& info, int rotateFlip, const CRect& rect)
{
    if (ThermoPicture* picture = m_document ? m_document->GetPicture() : nullptr)
        picture->DrawMSX(dc, info, rotateFlip, rect);
}

void ThermoFusionDrawer::DrawVisual(CDC* dc, const CRect& destination, int, const CRect& source)
{
    if (m_visualImage)
        m_visualImage->DrawPart(dc, source, destination);
}

namespace
{
// The thermogram's size as the source, the whole thermogram as the infrared rectangle.
void SetWholeThermogram(ThermoDoc* document, CKaloVisualLayerInfo& info)
{
    // A missing document or thermogram gives zero sizes and an empty rectangle.
    const CThermo* thermo = document ? document->GetThermo() : nullptr;
    const int w = thermo ? thermo->m_width : 0;
    const int h = thermo ? thermo->m_height : 0;
    info.m_sourceWidth = w;
    info.m_sourceHeight = h;
    info.m_kaloRectLeft = info.m_kaloRectTop = 0;
    info.m_kaloRectRight = w;
    info.m_kaloRectBottom = h;
}
} // namespace

// Always succeeds. The fallback sets only the source size and infrared rectangle, so the caller
// should pass an info whose other fields already hold sensible values.
bool ThermoFusionLayerProvider::GetLayerInfo(CKaloVisualLayerInfo& info)
{
    if (m_document && m_document->GetVisualLayerInfo(info))
        return true;
    SetWholeThermogram(m_document, info);
    return true;
}

// Ignores the stored placement and also resets offset and zoom; opacity and range fields keep what
// the caller passed.
bool ThermoFusionLayerProvider::GetDefaultLayerInfo(CKaloVisualLayerInfo& info)
{
    SetWholeThermogram(m_document, info);
    info.m_extraOffsetX = info.m_extraOffsetY = 0;
    info.m_extraZoom = 1.0;
    return true;
}

void ThermoFusionLayerProvider::SetLayerInfo(const CKaloVisualLayerInfo& info)
{
    if (!m_document)
        return;
    m_document->SetVisualLayerInfo(info, true);
    // RDW_UPDATENOW without RDW_INVALIDATE repaints at once, but only what is already marked
    // invalid.
    if (CView* view = m_document->GetView())
        view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);
}

ImageTransform RectTransform(CSize image, int rotateFlip, int width);

// Upper and Lower split type 3 into two passes so that each side can have its own colour, while
// Range handles both sides in one. Limits are inside the range: with type 3, lo 20, hi 30 and a
// 200, Upper gives 200 at 31 but 0 at 30, and Lower gives 200 at 19 but 0 at 20. A NaN temperature
// fails every comparison and gives 0 for types 1 to 4.
BYTE FusionAlpha(FusionRule rule, int type, BYTE a, double t, double lo, double hi)
{
    switch (rule)
    {
    case FusionRule::Upper:
        switch (type)
        {
        case 1:
        case 3:
            return t > hi ? a : 0;
        case 4:
            return (lo <= t && t <= hi) ? a : 0;
        case 2:
            return 0;
        default:
            return a;
        }
    case FusionRule::Lower:
        return (type == 2 || type == 3) && t < lo ? a : 0;
    case FusionRule::Range:
        switch (type)
        {
        case 1:
            return t > hi ? a : 0;
        case 2:
            return t < lo ? a : 0;
        case 3:
            return (t < lo || t > hi) ? a : 0;
        case 4:
            return (lo <= t && t <= hi) ? a : 0;
        default:
            return a;
        }
    }
    return a;
}

int RotateFlipCode(const ImageTransform& t)
{
    for (int code = 0; code < 8; ++code)
    {
        // Width 0 skips the scaling, leaving the bare matrix of the code to compare with. The
        // eight matrices differ, so at most one code matches; 0 is also the answer when none does.
        const ImageTransform m = RectTransform(CSize(1, 1), code, 0);
        if (m.m_m11 == t.m_m11 && m.m_m12 == t.m_m12 && m.m_m21 == t.m_m21 && m.m_m22 == t.m_m22)
            return code;
    }
    return 0;
}

ImageTransform RectTransform(CSize image, int rotateFlip, int width)
{
    struct Matrix
    {
        int m11, m12, m21, m22;
    };
    // Codes 0 to 3 are the quarter turns. Code 4 + i is row i with m11 and m21 negated, which adds
    // a mirroring. Odd codes exchange the axes.
    static constexpr Matrix kCodes[8] = {{1, 0, 0, 1},  {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0},
                                         {-1, 0, 0, 1}, {0, 1, 1, 0},  {1, 0, 0, -1},  {0, -1, -1, 0}};
    const Matrix& m = kCodes[rotateFlip & 7];
    ImageTransform t(image.cx, image.cy);
    t.m_m11 = m.m11;
    t.m_m12 = m.m12;
    t.m_m21 = m.m21;
    t.m_m22 = m.m22;
    t.m_transform = TRUE;
    // The offset is taken from the turned image's corner, so the matrix must be set before this
    // and the scale only after it.
    t.m_offset = t.ImageToView(CRect(CPoint(0, 0), image), ImageTransform::kMapRotate).TopLeft();
    const int shownWidth = RotateFlipSize(rotateFlip & 7, image).cx;
    if (width > 0 && shownWidth > 0)
        t.SetScale(width, shownWidth);
    return t;
}

namespace
{
// Merges the alpha DC's content into the buffer pixel by pixel, with the alpha the rule gives the
// displayed temperature under each pixel.
void BlendByRule(CDC& buffer, CAlphaDC& overlayDC, const CRect& area, const CThermo& thermo, int rotateFlip,
                 const CRect& imageRect, const CKaloVisualLayerInfo& info, FusionRule rule)
{
    const int w = thermo.m_width;
    const int h = thermo.m_height;
    const int rw = imageRect.Width();
    if (w <= 0 || h <= 0 || rw <= 0)
        return;
    CDIBAlpha destination;
    CDIBAlpha overlay;
    if (!destination.CreateFromDC(buffer.GetSafeHdc(), area.left, area.top, area.Width(), area.Height()) ||
        !overlay.CreateFromDC(overlayDC.GetSafeHdc(), area.left, area.top, area.Width(), area.Height()))
        return;
    // 64-bit, so that the products with pixel offsets below cannot overflow an int.
    const int64_t shownWidth = RotateFlipSize(rotateFlip, SIZE{w, h}).cx;
    const double lo = info.m_opaqueRangeMin;
    const double hi = info.m_opaqueRangeMax;
    for (int r = 0; r < destination.GetHeight(); ++r)
    {
        // The width ratio serves rows as well, as both axes share one scale. With 320 shown
        // columns drawn 640 wide, row 101 of the image rectangle gives 101 * 320 / 640 = 50. The
        // area lies within the rectangle, so offsets are never negative and the division rounds
        // down.
        const int d = static_cast<int>((int64_t(area.top) + r - imageRect.top) * shownWidth / rw);
        for (int j = 0; j < destination.GetWidth(); ++j)
        {
            const int c = static_cast<int>((int64_t(area.left) + j - imageRect.left) * shownWidth / rw);
            const CPoint p = FusionImagePixel(rotateFlip, c, d, w, h);
            const double t = thermo.GetPixelValueT_Work(p.x, p.y);
            const BYTE g = FusionAlpha(rule, info.m_opaqueRangeType, info.m_alphaLevel, t, lo, hi);
            if (g != 0)
                destination.Merge(j, r, overlay.GetPixel(j, r), g);
        }
    }
    // The merging happened in a bitmap created from the buffer, so the result has to be drawn
    // back.
    destination.Draw(buffer.GetSafeHdc(), area.left, area.top);
}
} // namespace

void DrawFusedImage(CDC* dc, CThermo* thermo, ThermoFusionDrawer& drawer, int rotateFlip, const CRect& imageRect,
                    const CRect& clip, const CKaloVisualLayerInfo& info)
{
    if (!dc || !thermo || thermo->m_width <= 0 || thermo->m_height <= 0)
        return;
    CRect area;
    if (!area.IntersectRect(clip, imageRect))
        return;
    CMemDC2 buffer(dc, area);
    if (!buffer.IsValid())
        return;
    buffer.FillSolidRect(&imageRect, drawer.GetBackgroundColor());
    const int type = info.m_opaqueRangeType;
    // A uniform overlay at alpha 255 would hide the photo completely, so the photo is then not
    // drawn.
    if (type != 0 || info.m_alphaLevel < 255)
        DrawVisualLayer(&buffer, &drawer, rotateFlip, imageRect, info);
    {
        // The inner scope destroys the overlay, which was made from the buffer, before the buffer
        // is released.
        CAlphaDC overlay(&buffer, area);
        if (overlay.IsValid())
        {
            if (type == 0)
            {
                PaintKaloVisualMSX(&overlay, &drawer, rotateFlip, imageRect, clip, info);
                overlay.Blend(info.m_alphaLevel);
            }
            else if (info.m_oneKaloColor)
            {
                // One-colour mode blends a flat alarm colour instead of the thermogram. Type 3
                // runs both passes, refilling the overlay in between; the second pass starts from
                // the buffer the first has already changed.
                if (type == 1 || type == 3 || type == 4)
                {
                    overlay.FillSolidRect(&area, AlarmRangeTypeToColor(type, 1));
                    BlendByRule(buffer, overlay, area, *thermo, rotateFlip, imageRect, info, FusionRule::Upper);
                }
                if (type == 2 || type == 3)
                {
                    overlay.FillSolidRect(&area, AlarmRangeTypeToColor(type, 0));
                    BlendByRule(buffer, overlay, area, *thermo, rotateFlip, imageRect, info, FusionRule::Lower);
                }
            }
            else
            {
                PaintKaloVisualMSX(&overlay, &drawer, rotateFlip, imageRect, clip, info);
                BlendByRule(buffer, overlay, area, *thermo, rotateFlip, imageRect, info, FusionRule::Range);
            }
        }
    }
    buffer.Release();
}
} // namespace quarnet
