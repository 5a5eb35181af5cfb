#pragma once
// Fusion of the thermogram with a visual photo of the same scene: the photo is drawn first and
// the infrared picture, or a solid alarm colour, is blended over it with an alpha level,
// everywhere or only where the displayed temperature lies in an opaque range. The alignment and
// the blending settings are the document's visual layer info.

#include "basalt/RefCount.h"
#include "gdi/DC.h"
#include "kalo/core/KaloFusion.h"
#include "kalo/core/KaloVisualLayerInfo.h"
#include "win/Geometry.h"

namespace quarnet
{
class CAlphaDC;
class CDIBWrapper;
class CImageBase;
class CThermo;
class ImageTransform;
class PreviewPictureWindow;
class ThermoDoc;

// What the fusion functions reach of the document's pictures during one paint.
class ThermoFusionDrawer : public IKaloFusionDrawer
{
public:
    // The first visual preview window with a picture, looked up only when the document has visual
    // layer info.
    explicit ThermoFusionDrawer(ThermoDoc* document);
    // A drawer over a given window (tests, other documents).
    ThermoFusionDrawer(ThermoDoc* document, PreviewPictureWindow* window);

    COLORREF GetBackgroundColor() override { return 0xFFFFFF; }
    bool GetVisualSize(CSize& size) override;
    bool GetFusionImage(const CDIBWrapper*& out) override;
    // The whole infrared image into rect, turned by the rotate/flip code.
    void DrawInfrared(CDC* dc, int rotateFlip, const CRect& rect) override;
    void DrawInfraredMSX(CDC* dc, const VisualMSXInfo& info, int rotateFlip, const CRect& rect) override;
    // The photo's source part into the destination.
    void DrawVisual(CDC* dc, const CRect& destination, int rotateFlip, const CRect& source) override;

    bool HasVisualPicture() const { return m_visualImage != nullptr; }
    ThermoDoc* GetDocument() const { return m_document; }

protected:
    ThermoDoc* m_document;
    PreviewPictureWindow* m_window = nullptr;
    CImageBase* m_visualImage = nullptr;
};

// Reads and stores a document's visual layer info for the visual-layer dialog.
class ThermoFusionLayerProvider : public IKaloVisualLayerProvider, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit ThermoFusionLayerProvider(ThermoDoc* document) : m_document(document) {}
    // The document's info; without one the source size and infrared rectangle are the
    // thermogram's, the other fields left as given. Always true.
    bool GetLayerInfo(CKaloVisualLayerInfo& info) override;
    bool GetDefaultLayerInfo(CKaloVisualLayerInfo& info) override;
    // Stores the info (the document is modified) and repaints the view at once.
    void SetLayerInfo(const CKaloVisualLayerInfo& info) override;

private:
    ThermoDoc* m_document;
};

// The alpha blending rules: which alpha a pixel of displayed temperature t gets.
enum class FusionRule
{
    Upper, // one colour: above the maximum (types 1, 3), inside (4)
    Lower, // one colour: below the minimum (types 2, 3)
    Range  // infrared overlay: where the type's range holds
};
BYTE FusionAlpha(FusionRule rule, int rangeType, BYTE alpha, double t, double lo, double hi);

// The rotate/flip code (0 to 7) of a transform's matrix: 1, 2, 3 quarter turns clockwise, 4 mirrored
// left to right, 5 transposed, 6 mirrored top to bottom, 7 transposed the other way.
int RotateFlipCode(const ImageTransform& transform);
// The transform that shows an image of the given size turned by a rotate/flip code, width view
// pixels wide, with its top-left at (0, 0).
ImageTransform RectTransform(CSize image, int rotateFlip, int width);

// Draws the fused image into dc: the photo, then the overlay blended by the layer info's rules.
// imageRect is the image in view coordinates, clip the part to paint.
void DrawFusedImage(CDC* dc, CThermo* thermo, ThermoFusionDrawer& drawer, int rotateFlip, const CRect& imageRect,
                    const CRect& clip, const CKaloVisualLayerInfo& info);
} // namespace quarnet
