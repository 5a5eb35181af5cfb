#include "korvalis/document/ThermoDocQueries.h"

#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <algorithm>

namespace quarnet
{
bool IsMultiImageDocument(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_imageCount > 1;
}

bool HasImageMetadata(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_metadata;
}

bool HasGPSFrame(ThermoDoc* doc)
{
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    return thermo && thermo->m_gps;
}

bool HasGPSData(ThermoDoc* doc)
{
    if (!doc)
        return false;
    return HasGPSFrame(doc) || (doc->IsTimeSequence() && doc->GetImageSequence()->GetFrameCount() > 0);
}
} // namespace quarnet

namespace quarnet
{
namespace
{
// The document's image choice, kept with the document's own data until the document holds it.
const char kImageMaskKey[] = "image_mask";
struct ImageMaskData : IUserData
{
    explicit ImageMaskData(unsigned m) : mask(m) {}
    IUserData* Clone() const override { return new ImageMaskData(mask); }
    unsigned mask;
};
} // namespace

unsigned GetDocumentImageMask(ThermoDoc* doc)
{
    if (!doc)
        return 0;
    if (auto* data = dynamic_cast<ImageMaskData*>(doc->GetUserData()->GetData(kImageMaskKey)); data && data->mask)
        return data->mask;
    const CThermo* thermo = doc->GetThermo();
    const int count = (thermo ? std::max(1, thermo->m_imageCount) : 1) & 31;
    return count == 0 ? 0xFFFFFFFFu : (1u << count) - 1;
}

void SetDocumentImageMask(ThermoDoc* doc, unsigned mask)
{
    if (!doc)
        return;
    auto* data = dynamic_cast<ImageMaskData*>(doc->GetUserData()->GetData(kImageMaskKey));
    if ((data ? data->mask : 0u) == mask)
        return;
    doc->GetUserData()->SetData(kImageMaskKey, mask ? new ImageMaskData(mask) : nullptr);
    doc->SendAppMessage(AppMsg::CompositeOrMaskChanged, 0, nullptr);
}
} // namespace quarnet
