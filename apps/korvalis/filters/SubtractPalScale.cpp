/*
 * Keeps the palette scales of the subtraction mode in step with the pictures they colour. Each
 * front end owns a scale, builds it on a host that supplies the thermograms, and registers itself
 * as a sink of that scale. A change then comes back through OnPalScaleChanged, where its flags
 * become two switches that tell a PalScaleAssigner to copy the palette, the range or both to the
 * pictures. The sink has to be removed while the scale still exists, so both destructors begin
 * with that.
 */
#include "korvalis/filters/SubtractPalScale.h"

#include "kalo/core/TemperatureUnit.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/SubtractDoc.h"
#include "korvalis/shell/PaletteDefaults.h"


namespace quarnet
{
std::vector<CThermo*> SubtractPalScaleHost::GetThermos() const
{
    std::vector<CThermo*> thermos;
    // Without a document, or with both slots empty, the list stays empty; a picture that has no
    // thermogram is left out.
    if (m_document)
        for (int slot : {CSubtractDoc::kFirst, CSubtractDoc::kSecond})
            if (CRefcountPtr<ThermoPicture> picture = m_document->GetPicture(slot))
                if (picture->GetThermo())
                    thermos.push_back(picture->GetThermo());
    return thermos;
}

SubtractPalScaleFrontEnd::SubtractPalScaleFrontEnd(CSubtractDoc* document)
    : m_document(document), m_host(new SubtractPalScaleHost(document)), m_scale(std::make_unique<PalScale>(*m_host))
{
    GetPaletteDefaults().ApplyTo(*m_scale);
    // Subscribed last, so that applying the defaults above does not reach the source pictures
    // through OnPalScaleChanged.
    m_scale->AddSink(*this);
}

SubtractPalScaleFrontEnd::~SubtractPalScaleFrontEnd()
{
    m_scale->RemoveSink(*this);
    m_scale.reset();
}

void SubtractPalScaleFrontEnd::Assign(ThermoPicture* picture, int palette, int range)
{
    if (!picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(picture->GetPalScale(), *m_scale, palette, range);
}

void SubtractPalScaleFrontEnd::AssignTo(ThermoPicture* picture)
{
    Assign(picture, 1, 1);
}

void SubtractPalScaleFrontEnd::RefreshRange()
{
    m_host->NotifyChanged();
}

void SubtractPalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    if (!m_document)
        return;
    // A change of the palette alone gives 1 here and 0 below, so the pictures keep their ranges.
    const int palette = (data.flags & PalScaleEventData::kPalette) ? 1 : 0;
    const int range = (data.flags & PalScaleEventData::kRange) ? 1 : 0;
    for (int slot : {CSubtractDoc::kFirst, CSubtractDoc::kSecond})
        if (CRefcountPtr<ThermoPicture> picture = m_document->GetPicture(slot))
            Assign(picture, palette, range);
}

SubtractResultPalScaleFrontEnd::SubtractResultPalScaleFrontEnd()
    : m_host(new PalScaleHostSingleThermo()), m_scale(std::make_unique<PalScale>(*m_host))
{
    m_scale->GetDefinition().SetPaletteName("Midgray", nullptr);
    // The range stored in the thermogram: the result's is symmetric around zero.
    m_scale->SetRangeType(range_preset);
    m_scale->AddSink(*this);
}

SubtractResultPalScaleFrontEnd::~SubtractResultPalScaleFrontEnd()
{
    m_scale->RemoveSink(*this);
    m_picture = nullptr;
    m_scale.reset();
}

void SubtractResultPalScaleFrontEnd::SetPicture(ThermoPicture* picture)
{
    m_picture = picture;
    // A null picture hands the host a null thermogram, so the scale does not stay tied to the
    // previous one.
    m_host->SetThermo(picture ? picture->GetThermo() : nullptr, this);
    if (picture)
    {
        PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
        assigner.Assign(picture->GetPalScale(), *m_scale, 1, 1);
    }
}

void SubtractResultPalScaleFrontEnd::OnPalScaleChanged(PalScale&, const PalScaleEventData& data)
{
    if (!m_picture)
        return;
    PalScaleAssigner assigner(PalScaleAssigner::copy_range_values);
    assigner.Assign(m_picture->GetPalScale(), *m_scale, (data.flags & PalScaleEventData::kPalette) ? 1 : 0,
                    (data.flags & PalScaleEventData::kRange) ? 1 : 0);
}
} // namespace quarnet
