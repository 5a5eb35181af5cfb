/*
 * Gives all pictures of a composition one palette scale. The front end owns a scale whose host
 * gathers the thermograms of the document's pictures; it listens to that scale and copies each
 * palette or range change into every picture's own scale. Detach cuts the link to the document in
 * both the front end and the host.
 */
#include "korvalis/filters/ComposePalScale.h"

#include "korvalis/filters/ComposeDoc.h"
#include "korvalis/shell/PaletteDefaults.h"

namespace quarnet
{
// ---- ComposePalScaleHost

std::vector<CThermo*> ComposePalScaleHost::GetThermos() const
{
    std::vector<CThermo*> thermos;
    // After Detach the list is empty; a picture without a thermogram is left out.
    if (m_document)
        for (const CRefcountPtr<ComposedPicture>& picture : m_document->GetPictures())
            if (picture->GetThermo())
                thermos.push_back(picture->GetThermo());
    return thermos;
}

// ---- ComposePalScaleFrontEnd

ComposePalScaleFrontEnd::ComposePalScaleFrontEnd(CComposeDoc* document)
    : m_document(document), m_host(new ComposePalScaleHost(document)), m_scale(std::make_unique<PalScale>(*m_host))
{
    GetPaletteDefaults().ApplyTo(*m_scale);
    m_scale->AddSink(*this);
}

ComposePalScaleFrontEnd::~ComposePalScaleFrontEnd()
{
    m_scale->RemoveSink(*this);
    // The scale goes before its host.
    m_scale.reset();
}

void ComposePalScaleFrontEnd::Detach()
{
    // With no document, later scale events are ignored.
    m_document = nullptr;
    m_host->Detach();
}

void ComposePalScaleFrontEnd::AssignTo(ComposedPicture* picture, int palette, int range)
{
    if (!picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(picture->GetPalScale(), *m_scale, palette, range);
}

void ComposePalScaleFrontEnd::RefreshRange()
{
    m_host->NotifyChanged(this);
}

void ComposePalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    if (!m_document)
        return;
    const int palette = (data.flags & PalScaleEventData::kPalette) ? 1 : 0;
    const int range = (data.flags & PalScaleEventData::kRange) ? 1 : 0;
    // A change of neither palette nor range is not passed on.
    if (!palette && !range)
        return;
    for (const CRefcountPtr<ComposedPicture>& picture : m_document->GetPictures())
        AssignTo(static_cast<ComposedPicture*>(picture), palette, range);
}
} // namespace quarnet
