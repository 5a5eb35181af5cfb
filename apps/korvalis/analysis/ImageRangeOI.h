#pragma once
// The document's range of interest: a range mask that every area and the hot and cold spot
// search apply, shown on the palette as isotherm 2 (lower limit) and isotherm 5 (upper limit).

#include "korvalis/analysis/PixelMask.h"

namespace quarnet
{
class AnaObjectOwner;

class ImageRangeOI : public PixelMaskRangeOI
{
public:
    static const char* PersistentTag() { return "pixel_mask_image_roi"; }

    // Without a document (as the persistent factory makes it) nothing is shown on a palette.
    ImageRangeOI();
    explicit ImageRangeOI(AnaObjectOwner* document);
    // Copies the limits only; the copy keeps its own document (none for a new copy).
    ImageRangeOI(const ImageRangeOI& other);
    ImageRangeOI& operator=(const ImageRangeOI& other);

    AnaObjectOwner* GetDocument() const { return m_document; }
    void SetDocument(AnaObjectOwner* document) { m_document = document; }

    // The limits, then the isotherms.
    void SetLimits(const CThermo* thermo, int limits, double min, double max, int flag) override;
    // Isotherm 2 at the lower limit when it is on, else removed; isotherm 5 likewise with the
    // upper one. Nothing without a document or palette.
    void ApplyIsotherms(int limits, double lower, double upper);
    // No limits (no event), then Refresh.
    void Reset();
    // The isotherms again from the limits for the document's current thermogram.
    void Refresh();

protected:
    void AfterLoadImpl(IIStream* stream) override;

private:
    AnaObjectOwner* m_document = nullptr;
};
} // namespace quarnet
