#include "korvalis/filters/ComposePalScale.h"

#include "kalo/core/TemperatureUnit.h"
#include "korvalis/filters/ComposeDoc.h"
#include "korvalis/shell/PaletteDefaults.h"

#include <algorithm>

namespace quarnet
{
// ---- ComposePalScaleHost

int ComposePalScaleHost::HasThermo()
{
    return m_document && !m_document->GetPictures().empty() ? 1 : 0;
}

CString ComposePalScaleHost::GetUnitText()
{
    if (!m_document || m_document->GetPictures().empty())
        return CString();
    return ValueUnit(m_document->GetPictures().front()->GetThermo());
}

int ComposePalScaleHost::GetRange(int type, double& min, double& max)
{
    min = 0.0;
    max = -1.0;
    if (!m_document)
        return 0;
    bool any = false;
    for (const CRefcountPtr<ComposedPicture>& picture : m_document->GetPictures())
    {
        double lo = 0.0, hi = -1.0;
        if (!picture->GetThermo() || !picture->GetThermo()->GetRange(type, lo, hi))
            continue;
        if (!any)
        {
            min = lo;
            max = hi;
            any = true;
            continue;
        }
        min = std::min(min, lo);
        max = std::max(max, hi);
    }
    return max > min ? 1 : 0;
}

void ComposePalScaleHost::SetCustomRange(double min, double max)
{
    m_customMin = min;
    m_customMax = max;
}

int ComposePalScaleHost::GetCustomRange(double& min, double& max)
{
    min = m_customMin;
    max = m_customMax;
    return max > min ? 1 : 0;
}

void ComposePalScaleHost::NotifyChanged(const void* sender)
{
    if (m_owner)
        m_owner->OnHostChanged(sender);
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
    if (!palette && !range)
        return;
    for (const CRefcountPtr<ComposedPicture>& picture : m_document->GetPictures())
        AssignTo(static_cast<ComposedPicture*>(picture), palette, range);
}
} // namespace quarnet
