#pragma once
// Fusion of a thermogram with the visual photograph of the same scene: the photograph placed
// under the infrared image by the visual layer info, the photograph's edge detail laid into the
// infrared picture, and the alarm colours of opaque ranges. The host supplies the pictures
// through IKaloFusionDrawer; the visual-layer dialog edits a document's info through
// IKaloVisualLayerProvider.

#include "basalt/RefCount.h"
#include "gdi/DC.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "win/Geometry.h"

namespace quarnet
{

class CDIBWrapper;

enum e_KaloAlarmRangeType : int
{
    alarm_range_none = 0,
    alarm_range_above = 1,
    alarm_range_below = 2,
    alarm_range_outside = 3,
    alarm_range_inside = 4
};

// How the photograph's edge detail goes into the infrared picture.
struct VisualMSXInfo
{
    // The photograph (any bit depth); null: no detail.
    const CDIBWrapper* visual = nullptr;
    // The part of the photograph that lies under the infrared image, photograph pixels.
    CRect visualRect;
    // Strength of the detail; 0 or less: none.
    double alpha = 0.0;
};

class IKaloFusionDrawer
{
public:
    virtual ~IKaloFusionDrawer() = default;
    virtual COLORREF GetBackgroundColor() = 0;
    virtual bool GetVisualSize(CSize& size) = 0;
    // The photograph used for edge detail; false when there is none.
    virtual bool GetFusionImage(const CDIBWrapper*& image) = 0;
    virtual void DrawInfrared(CDC* dc, int rotateFlip, const CRect& rect) = 0;
    virtual void DrawInfraredMSX(CDC* dc, const VisualMSXInfo& info, int rotateFlip, const CRect& rect) = 0;
    // Draws the part src of the photograph (photograph pixels) into dest.
    virtual void DrawVisual(CDC* dc, const CRect& dest, int rotateFlip, const CRect& src) = 0;
};

class IKaloVisualLayerProvider : public virtual IRefCounterBase
{
public:
    virtual bool GetLayerInfo(CKaloVisualLayerInfo& info) = 0;
    virtual bool GetDefaultLayerInfo(CKaloVisualLayerInfo& info) = 0;
    virtual void SetLayerInfo(const CKaloVisualLayerInfo& info) = 0;
};

// The rectangle of the photograph (photograph pixels) that lies under the infrared image drawn
// in an image rectangle: the info's infrared rectangle moved by the extra offset and shrunk
// (zoom above 1) or grown about its centre by the extra zoom. Empty when the info has no
// infrared rectangle.
CRect VisualSourceRect(const CKaloVisualLayerInfo& info);
// Where the whole photograph goes when the infrared image fills imageRect (view coordinates).
CRect VisualDestinationRect(const CKaloVisualLayerInfo& info, const CRect& imageRect);

// Draws the photograph under an infrared image drawn into imageRect. Nothing without a drawer,
// a photograph size or an infrared rectangle.
void DrawVisualLayer(CDC* dc, IKaloFusionDrawer* drawer, int rotateFlip, const CRect& imageRect,
                     const CKaloVisualLayerInfo& info);
// Paints the infrared picture into imageRect, with the photograph's edge detail when the info's
// MSX alpha is above 0 and the drawer has a photograph; only the clip part need be painted.
void PaintKaloVisualMSX(CDC* dc, IKaloFusionDrawer* drawer, int rotateFlip, const CRect& imageRect, const CRect& clip,
                        const CKaloVisualLayerInfo& info);
// Draws an infrared picture (any DIB) into rect with the photograph's edge detail added: the
// high-pass of the photograph's brightness, scaled by the MSX alpha, added to each channel.
// 0 when there is nothing to add (no photograph, alpha 0 or less, an empty rectangle, an
// unsupported picture): the caller then draws the plain picture.
int DrawKaloMSX(CDC* dc, const CDIBWrapper& infrared, const VisualMSXInfo& info, int rotateFlip, const CRect& rect);

// The alarm colour of an opaque range type: upper (1) for values above or inside the range,
// lower (0) for values below it.
COLORREF AlarmRangeTypeToColor(int type, int upper);

// The image pixel under column c, row d of the rotated/flipped image (rotate/flip codes 0 to 7,
// w and h the thermogram's size), clamped into the image.
CPoint FusionImagePixel(int rotateFlip, int c, int d, int w, int h);

} // namespace quarnet
