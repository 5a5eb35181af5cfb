/*
 * Keeps the two range-of-interest isotherms of the document's palette in step with the limits held
 * by the base class. Setting limits, resetting and loading all end in ApplyIsotherms, which does
 * nothing until a document with a palette is attached. Assignment copies limits without touching
 * the palette.
 */
#include "korvalis/analysis/ImageRangeOI.h"

#include "kalo/core/PalScale.h"
#include "korvalis/analysis/AnaObjectOwner.h"

namespace quarnet
{
namespace
{
class ImageRangeFactory : public IPersistentFactory
{
public:
    ImageRangeFactory() { IPersistentFactory::Registry(this); }
    ~ImageRangeFactory() override { IPersistentFactory::Unregistry(this); }
    CString GetPersistID() const override { return ImageRangeOI::PersistentTag(); }
    IPersistent* CreateEmptyObject(void*) override { return new ImageRangeOI; }
    void DeleteEmptyObject(IPersistent* object) override { delete object; }
};

// Registers itself during static initialisation; the constructors store its address in m_factory.
ImageRangeFactory g_imageRangeFactory;
} // namespace

ImageRangeOI::ImageRangeOI()
{
    m_factory = &g_imageRangeFactory;
}

ImageRangeOI::ImageRangeOI(AnaObjectOwner* document) : m_document(document)
{
    m_factory = &g_imageRangeFactory;
}

// m_document is left at its null default.
ImageRangeOI::ImageRangeOI(const ImageRangeOI& other) : IRefCounterBase(), PixelMaskRangeOI(other)
{
    m_factory = &g_imageRangeFactory;
}

ImageRangeOI& ImageRangeOI::operator=(const ImageRangeOI& other)
{
    PixelMaskRangeOI::operator=(other);
    return *this;
}

void ImageRangeOI::SetLimits(const CThermo* thermo, int limits, double min, double max, int flag)
{
    PixelMaskRangeOI::SetLimits(thermo, limits, min, max, flag);
    ApplyIsotherms(limits, min, max);
}

void ImageRangeOI::ApplyIsotherms(int limits, double lower, double upper)
{
    if (!m_document)
        return;
    PalScale* scale = m_document->GetPalScale();
    if (!scale)
        return;
    KaloPaletteDefinition& definition = scale->GetDefinition();
    // Both bits are handled on each call so that no stale isotherm stays: with kLower alone, the
    // bottom one is set and the top one deleted.
    if (limits & kLower)
        definition.SetIsothermT(e_IsothermBottomRangeOfInterest, lower, this);
    else
        definition.DeleteIsotherm(e_IsothermBottomRangeOfInterest, this);
    if (limits & kUpper)
        definition.SetIsothermT(e_IsothermTopRangeOfInterest, upper, this);
    else
        definition.DeleteIsotherm(e_IsothermTopRangeOfInterest, this);
}

void ImageRangeOI::Reset()
{
    ClearLimits();
    Refresh();
}

void ImageRangeOI::Refresh()
{
    if (!m_document)
        return;
    double min = 0;
    double max = -1;
    const int limits = GetLimits(m_document->GetThermo(), min, max);
    ApplyIsotherms(limits, min, max);
}

void ImageRangeOI::AfterLoadImpl(IIStream* stream)
{
    // The base goes first so that Refresh sees the loaded limits. An object still without a
    // document needs another Refresh after SetDocument.
    PixelMaskRangeOI::AfterLoadImpl(stream);
    Refresh();
}
} // namespace quarnet
